#include "export/tools/audio_mux_arguments.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace pv::export_tools {

namespace fs = std::filesystem;

std::vector<std::string> audio_probe_arguments(const fs::path& audio_source) {
  return {"-v", "error", "-i", audio_source.string(), "-map", "0:a:0", "-frames:a", "1", "-f", "null", "-"};
}

bool probe_reports_no_audio(std::string_view stderr_text) {
  while (!stderr_text.empty()) {
    size_t nl = stderr_text.find('\n');
    std::string_view line = stderr_text.substr(0, nl);
    stderr_text = nl == std::string_view::npos ? std::string_view() : stderr_text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("Stream map ") && line.ends_with("matches no streams.")) return true;
  }
  return false;
}

std::string three_decimals(double value) { return fmt::format("{:.3f}", value); }

std::string plain_number(double value) {
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return fmt::format("{}", value);
  return std::string(buffer, end);
}

AudioGraph timeline_audio_graph(const std::vector<AudioSegment>& segments, double volume, bool with_clicks) {
  // Without clicks the last label is padded with silence: the video then sets the length.
  const std::string pad = with_clicks ? "" : ",apad";
  std::vector<std::string> chains;
  std::string labels;
  for (size_t i = 0; i < segments.size(); ++i) {
    const auto& s = segments[i];
    chains.push_back(fmt::format("[0:a]atrim=start={}:end={},asetpts=PTS-STARTPTS,atempo={},volume={}",
                                 three_decimals(s.start), three_decimals(s.end), three_decimals(s.speed),
                                 plain_number(volume)));
    labels += fmt::format("[a{}]", i);
  }
  AudioGraph out;
  if (segments.size() == 1) {
    out.graph = chains[0] + pad + "[a0]";
    out.label = "[a0]";
  } else {
    std::string joined;
    for (size_t i = 0; i < chains.size(); ++i) {
      if (i) joined += ";";
      joined += chains[i] + fmt::format("[a{}]", i);
    }
    out.graph = fmt::format("{};{}concat=n={}:v=0:a=1{}[a]", joined, labels, segments.size(), pad);
    out.label = "[a]";
  }
  if (with_clicks) {
    out.graph += fmt::format(";{}[2:a]amix=inputs=2:normalize=0:duration=longest[mixed]", out.label);
    out.label = "[mixed]";
  }
  return out;
}

namespace {
const std::vector<std::string> aac_tail = {"-c:v", "copy",      "-c:a",      "aac",       "-b:a",
                                           "256k", "-shortest", "-movflags", "+faststart"};
void append(std::vector<std::string>& out, std::initializer_list<std::string> items) {
  out.insert(out.end(), items.begin(), items.end());
}
}  // namespace

std::vector<std::string> timeline_mux_arguments(const MuxPaths& paths, bool source_has_audio,
                                                const std::vector<AudioSegment>& segments, double volume) {
  std::vector<std::string> args{"-y", "-i", paths.audio_source.string(), "-i", paths.temporary_video.string()};
  if (paths.click_track) append(args, {"-i", paths.click_track->string()});
  std::string label = "2:a:0";
  if (source_has_audio) {
    AudioGraph graph = timeline_audio_graph(segments, volume, paths.click_track.has_value());
    append(args, {"-filter_complex", graph.graph});
    label = graph.label;
  }
  append(args, {"-map", "1:v:0"});
  if (source_has_audio || paths.click_track) append(args, {"-map", label});
  args.insert(args.end(), aac_tail.begin(), aac_tail.end());
  args.push_back(paths.composited.string());
  return args;
}

std::vector<std::string> trim_mux_arguments(const MuxPaths& paths, bool source_has_audio, double trim_start,
                                            double trim_end, double volume) {
  std::vector<std::string> args{"-y",
                                "-ss",
                                three_decimals(std::max(trim_start, 0.0)),
                                "-to",
                                three_decimals(std::max(trim_end, trim_start)),
                                "-i",
                                paths.audio_source.string(),
                                "-i",
                                paths.temporary_video.string()};
  if (paths.click_track) {
    append(args, {"-i", paths.click_track->string()});
    if (source_has_audio) {
      append(args, {"-filter_complex",
                    fmt::format("[0:a]volume={}[source];[source][2:a]amix=inputs=2:normalize=0:duration=longest[mixed]",
                                plain_number(volume)),
                    "-map", "1:v:0", "-map", "[mixed]"});
    } else {
      append(args, {"-map", "1:v:0", "-map", "2:a:0"});
    }
    args.insert(args.end(), aac_tail.begin(), aac_tail.end());
  } else {
    // Of the two audio codec options the tool applies the later one: AAC with the volume filter.
    append(args, {"-map", "1:v:0", "-map", "0:a:0?", "-c:v", "copy", "-c:a", "copy", "-shortest", "-c:a", "aac", "-b:a",
                  "256k", "-af", "volume=" + plain_number(volume) + ",apad"});
  }
  args.push_back(paths.composited.string());
  return args;
}

}  // namespace pv::export_tools

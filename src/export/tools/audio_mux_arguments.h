#pragma once
// The encoder-tool command lines of an export's audio: the probe for a source audio track and the two muxes,
// one that cuts and speeds up the source audio segment by segment (the timeline form) and one that only seeks
// the trimmed range (the trim form). The video is always copied, never re-encoded. Without a click track the
// source audio is padded with silence, so that -shortest ends the file with the video even where the audio
// runs out first (a short audio track, tempo rounding, codec padding); with a click track the mix already
// spans the whole output.
//
// Threads: pure functions.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pv::export_tools {

// One kept stretch of source time and its playback speed.
struct AudioSegment {
  double start = 0;
  double end = 0;
  double speed = 1;
};

std::vector<std::string> audio_probe_arguments(const std::filesystem::path& audio_source);

// Whether a failing probe's standard error says the source has no audio track: a line (split at line feeds,
// one trailing carriage return dropped) that starts with "Stream map " and ends with "matches no streams.".
bool probe_reports_no_audio(std::string_view stderr_text);

// Three decimals, as every time and speed in the filters is written: 1.5 -> "1.500".
std::string three_decimals(double value);
// The shortest plain decimal that reads back as the same number, without an exponent: 1.0 -> "1".
std::string plain_number(double value);

// The filter graph of the timeline form with source audio, and the label of the audio it ends in.
struct AudioGraph {
  std::string graph;
  std::string label;
};
AudioGraph timeline_audio_graph(const std::vector<AudioSegment>& segments, double volume, bool with_clicks);

struct MuxPaths {
  std::filesystem::path audio_source;
  std::filesystem::path temporary_video;
  std::optional<std::filesystem::path> click_track;
  std::filesystem::path composited;
};

// The timeline form. Without source audio the graph is empty and the click track (if any) is the audio.
std::vector<std::string> timeline_mux_arguments(const MuxPaths& paths, bool source_has_audio,
                                                const std::vector<AudioSegment>& segments, double volume);

// The trim form: the source seeked to [trim start, trim end]; with a click track, source_has_audio says
// whether it is mixed with the source (without one, an optional map leaves out a missing track).
std::vector<std::string> trim_mux_arguments(const MuxPaths& paths, bool source_has_audio, double trim_start,
                                            double trim_end, double volume);

}  // namespace pv::export_tools

#include <gtest/gtest.h>

#include "export/tools/audio_mux_arguments.h"

using namespace pv::export_tools;
using Args = std::vector<std::string>;

namespace {
const MuxPaths no_clicks{"/r/raw.mp4", "/t/composited.temp.mp4", std::nullopt, "/t/composited.mp4"};
const MuxPaths with_clicks{"/r/raw.mp4", "/t/composited.temp.mp4", "/t/composited.temp.clicks.wav",
                           "/t/composited.mp4"};
const std::vector<AudioSegment> worked{{0, 2, 1}, {4, 5, 1}, {5, 7, 2}, {7, 10, 1}};
}  // namespace

TEST(AudioMuxArguments, NumbersInTheFilters) {
  struct Case {
    double value;
    const char *three, *plain;
  } cases[] = {{1.0, "1.000", "1"},    {0.5, "0.500", "0.5"}, {1.5, "1.500", "1.5"},       {2.0004, "2.000", "2.0004"},
               {10.0, "10.000", "10"}, {0.1, "0.100", "0.1"}, {1e-7, "0.000", "0.0000001"}};
  for (const auto& c : cases) {
    EXPECT_EQ(three_decimals(c.value), c.three);
    EXPECT_EQ(plain_number(c.value), c.plain);
  }
}

TEST(AudioMuxArguments, WorkedTimelineWithoutClicksPadsTheAudio) {
  EXPECT_EQ(timeline_mux_arguments(no_clicks, true, worked, 1.0),
            (Args{"-y",
                  "-i",
                  "/r/raw.mp4",
                  "-i",
                  "/t/composited.temp.mp4",
                  "-filter_complex",
                  "[0:a]atrim=start=0.000:end=2.000,asetpts=PTS-STARTPTS,atempo=1.000,volume=1[a0];"
                  "[0:a]atrim=start=4.000:end=5.000,asetpts=PTS-STARTPTS,atempo=1.000,volume=1[a1];"
                  "[0:a]atrim=start=5.000:end=7.000,asetpts=PTS-STARTPTS,atempo=2.000,volume=1[a2];"
                  "[0:a]atrim=start=7.000:end=10.000,asetpts=PTS-STARTPTS,atempo=1.000,volume=1[a3];"
                  "[a0][a1][a2][a3]concat=n=4:v=0:a=1,apad[a]",
                  "-map",
                  "1:v:0",
                  "-map",
                  "[a]",
                  "-c:v",
                  "copy",
                  "-c:a",
                  "aac",
                  "-b:a",
                  "256k",
                  "-shortest",
                  "-movflags",
                  "+faststart",
                  "/t/composited.mp4"}));
}

TEST(AudioMuxArguments, TimelineGraphs) {
  struct Case {
    const char* what;
    std::vector<AudioSegment> segments;
    double volume;
    bool clicks;
    const char* graph;
    const char* label;
  } cases[] = {
      {"one segment",
       {{1.5, 4.25, 1.0}},
       0.5,
       false,
       "[0:a]atrim=start=1.500:end=4.250,asetpts=PTS-STARTPTS,atempo=1.000,volume=0.5,apad[a0]",
       "[a0]"},
      {"one segment with clicks",
       {{1.5, 4.25, 3.0}},
       1.0,
       true,
       "[0:a]atrim=start=1.500:end=4.250,asetpts=PTS-STARTPTS,atempo=3.000,volume=1[a0];"
       "[a0][2:a]amix=inputs=2:normalize=0:duration=longest[mixed]",
       "[mixed]"},
      {"three segments with clicks",
       {{0, 1, 1}, {2, 3, 1.25}, {4, 5, 1}},
       2.0,
       true,
       "[0:a]atrim=start=0.000:end=1.000,asetpts=PTS-STARTPTS,atempo=1.000,volume=2[a0];"
       "[0:a]atrim=start=2.000:end=3.000,asetpts=PTS-STARTPTS,atempo=1.250,volume=2[a1];"
       "[0:a]atrim=start=4.000:end=5.000,asetpts=PTS-STARTPTS,atempo=1.000,volume=2[a2];"
       "[a0][a1][a2]concat=n=3:v=0:a=1[a];[a][2:a]amix=inputs=2:normalize=0:duration=longest[mixed]",
       "[mixed]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AudioGraph g = timeline_audio_graph(c.segments, c.volume, c.clicks);
    EXPECT_EQ(g.graph, c.graph);
    EXPECT_EQ(g.label, c.label);
  }
}

TEST(AudioMuxArguments, TimelineWithoutSourceAudio) {
  EXPECT_EQ(timeline_mux_arguments(with_clicks, false, worked, 1.0), (Args{"-y",
                                                                           "-i",
                                                                           "/r/raw.mp4",
                                                                           "-i",
                                                                           "/t/composited.temp.mp4",
                                                                           "-i",
                                                                           "/t/composited.temp.clicks.wav",
                                                                           "-map",
                                                                           "1:v:0",
                                                                           "-map",
                                                                           "2:a:0",
                                                                           "-c:v",
                                                                           "copy",
                                                                           "-c:a",
                                                                           "aac",
                                                                           "-b:a",
                                                                           "256k",
                                                                           "-shortest",
                                                                           "-movflags",
                                                                           "+faststart",
                                                                           "/t/composited.mp4"}));
  EXPECT_EQ(timeline_mux_arguments(no_clicks, false, worked, 1.0),
            (Args{"-y", "-i", "/r/raw.mp4", "-i", "/t/composited.temp.mp4", "-map", "1:v:0", "-c:v", "copy", "-c:a",
                  "aac", "-b:a", "256k", "-shortest", "-movflags", "+faststart", "/t/composited.mp4"}));
}

TEST(AudioMuxArguments, TrimForms) {
  EXPECT_EQ(trim_mux_arguments(no_clicks, true, 1.5, 4.25, 0.5), (Args{"-y",
                                                                       "-ss",
                                                                       "1.500",
                                                                       "-to",
                                                                       "4.250",
                                                                       "-i",
                                                                       "/r/raw.mp4",
                                                                       "-i",
                                                                       "/t/composited.temp.mp4",
                                                                       "-map",
                                                                       "1:v:0",
                                                                       "-map",
                                                                       "0:a:0?",
                                                                       "-c:v",
                                                                       "copy",
                                                                       "-c:a",
                                                                       "copy",
                                                                       "-shortest",
                                                                       "-c:a",
                                                                       "aac",
                                                                       "-b:a",
                                                                       "256k",
                                                                       "-af",
                                                                       "volume=0.5,apad",
                                                                       "/t/composited.mp4"}));
  EXPECT_EQ(trim_mux_arguments(with_clicks, true, -2, -3, 1.0),
            (Args{"-y",
                  "-ss",
                  "0.000",
                  "-to",
                  "-2.000",
                  "-i",
                  "/r/raw.mp4",
                  "-i",
                  "/t/composited.temp.mp4",
                  "-i",
                  "/t/composited.temp.clicks.wav",
                  "-filter_complex",
                  "[0:a]volume=1[source];[source][2:a]amix=inputs=2:normalize=0:duration=longest[mixed]",
                  "-map",
                  "1:v:0",
                  "-map",
                  "[mixed]",
                  "-c:v",
                  "copy",
                  "-c:a",
                  "aac",
                  "-b:a",
                  "256k",
                  "-shortest",
                  "-movflags",
                  "+faststart",
                  "/t/composited.mp4"}));
  EXPECT_EQ(trim_mux_arguments(with_clicks, false, 0, 3, 1.0), (Args{"-y",
                                                                     "-ss",
                                                                     "0.000",
                                                                     "-to",
                                                                     "3.000",
                                                                     "-i",
                                                                     "/r/raw.mp4",
                                                                     "-i",
                                                                     "/t/composited.temp.mp4",
                                                                     "-i",
                                                                     "/t/composited.temp.clicks.wav",
                                                                     "-map",
                                                                     "1:v:0",
                                                                     "-map",
                                                                     "2:a:0",
                                                                     "-c:v",
                                                                     "copy",
                                                                     "-c:a",
                                                                     "aac",
                                                                     "-b:a",
                                                                     "256k",
                                                                     "-shortest",
                                                                     "-movflags",
                                                                     "+faststart",
                                                                     "/t/composited.mp4"}));
}

TEST(AudioMuxArguments, ProbeAndItsNoStreamRule) {
  EXPECT_EQ(audio_probe_arguments("/r/raw.mp4"),
            (Args{"-v", "error", "-i", "/r/raw.mp4", "-map", "0:a:0", "-frames:a", "1", "-f", "null", "-"}));
  struct Case {
    const char* stderr_text;
    bool no_audio;
  } cases[] = {{"Stream map '0:a:0' matches no streams.\nTo ignore this, add a trailing '?' to the map.\n", true},
               {"Stream map '0:a:0' matches no streams.\r\n", true},
               {"warning\r\nStream map '0:a:0' matches no streams.", true},
               {"Stream map '0:a:0' matches no streams.\r\r\n", false},
               {" Stream map '0:a:0' matches no streams.\n", false},
               {"/r/raw.mp4: No such file or directory\n", false},
               {"", false}};
  for (const auto& c : cases) EXPECT_EQ(probe_reports_no_audio(c.stderr_text), c.no_audio) << c.stderr_text;
}

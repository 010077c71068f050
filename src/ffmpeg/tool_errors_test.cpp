#include "ffmpeg/tool_errors.h"

#include <gtest/gtest.h>

namespace pv::ffmpeg {
namespace {

TEST(ToolErrors, SummariesKeepTheWordsAndDropPointersAndPaths) {
  struct Case {
    std::string stderr_text;
    std::string summary;
  } cases[] = {
      {"", ""},
      {"\n  \n", ""},
      {"[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55d0c8a1b2c0] moov atom not found\n"
       "/home/u/p/raw.mp4: Invalid data found when processing input\n",
       "moov atom not found; Invalid data found when processing input"},
      {"[h264 @ 0x1] [ctx @ 0x2] error while decoding MB 3 4\r\n[h264 @ 0x1] error while decoding MB 3 4\n",
       "error while decoding MB 3 4"},
      {"[not a component] kept as it is", "[not a component] kept as it is"},
      {"Output file is empty, nothing was encoded", "Output file is empty, nothing was encoded"},
  };
  for (const Case& c : cases) EXPECT_EQ(tool_error_summary(c.stderr_text), c.summary) << c.stderr_text;
}

}  // namespace
}  // namespace pv::ffmpeg

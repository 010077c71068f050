#include "lib/command_line.h"

#include <gtest/gtest.h>

namespace pv::app {
namespace {

CommandLineAnswer answer(std::vector<std::string_view> args) {
  return answer_command_line(args, {"pennyvale", "Pennyvale", "0.1.51", "com.orrindell.pennyvale"});
}

TEST(CommandLine, NoArgumentsAndTheDriversSwitchRunTheProgram) {
  for (const auto& args : std::vector<std::vector<std::string_view>>{{}, {"--automation"}}) {
    CommandLineAnswer a = answer(args);
    EXPECT_TRUE(a.run);
    EXPECT_EQ(a.out, "");
    EXPECT_EQ(a.err, "");
  }
}

TEST(CommandLine, VersionAndHelpAnswerOnStandardOutputAndEndWithZero) {
  struct Case {
    std::vector<std::string_view> args;
    std::string_view starts_with;
  };
  const std::vector<Case> cases = {
      {{"--version"}, "Pennyvale 0.1.51\n"},
      {{"-V"}, "Pennyvale 0.1.51\n"},
      {{"--automation", "--version"}, "Pennyvale 0.1.51\n"},
      {{"--help"}, "Usage: pennyvale [OPTION]\n"},
      {{"-h", "--version"}, "Usage: pennyvale [OPTION]\n"},  // the first option decides
  };
  for (const Case& c : cases) {
    CommandLineAnswer a = answer(c.args);
    EXPECT_FALSE(a.run) << c.starts_with;
    EXPECT_EQ(a.exit_code, 0);
    EXPECT_EQ(a.out.rfind(c.starts_with, 0), 0u) << a.out;
    EXPECT_EQ(a.err, "");
  }
  EXPECT_EQ(answer({"--version"}).out, "Pennyvale 0.1.51\n");
  const std::string help = answer({"--help"}).out;
  EXPECT_NE(help.find("  -V, --version  print the version and exit\n"), std::string::npos) << help;
  EXPECT_NE(help.find("$XDG_DATA_HOME/com.orrindell.pennyvale "), std::string::npos) << help;
  EXPECT_NE(help.find("See pennyvale(1)"), std::string::npos) << help;
}

TEST(CommandLine, UnknownOptionsAndArgumentsAreRefusedWithAHint) {
  struct Case {
    std::vector<std::string_view> args;
    std::string_view err;
  };
  const std::vector<Case> cases = {
      {{"--verbose"}, "pennyvale: unknown option '--verbose'\nTry 'pennyvale --help' for more information.\n"},
      {{"-x", "--help"}, "pennyvale: unknown option '-x'\nTry 'pennyvale --help' for more information.\n"},
      {{"video.mp4"}, "pennyvale: unexpected argument 'video.mp4'\nTry 'pennyvale --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    CommandLineAnswer a = answer(c.args);
    EXPECT_FALSE(a.run);
    EXPECT_EQ(a.exit_code, 2);
    EXPECT_EQ(a.out, "");
    EXPECT_EQ(a.err, c.err);
  }
}

}  // namespace
}  // namespace pv::app

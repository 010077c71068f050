#pragma once
// A stand-in `ffmpeg` put first on the search path for tests. Every call appends its arguments to a log (one per
// line, a call ending with a line "--end--") and copies any click track it is handed; then it behaves as the
// plan says for that call (line N of the plan file for call N; beyond the plan, or without one, "real"):
//   real            run the real tool with the same arguments
//   fail CODE FILE  write FILE's bytes to standard error and exit with CODE
//   sleep SECONDS   stay running (the same process) for that long
//
// Threads: one test thread; the search path is changed for the whole test process while the object lives.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "os/fs/scoped_temp_dir.h"
#include "os/process/process.h"

namespace pv::testing {

class FakeFfmpeg {
public:
  FakeFfmpeg() : dir_("pv-fake-ffmpeg") {
    auto real = os::find_on_path("ffmpeg");
    real_ = real ? real->string() : std::string("/usr/bin/ffmpeg");
    std::ofstream script(dir_.path / "ffmpeg");
    script << "#!/bin/sh\n"
              "d='"
           << dir_.path.string()
           << "'\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$d/args.log\"\n"
              "echo --end-- >> \"$d/args.log\"\n"
              "for a in \"$@\"; do case \"$a\" in *.clicks.wav) cp \"$a\" \"$d/clicks.copy.wav\";; esac; done\n"
              "n=$(( $(cat \"$d/count\" 2>/dev/null || echo 0) + 1 ))\n"
              "echo $n > \"$d/count\"\n"
              "step=$(sed -n \"${n}p\" \"$d/plan\" 2>/dev/null)\n"
              "case \"$step\" in\n"
              "  fail*) code=$(echo \"$step\" | cut -d' ' -f2); file=$(echo \"$step\" | cut -d' ' -f3)\n"
              "         cat \"$d/$file\" >&2; exit \"$code\";;\n"
              "  sleep*) exec sleep \"$(echo \"$step\" | cut -d' ' -f2)\";;\n"
              "esac\n"
              "exec '"
           << real_ << "' \"$@\"\n";
    script.close();
    std::filesystem::permissions(dir_.path / "ffmpeg", std::filesystem::perms::owner_all);
    const char* path = ::getenv("PATH");
    old_path_ = path ? std::optional<std::string>(path) : std::nullopt;
    ::setenv("PATH", (dir_.path.string() + ":" + old_path_.value_or("/usr/bin:/bin")).c_str(), 1);
  }
  ~FakeFfmpeg() {
    if (old_path_)
      ::setenv("PATH", old_path_->c_str(), 1);
    else
      ::unsetenv("PATH");
  }
  FakeFfmpeg(const FakeFfmpeg&) = delete;
  FakeFfmpeg& operator=(const FakeFfmpeg&) = delete;

  // The plan for the coming calls, one step each.
  void plan(const std::vector<std::string>& steps) {
    std::ofstream out(dir_.path / "plan");
    for (const auto& s : steps) out << s << "\n";
  }
  // A file that "fail CODE NAME" steps write to standard error.
  void stderr_file(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_.path / name, std::ios::binary) << bytes;
  }
  int call_count() const { return static_cast<int>(calls().size()); }

  // The argument lists of every call so far, in order.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> out;
    std::ifstream in(dir_.path / "args.log");
    std::vector<std::string> current;
    for (std::string line; std::getline(in, line);) {
      if (line == "--end--") {
        out.push_back(std::move(current));
        current.clear();
      } else {
        current.push_back(line);
      }
    }
    return out;
  }
  std::filesystem::path copied_click_track() const { return dir_.path / "clicks.copy.wav"; }
  const std::filesystem::path& dir() const { return dir_.path; }

private:
  os::ScopedTempDir dir_;
  std::string real_;
  std::optional<std::string> old_path_;
};

}  // namespace pv::testing

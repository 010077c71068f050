#include "diagnostics/daily_file_sink.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include <spdlog/pattern_formatter.h>

#include "os/fs/fs.h"

namespace pv::diagnostics {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

system_clock::time_point utc_day(int y, unsigned m, unsigned d, int hour = 12) {
  return sys_days{year{y} / month{m} / day{d}} + hours{hour};
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_line(DailyFileSink& sink, system_clock::time_point when, std::string_view text) {
  spdlog::details::log_msg msg(when, spdlog::source_loc{}, "pennyvale", spdlog::level::info,
                               spdlog::string_view_t(text.data(), text.size()));
  sink.log(msg);
  sink.flush();
}

class DailyFileSinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto dir = os::make_private_temp_dir("pv-logs");
    ASSERT_TRUE(dir);
    root_ = *dir;
    folder_ = root_ / "logs";  // not there yet: the sink creates it
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_, folder_;
};

TEST_F(DailyFileSinkTest, NamesTheFileAfterTheUtcDate) {
  EXPECT_EQ(daily_log_file_name(utc_day(2026, 12, 14, 0)), "pennyvale.2026-12-14.log");
  EXPECT_EQ(daily_log_file_name(utc_day(2026, 12, 14, 23) + minutes{59}), "pennyvale.2026-12-14.log");
  EXPECT_EQ(daily_log_file_name(utc_day(2027, 1, 2, 0)), "pennyvale.2027-01-02.log");
}

TEST_F(DailyFileSinkTest, AppendsAndRollsOverAtUtcMidnight) {
  auto sink = DailyFileSink::open(folder_, 7, utc_day(2026, 12, 14, 22));
  ASSERT_TRUE(sink) << sink.error().to_string();
  (*sink)->set_formatter(std::make_unique<spdlog::pattern_formatter>("%v", spdlog::pattern_time_type::utc, "\n"));
  write_line(**sink, utc_day(2026, 12, 14, 23), "late");
  write_line(**sink, utc_day(2026, 12, 15, 0), "early");
  EXPECT_EQ(read_all(folder_ / "pennyvale.2026-12-14.log"), "late\n");
  EXPECT_EQ(read_all(folder_ / "pennyvale.2026-12-15.log"), "early\n");
  EXPECT_EQ((*sink)->current_path(), folder_ / "pennyvale.2026-12-15.log");

  // A second run the same day appends to the day's file.
  sink->reset();
  auto again = DailyFileSink::open(folder_, 7, utc_day(2026, 12, 15, 9));
  ASSERT_TRUE(again);
  (*again)->set_formatter(std::make_unique<spdlog::pattern_formatter>("%v", spdlog::pattern_time_type::utc, "\n"));
  write_line(**again, utc_day(2026, 12, 15, 9), "again");
  EXPECT_EQ(read_all(folder_ / "pennyvale.2026-12-15.log"), "early\nagain\n");
}

TEST_F(DailyFileSinkTest, KeepsTheSevenNewestDailyFilesAndNothingElseIsTouched) {
  fs::create_directories(folder_);
  for (int d = 1; d <= 7; ++d) std::ofstream(folder_ / daily_log_file_name(utc_day(2026, 12, d)));
  for (const char* other : {"pennyvale.old.log", "notes.txt", "pennyvale.2026-12-01.log.bak"})
    std::ofstream(folder_ / other);

  // The eighth day: opening its file leaves days 2..8.
  auto sink = DailyFileSink::open(folder_, 7, utc_day(2026, 12, 8));
  ASSERT_TRUE(sink);
  std::set<std::string> expected = {"pennyvale.old.log", "notes.txt", "pennyvale.2026-12-01.log.bak"};
  for (int d = 2; d <= 8; ++d) expected.insert(daily_log_file_name(utc_day(2026, 12, d)));
  EXPECT_EQ(names_in(folder_), expected);

  // Rolling over to the ninth day drops the second.
  (*sink)->set_formatter(std::make_unique<spdlog::pattern_formatter>("%v", spdlog::pattern_time_type::utc, "\n"));
  write_line(**sink, utc_day(2026, 12, 9, 1), "ninth");
  EXPECT_FALSE(fs::exists(folder_ / "pennyvale.2026-12-02.log"));
  EXPECT_TRUE(fs::exists(folder_ / "pennyvale.2026-12-09.log"));
}

TEST_F(DailyFileSinkTest, FailsWithTheReasonWhenTheFolderCannotBeMade) {
  std::ofstream(root_ / "a-file");  // NOLINT(bugprone-unused-raii): only creates the file
  auto sink = DailyFileSink::open(root_ / "a-file" / "logs", 7, system_clock::now());
  ASSERT_FALSE(sink);
  EXPECT_NE(sink.error().to_string().find("a-file"), std::string::npos) << sink.error().to_string();
}

}  // namespace
}  // namespace pv::diagnostics

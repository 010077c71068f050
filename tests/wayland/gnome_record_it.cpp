// Takes on a headless GNOME desktop through its screen-cast portal, run inside the private desktop of
// run_in_wayland_session.sh with PV_WAYLAND_DESKTOP=gnome: GNOME's portal asks through its share dialog, which
// gnome_share_dialog answers as the user would. A window take records that window alone with the pointer from
// the stream's cursor metadata (moved through GNOME's remote-desktop interface), a second one is granted from
// the kept permission without asking; a display take records the monitor with the pointer in its coordinates;
// a cancelled dialog fails the take in plain words; and the recording command starts a window take the
// dialog picks, with the window's size in the take's record.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "capture/capture_harness.h"
#include "capture/video_capture_thread.h"
#include "capture/capture_targets.h"
#include "capture/screencast_tokens.h"
#include "common/recording_files.h"
#include "media/log_capture.h"
#include "media/media_test_util.h"
#include "os/process/process.h"
#include "projects/project_library.h"
#include "projects/test_fixture.h"
#include "recording_commands/recorder_commands.h"
#include "wayland/counter_video.h"
#include "wayland/desktop_recorder_services.h"
#include "wayland/portal_take.h"

namespace pv::testing {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kFrameRate = 30;
// The test window: smaller than the 1280x720 monitor, so a window take and a display take differ.
constexpr uint32_t kWindowWidth = 960;
constexpr uint32_t kWindowHeight = 540;
constexpr const char* kWindowTitle = "Counter surface";

std::string helper(const char* name) { return wayland_helper(name); }

// The user's hands: a session of GNOME's remote-desktop interface (mutter's own, the one remote-desktop servers
// use), which moves the pointer and presses keys in the headless desktop. It lives as long as its connection.
class RemoteHands {
public:
  static std::unique_ptr<RemoteHands> open() {
    auto hands = std::unique_ptr<RemoteHands>(new RemoteHands);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address) return nullptr;
    hands->connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    if (!hands->connection_) return nullptr;
    GVariant* created =
        hands->call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession", nullptr);
    if (!created) return nullptr;
    const char* path = nullptr;
    g_variant_get(created, "(&o)", &path);
    hands->session_ = path;
    g_variant_unref(created);
    if (!hands->session_call("Start", nullptr)) return nullptr;
    return hands;
  }
  ~RemoteHands() {
    if (!session_.empty()) (void)session_call("Stop", nullptr);
    if (connection_) g_object_unref(connection_);
  }
  bool move_pointer(double dx, double dy) {
    return session_call("NotifyPointerMotionRelative", g_variant_new("(dd)", dx, dy));
  }
  bool press_key(uint32_t keysym) {
    return session_call("NotifyKeyboardKeysym", g_variant_new("(ub)", keysym, TRUE)) &&
           session_call("NotifyKeyboardKeysym", g_variant_new("(ub)", keysym, FALSE));
  }

private:
  RemoteHands() = default;
  GVariant* call(const char* path, const char* interface, const char* method, GVariant* args) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(connection_, "org.gnome.Mutter.RemoteDesktop", path, interface, method, args,
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (!reply) {
      std::fprintf(stderr, "remote desktop %s: %s\n", method, error ? error->message : "no reply");
      g_clear_error(&error);
    }
    return reply;
  }
  bool session_call(const char* method, GVariant* args) {
    GVariant* reply = call(session_.c_str(), "org.gnome.Mutter.RemoteDesktop.Session", method, args);
    if (reply) g_variant_unref(reply);
    return reply != nullptr;
  }
  GDBusConnection* connection_ = nullptr;
  std::string session_;
};

// gnome_share_dialog, started before the take asks: it waits for the dialog and answers it.
os::ChildProcess answer_dialog(std::vector<std::string> answer) {
  os::SpawnOptions options;
  options.argv = {helper("gnome_share_dialog")};
  options.argv.insert(options.argv.end(), answer.begin(), answer.end());
  options.stdout_mode = os::Stdio::pipe;
  options.stderr_mode = os::Stdio::pipe;
  auto child = os::ChildProcess::spawn(std::move(options));
  EXPECT_TRUE(child) << child.error().to_string();
  return std::move(*child);
}

void expect_answered(os::ChildProcess& answerer) {
  auto ended = answerer.wait_for(20s);
  ASSERT_TRUE(ended && ended->has_value()) << "the dialog's answerer did not end";
  EXPECT_NE(answerer.stdout_text().find("answered"), std::string::npos) << answerer.stderr_text();
}

class GnomeRecordTest : public ::testing::Test {
protected:
  void SetUp() override {
    unsetenv(capture::capture_backend_env);
    auto dir = os::make_private_temp_dir("pennyvale-gnome-it");
    ASSERT_TRUE(dir);
    dir_ = *dir;
    hands_ = RemoteHands::open();
    ASSERT_TRUE(hands_) << "GNOME's remote-desktop interface did not open a session";
    auto window = TestWindowProcess::launch({helper("wayland_counter_surface"), "--window",
                                             std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight)});
    ASSERT_TRUE(window) << "the Wayland test window did not show";
    window_ = std::make_unique<TestWindowProcess>(std::move(*window));
    // GNOME starts in its overview, where windows show as small copies: Escape leaves it, as a user would.
    ASSERT_TRUE(hands_->press_key(0xff1b));
    // The pointer starts in the screen's corner; the window is placed well away from it, and the takes want the
    // pointer over it (where the stream tells where it is).
    ASSERT_TRUE(hands_->move_pointer(kWindowWidth / 2.0, kWindowHeight / 2.0));
    std::this_thread::sleep_for(500ms);
  }
  void TearDown() override {
    window_.reset();
    hands_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  capture::CaptureConfig window_take(const std::string& folder) {
    std::filesystem::create_directories(dir_ / folder);
    // No size asked: the take is encoded at the size the stream gives, the window's.
    return capture_config(dir_ / folder, desktop::WindowTarget{kWindowTitle, "", "", 1, 0, 0, 0, 0}, 0, 0, kFrameRate);
  }
  std::filesystem::path dir_;
  std::unique_ptr<RemoteHands> hands_;
  std::unique_ptr<TestWindowProcess> window_;
};

TEST_F(GnomeRecordTest, AWindowTakeRecordsThatWindowWithThePointerFromTheStreamAndIsAskedOnce) {
  const auto token_file = capture::screencast_token_file(os::screencast::SourceKind::window);
  std::filesystem::remove(token_file);
  for (int take = 0; take < 2; ++take) {
    SCOPED_TRACE(take);
    LogCapture log;
    // The first take asks; the second must not (nothing answers it).
    std::optional<os::ChildProcess> answerer;
    if (take == 0) answerer.emplace(answer_dialog({"share", kWindowTitle}));
    Recording recording(window_take(std::to_string(take)));
    const auto failed = first_frame_or_failure(recording, 90s);
    ASSERT_FALSE(failed) << *failed << "\n" << log_text(log);
    if (answerer) expect_answered(*answerer);
    // The pointer moves 150 by 80 points in small steps while the take runs.
    for (int step = 0; step < 10; ++step) {
      ASSERT_TRUE(hands_->move_pointer(15, 8));
      std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(recording.wait_frames(45, 1s));
    auto outcome = recording.stop();
    ASSERT_TRUE(outcome) << outcome.error().to_string();

    EXPECT_EQ(log.count_containing("pointer metadata"), 1u) << log_text(log);
    EXPECT_EQ(log.count_containing("(permission restored)"), take == 0 ? 0u : 1u);
    EXPECT_TRUE(std::filesystem::exists(token_file));
    // The window alone, at its own size (the monitor is 1280x720).
    auto fields = probe_video(outcome->final_path);
    EXPECT_EQ(fields["width"], std::to_string(kWindowWidth)) << log_text(log);
    EXPECT_EQ(fields["height"], std::to_string(kWindowHeight));
    // Its counter sits at its own top-left corner, and runs.
    const auto counters = counters_of(outcome->final_path);
    std::vector<uint32_t> read;
    for (const auto& c : counters) {
      if (c) read.push_back(*c);
    }
    EXPECT_GE(read.size(), counters.size() * 9 / 10) << "the window's counter must be legible in its frames";
    ASSERT_GE(read.size(), 30u);
    EXPECT_GT(read.back(), read.front());

    // The frames' pointer comes from the stream, in the window's own coordinates, and follows the moves.
    const auto events = recording.events();
    ASSERT_FALSE(events.empty()) << "no frame carried a pointer position";
    const auto& first = events.front();
    const auto& last = events.back();
    std::printf("pointer from (%.0f, %.0f) to (%.0f, %.0f) over %zu frames\n", first.mouse_x, first.mouse_y,
                last.mouse_x, last.mouse_y, events.size());
    EXPECT_NEAR(last.mouse_x - first.mouse_x, 150, 2);
    EXPECT_NEAR(last.mouse_y - first.mouse_y, 80, 2);
    for (const auto& e : events) {
      EXPECT_GE(e.mouse_x, 0);
      EXPECT_LT(e.mouse_x, kWindowWidth);
      EXPECT_GE(e.mouse_y, 0);
      EXPECT_LT(e.mouse_y, kWindowHeight);
    }
  }
}

TEST_F(GnomeRecordTest, ADisplayTakeRecordsTheMonitorWithThePointerInItsCoordinates) {
  std::filesystem::remove(capture::screencast_token_file(os::screencast::SourceKind::monitor));
  LogCapture log;
  os::ChildProcess answerer = answer_dialog({"share", "--first"});
  Recording recording(capture_config(dir_, desktop::DisplayTarget{1}, 0, 0, kFrameRate));
  const auto failed = first_frame_or_failure(recording, 90s);
  ASSERT_FALSE(failed) << *failed << "\n" << log_text(log);
  expect_answered(answerer);
  for (int step = 0; step < 10; ++step) {
    ASSERT_TRUE(hands_->move_pointer(-10, -5));
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(recording.wait_frames(45, 1s));
  auto outcome = recording.stop();
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  auto fields = probe_video(outcome->final_path);
  EXPECT_EQ(fields["width"], "1280");
  EXPECT_EQ(fields["height"], "720");
  // The pointer in the monitor's coordinates (where the earlier moves left it), moved back by 100 by 50.
  const auto events = recording.events();
  ASSERT_FALSE(events.empty());
  std::printf("pointer from (%.0f, %.0f) to (%.0f, %.0f)\n", events.front().mouse_x, events.front().mouse_y,
              events.back().mouse_x, events.back().mouse_y);
  for (const auto& e : events) {
    EXPECT_GE(e.mouse_x, 0);
    EXPECT_LT(e.mouse_x, 1280);
    EXPECT_GE(e.mouse_y, 0);
    EXPECT_LT(e.mouse_y, 720);
  }
  EXPECT_NEAR(events.back().mouse_x - events.front().mouse_x, -100, 2);
  EXPECT_NEAR(events.back().mouse_y - events.front().mouse_y, -50, 2);
}

TEST_F(GnomeRecordTest, ACancelledShareDialogFailsTheTakeInPlainWords) {
  std::filesystem::remove(capture::screencast_token_file(os::screencast::SourceKind::window));
  os::ChildProcess answerer = answer_dialog({"cancel"});
  Recording recording(window_take("cancelled"));
  const auto failed = first_frame_or_failure(recording, 90s);
  ASSERT_TRUE(failed) << "a take the user refused must not record";
  expect_answered(answerer);
  EXPECT_NE(failed->find("cancelled"), std::string::npos) << *failed;
  EXPECT_FALSE(std::filesystem::exists(capture::screencast_token_file(os::screencast::SourceKind::window)));
}

// The recording command as the page starts a window take on this desktop: with the window the desktop's
// dialog picks (the page's list holds no windows here).
class GnomeStartRecordingTest : public projects::testing::ProjectsFixture {
protected:
  void SetUp() override {
    ProjectsFixture::SetUp();
    auto window = TestWindowProcess::launch({helper("wayland_counter_surface"), "--window",
                                             std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight)});
    ASSERT_TRUE(window) << "the Wayland test window did not show";
    window_ = std::make_unique<TestWindowProcess>(std::move(*window));
    services_ = desktop_recorder_services(env_, emitted_);
  }
  void TearDown() override {
    window_.reset();
    ProjectsFixture::TearDown();
  }
  std::unique_ptr<TestWindowProcess> window_;
  std::vector<std::string> emitted_;
  recorder::RecorderServices services_;
  recorder::RecorderState state_;
};

TEST_F(GnomeStartRecordingTest, AWindowTakeStartedByTheCommandRecordsTheWindowTheDialogPicked) {
  ASSERT_EQ(capture::window_choice(), capture::WindowChoice::desktop_dialog);
  std::filesystem::remove(capture::screencast_token_file(os::screencast::SourceKind::window));
  auto project = projects::create_recording_project(env_);
  ASSERT_TRUE(project) << project.error().to_string();
  records::RecordingConfig config;
  config.output_dir = project->path;
  config.frame_rate = kFrameRate;
  config.target = records::CaptureWindow{desktop::desktop_dialog_window_id};
  os::ChildProcess answerer = answer_dialog({"share", kWindowTitle});
  auto started = recorder::start_recording_blocking(config, state_, services_);
  ASSERT_TRUE(started) << started.error().to_string();
  expect_answered(answerer);
  std::this_thread::sleep_for(2s);
  auto metadata = recorder::stop_recording(state_, services_);
  ASSERT_TRUE(metadata) << metadata.error().to_string();
  // The record has the window's size, which only the stream told.
  EXPECT_EQ(metadata->screen_width, kWindowWidth);
  EXPECT_EQ(metadata->screen_height, kWindowHeight);
  ASSERT_TRUE(metadata->capture_target);
  EXPECT_EQ(metadata->capture_target->type_, "window");
  EXPECT_DOUBLE_EQ(metadata->display_points_width, kWindowWidth);
  EXPECT_DOUBLE_EQ(metadata->display_points_height, kWindowHeight);
  ASSERT_TRUE(started->output_dir);
  auto fields = probe_video(std::filesystem::path(*started->output_dir) / recording_files::final_video);
  EXPECT_EQ(fields["width"], std::to_string(kWindowWidth));
  EXPECT_EQ(fields["height"], std::to_string(kWindowHeight));
}

}  // namespace
}  // namespace pv::testing

// The toolbar's level switches against a sound server of the test's own that stops answering: its process is
// stopped (SIGSTOP) while a meter runs, so the meter's end waits for the server's time-out. The switch that
// stops the meter is answered before the server runs again, and the meter ends once it does.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "os/fs/scoped_temp_dir.h"
#include "os/process/process.h"
#include "recording_commands/audio_sources.h"

namespace pv::recording_commands {
namespace {
using namespace std::chrono_literals;

// Far below the server's time-out (seconds), far above what handing the meter to a thread takes.
constexpr auto answer_limit = 1000ms;

class HangingSoundServer : public ::testing::Test {
protected:
  void SetUp() override {
    const auto runtime = dir_.path / "runtime";
    std::filesystem::create_directories(runtime);
    socket_ = "unix:" + (runtime / "pulse-native").string();
    std::ofstream(dir_.path / "pulse.pa")
        << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << (runtime / "pulse-native").string()
        << "\n"
        << "load-module module-null-sink sink_name=speaker\n"
        << "set-default-sink speaker\n";
    os::SpawnOptions options;
    options.argv = {"pulseaudio",
                    "--daemonize=no",
                    "-n",
                    "-F",
                    (dir_.path / "pulse.pa").string(),
                    "--exit-idle-time=-1",
                    "--disallow-exit",
                    "--use-pid-file=no",
                    "--disable-shm=yes"};
    options.environment = {{"HOME", dir_.path.string()}, {"XDG_RUNTIME_DIR", runtime.string()}};
    auto server = os::ChildProcess::spawn(std::move(options));
    ASSERT_TRUE(server) << server.error().to_string();
    server_.emplace(std::move(*server));
    const char* saved = std::getenv("PULSE_SERVER");
    saved_server_ = saved ? saved : "";
    setenv("PULSE_SERVER", socket_.c_str(), 1);
    ASSERT_TRUE(wait_for("the sound server", [&] { return pactl({"info"}).has_value(); }));
  }

  void TearDown() override {
    if (server_) {
      ::kill(server_->pid(), SIGCONT);
      (void)server_->kill();
      (void)server_->wait();
    }
    setenv("PULSE_SERVER", saved_server_.c_str(), 1);
  }

  // pactl's output against this server, or nullopt when it failed.
  std::optional<std::string> pactl(std::vector<std::string> args) {
    args.insert(args.begin(), {"pactl", "--server", socket_});
    auto ran = os::run(std::move(args), 10s);
    if (!ran || !ran->status.success()) return std::nullopt;
    return ran->stdout_text;
  }

  template <class F>
  static bool wait_for(const char*, F done) {
    for (int i = 0; i < 300; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  os::ScopedTempDir dir_{"pv-level-hang"};
  std::string socket_;
  std::string saved_server_;
  std::optional<os::ChildProcess> server_;
};

TEST_F(HangingSoundServer, StoppingAMeterAnswersBeforeTheServerDoes) {
  AudioLevelMonitors monitors;
  ASSERT_TRUE(monitors.start(audio_capture::system_audio_source, ""));
  // The meter's peak stream reads the speaker's monitor once it runs.
  ASSERT_TRUE(wait_for("the meter's stream", [&] {
    auto outputs = pactl({"list", "short", "source-outputs"});
    return outputs && !outputs->empty();
  }));

  ASSERT_EQ(::kill(server_->pid(), SIGSTOP), 0);
  auto stopped = std::async(std::launch::async, [&] { monitors.stop(audio_capture::system_audio_source); });
  const bool answered = stopped.wait_for(answer_limit) == std::future_status::ready;
  ASSERT_EQ(::kill(server_->pid(), SIGCONT), 0);
  EXPECT_TRUE(answered) << "stopping the meter waited for the stopped sound server";
  stopped.wait();
  EXPECT_EQ(monitors.level(audio_capture::system_audio_source), 0.0f);
  // The meter's stream is gone once the server answers again.
  EXPECT_TRUE(wait_for("the meter's stream gone", [&] {
    auto outputs = pactl({"list", "short", "source-outputs"});
    return outputs && outputs->empty();
  }));
}

}  // namespace
}  // namespace pv::recording_commands

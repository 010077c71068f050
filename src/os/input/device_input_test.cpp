// The input devices' side of the Wayland input: the Linux key codes' virtual keys, and the opening of a folder
// of event devices that cannot be used. (A real device needs the kernel's uinput, which the test machine lacks.)
#include <gtest/gtest.h>

#include <grp.h>
#include <linux/input-event-codes.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "os/fs/scoped_temp_dir.h"
#include "os/input/device_input.h"

namespace pv::os {
namespace {

TEST(LinuxKeyCodes, NameTheSameKeysAsTheXReader) {
  const struct {
    uint32_t code;
    std::optional<uint16_t> vk;
  } cases[] = {
      {KEY_Q, 0x51},
      {KEY_P, 0x50},
      {KEY_A, 0x41},
      {KEY_L, 0x4C},
      {KEY_Z, 0x5A},
      {KEY_M, 0x4D},
      {KEY_1, 0x31},
      {KEY_9, 0x39},
      {KEY_0, 0x30},
      {KEY_F1, 0x70},
      {KEY_F10, 0x79},
      {KEY_F11, 0x7A},
      {KEY_F12, 0x7B},
      {KEY_ENTER, 0x0D},
      {KEY_ESC, 0x1B},
      {KEY_SPACE, 0x20},
      {KEY_SLASH, 0xBF},
      {KEY_GRAVE, 0xC0},
      {KEY_UP, 0x26},
      {KEY_PAGEDOWN, 0x22},
      {KEY_LEFTCTRL, 0xA2},
      {KEY_RIGHTCTRL, 0xA3},
      {KEY_LEFTSHIFT, 0xA0},
      {KEY_RIGHTSHIFT, 0xA1},
      {KEY_LEFTALT, 0xA4},
      {KEY_RIGHTALT, 0xA5},
      {KEY_LEFTMETA, 0x5B},
      {KEY_RIGHTMETA, 0x5C},
      // Not known to the poller: keypad, lock keys, the ISO key beside the left Shift.
      {KEY_KPENTER, std::nullopt},
      {KEY_CAPSLOCK, std::nullopt},
      {KEY_102ND, std::nullopt},
      {KEY_KP1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(vk_of_linux_key(c.code), c.vk) << c.code;
}

// Opens the folder as an unprivileged user (nobody, when the test runs as root, which may read any file) in a
// child process, and answers the failure's code: "" when it opened.
std::string open_code_as_unprivileged(const std::filesystem::path& dir) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (::getuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(3);
    auto opened = open_device_event_source(dir);
    const std::string code = opened ? "" : opened.error().code() + "|" + opened.error().to_string();
    (void)!::write(pipe_fds[1], code.data(), code.size());
    _exit(0);
  }
  ::close(pipe_fds[1]);
  std::string out;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
  return out;
}

TEST(DeviceEventSource, SaysWhyNoDeviceCouldBeOpened) {
  ScopedTempDir dir("pv-input-devices");
  ::chmod(dir.path.c_str(), 0755);  // the unprivileged child must reach into it
  const auto make = [&](const std::string& folder, const std::string& file, mode_t mode) {
    std::filesystem::create_directories(dir.path / folder);
    ::chmod((dir.path / folder).c_str(), 0755);
    if (file.empty()) return;
    std::ofstream(dir.path / folder / file) << "not a device";
    ::chmod((dir.path / folder / file).c_str(), mode);
  };
  make("empty", "", 0);
  make("unreadable", "event0", 0000);
  make("not-a-device", "event3", 0644);
  make("only-others", "mouse0", 0000);  // not an event device: never tried
  const struct {
    std::string folder;
    std::string code;
    std::string says;
  } cases[] = {
      {"empty", kInputDevicesMissing, "there are none"},
      {"missing", kInputDevicesMissing, "No such file or directory"},
      {"unreadable", kInputDevicesDenied, "event0: Permission denied"},
      {"not-a-device", kInputDevicesMissing, "event3: not an input device"},
      {"only-others", kInputDevicesMissing, "there are none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string answer = open_code_as_unprivileged(dir.path / c.folder);
    const size_t bar = answer.find('|');
    ASSERT_NE(bar, std::string::npos) << answer;
    EXPECT_EQ(answer.substr(0, bar), c.code);
    EXPECT_NE(answer.find("Could not read the input devices in " + (dir.path / c.folder).string()), std::string::npos)
        << answer;
    EXPECT_NE(answer.find(c.says), std::string::npos) << answer;
  }
}

}  // namespace
}  // namespace pv::os

// Under Xvfb: the copied file is on the CLIPBOARD selection in the forms file managers paste, as another
// program (xclip) reads it.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "export/delivery/clipboard_copy.h"
#include "os/fs/scoped_temp_dir.h"
#include "os/process/process.h"
#include "os/shell/app.h"

namespace fs = std::filesystem;

TEST(ClipboardCopy, OtherProgramsPasteTheFile) {
  pv::os::ScopedTempDir dir("pv-clipboard-test");
  const fs::path root = fs::canonical(dir.path);
  std::ofstream(root / "a b'c.mp4") << "x";
  std::ofstream(root / "clip.MP4") << "x";
  fs::create_directory(root / "x.mp4");
  const std::string uri = "file://" + root.string() + "/a%20b%27c.mp4";

  pv::shell::Context context;
  context.config.product_name = "Pennyvale";
  context.config.ephemeral = true;
  context.config.exit_when_last_window_closes = false;
  pv::shell::App app;
  std::string uri_list, gnome, refused_case, refused_folder;
  pv::Status copied = pv::ok();
  std::thread worker;
  app.set_setup([&](pv::shell::App& a) -> pv::Status {
    worker = std::thread([&] {
      refused_case = pv::export_delivery::copy_export_file(a, (root / "clip.MP4").string()).error().to_string();
      refused_folder = pv::export_delivery::copy_export_file(a, (root / "x.mp4").string()).error().to_string();
      copied = pv::export_delivery::copy_export_file(a, (root / "a b'c.mp4").string());
      auto read = [](const char* target) {
        auto out = pv::os::run({"xclip", "-o", "-selection", "clipboard", "-t", target}, std::chrono::seconds(20));
        return out ? out->stdout_text : out.error().to_string();
      };
      uri_list = read("text/uri-list");
      gnome = read("x-special/gnome-copied-files");
      a.exit(0);
    });
    return pv::ok();
  });
  pv::Status ran = app.run(std::move(context));
  worker.join();
  ASSERT_TRUE(ran) << ran.error().to_string();
  EXPECT_EQ(refused_case, "Choose an exported MP4 or GIF file");
  EXPECT_EQ(refused_folder, "Choose an exported MP4 or GIF file");
  ASSERT_TRUE(copied) << copied.error().to_string();
  EXPECT_EQ(uri_list, uri + "\r\n");
  EXPECT_EQ(gnome, "copy\n" + uri);
}

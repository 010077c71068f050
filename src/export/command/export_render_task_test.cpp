// The render task over a stand-in render loop (and the real encoder tool for GIF): its folder, stages,
// failure texts, the cancel check and the replacing rename.
#include "export/command/export_render_task.h"

#include <gtest/gtest.h>

#include <fstream>

#include "export/tools/gif_encoding.h"
#include "export/tools/media_test_support.h"
#include "os/fs/scoped_temp_dir.h"

namespace pv::export_command {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Entries of a folder whose names start with ".tmp".
int temp_folders(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().starts_with(".tmp");
  return n;
}

class RenderTask : public ::testing::Test {
protected:
  void SetUp() override {
    inputs_.output_path = dir_.path / "clip.mp4";
    inputs_.output_path_text = inputs_.output_path.string();
    inputs_.params.cancel_flag = pv::new_cancel_flag();
    env_.emit_stage = [this](const std::string& stage) { stages_.push_back(stage); };
    env_.encode_gif = [](const fs::path& in, const fs::path& out, const pv::ExportCancelFlag& c) {
      return export_tools::encode_gif(in, out, c);
    };
    render_writes("rendered bytes");
  }
  // The stand-in loop writes its output beside nothing else and remembers where it worked.
  void render_writes(std::string bytes, Status result = ok()) {
    env_.render_loop = [this, bytes, result](const ExportRenderInputs&, const fs::path& composited) {
      rendered_to_ = composited;
      std::ofstream(composited, std::ios::binary) << bytes;
      std::ofstream(fs::path(composited).replace_extension("temp.mp4"), std::ios::binary) << "intermediate";
      return result;
    };
  }

  pv::os::ScopedTempDir dir_{"pv-render-task"};
  ExportRenderInputs inputs_;
  RenderTaskEnv env_;
  std::vector<std::string> stages_;
  fs::path rendered_to_;
};

TEST_F(RenderTask, Mp4ReplacesTheOutputAndLeavesNoFolder) {
  std::ofstream(inputs_.output_path) << "an older export";
  ASSERT_TRUE(export_render_task(inputs_, env_));
  EXPECT_EQ(read(inputs_.output_path), "rendered bytes");
  EXPECT_EQ(stages_, (std::vector<std::string>{"rendering", "saving"}));
  // The loop worked in ".tmp" + 6 letters or digits beside the output.
  EXPECT_EQ(rendered_to_.filename(), "composited.mp4");
  EXPECT_EQ(rendered_to_.parent_path().parent_path(), dir_.path);
  const std::string name = rendered_to_.parent_path().filename().string();
  ASSERT_EQ(name.size(), 10u);
  EXPECT_TRUE(name.starts_with(".tmp"));
  for (char c : name.substr(4)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
  EXPECT_EQ(temp_folders(dir_.path), 0);
}

TEST_F(RenderTask, FailuresLeaveTheOutputAsItWas) {
  struct Case {
    const char* name;
    Status loop;
    bool cancel_after_render;
    std::string reply;
    std::vector<std::string> stages;
  } cases[] = {
      {"render loop fails with its whole chain",
       Error("Decoder returned no video frames").context("Failed to open the video for decoding"),
       false,
       "Render error: Failed to open the video for decoding: Decoder returned no video frames",
       {"rendering"}},
      {"cancelled in the loop", Error("EXPORT_CANCELLED"), false, "Render error: EXPORT_CANCELLED", {"rendering"}},
      {"cancelled after the last frame", ok(), true, "EXPORT_CANCELLED", {"rendering"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(inputs_.output_path, std::ios::trunc) << "the export before";
    stages_.clear();
    inputs_.params.cancel_flag = pv::new_cancel_flag();
    render_writes("half a video", c.loop);
    if (c.cancel_after_render) {
      env_.render_loop = [this](const ExportRenderInputs&, const fs::path& composited) {
        std::ofstream(composited) << "whole video";
        inputs_.params.cancel_flag->store(true);
        return ok();
      };
    }
    Status s = export_render_task(inputs_, env_);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().to_string(), c.reply);
    EXPECT_EQ(stages_, c.stages);
    EXPECT_EQ(read(inputs_.output_path), "the export before");
    EXPECT_EQ(temp_folders(dir_.path), 0);
  }
}

TEST_F(RenderTask, OutputsWithoutAUsableFolder) {
  inputs_.output_path = "/";
  Status root = export_render_task(inputs_, env_);
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error().to_string(), "Invalid output folder");
  inputs_.output_path = "";
  EXPECT_EQ(export_render_task(inputs_, env_).error().to_string(), "Invalid output folder");

  // A regular file stands where the folder should be: the folder cannot be created (whoever runs the test).
  std::ofstream(dir_.path / "plain") << "x";
  inputs_.output_path = dir_.path / "plain" / "clip.mp4";
  Status inside_file = export_render_task(inputs_, env_);
  ASSERT_FALSE(inside_file);
  const std::string text = inside_file.error().to_string();
  const std::string prefix = "Not a directory at path \"" + (dir_.path / "plain").string() + "/.tmp";
  EXPECT_TRUE(text.starts_with(prefix)) << text;
  EXPECT_EQ(text.size(), prefix.size() + 7) << text;  // six characters and the closing quote
  EXPECT_TRUE(stages_.empty());
}

TEST_F(RenderTask, ABareFileNameIsSavedInTheCurrentDirectory) {
  const fs::path before = fs::current_path();
  fs::current_path(dir_.path);
  inputs_.output_path = "bare.mp4";
  Status s = export_render_task(inputs_, env_);
  fs::current_path(before);
  ASSERT_TRUE(s) << s.error().to_string();
  EXPECT_EQ(read(dir_.path / "bare.mp4"), "rendered bytes");
  EXPECT_EQ(rendered_to_.parent_path().parent_path(), dir_.path);
  EXPECT_EQ(temp_folders(dir_.path), 0);
}

TEST_F(RenderTask, GifIsEncodedFromTheRenderAndOnlyTheGifArrives) {
  inputs_.output_format = records::ExportFormat::gif;
  inputs_.output_path = dir_.path / "clip.gif";
  env_.render_loop = [](const ExportRenderInputs&, const fs::path& composited) {
    testing::make_video(composited, "1280x720", 30, 1.0);
    return ok();
  };
  ASSERT_TRUE(export_render_task(inputs_, env_));
  EXPECT_EQ(stages_, (std::vector<std::string>{"rendering", "encoding", "saving"}));
  EXPECT_EQ(testing::probe(inputs_.output_path, "v:0", "codec_name,width,height"), "gif,960,540");
  EXPECT_EQ(temp_folders(dir_.path), 0);
  EXPECT_FALSE(fs::exists(dir_.path / "composited.mp4"));
}

TEST_F(RenderTask, AFailedGifConversionKeepsItsText) {
  inputs_.output_format = records::ExportFormat::gif;
  env_.render_loop = [](const ExportRenderInputs&, const fs::path& composited) {
    std::ofstream(composited) << "not a video";
    return ok();
  };
  Status s = export_render_task(inputs_, env_);
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().to_string().starts_with("GIF encoding failed: ")) << s.error().to_string();
  EXPECT_EQ(stages_, (std::vector<std::string>{"rendering", "encoding"}));
  EXPECT_EQ(temp_folders(dir_.path), 0);
}

}  // namespace
}  // namespace pv::export_command

#include "commands/commands_ts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/command_table.h"
#include "commands/ts_declarations.h"
#include "records/export_style.h"
#include "records/project.h"
#include "records/recording.h"

namespace pv::commands {
namespace {

using ts::Declarations;
using ts::Form;

// Two records that claim one name.
struct First {
  bool a = false;
};
struct Second {
  bool b = false;
};

}  // namespace
}  // namespace pv::commands

namespace pv::json {
template <>
struct Record<commands::First> {
  static constexpr std::string_view name = "Same";
  static constexpr auto fields = std::tuple{required("a", &commands::First::a)};
};
template <>
struct Record<commands::Second> {
  static constexpr std::string_view name = "Same";
  static constexpr auto fields = std::tuple{required("b", &commands::Second::b)};
};
}  // namespace pv::json

namespace pv::commands {
namespace {

struct FormCase {
  const char* what;
  std::string (*make)(Declarations&);
  const char* reference;    // what a use of the type reads
  const char* declaration;  // one declaration the use adds
};

template <class T, Form F>
std::string use(Declarations& d) {
  return ts::ref<T>(d, F);
}

const FormCase form_cases[] = {
    {"a defaulted key is always written", use<records::RecordingConfig, Form::written>, "RecordingConfig",
     "export interface RecordingConfig {\n  output_dir: string;\n  frame_rate: number;\n"
     "  target: CaptureTargetConfig | null;\n  display_id: number | null;\n  show_cursor: boolean;\n"
     "  hide_desktop_icons: boolean;\n  mic_enabled: boolean;\n  audio_enabled: boolean;\n}"},
    {"an argument may leave defaulted and optional keys out", use<records::RecordingConfig, Form::accepted>,
     "RecordingConfigInput",
     "export interface RecordingConfigInput {\n  output_dir: string;\n  frame_rate: number;\n"
     "  target?: CaptureTargetConfig | null;\n  display_id?: number | null;\n  show_cursor?: boolean;\n"
     "  hide_desktop_icons?: boolean;\n  mic_enabled?: boolean;\n  audio_enabled?: boolean;\n}"},
    {"the tag key beside each variant's fields", use<records::CaptureTargetConfig, Form::accepted>,
     "CaptureTargetConfig",
     "export type CaptureTargetConfig =\n  | { type: \"display\"; display_id: number }\n"
     "  | { type: \"window\"; window_id: number }\n"
     "  | { type: \"area\"; display_id: number; x: number; y: number; width: number; height: number };"},
    {"bare texts and one-key objects", use<records::InputEventType, Form::written>, "InputEventType",
     "export type InputEventType =\n  | \"MouseMove\"\n  | \"LeftClick\"\n  | \"LeftRelease\"\n  | \"RightClick\"\n"
     "  | \"RightRelease\"\n  | { Scroll: { delta_x: number; delta_y: number } }\n"
     "  | { KeyDown: { keycode: number } }\n  | { KeyUp: { keycode: number } };"},
    {"an enumeration", use<records::CursorType, Form::written>, "CursorType",
     "export type CursorType = \"arrow\" | \"hand\" | \"ibeam\";"},
    {"a key left out when none", use<records::CaptureTargetInfo, Form::written>, "CaptureTargetInfo",
     "export interface CaptureTargetInfo {\n  type_: string;\n  id: number;\n  app_name?: string;\n"
     "  title?: string;\n  bundle_id?: string;\n}"},
    {"opaque JSON is unknown, never null on top", use<records::ProjectDocument, Form::written>, "ProjectDocument",
     "  editor_state?: unknown;\n"},
    {"a fixed array is a tuple", use<records::ExportStyleConfig, Form::written>, "ExportStyleConfig",
     "  background: [number, number, number];\n"},
    {"a list of a union is parenthesised", use<std::vector<std::optional<records::ZoomSegment>>, Form::written>,
     "(ZoomSegment | null)[]", "export interface ZoomSegment {"},
};

class Forms : public ::testing::TestWithParam<FormCase> {};

TEST_P(Forms, DeclareTheJsonForm) {
  const FormCase& c = GetParam();
  Declarations d;
  EXPECT_EQ(c.make(d), c.reference);
  EXPECT_NE(d.text().find(c.declaration), std::string::npos) << d.text();
  EXPECT_FALSE(d.conflict());
}

INSTANTIATE_TEST_SUITE_P(Records, Forms, ::testing::ValuesIn(form_cases));

TEST(Declarations, TwoTypesOfOneNameAreAnError) {
  Declarations d;
  ts::ref<First>(d, Form::written);
  ts::ref<First>(d, Form::written);
  EXPECT_FALSE(d.conflict());
  ts::ref<Second>(d, Form::written);
  ASSERT_TRUE(d.conflict());
  EXPECT_EQ(*d.conflict(), "two types are declared as Same");
}

TEST(Declarations, PropertyNamesAreQuotedWhenNotIdentifiers) {
  EXPECT_EQ(ts::property("outputDir"), "outputDir");
  EXPECT_EQ(ts::property("type_"), "type_");
  EXPECT_EQ(ts::property("recording-started"), "\"recording-started\"");
  EXPECT_EQ(ts::property("1st"), "\"1st\"");
}

TEST(CommandsTs, DescribesEveryCommandAndItsArguments) {
  Result<std::string> text = commands_ts();
  ASSERT_TRUE(text) << text.error().to_string();
  for (const CommandSpec& spec : all_commands()) {
    EXPECT_NE(text->find("  " + std::string(spec.name) + ": {\n"), std::string::npos) << spec.name;
  }
  for (const char* expected : {
           "  js_log: {\n    args: { level: string; message: string };\n    result: null;\n    error: string | "
           "CommandFailure;\n",
           "  enter_multiscreen_selection_mode: {\n    args: { micEnabled: boolean; audioEnabled: boolean; "
           "source?: string | null };\n",
           "  start_recording: {\n    args: { config: RecordingConfigInput };\n    result: RecordingStatus;\n",
           "  save_zoom_segments: {\n    args: { outputDir: string; segments: ZoomSegment[] };\n",
           "  append_camera_recording_chunk: {\n    args: NoArgs;\n    raw: true;\n    result: null;\n",
           "  check_for_update: {\n    args: NoArgs;\n    result: UpdateCheckResult;\n    error: UpdaterError;\n",
           "  get_recovery_project: {\n    args: NoArgs;\n    result: ProjectSummary | null;\n",
           "  \"recording-pause-changed\": boolean;\n",
           "  \"export-progress\": ExportProgress;\n",
       }) {
    EXPECT_NE(text->find(expected), std::string::npos) << expected;
  }
}

// The front end type-checks against the committed copy; it must be what the generator makes now.
TEST(CommandsTs, CommittedFileIsCurrent) {
  Result<std::string> text = commands_ts();
  ASSERT_TRUE(text) << text.error().to_string();
  const std::filesystem::path committed = std::filesystem::path(PV_SOURCE_DIR) / commands_ts_path;
  std::ifstream in(committed, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << committed << ": run tools/gen-commands-ts";
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_TRUE(content.str() == *text) << committed << " is stale: run tools/gen-commands-ts and commit the result";
}

}  // namespace
}  // namespace pv::commands

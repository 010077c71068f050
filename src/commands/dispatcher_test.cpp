#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "commands/core_commands.h"

namespace pv::commands {
namespace {

struct RecorderStub {};
struct UpdaterStub {};
struct JobsStub {};

struct Reply {
  bool settled = false;
  bool ok = false;
  std::string text;
};

struct DispatcherFixture : ::testing::Test {
  shell::App app;
  runtime::Runtime runtime{{.workers = 2, .blocking_threads = 2}};
  Dispatcher dispatcher{app, runtime, {typeid(RecorderStub), typeid(UpdaterStub), typeid(JobsStub)}};

  void SetUp() override {
    app.manage(std::make_shared<RecorderStub>());
    app.manage(std::make_shared<UpdaterStub>());
    app.manage(std::make_shared<JobsStub>());
  }

  // Sends a call and waits for its reply (tasks included). handled = whether the name was a command.
  Reply call(const std::string& name, shell::Json args = shell::Json::object(),
             std::optional<std::vector<uint8_t>> body = std::nullopt, bool* handled = nullptr) {
    auto reply = std::make_shared<Reply>();
    auto mutex = std::make_shared<std::mutex>();
    shell::InvokeRequest request;
    request.command = name;
    request.args = body ? shell::Json(nullptr) : std::move(args);
    request.body = std::move(body);
    request.window_label = "main";
    request.reply = shell::Responder([reply, mutex](bool ok, std::string text) {
      std::lock_guard lock(*mutex);
      *reply = {true, ok, std::move(text)};
    });
    bool was = dispatcher.timed_invoke_dispatch(std::move(request));
    if (handled) *handled = was;
    runtime.wait_idle();
    std::lock_guard lock(*mutex);
    return *reply;
  }
};

TEST_F(DispatcherFixture, EveryCommandNameIsHandledAndUnknownNamesAreNot) {
  register_core_commands(dispatcher);
  ASSERT_EQ(all_commands().size(), 87u);
  int inline_count = 0, handler_count = 0, task_count = 0;
  for (const auto& spec : all_commands()) {
    bool handled = false;
    Reply r = call(std::string(spec.name), shell::Json::object(), std::nullopt, &handled);
    EXPECT_TRUE(handled) << spec.name;
    EXPECT_TRUE(r.settled) << spec.name;
    EXPECT_EQ(r.text.find("not found"), std::string::npos) << spec.name << ": " << r.text;
    inline_count += spec.kind == Kind::inline_call;
    handler_count += spec.kind == Kind::handler;
    task_count += spec.kind == Kind::task;
  }
  EXPECT_EQ(inline_count, 7);
  EXPECT_EQ(handler_count, 50);
  EXPECT_EQ(task_count, 30);
  for (std::string name : {"js_lo", "enter_multiscreen_selection_modes", "", "plugin", "Get_displays"}) {
    bool handled = true;
    call(name, shell::Json::object(), std::nullopt, &handled);
    EXPECT_FALSE(handled) << name;
  }
  EXPECT_NE(find_command("js_log"), nullptr);
  EXPECT_NE(find_command("enter_multiscreen_selection_mode"), nullptr);
}

TEST_F(DispatcherFixture, ArgumentFailuresCarryTheExactTexts) {
  register_core_commands(dispatcher);
  struct Case {
    std::string command;
    shell::Json args;
    bool raw;
    std::string expected;
  } cases[] = {
      {"open_folder",
       {{"path", 5}},
       false,
       "\"invalid args `path` for command `open_folder`: invalid type: integer `5`, expected a string\""},
      {"open_folder", shell::Json::object(), false,
       "\"invalid args `path` for command `open_folder`: command open_folder missing required key path\""},
      {"cancel_export", shell::Json::object(), false,
       "\"invalid args `outputPath` for command `cancel_export`: command cancel_export missing required key "
       "outputPath\""},
      {"open_folder", nullptr, true,
       "\"invalid args `path` for command `open_folder`: command open_folder expected a value for key path but the "
       "IPC call used a bytes payload\""},
      {"set_project_open_state",
       {{"projectPath", "/p"}, {"isOpen", "true"}},
       false,
       "\"invalid args `isOpen` for command `set_project_open_state`: invalid type: string \\\"true\\\", expected a "
       "boolean\""},
      {"load_frame_events",
       {{"outputDir", nullptr}},
       false,
       "\"invalid args `outputDir` for command `load_frame_events`: invalid type: null, expected a string\""},
      {"save_project_editor_state",
       {{"projectPath", "/p"}, {"editorState", nullptr}},
       false,
       "\"invalid args `durationSeconds` for command `save_project_editor_state`: command save_project_editor_state "
       "missing required key durationSeconds\""},
      {"enter_multiscreen_selection_mode",
       {{"audioEnabled", true}},
       false,
       "\"invalid args `micEnabled` for command `enter_multiscreen_selection_mode`: command "
       "enter_multiscreen_selection_mode missing required key micEnabled\""},
      {"set_client_events_enabled",
       {{"enabled", "false"}},
       false,
       "\"invalid args `enabled` for command `set_client_events_enabled`: invalid type: string \\\"false\\\", "
       "expected a boolean\""},
      {"generate_auto_zoom_plan", nullptr, true,
       "\"invalid args `outputDir` for command `generate_auto_zoom_plan`: command generate_auto_zoom_plan expected a "
       "value for key outputDir but the IPC call used a bytes payload\""},
      {"get_app_icon", shell::Json::object(), false,
       "\"invalid args `bundleId` for command `get_app_icon`: command get_app_icon missing required key bundleId\""},
  };
  for (const auto& c : cases) {
    Reply r = c.raw ? call(c.command, nullptr, std::vector<uint8_t>{1, 2, 3}) : call(c.command, c.args);
    EXPECT_FALSE(r.ok) << c.command;
    EXPECT_EQ(r.text, c.expected) << c.command;
  }
}

TEST_F(DispatcherFixture, OptionalArgumentsAndOperationsSeeTheirValues) {
  std::optional<shell::Json> seen_source = shell::Json("unset");
  dispatcher.set_operation("enter_multiscreen_selection_mode", [&](CommandContext& c) {
    seen_source = c.args.has("source") ? std::optional<shell::Json>(c.args.json("source")) : std::nullopt;
    return Outcome::success();
  });
  EXPECT_TRUE(call("enter_multiscreen_selection_mode", {{"micEnabled", true}, {"audioEnabled", false}}).ok);
  EXPECT_FALSE(seen_source.has_value());
  EXPECT_TRUE(
      call("enter_multiscreen_selection_mode", {{"micEnabled", true}, {"audioEnabled", false}, {"source", nullptr}})
          .ok);
  EXPECT_FALSE(seen_source.has_value());
  EXPECT_TRUE(
      call("enter_multiscreen_selection_mode", {{"micEnabled", true}, {"audioEnabled", false}, {"source", "window"}})
          .ok);
  EXPECT_EQ(seen_source, shell::Json("window"));

  // A record reader's own text comes back inside the wrapper.
  dispatcher.set_record_reader("ZoomSegment", [](const shell::Json& v) -> std::optional<std::string> {
    if (!v.is_object()) return "bad segment";
    return std::nullopt;
  });
  Reply bad = call("save_zoom_segments", {{"outputDir", "/p"}, {"segments", {1}}});
  EXPECT_EQ(bad.text, "\"invalid args `segments` for command `save_zoom_segments`: bad segment\"");
  Reply absent = call("generate_auto_zoom_plan", {{"outputDir", "/p"}, {"segments", nullptr}});
  EXPECT_EQ(absent.text, "\"generate_auto_zoom_plan is not available in this build\"");
}

TEST_F(DispatcherFixture, FixedAnswersAndPlaceholders) {
  register_core_commands(dispatcher);
  EXPECT_EQ(call("get_app_icon", {{"bundleId", "x"}}).text, "null");
  EXPECT_EQ(call("get_permission_status").text, "{\"screen_recording\":true,\"accessibility\":true}");
  EXPECT_EQ(call("open_permission_settings", {{"permission", "nothing"}}).text, "null");
  EXPECT_EQ(call("is_camera_window_open").text, "false");
  // Extra keys are ignored; a command without keyed arguments takes a raw body too.
  EXPECT_TRUE(call("get_permission_status", {{"unexpected", 1}}).ok);
  EXPECT_TRUE(call("stop_window_move", nullptr, std::vector<uint8_t>{9}).ok);
  // The sound devices' commands are not the core's.
  EXPECT_EQ(call("get_mic_level").text, "\"get_mic_level is not available in this build\"");
  Reply placeholder = call("get_displays", nullptr, std::vector<uint8_t>{9});
  EXPECT_FALSE(placeholder.ok);
  EXPECT_EQ(placeholder.text, "\"get_displays is not available in this build\"");
  // The updater commands fail with their error object, never a text.
  Reply update = call("check_for_update");
  EXPECT_FALSE(update.ok);
  EXPECT_EQ(update.text,
            "{\"code\":\"check_failed\",\"message\":\"check_for_update is not available in this build\","
            "\"phase\":\"checking\"}");
}

TEST(Dispatcher, UnmanagedStateIsReportedByKeyAndCommand) {
  shell::App app;
  runtime::Runtime runtime;
  Dispatcher dispatcher{app, runtime, {typeid(RecorderStub), typeid(UpdaterStub), typeid(JobsStub)}};
  std::string text;
  shell::InvokeRequest request;
  request.command = "get_recording_status";
  request.reply = shell::Responder([&](bool, std::string t) { text = std::move(t); });
  dispatcher.invoke_handler(std::move(request));
  EXPECT_EQ(text,
            "\"state not managed for field `state` on command `get_recording_status`. You must call `.manage()` "
            "before using this command\"");
}

TEST_F(DispatcherFixture, LargeBodiesAreCheckedAgainstTheirLimitThenReadOnAWorker) {
  std::thread::id ran_on;
  dispatcher.set_operation("save_zoom_segments", [&](CommandContext& c) {
    ran_on = std::this_thread::get_id();
    return Outcome::success(Json(c.args.json("segments").size()));
  });
  auto send = [&](const std::string& name, std::string text) {
    auto reply = std::make_shared<Reply>();
    auto mutex = std::make_shared<std::mutex>();
    shell::InvokeRequest request;
    request.command = name;
    request.args_text = std::move(text);
    request.reply = shell::Responder([reply, mutex](bool ok, std::string t) {
      std::lock_guard lock(*mutex);
      *reply = {true, ok, std::move(t)};
    });
    EXPECT_TRUE(dispatcher.timed_invoke_dispatch(std::move(request)));
    runtime.wait_idle();
    std::lock_guard lock(*mutex);
    return reply->settled ? (reply->ok ? "ok " : "err ") + reply->text : std::string("unsettled");
  };
  auto segments = [](size_t count) {
    Json list = Json::array();
    for (size_t i = 0; i < count; ++i)
      list.push_back(Json{{"id", "z" + std::to_string(i)}, {"start", i}, {"end", i + 1}});
    return Json{{"outputDir", "/p"}, {"segments", list}}.dump();
  };

  const std::string fits = segments(3000);
  ASSERT_GT(fits.size(), shell::inline_json_args_bytes);
  ASSERT_LT(fits.size(), max_zoom_list_bytes);
  EXPECT_EQ(send("save_zoom_segments", fits), "ok 3000");
  EXPECT_NE(ran_on, std::this_thread::get_id());

  const std::string too_many = segments(60000);
  ASSERT_GT(too_many.size(), max_zoom_list_bytes);
  char expected[128];
  std::snprintf(expected, sizeof expected, "err \"The zoom list is too large: %.1f MB (the limit is 2 MB)\"",
                static_cast<double>(too_many.size()) / (1 << 20));
  EXPECT_EQ(send("save_zoom_segments", too_many), expected);
  EXPECT_EQ(send("save_zoom_segments", "{" + fits), "err \"the command's arguments are not valid JSON\"");
  EXPECT_EQ(send("get_mic_level", std::string(17u << 20, ' ')),
            "err \"The arguments of get_mic_level are too large: 17.0 MB (the limit is 16 MB)\"");
}

TEST_F(DispatcherFixture, SlowSynchronousDispatchesAreLoggedOnce) {
  std::vector<std::pair<std::string, uint64_t>> lines;
  dispatcher.set_slow_dispatch_logger([&](std::string_view c, uint64_t ms) { lines.emplace_back(c, ms); });
  auto sleeper = [](int ms) {
    return [ms](CommandContext&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      return Outcome::success();
    };
  };
  dispatcher.set_operation("get_mic_level", sleeper(55));
  dispatcher.set_operation("get_mic_device_name", sleeper(0));
  dispatcher.set_operation("check_for_update", sleeper(80));  // a task: only the hand-over is timed
  call("get_mic_level");
  call("get_mic_device_name");
  call("check_for_update");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, "get_mic_level");
  EXPECT_GE(lines[0].second, 55u);
}

TEST_F(DispatcherFixture, TasksRunSideBySide) {
  std::atomic<int> running = 0, peak = 0;
  dispatcher.set_operation("check_for_update", [&](CommandContext&) {
    int now = ++running;
    int seen = peak;
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    // Hold each task until the other one runs too (or a generous deadline passes), so a loaded machine that
    // starts the second task late cannot make two side-by-side tasks look serial.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (peak < 2 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    --running;
    return Outcome::success(Json{{"available", false}, {"version", nullptr}});
  });
  std::atomic<int> replies = 0;
  for (int i = 0; i < 2; ++i) {
    shell::InvokeRequest request;
    request.command = "check_for_update";
    request.reply = shell::Responder([&](bool ok, std::string) { replies += ok; });
    EXPECT_TRUE(dispatcher.invoke_handler(std::move(request)));
  }
  runtime.wait_idle();
  EXPECT_EQ(replies, 2);
  EXPECT_EQ(peak, 2);
}

TEST_F(DispatcherFixture, AFailureWithACodeRepliesWithTheCodeAndTheWholeText) {
  const struct {
    Error error;
    std::string reply;
  } cases[] = {
      {Error("disk I/O error").context("Failed to read project"), "\"Failed to read project: disk I/O error\""},
      {Error("Project does not exist: /p").with_code("folder_missing").context("Opening the editor"),
       "{\"code\":\"folder_missing\",\"message\":\"Opening the editor: Project does not exist: /p\"}"},
  };
  for (const auto& c : cases) {
    dispatcher.set_operation("get_mic_level", [&](CommandContext&) { return Outcome::from(c.error); });
    Reply reply = call("get_mic_level");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.text, c.reply);
  }
}

TEST_F(DispatcherFixture, AnOperationThatThrowsIsARejectedReply) {
  // One task command and one answered on the calling thread.
  for (const char* name : {"check_for_update", "get_mic_level"}) {
    dispatcher.set_operation(name, [](CommandContext&) -> Outcome { throw std::runtime_error("thrown on purpose"); });
    Reply reply = call(name);
    EXPECT_TRUE(reply.settled) << name;
    EXPECT_FALSE(reply.ok) << name;
    EXPECT_EQ(reply.text, "\"Command " + std::string(name) + " failed: thrown on purpose\"") << name;
  }
  // The workers live on: the next task still runs.
  dispatcher.set_operation("check_for_update", [](CommandContext&) { return Outcome::success(); });
  EXPECT_TRUE(call("check_for_update").ok);
}

}  // namespace
}  // namespace pv::commands

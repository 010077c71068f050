#include "lib/application.h"

#include <gtest/gtest.h>

#include "lib/config.h"
#include "lib/embedded_assets.h"
#include "lib/managed_state.h"
#include "runtime/runtime.h"

namespace pv::app {
namespace {

TEST(Assembly, RegistersPluginsAndStateInTheirOrder) {
  shell::App app;
  runtime::Runtime runtime;
  commands::Dispatcher dispatcher(app, runtime, state_types());
  assemble(app, dispatcher);
  EXPECT_EQ(app.plugin_names(), (std::vector<std::string>{"opener", "shell", "dialog", "updater"}));
  std::vector<std::type_index> expected{typeid(RecorderState), typeid(UpdaterService), typeid(ExportJobs)};
  EXPECT_EQ(app.managed_types(), expected);
  EXPECT_FALSE(app.state<RecorderState>()->starting.load());
}

TEST(Assembly, FixedConfiguration) {
  auto config = app_config();
  EXPECT_EQ(config.product_name, "Pennyvale");
  EXPECT_EQ(config.version, "0.1.51");
  EXPECT_EQ(config.identifier, "com.orrindell.pennyvale");
  ASSERT_EQ(config.windows.size(), 1u);
  EXPECT_EQ(config.windows[0].label, "main");
  EXPECT_EQ(config.windows[0].page, "index.html");
  EXPECT_EQ(config.windows[0].title, "Pennyvale");
  EXPECT_EQ(config.windows[0].width, 960);
  EXPECT_EQ(config.windows[0].height, 120);
  EXPECT_TRUE(config.windows[0].always_on_top);
  ASSERT_EQ(config.asset_scope.size(), 1u);
  EXPECT_TRUE(config.asset_scope[0].ends_with("com.orrindell.pennyvale/projects/**"));
  EXPECT_NE(content_security_policy().find("script-src 'self' 'wasm-unsafe-eval'"), std::string::npos);
}

TEST(Assembly, EmbedsAnIndexPage) {
  auto assets = embedded_assets();
  auto index = assets.read("index.html");
  ASSERT_TRUE(index) << index.error().to_string();
  EXPECT_NE(index->find("<html"), std::string::npos);
  EXPECT_FALSE(assets.read("missing.js"));
}

TEST(ContextBuilder, RunsOnALargeStack) {
  // A builder that needs several MiB of stack would crash on an ordinary 8 MiB-minus-guard main stack slice.
  auto context = build_context([]() -> Result<shell::Context> {
    volatile char big[6 * 1024 * 1024];
    big[0] = 1;
    big[sizeof big - 1] = 2;
    return shell::Context{app_config(), {}};
  });
  EXPECT_EQ(context.config.product_name, "Pennyvale");
}

TEST(ContextBuilderDeathTest, AFailingBuilderEndsTheProcessWith101) {
  EXPECT_EXIT(build_context([]() -> Result<shell::Context> { return Error("broken table"); }),
              ::testing::ExitedWithCode(101), "generated application context panicked during creation");
}

}  // namespace
}  // namespace pv::app

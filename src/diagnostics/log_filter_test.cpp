#include "diagnostics/log_filter.h"

#include <gtest/gtest.h>

namespace pv::diagnostics {
namespace {

struct AdmitCase {
  const char* filter;
  const char* target;
  Level level;
  bool admitted;
};

class FilterAdmits : public ::testing::TestWithParam<AdmitCase> {};

TEST_P(FilterAdmits, Case) {
  const auto& c = GetParam();
  auto filter = LogFilter::parse(c.filter);
  ASSERT_TRUE(filter) << filter.error().to_string();
  EXPECT_EQ(filter->admits(c.target, c.level), c.admitted) << c.filter << " / " << c.target;
}

INSTANTIATE_TEST_SUITE_P(
    Directives, FilterAdmits,
    ::testing::Values(AdmitCase{"vireoscope=info", "vireoscope_lib::diagnostics", Level::info, true},
                      AdmitCase{"vireoscope=info", "vireoscope_lib", Level::error, true},
                      AdmitCase{"vireoscope=info", "vireoscope_lib", Level::debug, false},
                      AdmitCase{"vireoscope=info", "pv_shell", Level::error, false},
                      AdmitCase{"vireoscope=info", "webkit", Level::info, false},
                      AdmitCase{"debug", "anything", Level::debug, true},
                      AdmitCase{"debug", "anything", Level::trace, false},
                      AdmitCase{"warn,vireoscope_lib::commands=trace", "vireoscope_lib::commands", Level::trace, true},
                      AdmitCase{"warn,vireoscope_lib::commands=trace", "vireoscope_lib", Level::info, false},
                      AdmitCase{"warn,vireoscope_lib::commands=trace", "vireoscope_lib", Level::warn, true},
                      AdmitCase{"vireoscope=info,vireoscope_lib=off", "vireoscope_lib", Level::error, false},
                      AdmitCase{"vireoscope=info,vireoscope_lib=off", "vireoscope_x", Level::info, true},
                      AdmitCase{"vireoscope_lib", "vireoscope_lib::db", Level::trace, true},
                      AdmitCase{"VIREOSCOPE=WARN", "VIREOSCOPE", Level::warn, true},
                      AdmitCase{"vireoscope=4", "vireoscope_lib", Level::debug, true},
                      AdmitCase{" vireoscope = error , ", "vireoscope_lib", Level::warn, false},
                      AdmitCase{"off", "vireoscope_lib", Level::error, false}));

TEST(LogFilter, RefusesWhatItCannotRead) {
  for (const char* text :
       {"", " , ", "vireoscope=loud", "=info", "vireoscope[span]=info", "a b=info", "x=info=debug"}) {
    EXPECT_FALSE(LogFilter::parse(text)) << '"' << text << '"';
  }
}

TEST(LogFilter, EnvironmentValueFallsBackToTheDefault) {
  for (const char* value : {static_cast<const char*>(nullptr), "", "vireoscope=loud", "[["}) {
    const LogFilter filter = LogFilter::from_env_value(value);
    EXPECT_TRUE(filter.admits("vireoscope_lib", Level::info)) << (value ? value : "(unset)");
    EXPECT_FALSE(filter.admits("vireoscope_lib", Level::debug));
    EXPECT_FALSE(filter.admits("other", Level::error));
  }
  const LogFilter debug = LogFilter::from_env_value("vireoscope=debug");
  EXPECT_TRUE(debug.admits("vireoscope_lib", Level::debug));
}

}  // namespace
}  // namespace pv::diagnostics

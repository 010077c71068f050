#include "os/shell/own_pages.h"

#include <gtest/gtest.h>

namespace pv::shell {
namespace {

TEST(OwnPages, OnlyThePageSchemesOriginIsOurs) {
  struct Case {
    const char* uri;
    bool own;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"pv://localhost/index.html?mode=camera", true},
           {"pv://localhost/", true},
           {"pv://localhost", true},
           {"pv://localhost?x=1", true},
           {"pv://localhost.example.com/index.html", false},
           {"pv://localhostx/index.html", false},
           {"pv://other/index.html", false},
           {"https://localhost/index.html", false},
           {"http://127.0.0.1:8000/", false},
           {"asset://localhost/tmp/a.png", false},
           {"", false},
       }) {
    EXPECT_EQ(is_own_page(c.uri), c.own) << c.uri;
  }
}

}  // namespace
}  // namespace pv::shell

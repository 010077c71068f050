#include "net/url_policy.h"

#include <gtest/gtest.h>

namespace pv::net {
namespace {

struct UrlCase {
  const char* url;
  bool allowed;
  const char* refusal;  // part of the text when refused
};

TEST(UrlPolicy, HttpsAnywhereAndPlainHttpOnlyToThisMachine) {
  const UrlCase cases[] = {
      {"https://huggingface.example/models/x.bin", true, ""},
      {"https://203.0.113.7:8443/a", true, ""},
      {"http://127.0.0.1:8080/x", true, ""},
      {"http://127.45.2.1/x", true, ""},
      {"http://localhost:9/x", true, ""},
      {"http://[::1]:9/x", true, ""},
      {"http://example.com/x", false, "plain http is only allowed to this machine, not to example.com"},
      {"http://128.0.0.1/x", false, "not to 128.0.0.1"},
      {"http://127.0.0.1.evil.example/x", false, "not to 127.0.0.1.evil.example"},
      {"http://localhost.evil.example/x", false, "not to localhost.evil.example"},
      {"http://[::2]/x", false, "not to [::2]"},
      {"ftp://127.0.0.1/x", false, "unsupported URL scheme ftp"},
      {"file:///etc/passwd", false, "unsupported URL scheme file"},
      {"not a url", false, "invalid URL not a url"},
  };
  for (const UrlCase& c : cases) {
    Status status = check_url_allowed(c.url);
    EXPECT_EQ(status.has_value(), c.allowed) << c.url;
    if (!status) {
      EXPECT_NE(status.error().to_string().find(c.refusal), std::string::npos) << status.error().to_string();
    }
  }
}

TEST(UrlPolicy, LocationsResolveAgainstTheAnsweringUrl) {
  const struct {
    const char* base;
    const char* location;
    const char* expected;
  } cases[] = {
      {"http://127.0.0.1:81/a/b", "/c", "http://127.0.0.1:81/c"},
      {"http://127.0.0.1:81/a/b", "c?q=1", "http://127.0.0.1:81/a/c?q=1"},
      {"http://127.0.0.1:81/a/b", "https://cdn.example/f", "https://cdn.example/f"},
      {"https://a.example/x", "//b.example/y", "https://b.example/y"},
  };
  for (const auto& c : cases) {
    Result<std::string> resolved = resolve_location(c.base, c.location);
    ASSERT_TRUE(resolved) << resolved.error().to_string();
    EXPECT_EQ(*resolved, c.expected);
  }
}

}  // namespace
}  // namespace pv::net

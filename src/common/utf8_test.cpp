#include "common/utf8.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

TEST(Utf8Error, NamesWhereTheTextStopsBeingUtf8) {
  struct Case {
    std::string bytes;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"plain ASCII\t\n", std::nullopt},
      {"\xe4\xb8\xad\xf0\x9f\x98\x80", std::nullopt},  // U+4E2D, U+1F600
      {"ab\xff", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xc0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},          // overlong NUL
      {"\xe0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // overlong
      {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // surrogate
      {"\xf4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // past U+10FFFF
      {"x\xe4\xb8z", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"x\xe4\xb8", "incomplete utf-8 byte sequence from index 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_error(c.bytes), c.error) << c.bytes;
}

}  // namespace
}  // namespace pv

#include <gtest/gtest.h>

#include "export/command/strict_base64.h"

using pv::export_command::decode_base64_strict;

TEST(StrictBase64, CanonicalFormsOnly) {
  struct Case {
    std::string in;
    bool ok;
    std::string out;  // the bytes, or the error text
  } cases[] = {
      {"", true, ""},
      {"TWFu", true, "Man"},
      {"TWE=", true, "Ma"},
      {"TQ==", true, "M"},
      {"+/+/", true, "\xFB\xFF\xBF"},
      {"TWE", false, "Invalid input length"},         // final padding missing
      {"TQ", false, "Invalid input length"},
      {"TQ=", false, "Invalid padding"},
      {"TQ===", false, "Invalid padding"},
      {"T===", false, "Invalid padding"},
      {"TQ==TWFu", false, "Invalid padding"},
      {"TW Fu", false, "Invalid symbol 32, offset 2."},  // white space
      {"TWFu\n", false, "Invalid symbol 10, offset 4."},
      {"TW-u", false, "Invalid symbol 45, offset 2."},  // the URL alphabet is not this one
      {"TWF=", false, "Invalid last symbol 70, offset 2."},  // non-zero trailing bits
      {"TR==", false, "Invalid last symbol 82, offset 1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto decoded = decode_base64_strict(c.in);
    ASSERT_EQ(decoded.has_value(), c.ok);
    EXPECT_EQ(c.ok ? *decoded : decoded.error().to_string(), c.out);
  }
}

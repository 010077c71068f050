#include "common/base64.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

TEST(Base64, DecodesOnlyTheCanonicalForm) {
  struct Case {
    std::string text;
    std::string decoded;  // empty with an error
    std::string error;
  };
  const Case cases[] = {
      {"", "", ""},
      {"QQ==", "A", ""},
      {"QUI=", "AB", ""},
      {"QUJD", "ABC", ""},
      {"+/+/", "\xfb\xff\xbf", ""},
      {"QQ", "", "Invalid padding."},
      {"QUI", "", "Invalid padding."},
      {"QQ=", "", "Invalid padding."},
      {"QQ===", "", "Invalid padding."},
      {"QQ==QQ==", "", "Invalid padding."},
      {"====", "", "Invalid padding."},
      {"Q", "", "Invalid input length."},
      {"QUJDR", "", "Invalid input length."},
      {"QR==", "", "Invalid last symbol 82, offset 1."},
      {"QUJ=", "", "Invalid last symbol 74, offset 2."},
      {"QU I", "", "Invalid symbol 32, offset 2."},
      {"QUI=\n", "", "Invalid symbol 10, offset 4."},
      {"QU-_", "", "Invalid symbol 45, offset 2."},
      {"!!!", "", "Invalid symbol 33, offset 0."},
  };
  for (const Case& c : cases) {
    Result<std::string> decoded = decode_base64(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(decoded) << c.text << ": " << decoded.error().to_string();
      EXPECT_EQ(*decoded, c.decoded) << c.text;
    } else {
      ASSERT_FALSE(decoded) << c.text;
      EXPECT_EQ(decoded.error().to_string(), c.error) << c.text;
    }
  }
}

TEST(Base64, EncodingRoundTripsEveryLength) {
  std::string bytes;
  for (int i = 0; i < 70; ++i) {
    std::string text = encode_base64(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    Result<std::string> back = decode_base64(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, bytes);
    bytes.push_back(static_cast<char>(i * 37 + 11));
  }
}

}  // namespace
}  // namespace pv

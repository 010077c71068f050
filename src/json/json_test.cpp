// The codec's rules and exact texts: both reading sources, the parse errors of JSON text, the writer.
#include "json/json.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "json/test_records.h"
#include "records/recording.h"

namespace pv::json {
namespace {

using nlohmann::json;
using testing::Color;
using testing::One;
using testing::Pair;
using testing::Sample;

template <class T>
std::string arg_result(const std::string& input) {
  auto r = from_argument<T>(json::parse(input));
  return r ? "ok: " + to_compact(*r) : r.error().to_string();
}

template <class T>
std::string text_result(const std::string& input) {
  auto r = from_text<T>(input);
  return r ? "ok: " + to_compact(*r) : r.error().to_string();
}

struct Case {
  std::string input;
  std::string expected;
};

using records::InputEventType;

TEST(FromArgument, ValueRules) {
  const Case u8_cases[] = {
      {"255", "ok: 255"},
      {"256", "invalid value: integer `256`, expected u8"},
      {"-1", "invalid value: integer `-1`, expected u8"},
      {"2.5", "invalid type: floating point `2.5`, expected u8"},
      {"30.0", "invalid type: floating point `30.0`, expected u8"},
      {"\"a\\tb\\\"\\\\\\u0001\\u0000\\r\\n\"", "invalid type: string \"a\\tb\\\"\\\\\\u{1}\\0\\r\\n\", expected u8"},
      {"null", "invalid type: null, expected u8"},
      {"true", "invalid type: boolean `true`, expected u8"},
      {"[1]", "invalid type: sequence, expected u8"},
      {"{}", "invalid type: map, expected u8"},
  };
  for (const auto& c : u8_cases) EXPECT_EQ(arg_result<uint8_t>(c.input), c.expected) << c.input;

  EXPECT_EQ(arg_result<int32_t>("-2147483649"), "invalid value: integer `-2147483649`, expected i32");
  EXPECT_EQ(arg_result<int64_t>("9223372036854775808"), "invalid value: integer `9223372036854775808`, expected i64");
  EXPECT_EQ(arg_result<uint64_t>("18446744073709551615"), "ok: 18446744073709551615");
  EXPECT_EQ(arg_result<uint16_t>("65536"), "invalid value: integer `65536`, expected u16");
  EXPECT_EQ(arg_result<double>("2"), "ok: 2.0");
  EXPECT_EQ(arg_result<double>("\"2\""), "invalid type: string \"2\", expected f64");
  EXPECT_EQ(arg_result<float>("1e39"), "ok: null");  // infinity, written as null
  EXPECT_EQ(from_argument<float>(json::parse("-1e39")).value(), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(from_argument<float>(json::parse("3.4028235e38")).value(), std::numeric_limits<float>::max());
  EXPECT_EQ(arg_result<std::string>("null"), "invalid type: null, expected a string");
  EXPECT_EQ(arg_result<bool>("0"), "invalid type: integer `0`, expected a boolean");
  EXPECT_EQ(arg_result<std::vector<uint32_t>>("null"), "invalid type: null, expected a sequence");
  EXPECT_EQ(arg_result<std::vector<uint32_t>>("[1,\"x\",-1]"), "invalid type: string \"x\", expected u32");
  EXPECT_EQ(arg_result<std::optional<double>>("null"), "ok: null");
  EXPECT_EQ(arg_result<std::optional<double>>("\"s\""), "invalid type: string \"s\", expected f64");
}

TEST(FromArgument, Enumerations) {
  const Case cases[] = {
      {"\"red\"", "ok: \"red\""},
      {"{\"blue\":null}", "ok: \"blue\""},
      {"\"Red\"", "unknown variant `Red`, expected one of `red`, `green`, `blue`"},
      {"{\"red\":1}", "invalid type: integer `1`, expected unit"},
      {"{\"Red\":1}", "unknown variant `Red`, expected one of `red`, `green`, `blue`"},
      {"{}", "invalid value: map, expected map with a single key"},
      {"{\"red\":null,\"blue\":null}", "invalid value: map, expected map with a single key"},
      {"5", "invalid type: integer `5`, expected string or map"},
  };
  for (const auto& c : cases) EXPECT_EQ(arg_result<Color>(c.input), c.expected) << c.input;

  const Case tagged[] = {
      {"\"LeftClick\"", "ok: \"LeftClick\""},
      {"{\"LeftClick\":null}", "ok: \"LeftClick\""},
      {"{\"KeyDown\":[4]}", "ok: {\"KeyDown\":{\"keycode\":4}}"},
      {"\"Scroll\"", "invalid type: unit variant, expected struct variant"},
      {"{\"Scroll\":5}", "invalid type: integer `5`, expected struct variant"},
      {"{\"Scroll\":{\"delta_x\":1}}", "missing field `delta_y`"},
      {"{\"Scroll\":[1]}", "invalid length 1, expected struct variant InputEventType::Scroll with 2 elements"},
      {"\"Wheel\"",
       "unknown variant `Wheel`, expected one of `MouseMove`, `LeftClick`, `LeftRelease`, `RightClick`, "
       "`RightRelease`, `Scroll`, `KeyDown`, `KeyUp`"},
  };
  for (const auto& c : tagged) EXPECT_EQ(arg_result<InputEventType>(c.input), c.expected) << c.input;
}

TEST(FromArgument, RecordForms) {
  const Case cases[] = {
      {R"({"text":"t"})",
       R"(ok: {"text":"t","flag":false,"small":0,"medium":0,"count":0,"big":0,"offset":0,"stamp":0,"ratio":0.0,)"
       R"("value":0.0,"maybe":null,"list":[],"color":"green"})"},
      {R"({})", "missing field `text`"},
      {R"({"Text":"t"})", "missing field `text`"},
      {R"({"text":"t","value":"x","count":-1})", "invalid value: integer `-1`, expected u32"},  // byte order
      {R"({"value":"x"})", "invalid type: string \"x\", expected f64"},  // failures before missing fields
      {R"({"text":"t","flag":null})", "invalid type: null, expected a boolean"},
      {R"({"text":"t","list":null})", "invalid type: null, expected a sequence"},
      {R"({"text":"t","color":null})", "invalid type: null, expected string or map"},
      {R"({"text":"t","maybe":null,"unknown":[{"a":null}],"extra":{"b":1,"a":2.50}})",
       R"(ok: {"text":"t","flag":false,"small":0,"medium":0,"count":0,"big":0,"offset":0,"stamp":0,"ratio":0.0,)"
       R"("value":0.0,"maybe":null,"list":[],"color":"green","extra":{"a":2.5,"b":1}})"},
      {"5", "invalid type: integer `5`, expected struct Sample"},
  };
  for (const auto& c : cases) EXPECT_EQ(arg_result<Sample>(c.input), c.expected) << c.input;

  EXPECT_EQ(arg_result<Pair>(R"([])"), "invalid length 0, expected struct Pair with 3 elements");
  EXPECT_EQ(arg_result<Pair>(R"(["k"])"), R"(ok: {"key":"k","n":7,"on":null})");
  EXPECT_EQ(arg_result<Pair>(R"(["k",1,true])"), R"(ok: {"key":"k","n":1,"on":true})");
  EXPECT_EQ(arg_result<Pair>(R"(["k",1,true,4])"), "invalid length 4, expected fewer elements in array");
  EXPECT_EQ(arg_result<Pair>(R"([1,2,3,4])"), "invalid type: integer `1`, expected a string");
  EXPECT_EQ(arg_result<One>(R"([])"), "invalid length 0, expected struct One with 1 element");
  EXPECT_EQ(arg_result<One>(R"([null])"), R"(ok: {"selected":null})");
}

TEST(FromText, ParseErrors) {
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {"]", "expected value at line 1 column 1"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12x4\"", "invalid escape at line 1 column 6"},
      {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1ex", "invalid number at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[1e-400, 1e400]", "number out of range at line 1 column 14"},
      {"\"\\u00e9\\ud83d\\ude00/\"", "ok: \"é😀/\""},
      {"{\"b\":1,\"a\":{\"c\":[true,false,null,-0.5e1,18446744073709551616]},\"b\":2}",
       "ok: {\"a\":{\"c\":[true,false,null,-5.0,1.8446744073709552e19]},\"b\":2}"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_result<json>(c.input), c.expected) << c.input;
}

TEST(FromText, RecordRules) {
  const Case cases[] = {
      {"{\n  \"text\": \"a\",\n  \"text\": \"a\"\n}", "duplicate field `text` at line 3 column 8"},
      {"{\"text\":\"t\",\"x\":1,\"x\":2}",
       "ok: {\"text\":\"t\",\"flag\":false,\"small\":0,\"medium\":0,\"count\":0,"
       "\"big\":0,\"offset\":0,\"stamp\":0,\"ratio\":0.0,\"value\":0.0,"
       "\"maybe\":null,\"list\":[],\"color\":\"green\"}"},
      {"{\"value\":\"x\",\"count\":-1}", "invalid type: string \"x\", expected f64 at line 1 column 12"},  // text order
      {"{\"count\":30.0}", "invalid type: floating point `30.0`, expected u32 at line 1 column 13"},
      {"{\"count\":18446744073709551616}",
       "invalid type: floating point `1.8446744073709552e19`, expected u32 at line 1 column 29"},
      {"{\"big\":-1}", "invalid value: integer `-1`, expected u64 at line 1 column 9"},
      {"{\"flag\":null}", "invalid type: null, expected a boolean at line 1 column 12"},
      {"{\"list\":[1,{}]}", "invalid type: map, expected u32 at line 1 column 11"},
      {"{\"color\":5}", "expected value at line 1 column 10"},
      {"{\"color\":{\"red\":null,\"blue\":null}}", "expected value at line 1 column 20"},
      {"{\"color\":{\"red\":1}}", "invalid type: integer `1`, expected unit at line 1 column 17"},
      {"{\"color\":\"Red\"}", "unknown variant `Red`, expected one of `red`, `green`, `blue` at line 1 column 14"},
      {"{}", "missing field `text` at line 1 column 2"},
      {"[]", "invalid length 0, expected struct Sample with 14 elements at line 1 column 2"},
      {"\"s\"", "invalid type: string \"s\", expected struct Sample at line 1 column 3"},
      {"{\"text\":\"t\"} {}", "trailing characters at line 1 column 14"},
      {"{\"text\":\"t\",\"unknown\":[1e999,{\"a\":[]}]}",
       "ok: {\"text\":\"t\",\"flag\":false,\"small\":0,\"medium\":0,"
       "\"count\":0,\"big\":0,\"offset\":0,\"stamp\":0,\"ratio\":0.0,"
       "\"value\":0.0,\"maybe\":null,\"list\":[],\"color\":\"green\"}"},
      {"{\"text\":\"t\",\"unknown\":[1,]}", "trailing comma at line 1 column 26"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_result<Sample>(c.input), c.expected) << c.input;

  EXPECT_EQ(text_result<Pair>("[\"k\"]"), R"(ok: {"key":"k","n":7,"on":null})");
  EXPECT_EQ(text_result<Pair>("[\"k\",1,true,4]"), "trailing characters at line 1 column 13");
  EXPECT_EQ(text_result<Pair>("[\"k\",1,true,]"), "trailing comma at line 1 column 13");
  EXPECT_EQ(text_result<One>("[]"), "invalid length 0, expected struct One with 1 element at line 1 column 2");
  EXPECT_EQ(text_result<One>("{\"selected\":null,\"selected\":\"a\"}"),
            "duplicate field `selected` at line 1 column 27");

  EXPECT_EQ(text_result<InputEventType>("{\"Scroll\":{\"delta_x\":1,\"delta_y\":-2.5}}"),
            "ok: {\"Scroll\":{\"delta_x\":1.0,\"delta_y\":-2.5}}");
  EXPECT_EQ(text_result<InputEventType>("\"KeyUp\""),
            "invalid type: unit variant, expected struct variant at line 1 column 7");
  EXPECT_EQ(text_result<InputEventType>("{\"KeyUp\":7}"),
            "invalid type: integer `7`, expected struct variant InputEventType::KeyUp at line 1 column 10");
}

TEST(FromText, InternallyTagged) {
  using records::CaptureTargetConfig;
  const Case cases[] = {
      {R"({"display_id":2,"type":"display"})", R"(ok: {"type":"display","display_id":2})"},
      {R"(["area",1,2,3,4,5])", R"(ok: {"type":"area","display_id":1,"x":2.0,"y":3.0,"width":4.0,"height":5.0})"},
      {R"({"type":"window"})", "missing field `window_id` at line 1 column 17"},
      {R"({"window_id":1})", "missing field `type` at line 1 column 15"},
      {R"({"type":"window","type":"window"})", "duplicate field `type` at line 1 column 23"},
      {R"({"window_id":"x","type":"Window"})",
       "unknown variant `Window`, expected one of `display`, `window`, `area` at line 1 column 32"},
      {R"({"window_id":1,"window_id":1,"type":"window"})", "duplicate field `window_id` at line 1 column 27"},
      {R"([])", "missing field `type` at line 1 column 2"},
      {R"(["display"])",
       "invalid length 0, expected struct variant CaptureTargetConfig::Display with 1 element "
       "at line 1 column 11"},
      {R"(7)", "invalid type: integer `7`, expected internally tagged enum CaptureTargetConfig at line 1 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_result<CaptureTargetConfig>(c.input), c.expected) << c.input;
}

TEST(FromText, RecursionAndSizeLimits) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(from_text<json>(nested(127)));
  EXPECT_EQ(text_result<json>(nested(128)), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(text_result<Sample>("{\"text\":\"t\",\"skipped\":" + nested(127) + "}"),
            "recursion limit exceeded at line 1 column 149");
  EXPECT_EQ(text_result<std::vector<std::vector<json>>>(nested(200)), "recursion limit exceeded at line 1 column 128");

  std::string huge(kMaxTextBytes + 1, ' ');
  EXPECT_EQ(from_text<json>(huge).error().to_string(),
            "JSON text of 67108865 bytes is larger than the limit of 67108864 bytes");
}

TEST(Writer, NumbersAndStrings) {
  const std::pair<double, const char*> doubles[] = {
      {12, "12.0"},
      {0.1, "0.1"},
      {1e16, "1e16"},
      {1.5e-7, "1.5e-7"},
      {1e15, "1000000000000000.0"},
      {1e-5, "0.00001"},
      {9.5e-6, "9.5e-6"},
      {-2.5, "-2.5"},
      {123456.789, "123456.789"},
      {0, "0.0"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [v, expected] : doubles) EXPECT_EQ(to_compact(v), expected) << expected;
  EXPECT_EQ(to_compact(0.65f), "0.65");
  EXPECT_EQ(to_compact(1e-7f), "1e-7");
  EXPECT_EQ(to_compact(int64_t{-5}), "-5");
  // A byte that begins no UTF-8 sequence (a path of no text form) becomes U+FFFD.
  EXPECT_EQ(to_compact(std::string("/tmp/\xff\xc3(\xe2\x82")),
            "\"/tmp/\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\"");
  EXPECT_EQ(to_compact(std::string("\xf0\x9f\x98\x80")), "\"\xf0\x9f\x98\x80\"");
  EXPECT_EQ(to_compact(std::string("a\tb\x01/é\"\\\b\f\n\r\x1f\x7f")),
            "\"a\\tb\\u0001/é\\\"\\\\\\b\\f\\n\\r\\u001f\x7f\"");
}

TEST(Writer, PrettyAndCompactForms) {
  const json value = json::parse(R"({"c":[1,{"d":2.0}],"b":{},"a":[]})");
  EXPECT_EQ(to_compact(value), R"({"a":[],"b":{},"c":[1,{"d":2.0}]})");
  EXPECT_EQ(to_pretty(value),
            "{\n  \"a\": [],\n  \"b\": {},\n  \"c\": [\n    1,\n    {\n      \"d\": 2.0\n    }\n  ]\n}");
  EXPECT_EQ(to_pretty(std::vector<int>{}), "[]");
  EXPECT_EQ(to_pretty(json::object()), "{}");
}

TEST(RoundTrip, SampleKeepsEveryValue) {
  Sample s;
  s.text = "line\nnext \"q\" é \x02";
  s.flag = true;
  s.small = 255;
  s.medium = 65535;
  s.count = 4294967295u;
  s.big = 18446744073709551615ull;
  s.offset = -2147483647 - 1;
  s.stamp = -9223372036854775807 - 1;
  s.ratio = 0.1f;
  s.value = 5e-324;
  s.maybe = -1e300;
  s.list = {0, 1, 4294967295u};
  s.color = Color::blue;
  s.extra = json::parse(R"({"z":[1,-2,3.25,"x",null,true],"a":{}})");
  for (const auto& text : {to_compact(s), to_pretty(s)}) {
    auto back = from_text<Sample>(text);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(*back, s);
    auto from_value = from_argument<Sample>(json::parse(text));
    ASSERT_TRUE(from_value) << from_value.error().to_string();
    EXPECT_EQ(*from_value, s);
  }
}

}  // namespace
}  // namespace pv::json

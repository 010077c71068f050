// The shared vectors: every case of the five files gives its expected output in C++. The front end's tests
// read the same files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "export/rules/parity_cases.h"

namespace pv::export_rules {
namespace {

nlohmann::json read_vectors(std::string_view file) {
  const std::string path = std::string(PV_SOURCE_DIR) + "/tests/fixtures/parity/" + std::string(file);
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot open " << path;
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str());
}

TEST(ParityVectors, EveryCaseOfEveryFileMatches) {
  size_t files_read = 0;
  for (std::string_view file : kParityFiles) {
    SCOPED_TRACE(std::string(file));
    const nlohmann::json cases = read_vectors(file);
    ASSERT_TRUE(cases.is_array());
    ASSERT_GT(cases.size(), 0u) << "no cases";
    for (const nlohmann::json& c : cases) {
      const std::string name = c.at("name").get<std::string>();
      SCOPED_TRACE(name);
      ASSERT_FALSE(c.at("expect").empty()) << "a case without expectations";
      const auto actual = evaluate_parity_case(c.at("fn").get<std::string>(), c.at("input"));
      ASSERT_TRUE(actual.has_value()) << actual.error().to_string();
      EXPECT_EQ(parity_mismatch(c.at("expect"), *actual), "");
    }
    ++files_read;
  }
  EXPECT_EQ(files_read, kParityFiles.size());
}

TEST(ParityVectors, ComparisonUsesOneRelativeTolerance) {
  using nlohmann::json;
  struct Case {
    json expected, actual;
    bool match;
  } cases[] = {
      {json(0.5), json(0.5000009), true},
      {json(0.5), json(0.500002), false},
      {json(1000.0), json(1000.0009), true},  // relative above 1
      {json(1000.0), json(1000.002), false},
      {json(nullptr), json(0.0), false},
      {json("CTRL + S"), json("CTRL + S"), true},
      {json::array({1, 2}), json::array({1}), false},
      {json{{"a", 1}}, json{{"a", 1}, {"b", 2}}, true},  // only expected keys count
      {json{{"a", 1}}, json{{"b", 1}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.dump() + " vs " + c.actual.dump());
    EXPECT_EQ(parity_mismatch(c.expected, c.actual).empty(), c.match);
  }
}

TEST(ParityVectors, UnknownRulesAndMalformedInputsAreErrors) {
  EXPECT_EQ(evaluate_parity_case("no_such_rule", {}).error().to_string(), "unknown rule \"no_such_rule\"");
  EXPECT_FALSE(evaluate_parity_case("timeline", nlohmann::json{{"trim_start", "x"}}).has_value());
}

}  // namespace
}  // namespace pv::export_rules

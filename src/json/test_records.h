#pragma once
// Small records that exercise every field type and kind of the codec, for its own tests.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/record.h"

namespace pv::json::testing {

enum class Color : uint8_t { red, green, blue };

struct Sample {
  std::string text;
  bool flag = false;
  uint8_t small = 0;
  uint16_t medium = 0;
  uint32_t count = 0;
  uint64_t big = 0;
  int32_t offset = 0;
  int64_t stamp = 0;
  float ratio = 0;
  double value = 0;
  std::optional<double> maybe;
  std::vector<uint32_t> list;
  Color color = Color::green;
  std::optional<nlohmann::json> extra;
  bool operator==(const Sample&) const = default;
};

// Array form: may end after `key` (n defaulted, on optional with the allowance).
struct Pair {
  std::string key;
  uint32_t n = 7;
  std::optional<bool> on;
  bool operator==(const Pair&) const = default;
};

// One optional field without the allowance: the array must hold it.
struct One {
  std::optional<std::string> selected;
  bool operator==(const One&) const = default;
};

}  // namespace pv::json::testing

namespace pv::json {

template <>
struct Enum<testing::Color> {
  static constexpr std::string_view name = "Color";
  static constexpr std::array variants{EnumVariant{"red", testing::Color::red},
                                       EnumVariant{"green", testing::Color::green},
                                       EnumVariant{"blue", testing::Color::blue}};
};

template <>
struct Record<testing::Sample> {
  using T = testing::Sample;
  static constexpr std::string_view name = "Sample";
  static constexpr auto fields = std::tuple{
      required("text", &T::text),      defaulted("flag", &T::flag),
      defaulted("small", &T::small),   defaulted("medium", &T::medium),
      defaulted("count", &T::count),   defaulted("big", &T::big),
      defaulted("offset", &T::offset), defaulted("stamp", &T::stamp),
      defaulted("ratio", &T::ratio),   defaulted("value", &T::value),
      optional("maybe", &T::maybe),    defaulted("list", &T::list),
      defaulted("color", &T::color),   optional("extra", &T::extra).omitted_when_none(),
  };
};

template <>
struct Record<testing::Pair> {
  using T = testing::Pair;
  static constexpr std::string_view name = "Pair";
  static constexpr auto fields =
      std::tuple{required("key", &T::key), defaulted("n", &T::n), optional("on", &T::on).array_may_end_here()};
};

template <>
struct Record<testing::One> {
  static constexpr std::string_view name = "One";
  static constexpr auto fields = std::tuple{optional("selected", &testing::One::selected)};
};

}  // namespace pv::json

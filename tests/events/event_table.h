#pragma once
// An ordered event stream checked against a table of expected lines: each row is a regular expression for one
// "name payload" text (the payload exactly as the program wrote it), matched a number of times in a row. A
// mismatch prints the table and the stream side by side.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <regex>
#include <string>
#include <vector>

namespace pv::testing {

struct EventRow {
  std::string pattern;  // ECMAScript, matched against the whole text
  size_t min = 1;       // consecutive texts this row takes, at least
  size_t max = 1;       // and at most
};

// Texts of `all` from `from` on whose name starts with `prefix`.
inline std::vector<std::string> texts_from(const std::vector<std::string>& all, size_t from,
                                           const std::string& prefix) {
  std::vector<std::string> out;
  for (size_t i = std::min(from, all.size()); i < all.size(); ++i) {
    if (all[i].starts_with(prefix)) out.push_back(all[i]);
  }
  return out;
}

// A text as a pattern that matches exactly it.
inline std::string literal(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\/])");
  return std::regex_replace(text, special, R"(\$&)");
}

inline std::string side_by_side(const std::vector<EventRow>& want, const std::vector<std::string>& seen) {
  std::string out = "expected (pattern x min..max) | seen\n";
  for (size_t i = 0; i < std::max(want.size(), seen.size()); ++i) {
    std::string left = "-";
    if (i < want.size()) {
      left = want[i].pattern;
      if (want[i].min != 1 || want[i].max != 1)
        left += " x " + std::to_string(want[i].min) + ".." + std::to_string(want[i].max);
    }
    out += left + " | " + (i < seen.size() ? seen[i] : "-") + "\n";
  }
  return out;
}

// Whether the rows take the whole stream in order; on a mismatch, where and why.
inline ::testing::AssertionResult stream_matches(const std::vector<EventRow>& rows,
                                                 const std::vector<std::string>& seen) {
  size_t at = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::regex pattern(rows[r].pattern);
    size_t taken = 0;
    while (taken < rows[r].max && at < seen.size() && std::regex_match(seen[at], pattern)) {
      ++taken;
      ++at;
    }
    if (taken < rows[r].min) {
      return ::testing::AssertionFailure()
             << "row " << r << " matched " << taken << " of at least " << rows[r].min << " at text " << at << "\n"
             << side_by_side(rows, seen);
    }
  }
  if (at != seen.size()) {
    return ::testing::AssertionFailure() << "unexpected text " << at << "\n" << side_by_side(rows, seen);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace pv::testing

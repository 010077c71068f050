#pragma once
// Semantic versions (2.0): parsing and precedence. Release manifests name their version this way, and the
// updater offers a release only when its version takes precedence over the running one.
// Pure functions; any thread.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace pv::updater {

struct SemanticVersion {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
  std::string build;                     // ignored by precedence
};

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]" exactly: no leading zeros in numbers, no empty identifiers, no "v".
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence: the three numbers, then a release above any of its pre-releases, then the pre-release
// identifiers in turn (numbers by value and below words, words by ASCII order, a shorter list first).
std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace pv::updater

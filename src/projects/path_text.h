#pragma once
// Path comparisons used by the project rules: component splitting, containment and the canonical form.
//
// On this platform paths are POSIX: absolute means a leading "/", only "/" separates components, names compare
// byte for byte (the file system is case-sensitive). Repeated separators and "." components are not components.
// Pure functions except canonical_path, which asks the file system; all may run on any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/error.h"
#include "common/system_error_text.h"

namespace pv::projects {

using pv::system_error_text;

// The components of a path: "/" first for an absolute path, then every name; "." and empty pieces are dropped.
std::vector<std::string> path_components(const std::filesystem::path& path);

bool is_absolute_path(const std::filesystem::path& path);
bool has_parent_component(const std::filesystem::path& path);

// Same components.
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);
// b's components are a prefix of a's (a path lies within itself).
bool path_lies_within(const std::filesystem::path& a, const std::filesystem::path& b);

// The path without its last component, nullopt for "/" or a path with a single relative name.
std::optional<std::filesystem::path> parent_of(const std::filesystem::path& path);
// The last component when it is a name (not the root), else nullopt.
std::optional<std::string> last_name_of(const std::filesystem::path& path);
// The components of `path` below `base` (which it must lie within).
std::vector<std::string> components_below(const std::filesystem::path& path, const std::filesystem::path& base);

// Whether the path's metadata can be read (links followed; a dangling link counts as missing).
bool path_exists(const std::filesystem::path& path);

// The absolute path with every link resolved and "."/".." removed; fails with the system error text when the
// path does not exist.
Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

}  // namespace pv::projects

#pragma once
// Which local files the webviews may load through the asset protocol and the media server.
//
// A scope is a list of allowed folders, each either the folder's direct files or its whole tree ("/**").
// A requested path is allowed only when it is absolute, has no "." or ".." step, exists, and its final path
// (every symbolic link resolved) lies inside the final path of an allowed folder: a link inside the scope
// that points outside it is refused. Thread-safe: the scope is widened at run time while requests arrive.

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace pv::shell {

class AssetScope {
public:
  // Adds a folder: recursive = the whole tree, else only the files directly inside it.
  void allow_directory(const std::filesystem::path& dir, bool recursive);
  // Adds a pattern of the form "/some/dir/**" (tree) or "/some/dir/*" (direct files).
  void allow_pattern(std::string_view pattern);

  // The final path of the requested file, or why it is refused ("forbidden path: ..." or "not found: ...").
  [[nodiscard]] Result<std::filesystem::path> resolve(std::string_view requested) const;

private:
  struct Entry {
    std::filesystem::path dir;
    bool recursive;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// Decodes %XX escapes; fails on a malformed escape or an encoded NUL.
Result<std::string> percent_decode(std::string_view text);
// Encodes every byte outside the unreserved set and "/" as %XX.
std::string percent_encode_path(std::string_view path);

}  // namespace pv::shell

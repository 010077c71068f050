#pragma once
// A private temporary folder (see make_private_temp_dir) that is removed with everything in it when the object
// goes. For tests and throw-away work; a folder that cannot be made ends the test with bad_optional_access.
//
// Threads: one owner; nothing shared.
#include <filesystem>
#include <string_view>
#include <system_error>

#include "os/fs/fs.h"

namespace pv::os {

struct ScopedTempDir {
  explicit ScopedTempDir(std::string_view prefix) : path(make_private_temp_dir(prefix).value()) {}
  ~ScopedTempDir() {
    std::error_code ignored;  // a destructor must not throw; a leftover folder is only litter
    std::filesystem::remove_all(path, ignored);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  std::filesystem::path path;
};

}  // namespace pv::os

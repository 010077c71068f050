#pragma once
// The front end's files, embedded in the program compressed (zlib) and looked up by path.
// Immutable after construction; any thread may read.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"

namespace pv::shell {

struct EmbeddedAsset {
  std::string_view path;  // "index.html", "assets/app.js"
  const unsigned char* data;
  std::size_t compressed_size;
  std::size_t size;  // after decompression
};

class AssetTable {
public:
  AssetTable() = default;
  explicit AssetTable(std::span<const EmbeddedAsset> assets) : assets_(assets) {}

  [[nodiscard]] const EmbeddedAsset* find(std::string_view path) const;
  // The decompressed bytes of the file, or "asset not found: {path}".
  [[nodiscard]] Result<std::string> read(std::string_view path) const;
  [[nodiscard]] std::size_t size() const { return assets_.size(); }
  [[nodiscard]] std::span<const EmbeddedAsset> entries() const { return assets_; }

private:
  std::span<const EmbeddedAsset> assets_;
};

}  // namespace pv::shell

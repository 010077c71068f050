#include "os/shell/assets.h"

#include <zlib.h>

namespace pv::shell {

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
  for (const auto& asset : assets_) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

Result<std::string> AssetTable::read(std::string_view path) const {
  const EmbeddedAsset* asset = find(path);
  if (!asset) return Error("asset not found: " + std::string(path));
  std::string out(asset->size, '\0');
  uLongf out_size = static_cast<uLongf>(asset->size);
  int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &out_size, asset->data,
                      static_cast<uLong>(asset->compressed_size));
  if (rc != Z_OK || out_size != asset->size) return Error("embedded asset is corrupt: " + std::string(path));
  return out;
}

}  // namespace pv::shell

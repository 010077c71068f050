#pragma once
// For the shell's window tests: test pages kept as the build's embedded table keeps them, and whole files read.
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/shell/assets.h"

namespace pv::shell::testing {

// Keeps compressed copies of files alive for an AssetTable, as the build's generated table does.
struct TestAssets {
  std::vector<std::string> names;
  std::vector<std::vector<unsigned char>> packed;
  std::vector<EmbeddedAsset> entries;
  std::vector<size_t> sizes;

  void add(const std::string& name, const std::string& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<unsigned char> out(size);
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 9);
    out.resize(size);
    names.push_back(name);
    packed.push_back(std::move(out));
    sizes.push_back(bytes.size());
  }
  AssetTable table() {
    entries.clear();
    for (size_t i = 0; i < names.size(); ++i)
      entries.push_back({names[i], packed[i].data(), packed[i].size(), sizes[i]});
    return AssetTable(entries);
  }
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace pv::shell::testing

#include "recorder/camera_boxes.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string>

#include "common/system_error_text.h"

namespace pv::recorder {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t box_header_bytes = 8;
constexpr uint64_t large_box_header_bytes = 16;
constexpr size_t compare_block_bytes = 1 << 16;

uint64_t big_endian(const unsigned char* bytes, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

// Whether two ranges of the file hold the same bytes (ranges of one size).
bool same_bytes(std::ifstream& in, const ByteRange& a, const ByteRange& b) {
  std::string left(compare_block_bytes, '\0');
  std::string right(compare_block_bytes, '\0');
  for (uint64_t done = 0; done < a.size;) {
    const auto step = static_cast<std::streamsize>(std::min<uint64_t>(compare_block_bytes, a.size - done));
    in.seekg(static_cast<std::streamoff>(a.offset + done));
    in.read(left.data(), step);
    in.seekg(static_cast<std::streamoff>(b.offset + done));
    in.read(right.data(), step);
    if (!in || left.compare(0, static_cast<size_t>(step), right, 0, static_cast<size_t>(step)) != 0) return false;
    done += static_cast<uint64_t>(step);
  }
  return true;
}

}  // namespace

Result<std::optional<TopLevelBoxes>> boxes_without_repeats(const fs::path& file) {
  std::error_code ec;
  const uint64_t length = fs::file_size(file, ec);
  if (ec) return Error("the camera recording could not be read: " + system_error_text(ec));
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error("the camera recording could not be opened: " + system_error_text(errno));
  TopLevelBoxes boxes;
  std::optional<ByteRange> previous;
  for (uint64_t at = 0; at < length;) {
    if (length - at < box_header_bytes) return std::optional<TopLevelBoxes>{};
    std::array<unsigned char, large_box_header_bytes> header{};
    in.seekg(static_cast<std::streamoff>(at));
    in.read(reinterpret_cast<char*>(header.data()),
            static_cast<std::streamsize>(std::min<uint64_t>(large_box_header_bytes, length - at)));
    in.clear();
    uint64_t size = big_endian(header.data(), 4);
    if (size == 1) {
      if (length - at < large_box_header_bytes) return std::optional<TopLevelBoxes>{};
      size = big_endian(header.data() + 8, 8);
    } else if (size == 0) {
      size = length - at;  // the last box runs to the end of the file
    }
    if (size < box_header_bytes || size > length - at) return std::optional<TopLevelBoxes>{};
    const ByteRange box{at, size};
    if (previous && previous->size == size && same_bytes(in, *previous, box)) {
      ++boxes.repeats;
    } else {
      boxes.kept.push_back(box);
    }
    in.clear();
    previous = box;
    at += size;
  }
  return std::optional<TopLevelBoxes>(std::move(boxes));
}

Status copy_ranges(const fs::path& from, const std::vector<ByteRange>& ranges, const fs::path& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return Error("the camera recording could not be opened: " + system_error_text(errno));
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  if (!out) return Error("the repaired camera recording could not be created: " + system_error_text(errno));
  std::string block(compare_block_bytes * 16, '\0');
  for (const ByteRange& range : ranges) {
    in.seekg(static_cast<std::streamoff>(range.offset));
    for (uint64_t done = 0; done < range.size;) {
      const auto step = static_cast<std::streamsize>(std::min<uint64_t>(block.size(), range.size - done));
      if (!in.read(block.data(), step)) return Error("the camera recording ended early while it was copied");
      out.write(block.data(), step);
      done += static_cast<uint64_t>(step);
    }
  }
  out.flush();
  if (!out) return Error("the repaired camera recording could not be written: " + system_error_text(errno));
  return ok();
}

}  // namespace pv::recorder

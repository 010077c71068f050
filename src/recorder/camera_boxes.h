#pragma once
// The webview's recorder hands some of its muxer's boxes over twice in a row, byte for byte the same: the file
// type box at the start and, at the stop, the last fragment's moof. Joined as they come, the second moof sits
// where the first one's samples should begin, so a reader takes box bytes for picture data ("Invalid NAL unit
// size"). Before the remux the joined file is walked box by box and such an exact repeat is left out; a
// fragment's sample offsets count from its own moof, so the boxes around it stay valid.
//
// Threads: any; the file must not grow meanwhile (the recording is finished before the remux).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/error.h"

namespace pv::recorder {

struct ByteRange {
  uint64_t offset = 0;
  uint64_t size = 0;
  bool operator==(const ByteRange&) const = default;
};

struct TopLevelBoxes {
  std::vector<ByteRange> kept;  // in file order
  size_t repeats = 0;           // left out
};

// The file's top-level boxes without a box that repeats the one before it exactly. Nothing when the file is
// not a run of whole boxes (a size past its end, or below a box header): such a file is left as it is.
Result<std::optional<TopLevelBoxes>> boxes_without_repeats(const std::filesystem::path& file);

// A new file of the ranges of `from`, one after the other.
Status copy_ranges(const std::filesystem::path& from, const std::vector<ByteRange>& ranges,
                   const std::filesystem::path& to);

}  // namespace pv::recorder

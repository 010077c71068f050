#pragma once
// Small pieces both capture back ends use on their threads.

#include <filesystem>
#include <memory>

#include "pal/windows/encoder_ticker.h"

namespace pv::pal {

inline constexpr const char* raw_video_name = "raw_video.mp4";

// The encoder thread's pointer sampler on its own X connection; when that cannot be opened, one that reads
// nothing (samples at 0, 0 with the arrow), so frame events still number every frame.
std::unique_ptr<PointerSampler> pointer_sampler_or_blind();

// Whether the file's attributes can be read (the finished video exists).
bool file_attributes_readable(const std::filesystem::path& path);

}  // namespace pv::pal

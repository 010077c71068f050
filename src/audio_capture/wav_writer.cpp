#include "audio_capture/wav_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/system_error_text.h"
#include "common/wav_header.h"

namespace pv::audio_capture {
namespace {

Error file_error(const std::string& what, const std::filesystem::path& path, int err) {
  return Error(what + " " + path.string() + ": " + system_error_text(err));
}

uint32_t clamp_u32(uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFFu)); }

}  // namespace

uint32_t wav_format_size(uint16_t format_tag, uint16_t extension_size) {
  return format_tag == 1 && extension_size == 0 ? 16u : 18u + extension_size;
}

Status write_zero_bytes(uint64_t count, const std::function<Status(std::span<const uint8_t>)>& write) {
  static const uint8_t zeros[zero_fill_chunk_bytes] = {};
  while (count > 0) {
    size_t piece = static_cast<size_t>(std::min<uint64_t>(count, zero_fill_chunk_bytes));
    PV_TRY_STATUS(write(std::span<const uint8_t>(zeros, piece)));
    count -= piece;
  }
  return ok();
}

Result<WavWriter> WavWriter::create(const std::filesystem::path& path, std::span<const uint8_t> format_bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return file_error("cannot create", path, errno);
  WavWriter writer(fd, path);
  auto header = pv::wav_header(format_bytes);
  PV_TRY_STATUS(writer.write_all(header));
  writer.data_size_position_ = header.size() - 4;
  return writer;
}

WavWriter::WavWriter(WavWriter&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)),
      path_(std::move(o.path_)),
      data_size_position_(o.data_size_position_),
      data_bytes_(o.data_bytes_) {}

WavWriter& WavWriter::operator=(WavWriter&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
    path_ = std::move(o.path_);
    data_size_position_ = o.data_size_position_;
    data_bytes_ = o.data_bytes_;
  }
  return *this;
}

WavWriter::~WavWriter() {
  if (fd_ >= 0) ::close(fd_);
}

Status WavWriter::write_all(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return Error("the WAV file " + path_.string() + " is closed");
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return file_error("cannot write", path_, errno);
    }
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return ok();
}

Status WavWriter::write_samples(std::span<const uint8_t> bytes) {
  PV_TRY_STATUS(write_all(bytes));
  data_bytes_ += bytes.size();
  return ok();
}

Status WavWriter::write_silence(uint64_t count) {
  PV_TRY_STATUS(write_zero_bytes(count, [&](std::span<const uint8_t> piece) { return write_all(piece); }));
  data_bytes_ += count;
  return ok();
}

Status finalize_wav_header(WavWriter& w) {
  if (w.fd_ < 0) return Error("the WAV file " + w.path_.string() + " is closed");
  Status result;
  auto patch = [&](uint64_t at, uint32_t value) -> Status {
    uint8_t le[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                     static_cast<uint8_t>(value >> 24)};
    if (::pwrite(w.fd_, le, 4, static_cast<off_t>(at)) != 4) return file_error("cannot write", w.path_, errno);
    return ok();
  };
  off_t end = ::lseek(w.fd_, 0, SEEK_END);
  if (end < 0) {
    result = file_error("cannot seek in", w.path_, errno);
  } else {
    result = patch(4, clamp_u32(static_cast<uint64_t>(end) - 8));
    if (result) result = patch(w.data_size_position_, clamp_u32(w.data_bytes_));
  }
  if (::close(w.fd_) != 0 && result) result = file_error("cannot close", w.path_, errno);
  w.fd_ = -1;
  return result;
}

}  // namespace pv::audio_capture

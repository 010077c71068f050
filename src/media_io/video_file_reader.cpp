#include "media_io/video_file_reader.h"

#include <spdlog/spdlog.h>

#include "media_io/media_device.h"

namespace pv::media_io {
namespace {

Error logged(const char* text, Error error) {
  spdlog::error(fmt::runtime(text), error.to_string());
  return error;
}

bool iequals_mov(const std::string& ext) {
  return ext.size() == 4 && ext[0] == '.' && (ext[1] | 0x20) == 'm' && (ext[2] | 0x20) == 'o' && (ext[3] | 0x20) == 'v';
}

}  // namespace

std::optional<std::filesystem::path> mov_sibling(const std::filesystem::path& path) {
  if (!iequals_mov(path.extension().string())) return std::nullopt;
  auto sibling = path;
  sibling.replace_extension("mp4");
  return sibling;
}

Result<MfDecoder> MfDecoder::open(const std::filesystem::path& given,
                                  const std::shared_ptr<os::media::DeviceManager>& device_manager) {
  ensure_media_foundation();
  std::filesystem::path path = strip_verbatim_prefix(given);
  MfDecoder decoder;
  if (auto sibling = mov_sibling(path)) {
    std::error_code ec;
    if (!std::filesystem::exists(*sibling, ec)) {
      std::filesystem::create_hard_link(path, *sibling, ec);
      if (ec) {
        spdlog::warn("Failed to create hard link to .mp4: {}, trying copy...", ec.message());
        ec.clear();
        std::filesystem::copy_file(path, *sibling, ec);
        if (ec) spdlog::error("Failed to copy to .mp4: {}", ec.message());
      }
      if (!ec) {
        decoder.temporary_file_ = *sibling;
        path = *sibling;
      }
    } else {
      path = *sibling;  // not ours: opened as it is and never removed
    }
  }
  // From here on a failure drops the decoder, which removes a link or copy it made.
  spdlog::info("Video reader: opening file '{}'", path.string());
  os::media::Attributes attributes;
  attributes.device_manager = device_manager;
  attributes.enable_hardware_transforms = true;
  attributes.enable_advanced_video_processing = true;
  auto reader = os::media::SourceReader::create_from_url(path.string(), attributes);
  if (!reader) {
    spdlog::error("MFCreateSourceReaderFromURL failed for path '{}': {}", path.string(), reader.error().to_string());
    return std::move(reader).error();
  }
  decoder.reader_ = std::move(*reader);
  using os::media::StreamSelector;
  if (Status s = decoder.reader_->set_stream_selection(StreamSelector::all_streams, false); !s)
    return logged("SetStreamSelection to deselect all streams failed: {}", std::move(s).error());
  if (Status s = decoder.reader_->set_stream_selection(StreamSelector::first_video_stream, true); !s)
    return logged("SetStreamSelection to select first video stream failed: {}", std::move(s).error());
  if (auto native = decoder.reader_->native_media_type(StreamSelector::first_video_stream, 0);
      native && native->frame_size) {
    decoder.width_ = native->frame_size->width;
    decoder.height_ = native->frame_size->height;
  }
  spdlog::info("Video reader: native resolution queried: {}x{}", decoder.width_, decoder.height_);
  os::media::MediaType requested;
  requested.major_type = os::media::MajorType::video;
  requested.subtype = os::media::Subtype::argb32;
  requested.frame_size = os::media::FrameSize{decoder.width_, decoder.height_};
  if (Status s = decoder.reader_->set_current_media_type(StreamSelector::first_video_stream, requested); !s)
    return logged("SetCurrentMediaType to ARGB32 failed: {}", std::move(s).error());
  spdlog::info("Video reader: opened successfully ({}x{})", decoder.width_, decoder.height_);
  return decoder;
}

MfDecoder::MfDecoder(MfDecoder&& o) noexcept
    : temporary_file_(std::exchange(o.temporary_file_, std::nullopt)),
      reader_(std::move(o.reader_)),
      width_(o.width_),
      height_(o.height_) {}

MfDecoder& MfDecoder::operator=(MfDecoder&& o) noexcept {
  if (this != &o) {
    remove_decoder_temp_file();
    temporary_file_ = std::exchange(o.temporary_file_, std::nullopt);
    reader_ = std::move(o.reader_);
    width_ = o.width_;
    height_ = o.height_;
  }
  return *this;
}

MfDecoder::~MfDecoder() { remove_decoder_temp_file(); }

void MfDecoder::remove_decoder_temp_file() {
  reader_.reset();  // the reader lets go of the file first
  if (!temporary_file_) return;
  spdlog::info("Cleaning up the video reader's temporary file: {}", temporary_file_->string());
  std::error_code ec;
  std::filesystem::remove(*temporary_file_, ec);
  temporary_file_.reset();
}

Result<std::optional<DecodedFrame>> MfDecoder::read_frame() {
  if (!reader_) return Error("the decoder is closed");
  PV_TRY(os::media::ReadResult read, reader_->read_sample(os::media::StreamSelector::first_video_stream, 0));
  if ((read.stream_flags & os::media::reader_flag_end_of_stream) || !read.sample) return std::optional<DecodedFrame>();
  if (read.sample->buffers.empty() || !read.sample->buffers[0]) return Error("the sample has no buffer");
  const auto& buffer = *read.sample->buffers[0];
  return std::optional<DecodedFrame>(DecodedFrame{buffer.texture(), read.timestamp, buffer.subresource_index()});
}

}  // namespace pv::media_io

#include "os/media/source_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "os/media/av_error.h"
#include "os/media/cores.h"
#include "os/media/yuv_to_bgra.h"

namespace pv::os::media {
namespace {

constexpr AVRational hundred_ns{1, 10'000'000};
// Decoded frames live in pooled textures; beyond this many held by the caller at once, new ones are not pooled.
constexpr size_t max_pooled_textures = 8;
// Frames the decoding thread keeps ready ahead of the reader: its conversion of one frame then overlaps the
// decoding of the next ones.
constexpr size_t read_ahead_frames = 3;

int sws_colorspace(AVColorSpace space) {
  switch (space) {
    case AVCOL_SPC_BT709:
      return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
      return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
      return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return SWS_CS_BT2020;
    default:
      return SWS_CS_DEFAULT;  // BT.601, as players assume for untagged video
  }
}

}  // namespace

struct SourceReader::Impl {
  std::string url;
  Attributes attributes;
  AVFormatContext* format = nullptr;
  AVCodecContext* decoder = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* converter = nullptr;
  int video_index = -1;
  bool video_selected = true;
  bool input_ended = false, decoder_drained = false;
  std::optional<FrameSize> output_size;
  // What the converter was made for; rebuilt when the decoded frames change.
  int conv_w = 0, conv_h = 0, conv_format = -1, conv_space = -1, conv_range = -1;
  std::vector<gpu::TexturePtr> pool;

  // The decoding thread reads and decodes ahead; the reader converts. `frame`, `packet`, `decoder`,
  // `format` and the two flags above belong to the decoding thread while it runs.
  struct Decoded {
    AVFrame* frame = nullptr;  // nullptr with no error: the end of the stream
    std::optional<Error> error;
  };
  std::thread decoding;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Decoded> ready;  // guarded by mutex
  bool stopping = false;      // guarded by mutex
  bool stream_over = false;   // the reader's: the end or an error came through
  std::optional<Error> failure;

  ~Impl() {
    if (decoding.joinable()) {
      {
        std::lock_guard lock(mutex);
        stopping = true;
      }
      changed.notify_all();
      decoding.join();
    }
    for (auto& d : ready) av_frame_free(&d.frame);
    sws_freeContext(converter);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
  }

  Result<gpu::TexturePtr> free_texture() {
    for (auto& t : pool)
      if (t.use_count() == 1) return t;
    auto device = attributes.device_manager ? attributes.device_manager->device() : nullptr;
    if (!device) return Error("the source reader has no device");
    PV_TRY(gpu::TexturePtr t, device->create_texture_2d({output_size->width, output_size->height}));
    if (pool.size() < max_pooled_textures) pool.push_back(t);
    return t;
  }

  Status convert(const AVFrame& f, gpu::Texture2D& target) {
    if (f.width == static_cast<int>(output_size->width) && f.height == static_cast<int>(output_size->height) &&
        yuv420_to_bgra(f, target.pixels(0).data(), target.row_pitch()))
      return ok();
    if (!converter || conv_w != f.width || conv_h != f.height || conv_format != f.format ||
        conv_space != f.colorspace || conv_range != f.color_range) {
      sws_freeContext(converter);
      converter = sws_alloc_context();
      if (!converter) return Error("out of memory");
      av_opt_set_int(converter, "srcw", f.width, 0);
      av_opt_set_int(converter, "srch", f.height, 0);
      av_opt_set_int(converter, "src_format", f.format, 0);
      av_opt_set_int(converter, "dstw", output_size->width, 0);
      av_opt_set_int(converter, "dsth", output_size->height, 0);
      av_opt_set_int(converter, "dst_format", AV_PIX_FMT_BGRA, 0);
      av_opt_set_int(converter, "sws_flags", SWS_BICUBIC, 0);
      av_opt_set_int(converter, "threads", usable_cores(), 0);
      int r = sws_init_context(converter, nullptr, nullptr);
      if (r < 0) return av_error("cannot set up the colour conversion", r);
      const int* coefficients = sws_getCoefficients(sws_colorspace(f.colorspace));
      sws_setColorspaceDetails(converter, coefficients, f.color_range == AVCOL_RANGE_JPEG ? 1 : 0,
                               sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
      conv_w = f.width;
      conv_h = f.height;
      conv_format = f.format;
      conv_space = f.colorspace;
      conv_range = f.color_range;
    }
    AVFrame* out = av_frame_alloc();
    if (!out) return Error("out of memory");
    out->format = AV_PIX_FMT_BGRA;
    out->width = static_cast<int>(output_size->width);
    out->height = static_cast<int>(output_size->height);
    // The texture's memory is the destination; the converter writes into it directly. It must be wrapped as a
    // buffer (that frees nothing), or the converter would allocate a frame of its own.
    auto pixels = target.pixels(0);
    out->buf[0] = av_buffer_create(
        pixels.data(), pixels.size(), [](void*, uint8_t*) {}, nullptr, 0);
    if (!out->buf[0]) {
      av_frame_free(&out);
      return Error("out of memory");
    }
    out->data[0] = pixels.data();
    out->linesize[0] = static_cast<int>(target.row_pitch());
    int r = sws_scale_frame(converter, out, &f);
    av_frame_free(&out);
    if (r < 0) return av_error("the colour conversion failed", r);
    return ok();
  }

  void decode_ahead() {
    for (;;) {
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopping || ready.size() < read_ahead_frames; });
        if (stopping) return;
      }
      Decoded d;
      Result<bool> got = decode_next();
      if (!got) {
        d.error = std::move(got).error();
      } else if (*got) {
        d.frame = av_frame_alloc();
        if (d.frame)
          av_frame_move_ref(d.frame, frame);
        else
          d.error = Error("out of memory");
      }
      const bool last = !d.frame;
      {
        std::lock_guard lock(mutex);
        ready.push_back(std::move(d));
      }
      changed.notify_all();
      if (last) return;
    }
  }

  // The next frame from the decoding thread (started on the first call); nullptr at the end of the stream.
  Result<AVFrame*> next_decoded() {
    if (failure) return *failure;
    if (stream_over) return static_cast<AVFrame*>(nullptr);
    if (!decoding.joinable()) decoding = std::thread([this] { decode_ahead(); });
    Decoded d;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return !ready.empty(); });
      d = std::move(ready.front());
      ready.pop_front();
    }
    changed.notify_all();
    if (d.error) {
      stream_over = true;
      failure = d.error;
      return *d.error;
    }
    if (!d.frame) stream_over = true;
    return d.frame;
  }

  // The next decoded frame, or nullopt at the end of the stream.
  Result<bool> decode_next() {
    for (;;) {
      int r = avcodec_receive_frame(decoder, frame);
      if (r == 0) return true;
      if (r == AVERROR_EOF) {
        decoder_drained = true;
        return false;
      }
      if (r != AVERROR(EAGAIN)) return av_error("cannot decode " + url, r);
      if (input_ended) {
        // EAGAIN after the flush packet would be a decoder fault; end rather than loop.
        decoder_drained = true;
        return false;
      }
      r = av_read_frame(format, packet);
      if (r == AVERROR_EOF) {
        input_ended = true;
        r = avcodec_send_packet(decoder, nullptr);
        if (r < 0 && r != AVERROR_EOF) return av_error("cannot decode " + url, r);
        continue;
      }
      if (r < 0) return av_error("cannot read " + url, r);
      if (packet->stream_index == video_index) {
        r = avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
        // A damaged packet (the cut-off end of a crashed recording) is skipped, not fatal.
        if (r < 0 && r != AVERROR_INVALIDDATA && r != AVERROR(EAGAIN)) return av_error("cannot decode " + url, r);
      } else {
        av_packet_unref(packet);
      }
    }
  }
};

SourceReader::SourceReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SourceReader::~SourceReader() = default;

Result<std::unique_ptr<SourceReader>> SourceReader::create_from_url(const std::string& url,
                                                                    const Attributes& attributes) {
  auto impl = std::make_unique<Impl>();
  impl->url = url;
  impl->attributes = attributes;
  int r = avformat_open_input(&impl->format, url.c_str(), nullptr, nullptr);
  if (r < 0) return av_error("cannot open " + url, r);
  r = avformat_find_stream_info(impl->format, nullptr);
  if (r < 0) return av_error("cannot read the streams of " + url, r);
  const AVCodec* codec = nullptr;
  impl->video_index = av_find_best_stream(impl->format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (impl->video_index < 0 || !codec)
    return av_error(url + " has no video stream that can be decoded", impl->video_index);
  impl->decoder = avcodec_alloc_context3(codec);
  impl->frame = av_frame_alloc();
  impl->packet = av_packet_alloc();
  if (!impl->decoder || !impl->frame || !impl->packet) return Error("out of memory");
  r = avcodec_parameters_to_context(impl->decoder, impl->format->streams[impl->video_index]->codecpar);
  if (r < 0) return av_error("cannot set up the decoder", r);
  impl->decoder->thread_count = 0;
  impl->decoder->pkt_timebase = impl->format->streams[impl->video_index]->time_base;
  r = avcodec_open2(impl->decoder, codec, nullptr);
  if (r < 0) return av_error("cannot open the decoder", r);
  for (unsigned i = 0; i < impl->format->nb_streams; ++i)
    if (static_cast<int>(i) != impl->video_index) impl->format->streams[i]->discard = AVDISCARD_ALL;
  return std::unique_ptr<SourceReader>(new SourceReader(std::move(impl)));
}

Status SourceReader::set_stream_selection(StreamSelector stream, bool selected) {
  // Only the first video stream is ever read; deselecting all and selecting it again is the usual set-up.
  (void)stream;  // both selectors reach the one video stream that is read
  impl_->video_selected = selected;
  return ok();
}

Result<MediaType> SourceReader::native_media_type(StreamSelector, uint32_t index) {
  if (index != 0) return Error("no such media type");
  const auto* par = impl_->format->streams[impl_->video_index]->codecpar;
  MediaType t;
  t.major_type = MajorType::video;
  if (par->codec_id == AV_CODEC_ID_H264) t.subtype = Subtype::h264;
  if (par->width > 0 && par->height > 0)
    t.frame_size = FrameSize{static_cast<uint32_t>(par->width), static_cast<uint32_t>(par->height)};
  return t;
}

Status SourceReader::set_current_media_type(StreamSelector, const MediaType& type) {
  if (type.major_type != MajorType::video || type.subtype != Subtype::argb32)
    return Error("the source reader converts to ARGB32 video only");
  if (!type.frame_size || type.frame_size->width == 0 || type.frame_size->height == 0)
    return Error("the requested frame size 0x0 is not supported");
  if (impl_->output_size && impl_->output_size != type.frame_size) impl_->pool.clear();
  impl_->output_size = type.frame_size;
  return ok();
}

Result<ReadResult> SourceReader::read_sample(StreamSelector, uint32_t) {
  auto& m = *impl_;
  if (!m.video_selected) return Error("the video stream is not selected");
  if (!m.output_size) return Error("no media type was set for the video stream");
  ReadResult result;
  PV_TRY(AVFrame * decoded, m.next_decoded());
  if (!decoded) {
    result.stream_flags = reader_flag_end_of_stream;
    return result;
  }
  auto texture = m.free_texture();
  Status converted = texture ? m.convert(*decoded, **texture) : Status(texture.error());
  int64_t pts = decoded->best_effort_timestamp;
  av_frame_free(&decoded);
  PV_TRY_STATUS(converted);
  const AVRational tb = m.format->streams[m.video_index]->time_base;
  result.timestamp = pts == AV_NOPTS_VALUE ? 0 : av_rescale_q_rnd(pts, tb, hundred_ns, AV_ROUND_NEAR_INF);
  Sample sample;
  sample.buffers.push_back(std::make_shared<SurfaceBuffer>(std::move(*texture), 0));
  sample.time = result.timestamp;
  result.sample = std::move(sample);
  return result;
}

Result<StreamSummary> summarize_streams(const std::string& url) {
  AVFormatContext* format = nullptr;
  int r = avformat_open_input(&format, url.c_str(), nullptr, nullptr);
  if (r < 0) return av_error("cannot open " + url, r);
  StreamSummary summary;
  r = avformat_find_stream_info(format, nullptr);
  if (r >= 0) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      const AVStream* s = format->streams[i];
      if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        if (summary.video_streams++ == 0) {
          if (s->duration > 0) summary.video_seconds = s->duration * av_q2d(s->time_base);
          summary.width = s->codecpar->width > 0 ? static_cast<uint32_t>(s->codecpar->width) : 0;
          summary.height = s->codecpar->height > 0 ? static_cast<uint32_t>(s->codecpar->height) : 0;
          if (s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0)
            summary.frames_per_second = av_q2d(s->avg_frame_rate);
        }
      } else if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        ++summary.audio_streams;
      }
    }
  }
  avformat_close_input(&format);
  if (r < 0) return av_error("cannot read the streams of " + url, r);
  return summary;
}

}  // namespace pv::os::media

#include "os/media/sink_writer.h"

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

#include "os/media/av_error.h"
#include "os/media/bgra_to_yuv.h"
#include "os/cpu/thread_name.h"
#include "os/media/cores.h"

namespace pv::os::media {
namespace {

// Sample times arrive in 100-ns units.
constexpr AVRational hundred_ns{1, 10'000'000};
// The track counts in thousandths of a frame, so that a constant-rate video has exactly its nominal rate in the
// file (30/1, not 10000000/333333 from the truncated 100-ns frame length), while irregular times still keep
// sub-millisecond precision. Times are rounded to this unit.
constexpr int track_ticks_per_frame = 1000;
// The x264 preset: the fastest one that keeps the tools of the High profile (CABAC, 8x8 transforms), so a
// 1080p30 recording keeps up on two cores with the capture running beside it.
constexpr const char* x264_preset = "superfast";
// The preset a writer that falls behind steps down to: it drops CABAC and most of the analysis, which takes
// about a quarter off the encoding time of 1080p on two cores, for a somewhat lower quality at the same rate.
constexpr const char* x264_faster_preset = "ultrafast";
// Motion vectors stay on whole pixels: the sub-pixel search is about a fifth of the encoder's time at this
// preset, and at the recording bit rates it buys nothing visible (screen content: same SSIM 0.9991 and PSNR
// 41.1 dB at 12 Mbit/s 1080p; moving test footage: PSNR 0.03 dB lower).
constexpr const char* x264_options = "subme=0";
// A key frame every two seconds: the fragment length of the crash-safe layout (what a crash can lose at most)
// and the seek granularity of the editor.
constexpr uint32_t keyframe_interval_seconds = 2;
// Frames handed to the encoder thread and not yet encoded, at most: the conversion of the next frame overlaps
// with the encoding of the last ones, and a stall of the encoder of up to this many frames (100 ms at 60 fps,
// a busy machine's scheduler can cause one) does not hold up the caller's ticks. 1080p: 7 pictures, 22 MB.
constexpr size_t frames_in_flight = 6;
// Converted pictures: one per frame in flight, one kept as the last converted (a repeated image is encoded
// from it again), and one to convert into. So a free picture always exists once a frame may be handed over.
constexpr size_t picture_count = frames_in_flight + 1;
// Pixels one thread of the converter takes at least (about 2 ms of work). Up to 1440p the caller converts
// alone (about 1 ms for 1080p): a helper thread that a busy machine schedules late would hold up the tick
// for longer than it saves. 4K uses two.
constexpr uint64_t pixels_per_conversion_thread = 4'000'000;
// The name of the encoder thread and of x264's threads, which a profile adds up as the cost of encoding.
constexpr const char* encoder_thread_name = "pv-x264";

}  // namespace

struct SinkWriter::Impl {
  std::string url;
  Attributes attributes;
  AVFormatContext* format = nullptr;
  AVStream* stream = nullptr;
  AVCodecContext* encoder = nullptr;  // the encoder thread's once writing (it may replace it)
  AVRational time_base{};             // the encoder's, fixed for the stream
  const AVCodec* codec = nullptr;
  SwsContext* converter = nullptr;                     // scaling, or sizes the fast path cannot take
  std::unique_ptr<BgraToYuvConverter> fast_converter;  // same size in and out
  bool full_range = true;
  AVFrame* bgra = nullptr;
  // A converted picture and how many hold it: the frames in flight that show it, plus one while it is the
  // last converted picture. The caller converts only into a picture nobody holds; the encoder thread only
  // reads pictures (x264 copies each one in when it is sent, so a picture is free again after that).
  struct Picture {
    AVFrame* frame = nullptr;
    int holders = 0;  // guarded by mutex
    // The caller's: where the picture is behind the latest image (nothing: all of it, as when it is new), so a
    // conversion into it needs only those parts.
    std::optional<PixelRegion> behind;
  };
  // One frame for the encoder thread: a picture and its time and duration in the encoder's time base.
  struct Pending {
    size_t picture;
    int64_t pts;
    int64_t duration;
    bool faster_preset_first = false;  // the encoder steps down to the faster preset before this frame
  };
  std::vector<Picture> pictures;
  std::optional<size_t> last_converted;  // the picture of the last converted image (the caller's)
  // The encoder thread: frames go to it through `queue`.
  std::thread worker;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Pending> queue;          // guarded by mutex
  size_t in_flight = 0;               // guarded by mutex: handed over and not yet encoded
  bool closing = false;               // guarded by mutex: no more frames will come
  bool faster_preset_asked = false;   // guarded by mutex: the next frame handed over steps the preset down
  bool faster_preset_used = false;    // guarded by mutex
  std::optional<Error> worker_error;  // guarded by mutex: the first failure of the encoder thread
  AVPacket* packet = nullptr;
  std::optional<MediaType> output_type, input_type;
  bool writing = false, finished = false;
  int64_t frames = 0;
  int64_t last_duration = 0;     // the caller's: the duration of the last sample that had one
  int64_t encoded_duration = 0;  // of the frame sent last; the encoder thread's, then finalize's

  ~Impl() {
    stop_worker();
    for (Picture& p : pictures) av_frame_free(&p.frame);
    if (format && format->pb) avio_closep(&format->pb);  // unfinished: the fragments written so far stay
    avformat_free_context(format);
    avcodec_free_context(&encoder);
    sws_freeContext(converter);
    av_frame_free(&bgra);
    av_packet_free(&packet);
  }

  void stop_worker() {
    {
      std::lock_guard lock(mutex);
      closing = true;
    }
    changed.notify_all();
    if (worker.joinable()) worker.join();
  }

  // Encodes queued frames until closing; the first failure is kept and later frames are dropped.
  void run_worker() {
    for (;;) {
      Pending next{};
      AVFrame* frame = nullptr;
      bool failed = false;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return closing || !queue.empty(); });
        if (queue.empty()) return;
        next = queue.front();
        queue.pop_front();
        frame = pictures[next.picture].frame;
        failed = worker_error.has_value();
      }
      Status encoded;
      if (!failed) {
        // Only this thread sets a picture's time: the caller never writes a picture that is held.
        frame->pts = next.pts;
        frame->pkt_duration = next.duration;
        if (next.faster_preset_first) encoded = reopen_with_faster_preset();
        encoded_duration = next.duration;
        if (encoded) encoded = encode(frame);
      }
      std::lock_guard lock(mutex);
      if (!encoded && !worker_error) worker_error = encoded.error();
      --pictures[next.picture].holders;
      --in_flight;
      changed.notify_all();
    }
  }

  // Hands a picture to the encoder thread; waits while the encoder is a whole queue behind, so a slow encoder
  // slows the caller down instead of piling up frames.
  Status hand_over(size_t picture, int64_t pts, int64_t duration, bool keep_as_last) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return in_flight < frames_in_flight || worker_error; });
    if (worker_error) return *worker_error;
    if (keep_as_last) {
      if (last_converted) --pictures[*last_converted].holders;
      last_converted = picture;
      ++pictures[picture].holders;
    }
    ++pictures[picture].holders;
    ++in_flight;
    queue.push_back(Pending{picture, pts, duration, std::exchange(faster_preset_asked, false)});
    lock.unlock();
    changed.notify_all();
    return ok();
  }

  // A picture nobody holds, waiting for the encoder when needed (it never is while fewer than the most
  // frames are in flight: see picture_count).
  Result<size_t> free_picture() {
    std::unique_lock lock(mutex);
    std::optional<size_t> found;
    changed.wait(lock, [&] {
      for (size_t i = 0; i < pictures.size() && !found; ++i)
        if (pictures[i].holders == 0) found = i;
      return found || worker_error;
    });
    if (worker_error) return *worker_error;
    return *found;
  }

  // A new encoder for the same stream: the settings of the first, the given preset. The first one puts its
  // parameter sets in the file's header; a later one sends its own (they differ with the preset) in the
  // stream before each key frame, and its first frame is one, so decoding moves over at that frame.
  Result<AVCodecContext*> open_encoder(const char* preset, bool header_in_file) {
    const ScopedThreadName encoder_threads_name(encoder_thread_name);  // x264's own threads start below
    const auto& out = *output_type;
    AVCodecContext* e = avcodec_alloc_context3(codec);
    if (!e) return Error("out of memory");
    e->width = static_cast<int>(out.frame_size->width);
    e->height = static_cast<int>(out.frame_size->height);
    e->pix_fmt = AV_PIX_FMT_YUV420P;
    e->time_base = AVRational{static_cast<int>(out.frame_rate->denominator),
                              static_cast<int>(out.frame_rate->numerator) * track_ticks_per_frame};
    e->framerate =
        AVRational{static_cast<int>(out.frame_rate->numerator), static_cast<int>(out.frame_rate->denominator)};
    e->bit_rate = *out.avg_bitrate;
    e->gop_size = static_cast<int>(keyframe_interval_seconds * out.frame_rate->numerator / out.frame_rate->denominator);
    e->max_b_frames = 0;  // presentation order = decode order: time stamps stay exact in every layout
    e->profile = out.mpeg2_profile.value_or(h264_profile_high) == h264_profile_high ? FF_PROFILE_H264_HIGH
                                                                                    : FF_PROFILE_H264_MAIN;
    if (out.pixel_aspect_ratio)
      e->sample_aspect_ratio = AVRational{static_cast<int>(out.pixel_aspect_ratio->numerator),
                                          static_cast<int>(out.pixel_aspect_ratio->denominator)};
    const bool full_range = out.nominal_range == NominalRange::full_0_255;
    e->color_range = full_range ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    e->colorspace = AVCOL_SPC_BT709;
    e->color_trc = out.transfer_function == TransferFunction::bt709 ? AVCOL_TRC_BT709 : AVCOL_TRC_UNSPECIFIED;
    e->color_primaries = out.video_primaries == Primaries::bt709 ? AVCOL_PRI_BT709 : AVCOL_PRI_UNSPECIFIED;
    e->thread_count = std::max(attributes.encoder_threads, 0);
    if (header_in_file) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(e->priv_data, "preset", preset, 0);
    av_opt_set(e->priv_data, "x264-params", x264_options, 0);
    int r = avcodec_open2(e, codec, nullptr);
    if (r < 0) {
      avcodec_free_context(&e);
      return av_error("cannot open the H.264 encoder", r);
    }
    return e;
  }

  // On the encoder thread: the frames the current encoder still holds go to the file, then the faster one
  // takes over.
  Status reopen_with_faster_preset() {
    int r = avcodec_send_frame(encoder, nullptr);
    if (r < 0) return av_error("encoding failed", r);
    PV_TRY_STATUS(drain());
    PV_TRY(AVCodecContext * faster, open_encoder(x264_faster_preset, false));
    avcodec_free_context(&encoder);
    encoder = faster;
    return ok();
  }

  Status encode(AVFrame* frame) {
    int r = avcodec_send_frame(encoder, frame);
    if (r < 0) return av_error("encoding failed", r);
    return drain();
  }

  Status drain() {
    for (;;) {
      int r = avcodec_receive_packet(encoder, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return ok();
      if (r < 0) return av_error("encoding failed", r);
      if (packet->duration == 0) packet->duration = encoded_duration;
      av_packet_rescale_ts(packet, time_base, stream->time_base);
      packet->stream_index = stream->index;
      r = av_write_frame(format, packet);
      av_packet_unref(packet);
      if (r < 0) return av_error("cannot write to " + url, r);
    }
  }
};

SinkWriter::SinkWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SinkWriter::~SinkWriter() = default;

Result<std::unique_ptr<SinkWriter>> SinkWriter::create_from_url(const std::string& url, const Attributes& attributes) {
  auto impl = std::make_unique<Impl>();
  impl->url = url;
  impl->attributes = attributes;
  int r = avformat_alloc_output_context2(&impl->format, nullptr, nullptr, url.c_str());
  if (r < 0 || !impl->format) return av_error("no container for " + url, r < 0 ? r : AVERROR(EINVAL));
  r = avio_open(&impl->format->pb, url.c_str(), AVIO_FLAG_WRITE);
  if (r < 0) return av_error("cannot create " + url, r);
  return std::unique_ptr<SinkWriter>(new SinkWriter(std::move(impl)));
}

Result<uint32_t> SinkWriter::add_stream(const MediaType& t) {
  auto& m = *impl_;
  if (m.output_type) return Error("the sink writer takes one stream");
  if (t.major_type != MajorType::video || t.subtype != Subtype::h264)
    return Error("the output stream must be H.264 video");
  if (!t.frame_size || t.frame_size->width < 2 || t.frame_size->height < 2 || t.frame_size->width % 2 ||
      t.frame_size->height % 2)
    return Error("the output frame size must be even and at least 2x2");
  if (!t.frame_rate || t.frame_rate->numerator == 0 || t.frame_rate->denominator == 0)
    return Error("the output frame rate is missing");
  if (!t.avg_bitrate || *t.avg_bitrate == 0) return Error("the output bitrate is missing");
  m.output_type = t;
  return 0u;
}

Status SinkWriter::set_input_media_type(uint32_t stream_index, const MediaType& t) {
  auto& m = *impl_;
  if (!m.output_type || stream_index != 0) return Error("no such stream");
  if (t.major_type != MajorType::video || t.subtype != Subtype::argb32) return Error("the input must be ARGB32 video");
  if (!t.frame_size || t.frame_size->width == 0 || t.frame_size->height == 0)
    return Error("the input frame size is missing");
  m.input_type = t;
  return ok();
}

Status SinkWriter::begin_writing() {
  auto& m = *impl_;
  if (!m.output_type || !m.input_type) return Error("the stream types are not set");
  if (m.writing) return Error("the sink writer is already writing");
  const auto& out = *m.output_type;
  const auto& in = *m.input_type;

  m.codec = avcodec_find_encoder_by_name("libx264");
  if (!m.codec) return Error("the H.264 encoder (libx264) is not available");
  PV_TRY(m.encoder, m.open_encoder(x264_preset, (m.format->oformat->flags & AVFMT_GLOBALHEADER) != 0));
  auto* e = m.encoder;
  m.time_base = e->time_base;
  const bool full_range = out.nominal_range == NominalRange::full_0_255;

  m.stream = avformat_new_stream(m.format, nullptr);
  if (!m.stream) return Error("out of memory");
  int r = avcodec_parameters_from_context(m.stream->codecpar, e);
  if (r < 0) return av_error("cannot describe the video stream", r);
  m.stream->time_base = e->time_base;
  m.stream->avg_frame_rate = e->framerate;
  AVDictionary* options = nullptr;
  if (m.attributes.fragmented) av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
  // Every packet goes to the file at once, so a crash loses only the fragment being written.
  m.format->flags |= AVFMT_FLAG_FLUSH_PACKETS;
  r = avformat_write_header(m.format, &options);
  av_dict_free(&options);
  if (r < 0) return av_error("cannot write the header of " + m.url, r);

  const bool scaling = in.frame_size != out.frame_size;
  m.full_range = full_range;
  if (!scaling && in.frame_size->width % 2 == 0 && in.frame_size->height % 2 == 0) {
    const uint64_t pixels = uint64_t{in.frame_size->width} * in.frame_size->height;
    const int by_size = static_cast<int>(std::max<uint64_t>(1, pixels / pixels_per_conversion_thread));
    m.fast_converter = std::make_unique<BgraToYuvConverter>(std::min(by_size, usable_cores()));
  }
  m.converter = sws_alloc_context();
  if (!m.converter) return Error("out of memory");
  av_opt_set_int(m.converter, "srcw", in.frame_size->width, 0);
  av_opt_set_int(m.converter, "srch", in.frame_size->height, 0);
  av_opt_set_int(m.converter, "src_format", AV_PIX_FMT_BGRA, 0);
  av_opt_set_int(m.converter, "dstw", out.frame_size->width, 0);
  av_opt_set_int(m.converter, "dsth", out.frame_size->height, 0);
  av_opt_set_int(m.converter, "dst_format", AV_PIX_FMT_YUV420P, 0);
  av_opt_set_int(m.converter, "sws_flags", scaling ? SWS_BICUBIC : SWS_BILINEAR, 0);
  // The conversion runs in slices on all cores, so it never becomes the bottleneck of a recording.
  av_opt_set_int(m.converter, "threads", usable_cores(), 0);
  r = sws_init_context(m.converter, nullptr, nullptr);
  if (r < 0) return av_error("cannot set up the colour conversion", r);
  // Captured desktop pixels are full-range RGB; the YUV side follows the output's range, with BT.709 weights.
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(m.converter, bt709, 1, bt709, full_range ? 1 : 0, 0, 1 << 16, 1 << 16);

  m.bgra = av_frame_alloc();
  m.packet = av_packet_alloc();
  if (!m.bgra || !m.packet) return Error("out of memory");
  m.pictures.resize(picture_count);
  for (Impl::Picture& picture : m.pictures) {
    AVFrame* f = av_frame_alloc();
    if (!f) return Error("out of memory");
    picture.frame = f;
    f->format = AV_PIX_FMT_YUV420P;
    f->width = e->width;
    f->height = e->height;
    f->color_range = e->color_range;
    f->colorspace = e->colorspace;
    r = av_frame_get_buffer(f, 64);
    if (r < 0) return av_error("out of memory", r);
  }
  m.worker = std::thread([&m] {
    name_this_thread(encoder_thread_name);
    m.run_worker();
  });
  m.writing = true;
  return ok();
}

Status SinkWriter::write_sample(uint32_t stream_index, const Sample& sample) {
  auto& m = *impl_;
  if (!m.writing || m.finished) return Error("the sink writer is not writing");
  if (stream_index != 0) return Error("no such stream");
  if (sample.buffers.empty() || !sample.buffers[0]) return Error("the sample has no buffer");
  if (!sample.time) return Error("the sample has no time");
  const auto& buffer = *sample.buffers[0];
  const auto& texture = *buffer.texture();
  const auto& in = *m.input_type->frame_size;
  if (texture.desc().width != in.width || texture.desc().height != in.height)
    return Error("the sample's texture is " + std::to_string(texture.desc().width) + "x" +
                 std::to_string(texture.desc().height) + ", the input type " + std::to_string(in.width) + "x" +
                 std::to_string(in.height));

  const int64_t pts = av_rescale_q_rnd(*sample.time, hundred_ns, m.time_base, AV_ROUND_NEAR_INF);
  if (sample.duration) m.last_duration = av_rescale_q_rnd(*sample.duration, hundred_ns, m.time_base, AV_ROUND_NEAR_INF);

  if (sample.same_image_as_previous && m.last_converted) {
    // The picture converted last is encoded again: no conversion, and x264 finds nothing changed in it.
    PV_TRY_STATUS(m.hand_over(*m.last_converted, pts, m.last_duration, false));
    ++m.frames;
    return ok();
  }

  // Every picture falls behind by what this sample changed; the one converted into catches up below.
  for (Impl::Picture& p : m.pictures) add_changes(p.behind, sample.changed_parts);
  PV_TRY(const size_t picture, m.free_picture());
  AVFrame* yuv = m.pictures[picture].frame;
  const std::optional<PixelRegion>& behind = m.pictures[picture].behind;
  // The texture's own pixels are the source: no copy before the conversion.
  m.bgra->format = AV_PIX_FMT_BGRA;
  m.bgra->width = static_cast<int>(in.width);
  m.bgra->height = static_cast<int>(in.height);
  m.bgra->data[0] = const_cast<uint8_t*>(texture.pixels(buffer.subresource_index()).data());
  m.bgra->linesize[0] = static_cast<int>(texture.row_pitch());
  m.bgra->color_range = AVCOL_RANGE_JPEG;
  int r = av_frame_make_writable(yuv);  // keeps the picture's pixels, which the partial conversion builds on
  const PlanarYuv planes{yuv->data[0],     yuv->linesize[0], yuv->data[1],
                         yuv->linesize[1], yuv->data[2],     yuv->linesize[2]};
  if (r >= 0 && m.fast_converter && behind) {
    const PixelRect whole{0, 0, in.width, in.height};
    for (const PixelRect& part : behind->rects())
      bgra_to_yuv420_rect(m.bgra->data[0], texture.row_pitch(), clipped(part, whole), planes, m.full_range);
  } else if (r >= 0 && m.fast_converter) {
    m.fast_converter->convert(m.bgra->data[0], texture.row_pitch(), in.width, in.height, planes, m.full_range);
  } else if (r >= 0) {
    r = sws_scale_frame(m.converter, yuv, m.bgra);
  }
  m.bgra->data[0] = nullptr;
  if (r < 0) {
    m.pictures[picture].behind.reset();
    return av_error("the colour conversion failed", r);
  }
  m.pictures[picture].behind.emplace();
  PV_TRY_STATUS(m.hand_over(picture, pts, m.last_duration, true));
  ++m.frames;
  return ok();
}

size_t SinkWriter::queued_frames() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->in_flight;
}

bool SinkWriter::use_faster_preset() {
  std::lock_guard lock(impl_->mutex);
  if (impl_->faster_preset_used) return false;
  impl_->faster_preset_used = true;
  impl_->faster_preset_asked = true;
  return true;
}

Status SinkWriter::finalize() {
  auto& m = *impl_;
  if (!m.writing || m.finished) return Error("the sink writer is not writing");
  m.finished = true;
  m.stop_worker();  // encodes what is queued first
  Status result;
  if (m.worker_error) result = *m.worker_error;
  int r = avcodec_send_frame(m.encoder, nullptr);
  if (r < 0 && result) result = av_error("encoding failed", r);
  if (result) result = m.drain();
  r = av_write_trailer(m.format);
  if (r < 0 && result) result = av_error("cannot finish " + m.url, r);
  r = avio_closep(&m.format->pb);
  if (r < 0 && result) result = av_error("cannot close " + m.url, r);
  if (result && m.frames == 0) return Error(no_samples_processed_text).with_kind(ErrorKind::no_frames);
  return result;
}

}  // namespace pv::os::media

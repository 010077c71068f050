#include "os/audio/audio.h"

#include <chrono>

#include "os/audio/connection.h"

namespace pv::os::audio {
namespace {

// A start-up delay shorter than this is the normal latency of a live source, not a gap to fill.
constexpr std::chrono::microseconds lead_in_threshold{30000};
// Lead-in silence goes out in packets of at most this many frames (one second at 48 kHz), like live packets.
constexpr uint64_t max_lead_in_packet_frames = 48000;

void put_u16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  put_u16(out, static_cast<uint16_t>(v));
  put_u16(out, static_cast<uint16_t>(v >> 16));
}

// The speaker bit of each position in an extensible format's channel mask; 0 where there is none.
uint32_t speaker_bit(pa_channel_position_t p) {
  switch (p) {
    case PA_CHANNEL_POSITION_MONO:
      return 0x4;
    case PA_CHANNEL_POSITION_FRONT_LEFT:
      return 0x1;
    case PA_CHANNEL_POSITION_FRONT_RIGHT:
      return 0x2;
    case PA_CHANNEL_POSITION_FRONT_CENTER:
      return 0x4;
    case PA_CHANNEL_POSITION_LFE:
      return 0x8;
    case PA_CHANNEL_POSITION_REAR_LEFT:
      return 0x10;
    case PA_CHANNEL_POSITION_REAR_RIGHT:
      return 0x20;
    case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER:
      return 0x40;
    case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER:
      return 0x80;
    case PA_CHANNEL_POSITION_REAR_CENTER:
      return 0x100;
    case PA_CHANNEL_POSITION_SIDE_LEFT:
      return 0x200;
    case PA_CHANNEL_POSITION_SIDE_RIGHT:
      return 0x400;
    case PA_CHANNEL_POSITION_TOP_CENTER:
      return 0x800;
    default:
      return 0;
  }
}

uint32_t channel_mask(const pa_channel_map& map) {
  uint32_t mask = 0;
  for (unsigned i = 0; i < map.channels; ++i) {
    uint32_t bit = speaker_bit(map.map[i]);
    if (bit == 0 || (mask & bit)) return 0;  // not describable: leave the layout to the reader
    mask |= bit;
  }
  return mask;
}

}  // namespace

MixFormat float_extensible_format(uint16_t channels, uint32_t sample_rate, uint32_t mask) {
  MixFormat f;
  const uint16_t block_align = static_cast<uint16_t>(channels * 4);
  put_u16(f.bytes, wave_format_extensible);
  put_u16(f.bytes, channels);
  put_u32(f.bytes, sample_rate);
  put_u32(f.bytes, sample_rate * block_align);
  put_u16(f.bytes, block_align);
  put_u16(f.bytes, 32);  // bits per sample
  put_u16(f.bytes, 22);  // extension size
  put_u16(f.bytes, 32);  // valid bits per sample
  put_u32(f.bytes, mask);
  // The IEEE-float subformat GUID 00000003-0000-0010-8000-00AA00389B71, in its little-endian byte form.
  static constexpr uint8_t float_guid[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  f.bytes.insert(f.bytes.end(), std::begin(float_guid), std::end(float_guid));
  return f;
}

Result<std::unique_ptr<DeviceEnumerator>> DeviceEnumerator::create() {
  auto c = std::make_shared<Connection>();
  c->loop = pa_mainloop_new();
  if (!c->loop) return Error("cannot create the sound server event loop");
  c->context = pa_context_new(pa_mainloop_get_api(c->loop), "pennyvale");
  if (!c->context) return Error("cannot create a sound server context");
  // nullptr: PULSE_SERVER or the user's default server.
  if (pa_context_connect(c->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return Error("cannot connect to the sound server: " + pa_error_text(pa_context_errno(c->context)));
  PV_TRY_STATUS(c->run_until([&] { return pa_context_get_state(c->context) == PA_CONTEXT_READY; },
                             "cannot connect to the sound server"));
  return std::unique_ptr<DeviceEnumerator>(new DeviceEnumerator(std::move(c)));
}

DeviceEnumerator::~DeviceEnumerator() = default;

Result<std::unique_ptr<AudioClient>> Device::activate() {
  if (connection_->stream) return Error("the audio device is already active");
  return std::make_unique<AudioClient>(connection_);
}

AudioClient::~AudioClient() = default;

Result<MixFormat> AudioClient::mix_format() {
  const auto& c = *connection_;
  if (c.spec.channels == 0 || c.spec.rate == 0) return Error("device returned empty mix format");
  return float_extensible_format(c.spec.channels, c.spec.rate, channel_mask(c.map));
}

Status AudioClient::initialize(uint32_t stream_flags, int64_t buffer_duration, int64_t periodicity,
                               const MixFormat& format) {
  auto& c = *connection_;
  if (periodicity != 0) return Error("shared-mode streams take no periodicity");
  if (c.stream) return Error("the audio client is already initialised");
  if (format.bytes.size() < 16) return Error("the audio format is too short");
  bool loopback = (stream_flags & stream_flag_loopback) != 0;
  if (loopback != (c.source_name.size() > 8 && c.source_name.ends_with(".monitor")))
    return Error(loopback ? "loopback capture needs an output device" : "an output device needs loopback capture");

  uint16_t tag = format.format_tag();
  if (tag == wave_format_extensible && format.bytes.size() >= 40) tag = format.u16(24);  // the subformat's tag
  pa_sample_spec spec{};
  spec.rate = format.sample_rate();
  spec.channels = static_cast<uint8_t>(format.channels());
  if (tag == wave_format_ieee_float && format.bits_per_sample() == 32)
    spec.format = PA_SAMPLE_FLOAT32LE;
  else if (tag == wave_format_pcm && format.bits_per_sample() == 16)
    spec.format = PA_SAMPLE_S16LE;
  else if (tag == wave_format_pcm && format.bits_per_sample() == 32)
    spec.format = PA_SAMPLE_S32LE;
  else
    return Error("unsupported audio format");
  if (!pa_sample_spec_valid(&spec)) return Error("unsupported audio format");
  pa_channel_map map = c.map;
  if (map.channels != spec.channels) pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_WAVEEX);

  c.stream = pa_stream_new(c.context, "recording", &spec, &map);
  if (!c.stream) return Error("cannot create the capture stream: " + pa_error_text(pa_context_errno(c.context)));
  c.spec = spec;
  c.block_align = pa_frame_size(&spec);
  // The buffer duration sets how often data arrives (a tenth of it); the server's own, larger queue limit is
  // kept so that a short stall of the writer costs latency, not samples.
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(buffer_duration / 10 / 10), &spec));
  attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
  auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
  if (stream_flags & stream_flag_peak_detect) flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_PEAK_DETECT);
  if (pa_stream_connect_record(c.stream, c.source_name.c_str(), &attr, flags) < 0)
    return Error("cannot open the capture stream: " + pa_error_text(pa_context_errno(c.context)));
  PV_TRY_STATUS(c.run_until(
      [&] {
        auto st = pa_stream_get_state(c.stream);
        return st == PA_STREAM_READY || st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED;
      },
      "cannot open the capture stream"));
  if (pa_stream_get_state(c.stream) != PA_STREAM_READY)
    return Error("cannot open the capture stream: " + pa_error_text(pa_context_errno(c.context)));
  return ok();
}

Result<std::unique_ptr<CaptureClient>> AudioClient::capture_client() {
  if (!connection_->stream) return Error("the audio client is not initialised");
  return std::make_unique<CaptureClient>(connection_);
}

namespace {
Status cork(Connection& c, bool corked) {
  if (!c.stream) return Error("the audio client is not initialised");
  return c.wait_operation(pa_stream_cork(c.stream, corked ? 1 : 0, nullptr, nullptr),
                          corked ? "cannot stop the capture stream" : "cannot start the capture stream");
}
}  // namespace

Status AudioClient::start() {
  PV_TRY_STATUS(cork(*connection_, false));
  connection_->started_at = Clock::now();
  return ok();
}
Status AudioClient::stop() { return cork(*connection_, true); }

namespace {
// When the first frame of a fragment that has just been read was captured: its last frame counts as captured
// now. (The server's latency report is no better here: for a monitor just uncorked it can be off by a sink
// block or more.)
Clock::time_point capture_time_of_fragment(const Connection& c, size_t fragment_bytes) {
  return Clock::now() - std::chrono::microseconds(static_cast<int64_t>(pa_bytes_to_usec(fragment_bytes, &c.spec)));
}
}  // namespace

Result<uint32_t> CaptureClient::next_packet_size() {
  auto& c = *connection_;
  if (c.lead_in_frames) return static_cast<uint32_t>(std::min<uint64_t>(c.lead_in_frames, max_lead_in_packet_frames));
  if (c.peeked) return static_cast<uint32_t>(c.peek_bytes / c.block_align);
  PV_TRY_STATUS(c.pump());
  const void* data = nullptr;
  size_t bytes = 0;
  if (pa_stream_peek(c.stream, &data, &bytes) < 0)
    return Error("cannot read the capture stream: " + pa_error_text(pa_context_errno(c.context)));
  if (bytes == 0) return 0u;
  c.peek_time = capture_time_of_fragment(c, bytes);
  if (c.started_at) {
    // A source may take a while after the start to deliver its first data (a sink that renders ahead in
    // long blocks feeds its monitor late). What it delivers then is current audio, so the time in between is
    // handed out as a silent packet first, and the file keeps to the wall clock from the start on.
    int64_t owed_us = std::chrono::duration_cast<std::chrono::microseconds>(c.peek_time - *c.started_at).count();
    if (owed_us > lead_in_threshold.count()) {
      c.lead_in_frames = pa_usec_to_bytes(static_cast<pa_usec_t>(owed_us), &c.spec) / c.block_align;
      c.lead_in_time = *c.started_at;
    }
    c.started_at.reset();
  }
  c.peeked = true;
  c.peek_data = data;
  c.peek_bytes = bytes;
  // Record fragments are whole frames; a stray remainder would be dropped with the fragment.
  return static_cast<uint32_t>(bytes / c.block_align);
}

Result<Packet> CaptureClient::get_buffer() {
  auto& c = *connection_;
  if (!c.peeked) {
    PV_TRY(uint32_t frames, next_packet_size());
    if (frames == 0) return Error("no audio packet is waiting");
  }
  Packet p;
  if (c.lead_in_frames) {
    p.frames = static_cast<uint32_t>(std::min<uint64_t>(c.lead_in_frames, max_lead_in_packet_frames));
    p.flags = buffer_flag_silent;
    p.time = c.lead_in_time;
    return p;
  }
  p.data = static_cast<const uint8_t*>(c.peek_data);
  p.frames = static_cast<uint32_t>(c.peek_bytes / c.block_align);
  p.flags = p.data ? 0 : buffer_flag_silent;  // a hole in the stream: that much silence
  p.time = c.peek_time;
  return p;
}

Status CaptureClient::release_buffer(uint32_t frames) {
  auto& c = *connection_;
  if (c.lead_in_frames) {
    const uint64_t taken = std::min<uint64_t>(frames, c.lead_in_frames);
    c.lead_in_frames -= taken;
    c.lead_in_time += std::chrono::microseconds(pa_bytes_to_usec(taken * c.block_align, &c.spec));
    return ok();
  }
  if (!c.peeked) return ok();
  c.peeked = false;
  c.peek_data = nullptr;
  c.peek_bytes = 0;
  if (pa_stream_drop(c.stream) < 0)
    return Error("cannot release the audio packet: " + pa_error_text(pa_context_errno(c.context)));
  return ok();
}

}  // namespace pv::os::audio

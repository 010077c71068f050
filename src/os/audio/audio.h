#pragma once
// Shared-mode capture from an input device and, by loopback, from what an output device plays (the defaults, or
// devices picked from the server's lists). Shaped like the endpoint/client/capture-client trio that the
// recording code expects; backed by PulseAudio (a source, and a sink's ".monitor" source for loopback).
//
// Threads: every object here belongs to the thread that created its DeviceEnumerator (each has its own server
// connection and event loop, driven only from that thread's calls); use them from that thread alone.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"

namespace pv::os::audio {

enum class DataFlow { render, capture };
// Device roles of the default endpoint; this platform has one default per direction, so the role only exists
// for callers that try one role after another.
enum class Role { console, multimedia };

// Stream flag: capture what a render endpoint plays.
inline constexpr uint32_t stream_flag_loopback = 0x20000;
// Stream flag: each packet frame is the loudest sample the device had over its span (a level meter's stream,
// at the low rate of its format) rather than the sound itself.
inline constexpr uint32_t stream_flag_peak_detect = 0x40000000;
// Packet flag: the packet is silence (its data is to be treated as zeros whatever the pointer holds).
inline constexpr uint32_t buffer_flag_silent = 0x2;

// A mix format exactly as a device reports it: a little-endian WAVEFORMATEX, followed by its extension
// (cbSize bytes, e.g. the rest of a WAVEFORMATEXTENSIBLE).
struct MixFormat {
  std::vector<uint8_t> bytes;

  uint16_t format_tag() const { return u16(0); }
  uint16_t channels() const { return u16(2); }
  uint32_t sample_rate() const { return u32(4); }
  uint32_t avg_bytes_per_sec() const { return u32(8); }
  uint16_t block_align() const { return u16(12); }
  uint16_t bits_per_sample() const { return u16(14); }
  uint16_t extension_size() const { return bytes.size() >= 18 ? u16(16) : 0; }

  uint16_t u16(size_t at) const { return static_cast<uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8); }
  uint32_t u32(size_t at) const { return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16; }
};

inline constexpr uint16_t wave_format_pcm = 1;
inline constexpr uint16_t wave_format_ieee_float = 3;
inline constexpr uint16_t wave_format_extensible = 0xFFFE;

// A 40-byte extensible format of 32-bit float samples (what shared-mode capture delivers here).
MixFormat float_extensible_format(uint16_t channels, uint32_t sample_rate, uint32_t channel_mask);

// One packet handed out by CaptureClient::get_buffer; valid until release_buffer.
struct Packet {
  const uint8_t* data = nullptr;  // nullptr for a hole the server reported
  uint32_t frames = 0;
  uint32_t flags = 0;  // buffer_flag_silent
  // When the packet's first frame was captured (for a loopback stream: played), on the steady clock: a
  // fragment's last frame counts as captured when it is read, and lead-in silence covers the start until then.
  std::chrono::steady_clock::time_point time{};
};

struct Connection;

class CaptureClient {
public:
  explicit CaptureClient(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}
  // Frames in the next packet, 0 when none is waiting. Never blocks. Fails when the device or server is gone.
  Result<uint32_t> next_packet_size();
  Result<Packet> get_buffer();
  Status release_buffer(uint32_t frames);

private:
  std::shared_ptr<Connection> connection_;
};

class AudioClient {
public:
  explicit AudioClient(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}
  ~AudioClient();
  AudioClient(const AudioClient&) = delete;
  AudioClient& operator=(const AudioClient&) = delete;

  // The device's shared-mode format: 32-bit float, extensible, at the device's rate and channel count.
  Result<MixFormat> mix_format();
  // Shared mode only. buffer_duration in 100-ns units; periodicity must be 0 in shared mode.
  Status initialize(uint32_t stream_flags, int64_t buffer_duration, int64_t periodicity, const MixFormat& format);
  Result<std::unique_ptr<CaptureClient>> capture_client();
  Status start();
  Status stop();

private:
  std::shared_ptr<Connection> connection_;
};

class Device {
public:
  Device(std::shared_ptr<Connection> connection, DataFlow flow, std::string source_name)
      : connection_(std::move(connection)), flow_(flow), source_name_(std::move(source_name)) {}
  Result<std::unique_ptr<AudioClient>> activate();
  // The server's name of the source that is recorded ("mic", "speaker.monitor").
  const std::string& source_name() const { return source_name_; }

private:
  std::shared_ptr<Connection> connection_;
  DataFlow flow_;
  std::string source_name_;
};

// A device as the user picks it.
struct Endpoint {
  std::string name;         // the server's name: a source for capture, a sink (output) for render
  std::string description;  // what the user knows it by ("Built-in Audio Analog Stereo")
  bool is_default = false;
};

class DeviceEnumerator {
public:
  // Connects to the sound server (PULSE_SERVER or the user's default); fails within a few seconds.
  static Result<std::unique_ptr<DeviceEnumerator>> create();
  ~DeviceEnumerator();
  DeviceEnumerator(const DeviceEnumerator&) = delete;
  DeviceEnumerator& operator=(const DeviceEnumerator&) = delete;

  // The default device of a direction; fails when the server has none.
  Result<std::unique_ptr<Device>> default_audio_endpoint(DataFlow flow, Role role);
  // The device of that name from endpoints(); fails with "no audio input device named {}" (or output) when
  // the server has none (unplugged, its module unloaded).
  Result<std::unique_ptr<Device>> audio_endpoint(DataFlow flow, const std::string& name);
  // The devices of a direction, the default first, then in the server's order. Capture lists the input
  // sources, without the monitors of outputs; render lists the outputs, whose monitors loopback records.
  Result<std::vector<Endpoint>> endpoints(DataFlow flow);

private:
  explicit DeviceEnumerator(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}
  std::shared_ptr<Connection> connection_;
};

}  // namespace pv::os::audio

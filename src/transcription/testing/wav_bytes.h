#pragma once
// WAV files built for the tests: plain PCM of any shape, with or without a LIST chunk before the samples.

#include <cstdint>
#include <string>
#include <vector>

#include "common/wav_header.h"

namespace pv::transcription::testing {

struct WavSpec {
  uint16_t channels = 1;
  uint32_t sample_rate = 16000;
  uint16_t bits = 16;
  std::vector<int16_t> samples;
  bool list_chunk = false;  // as the encoder tool writes one: "LIST" with an odd-length "INFO" body
};

inline std::string wav_bytes(const WavSpec& spec) {
  using namespace std::string_literals;
  std::string list;
  if (spec.list_chunk) {
    const std::string info = "INFOISFT\x0d\x00\x00\x00Lavf59.27.100"s;  // 25 bytes: padded
    const auto size = static_cast<uint32_t>(info.size());
    list = "LIST"s + std::string{static_cast<char>(size), 0, 0, 0} + info;
    if (info.size() % 2) list += '\0';
  }
  const auto data_size = static_cast<uint32_t>(spec.samples.size() * 2);
  const auto format = pcm_wav_format(spec.channels, spec.sample_rate, spec.bits);
  const auto plain = complete_wav_header(format, data_size);
  const auto header = wav_header(format, static_cast<uint32_t>(plain.size() - 8 + list.size() + data_size), data_size);
  // The LIST chunk goes between the fmt chunk and the data chunk's 8 header bytes.
  std::string out(header.begin(), header.end() - 8);
  out += list;
  out.append(header.end() - 8, header.end());
  for (int16_t s : spec.samples) {
    out += static_cast<char>(static_cast<uint16_t>(s) & 0xFF);
    out += static_cast<char>(static_cast<uint16_t>(s) >> 8);
  }
  return out;
}

}  // namespace pv::transcription::testing

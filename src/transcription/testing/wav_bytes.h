#pragma once
// WAV files built byte by byte for the tests: any format, with or without a LIST chunk before the samples.

#include <cstdint>
#include <string>
#include <vector>

namespace pv::transcription::testing {

inline void put_u16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
inline void put_u32(std::string& out, uint32_t v) {
  put_u16(out, static_cast<uint16_t>(v & 0xFFFF));
  put_u16(out, static_cast<uint16_t>(v >> 16));
}

struct WavSpec {
  uint16_t channels = 1;
  uint32_t sample_rate = 16000;
  uint16_t bits = 16;
  std::vector<int16_t> samples;
  bool list_chunk = false;  // as the encoder tool writes one: "LIST" with an odd-length "INFO" body
};

inline std::string wav_bytes(const WavSpec& spec) {
  std::string body = "WAVE";
  body += "fmt ";
  put_u32(body, 16);
  put_u16(body, 1);
  put_u16(body, spec.channels);
  put_u32(body, spec.sample_rate);
  put_u32(body, spec.sample_rate * spec.channels * spec.bits / 8);
  put_u16(body, static_cast<uint16_t>(spec.channels * spec.bits / 8));
  put_u16(body, spec.bits);
  if (spec.list_chunk) {
    using namespace std::string_literals;
    const std::string info = "INFOISFT\x0d\x00\x00\x00Lavf59.27.100"s;  // 25 bytes: padded
    body += "LIST";
    put_u32(body, static_cast<uint32_t>(info.size()));
    body += info;
    if (info.size() % 2) body += '\0';
  }
  body += "data";
  put_u32(body, static_cast<uint32_t>(spec.samples.size() * 2));
  for (int16_t s : spec.samples) put_u16(body, static_cast<uint16_t>(s));
  std::string out = "RIFF";
  put_u32(out, static_cast<uint32_t>(body.size()));
  return out + body;
}

}  // namespace pv::transcription::testing

#pragma once
// The header of a RIFF/WAVE file, built in one place for every writer of WAV files: the audio capture (sizes 0,
// patched at the end), the export's click track and the tests' fixtures (sizes known up front).

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pv {

// The 16 format bytes of plain integer PCM: tag 1, channels, sample rate, byte rate, block align, bits.
std::array<uint8_t, 16> pcm_wav_format(uint16_t channels, uint32_t sample_rate, uint16_t bits_per_sample);

// "RIFF", riff_size, "WAVE", "fmt ", n, the n format bytes, a pad byte when n is odd, "data", data_size.
std::vector<uint8_t> wav_header(std::span<const uint8_t> format_bytes, uint32_t riff_size = 0, uint32_t data_size = 0);

// The header of a file whose data_size sample bytes follow it and nothing else, with both sizes filled in.
std::vector<uint8_t> complete_wav_header(std::span<const uint8_t> format_bytes, uint32_t data_size);

}  // namespace pv

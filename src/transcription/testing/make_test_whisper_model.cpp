// Writes a whisper model file in the ggml layout that whisper.cpp's loader reads, with deterministic
// pseudo-random weights. No real model can be had on a machine without network access; this one exercises
// the real load and inference path, and the text it yields is noise.
//
//   make-test-whisper-model OUT [--shape tiny|base]
//
// tiny: 1 + 1 layers of width 32 (about 4 MB); base: 6 + 6 layers of width 512, the real base model's shape.

#include <ggml.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Shape {
  int32_t n_vocab = 51864;  // the English-only vocabulary
  int32_t n_audio_ctx = 1500;
  int32_t n_state = 32;
  int32_t n_head = 2;
  int32_t n_audio_layer = 1;
  int32_t n_text_ctx = 448;
  int32_t n_text_layer = 1;
  int32_t n_mels = 80;
};

constexpr uint32_t ggml_file_magic = 0x67676d6c;  // "ggml"
constexpr int32_t ftype_f16 = 1;
constexpr int32_t n_fft_bins = 201;  // 400-point FFT, half plus one
// Tokens stored in the file; the loader adds the special ones (end of text, timestamps, ...) after them.
constexpr int32_t stored_tokens = 50256;

// splitmix64: the same bytes on every machine and every run.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [-1, 1).
  float uniform() { return static_cast<float>(static_cast<double>(next() >> 11) * 0x1.0p-53 * 2.0 - 1.0); }
};

class ModelWriter {
public:
  explicit ModelWriter(std::ofstream& out) : out_(out) {}

  template <class T>
  void put(T value) {
    out_.write(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void put_bytes(const std::string& bytes) { out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); }

  // One tensor: dimensions, name, type, then values centre + spread * uniform noise.
  void tensor(const std::string& name, std::vector<int32_t> ne, bool f16, float centre, float spread) {
    put<int32_t>(static_cast<int32_t>(ne.size()));
    put<int32_t>(static_cast<int32_t>(name.size()));
    put<int32_t>(f16 ? GGML_TYPE_F16 : GGML_TYPE_F32);
    size_t count = 1;
    for (int32_t n : ne) {
      put<int32_t>(n);
      count *= static_cast<size_t>(n);
    }
    put_bytes(name);
    if (f16) {
      std::vector<ggml_fp16_t> values(count);
      for (auto& v : values) v = ggml_fp32_to_fp16(centre + spread * random_.uniform());
      out_.write(reinterpret_cast<const char*>(values.data()),
                 static_cast<std::streamsize>(count * sizeof(ggml_fp16_t)));
    } else {
      std::vector<float> values(count);
      for (auto& v : values) v = centre + spread * random_.uniform();
      out_.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(count * sizeof(float)));
    }
  }

  Random random_{0x5EED5EEDull};

private:
  std::ofstream& out_;
};

void write_model(std::ofstream& out, const Shape& s) {
  ModelWriter w(out);
  w.put<uint32_t>(ggml_file_magic);
  for (int32_t v : {s.n_vocab, s.n_audio_ctx, s.n_state, s.n_head, s.n_audio_layer, s.n_text_ctx, s.n_state, s.n_head,
                    s.n_text_layer, s.n_mels, ftype_f16}) {
    w.put<int32_t>(v);
  }

  // Mel filters: small positive weights.
  w.put<int32_t>(s.n_mels);
  w.put<int32_t>(n_fft_bins);
  for (int32_t i = 0; i < s.n_mels * n_fft_bins; ++i) w.put<float>(0.01f + 0.01f * w.random_.uniform());

  // Vocabulary: the 256 single bytes (so the token " " exists, which the decoder needs), then words.
  w.put<int32_t>(stored_tokens);
  for (int32_t i = 0; i < stored_tokens; ++i) {
    const std::string token = i < 256 ? std::string(1, static_cast<char>(i)) : " w" + std::to_string(i);
    w.put<uint32_t>(static_cast<uint32_t>(token.size()));
    w.put_bytes(token);
  }

  const int32_t n = s.n_state;
  const float weight = 0.5f / std::sqrt(static_cast<float>(n));
  auto norm = [&](const std::string& prefix) {
    w.tensor(prefix + ".weight", {n}, false, 1.0f, 0.05f);
    w.tensor(prefix + ".bias", {n}, false, 0.0f, 0.01f);
  };
  auto linear = [&](const std::string& prefix, int32_t in, int32_t out_features, bool bias) {
    w.tensor(prefix + ".weight", {in, out_features}, true, 0.0f, 0.5f / std::sqrt(static_cast<float>(in)));
    if (bias) w.tensor(prefix + ".bias", {out_features}, false, 0.0f, 0.01f);
  };
  auto attention = [&](const std::string& prefix) {
    linear(prefix + ".query", n, n, true);
    linear(prefix + ".key", n, n, false);
    linear(prefix + ".value", n, n, true);
    linear(prefix + ".out", n, n, true);
  };
  auto mlp = [&](const std::string& prefix) {
    norm(prefix + ".mlp_ln");
    linear(prefix + ".mlp.0", n, 4 * n, true);
    linear(prefix + ".mlp.2", 4 * n, n, true);
  };

  w.tensor("encoder.positional_embedding", {n, s.n_audio_ctx}, false, 0.0f, 0.1f);
  w.tensor("encoder.conv1.weight", {3, s.n_mels, n}, true, 0.0f, weight);
  w.tensor("encoder.conv1.bias", {1, n}, false, 0.0f, 0.01f);
  w.tensor("encoder.conv2.weight", {3, n, n}, true, 0.0f, weight);
  w.tensor("encoder.conv2.bias", {1, n}, false, 0.0f, 0.01f);
  norm("encoder.ln_post");
  for (int32_t i = 0; i < s.n_audio_layer; ++i) {
    const std::string block = "encoder.blocks." + std::to_string(i);
    mlp(block);
    norm(block + ".attn_ln");
    attention(block + ".attn");
  }

  w.tensor("decoder.positional_embedding", {n, s.n_text_ctx}, false, 0.0f, 0.1f);
  w.tensor("decoder.token_embedding.weight", {n, s.n_vocab}, true, 0.0f, 0.5f);
  norm("decoder.ln");
  for (int32_t i = 0; i < s.n_text_layer; ++i) {
    const std::string block = "decoder.blocks." + std::to_string(i);
    mlp(block);
    norm(block + ".attn_ln");
    attention(block + ".attn");
    norm(block + ".cross_attn_ln");
    attention(block + ".cross_attn");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string out_path;
  std::string shape_name = "tiny";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--shape") == 0 && i + 1 < argc) {
      shape_name = argv[++i];
    } else if (out_path.empty() && argv[i][0] != '-') {
      out_path = argv[i];
    } else {
      out_path.clear();
      break;
    }
  }
  Shape shape;
  if (shape_name == "base") {
    shape.n_state = 512;
    shape.n_head = 8;
    shape.n_audio_layer = 6;
    shape.n_text_layer = 6;
  } else if (shape_name != "tiny") {
    out_path.clear();
  }
  if (out_path.empty()) {
    std::fprintf(stderr, "usage: make-test-whisper-model OUT [--shape tiny|base]\n");
    return 2;
  }
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  if (!out) {
    std::fprintf(stderr, "make-test-whisper-model: cannot create %s\n", out_path.c_str());
    return 1;
  }
  write_model(out, shape);
  out.close();
  if (!out) {
    std::fprintf(stderr, "make-test-whisper-model: cannot write %s\n", out_path.c_str());
    return 1;
  }
  return 0;
}

#include "transcription/sha1_digest.h"

#include <openssl/evp.h>

namespace pv::transcription {

struct Sha1Digest::State {
  EVP_MD_CTX* context = nullptr;
  ~State() { EVP_MD_CTX_free(context); }
};

Sha1Digest::Sha1Digest(std::unique_ptr<State> state) : state_(std::move(state)) {}
Sha1Digest::Sha1Digest(Sha1Digest&&) noexcept = default;
Sha1Digest& Sha1Digest::operator=(Sha1Digest&&) noexcept = default;
Sha1Digest::~Sha1Digest() = default;

Result<Sha1Digest> Sha1Digest::start() {
  auto state = std::make_unique<State>();
  state->context = EVP_MD_CTX_new();
  if (!state->context || EVP_DigestInit_ex(state->context, EVP_sha1(), nullptr) != 1) {
    return Error("could not start a SHA-1 digest");
  }
  return Sha1Digest(std::move(state));
}

void Sha1Digest::update(std::string_view bytes) { EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()); }

std::string Sha1Digest::finish_hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->context, digest, &length);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0xF];
  }
  return out;
}

}  // namespace pv::transcription

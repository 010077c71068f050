#pragma once
// SHA-1 over a stream of chunks (OpenSSL EVP), written as 40 lower-case hexadecimal digits. One thread.

#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"

namespace pv::transcription {

class Sha1Digest {
public:
  static Result<Sha1Digest> start();
  Sha1Digest(Sha1Digest&&) noexcept;
  Sha1Digest& operator=(Sha1Digest&&) noexcept;
  ~Sha1Digest();

  void update(std::string_view bytes);
  std::string finish_hex();

private:
  struct State;
  explicit Sha1Digest(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace pv::transcription

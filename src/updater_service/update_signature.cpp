#include "updater_service/update_signature.h"

#include <sodium.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/base64.h"
#include "common/utf8.h"

namespace pv::updater {
namespace {

constexpr std::string_view invalid_encoding = "Invalid encoding in minisign data";
constexpr std::string_view unsupported_algorithm = "This signature algorithm is not supported by this implementation";
constexpr std::string_view different_key = "The signature was created with a different key than the one provided";
constexpr std::string_view verification_failed = "The signature verification failed";
constexpr std::string_view trusted_comment_prefix = "trusted comment: ";

constexpr size_t key_id_bytes = 8;
using KeyId = std::array<unsigned char, key_id_bytes>;

struct PublicKey {
  KeyId key_id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": signed over the BLAKE2b-512 digest of the package
  KeyId key_id{};
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  std::string trusted_comment;
  std::array<unsigned char, crypto_sign_BYTES> global_signature{};
};

// The file's lines without their line ends; empty lines after the last one are not lines.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// An inner base64 field of exactly `size` bytes.
std::optional<std::string> decode_field(std::string_view line, size_t size) {
  Result<std::string> bytes = decode_base64(trimmed(line));
  if (!bytes || bytes->size() != size) return std::nullopt;
  return std::move(*bytes);
}

template <size_t N>
void copy_into(std::array<unsigned char, N>& out, std::string_view bytes) {
  for (size_t i = 0; i < N; ++i) out[i] = static_cast<unsigned char>(bytes[i]);
}

Result<PublicKey> parse_public_key(std::string_view text) {
  std::vector<std::string_view> lines = lines_of(text);
  if (lines.size() != 2) return Error(std::string(invalid_encoding));
  auto bytes = decode_field(lines[1], 2 + key_id_bytes + crypto_sign_PUBLICKEYBYTES);
  if (!bytes) return Error(std::string(invalid_encoding));
  if (bytes->compare(0, 2, "Ed") != 0) return Error(std::string(unsupported_algorithm));
  PublicKey key;
  copy_into(key.key_id, std::string_view(*bytes).substr(2, key_id_bytes));
  copy_into(key.key, std::string_view(*bytes).substr(2 + key_id_bytes));
  return key;
}

Result<Signature> parse_signature(std::string_view text) {
  std::vector<std::string_view> lines = lines_of(text);
  if (lines.size() != 4) return Error(std::string(invalid_encoding));
  auto bytes = decode_field(lines[1], 2 + key_id_bytes + crypto_sign_BYTES);
  if (!bytes) return Error(std::string(invalid_encoding));
  Signature signature;
  std::string_view algorithm = std::string_view(*bytes).substr(0, 2);
  if (algorithm == "ED") {
    signature.prehashed = true;
  } else if (algorithm != "Ed") {
    return Error(std::string(unsupported_algorithm));
  }
  copy_into(signature.key_id, std::string_view(*bytes).substr(2, key_id_bytes));
  copy_into(signature.signature, std::string_view(*bytes).substr(2 + key_id_bytes));
  if (!lines[2].starts_with(trusted_comment_prefix)) return Error(std::string(invalid_encoding));
  signature.trusted_comment = std::string(lines[2].substr(trusted_comment_prefix.size()));
  auto global = decode_field(lines[3], crypto_sign_BYTES);
  if (!global) return Error(std::string(invalid_encoding));
  copy_into(signature.global_signature, *global);
  return signature;
}

bool ed25519_verifies(const std::array<unsigned char, crypto_sign_BYTES>& signature, const unsigned char* message,
                      size_t length, const PublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message, length, key.key.data()) == 0;
}

Status verify(std::string_view package, const Signature& signature, const PublicKey& key) {
  // The key id first: a signature of another key is named as such, without any curve work.
  if (signature.key_id != key.key_id) return Error(std::string(different_key));
  const auto* bytes = reinterpret_cast<const unsigned char*>(package.data());
  bool valid = false;
  if (signature.prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), bytes, package.size(), nullptr, 0);
    valid = ed25519_verifies(signature.signature, digest.data(), digest.size(), key);
  } else {
    valid = ed25519_verifies(signature.signature, bytes, package.size(), key);
  }
  if (!valid) return Error(std::string(verification_failed));
  // The global signature covers the signature and the trusted comment, so neither can be swapped.
  std::string global_message(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  global_message += signature.trusted_comment;
  if (!ed25519_verifies(signature.global_signature, reinterpret_cast<const unsigned char*>(global_message.data()),
                        global_message.size(), key)) {
    return Error(std::string(verification_failed));
  }
  return ok();
}

// The text of one outer encoding: base64, then UTF-8.
Result<std::string> decode_outer(std::string_view text, std::string_view what) {
  Result<std::string> bytes = decode_base64(text);
  if (!bytes) return Error(std::string(what) + " base64 decode failed: " + bytes.error().to_string());
  if (auto invalid = utf8_error(*bytes)) return Error(std::string(what) + " is not UTF-8: " + *invalid);
  return bytes;
}

}  // namespace

Status verify_update_signature(std::string_view package, std::string_view signature_text,
                               std::string_view public_key_text) {
  if (sodium_init() < 0) return Error("signature verification failed: the cryptographic library did not start");
  PV_TRY(std::string key_file, decode_outer(public_key_text, "public key"));
  Result<PublicKey> key = parse_public_key(key_file);
  if (!key) return key.error().context("public key parse failed");
  PV_TRY(std::string signature_file, decode_outer(signature_text, "signature"));
  Result<Signature> signature = parse_signature(signature_file);
  if (!signature) return signature.error().context("signature parse failed");
  if (Status verified = verify(package, *signature, *key); !verified) {
    return verified.error().context("signature verification failed");
  }
  return ok();
}

}  // namespace pv::updater

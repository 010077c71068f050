// Signatures made by the real minisign tool with committed, password-less test keys (never a product key),
// signed at test time over packages the test makes.
#include "updater_service/update_signature.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/base64.h"
#include "os/fs/scoped_temp_dir.h"
#include "os/process/process.h"

namespace pv::updater {
namespace {

namespace fs = std::filesystem;

const fs::path keys = fs::path(PV_SOURCE_DIR) / "tests/fixtures/update_signing";

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_all(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The signature file minisign writes for the package, prehashed ("ED") or legacy ("Ed").
std::string minisign_signature(const std::string& package, const std::string& key, bool legacy) {
  os::ScopedTempDir dir("pv-sign");
  write_all(dir.path / "package", package);
  std::vector<std::string> argv{"minisign", "-S",
                                "-s",       (keys / key).string(),
                                "-m",       (dir.path / "package").string(),
                                "-x",       (dir.path / "package.minisig").string(),
                                "-t",       "pennyvale test package"};
  if (legacy) argv.push_back("-l");
  Result<os::ProcessOutput> signed_out = os::run(argv, std::chrono::seconds(30));
  EXPECT_TRUE(signed_out && signed_out->status.success()) << (signed_out ? signed_out->stderr_text : "");
  return read_all(dir.path / "package.minisig");
}

// Replaces line `index` of a minisign file.
std::string with_line(const std::string& file, size_t index, const std::string& line) {
  std::vector<std::string> lines;
  std::istringstream in(file);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  lines.at(index) = line;
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

std::string line_of(const std::string& file, size_t index) {
  std::istringstream in(file);
  std::string line;
  for (size_t i = 0; i <= index; ++i) std::getline(in, line);
  return line;
}

// The inner base64 line with one decoded byte changed.
std::string flip_inner_byte(const std::string& line, size_t byte) {
  std::string bytes = decode_base64(line).value();
  bytes.at(byte) = static_cast<char>(bytes.at(byte) ^ 0x01);
  return encode_base64(bytes);
}

class UpdateSignature : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(os::find_on_path("minisign")) << "minisign is needed for these tests (tools/install-deps)";
    package_ = "update package \x01\x02\x03 with some bytes";
    signature_ = minisign_signature(package_, "test.key", false);
    legacy_ = minisign_signature(package_, "test.key", true);
    key_ = encode_base64(read_all(keys / "test.pub"));
  }

  std::string package_;
  std::string signature_;
  std::string legacy_;
  std::string key_;
};

TEST_F(UpdateSignature, AcceptsBothSignatureForms) {
  ASSERT_EQ(decode_base64(line_of(signature_, 1)).value().substr(0, 2), "ED");
  ASSERT_EQ(decode_base64(line_of(legacy_, 1)).value().substr(0, 2), "Ed");
  EXPECT_TRUE(verify_update_signature(package_, encode_base64(signature_), key_));
  EXPECT_TRUE(verify_update_signature(package_, encode_base64(legacy_), key_));
}

TEST_F(UpdateSignature, EveryFailureNamesItsStep) {
  const std::string verification = "signature verification failed: The signature verification failed";
  const std::string encoding = "signature parse failed: Invalid encoding in minisign data";
  std::string changed_package = package_;
  changed_package[3] ^= 0x20;
  const std::string other_signature = minisign_signature(package_, "other.key", false);
  const std::string other_key = encode_base64(read_all(keys / "other.pub"));
  const std::string key_file = read_all(keys / "test.pub");
  std::string unknown_algorithm = decode_base64(line_of(signature_, 1)).value();
  unknown_algorithm[1] = 'X';

  struct Case {
    std::string name;
    std::string package;
    std::string signature;  // outer text
    std::string key;        // outer text
    std::string error;
  };
  const std::vector<Case> cases = {
      {"one byte of the package changed", changed_package, encode_base64(signature_), key_, verification},
      {"legacy signature over a changed package", changed_package, encode_base64(legacy_), key_, verification},
      {"signature byte changed", package_,
       encode_base64(with_line(signature_, 1, flip_inner_byte(line_of(signature_, 1), 20))), key_, verification},
      {"key id of the signature changed", package_,
       encode_base64(with_line(signature_, 1, flip_inner_byte(line_of(signature_, 1), 3))), key_,
       "signature verification failed: The signature was created with a different key than the one provided"},
      {"trusted comment changed", package_, encode_base64(with_line(signature_, 2, "trusted comment: something else")),
       key_, verification},
      {"global signature changed", package_,
       encode_base64(with_line(signature_, 3, flip_inner_byte(line_of(signature_, 3), 10))), key_, verification},
      {"signed with another key", package_, encode_base64(other_signature), key_,
       "signature verification failed: The signature was created with a different key than the one provided"},
      {"verified against another key", package_, encode_base64(signature_), other_key,
       "signature verification failed: The signature was created with a different key than the one provided"},
      {"unknown signature algorithm", package_,
       encode_base64(with_line(signature_, 1, encode_base64(unknown_algorithm))), key_,
       "signature parse failed: This signature algorithm is not supported by this implementation"},
      {"key not base64", package_, encode_base64(signature_), "!!!",
       "public key base64 decode failed: Invalid symbol 33, offset 0."},
      {"signature not base64, key valid", package_, "!!!", key_,
       "signature base64 decode failed: Invalid symbol 33, offset 0."},
      {"invalid key wins over any signature", package_, "!!!", "!!!",
       "public key base64 decode failed: Invalid symbol 33, offset 0."},
      {"key without its final padding", package_, encode_base64(signature_), key_.substr(0, key_.size() - 1),
       "public key base64 decode failed: Invalid padding."},
      {"key with non-zero trailing bits", package_, encode_base64(signature_),
       "QR==", "public key base64 decode failed: Invalid last symbol 82, offset 1."},
      {"decoded key not UTF-8", package_, encode_base64(signature_), encode_base64("comment\n\xff\xfe"),
       "public key is not UTF-8: invalid utf-8 sequence of 1 bytes from index 8"},
      {"decoded signature not UTF-8", package_, encode_base64("\xc3("), key_,
       "signature is not UTF-8: invalid utf-8 sequence of 1 bytes from index 0"},
      {"key file without its key line", package_, encode_base64(signature_), encode_base64(line_of(key_file, 0) + "\n"),
       "public key parse failed: Invalid encoding in minisign data"},
      {"key line of the wrong length", package_, encode_base64(signature_),
       encode_base64(line_of(key_file, 0) + "\nRWQ=\n"), "public key parse failed: Invalid encoding in minisign data"},
      {"three-line signature file", package_,
       encode_base64(line_of(signature_, 0) + "\n" + line_of(signature_, 1) + "\n" + line_of(signature_, 2) + "\n"),
       key_, encoding},
      {"trusted comment line without its prefix", package_,
       encode_base64(with_line(signature_, 2, "comment: timestamp:1")), key_, encoding},
      {"inner signature line not base64", package_, encode_base64(with_line(signature_, 1, "not base64!")), key_,
       encoding},
  };
  for (const Case& c : cases) {
    Status verified = verify_update_signature(c.package, c.signature, c.key);
    ASSERT_FALSE(verified) << c.name;
    EXPECT_EQ(verified.error().to_string(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace pv::updater

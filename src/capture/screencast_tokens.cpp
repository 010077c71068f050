#include "capture/screencast_tokens.h"

#include "os/fs/fs.h"

namespace pv::capture {
namespace {

// A token is a short identifier; anything larger is not ours.
constexpr uint64_t token_file_limit = 4 << 10;

}  // namespace

std::filesystem::path screencast_token_file(os::screencast::SourceKind source) {
  return os::app_data_dir() /
         (source == os::screencast::SourceKind::window ? "screencast-token-window" : "screencast-token-monitor");
}

std::string load_screencast_token(const std::filesystem::path& file) {
  auto text = os::read_file(file, token_file_limit);
  if (!text) return {};
  std::string token = *text;
  while (!token.empty() && (token.back() == '\n' || token.back() == ' ')) token.pop_back();
  return token;
}

Status save_screencast_token(const std::filesystem::path& file, const std::string& token) {
  std::error_code ec;
  if (token.empty()) {
    std::filesystem::remove(file, ec);
    return ok();
  }
  std::filesystem::create_directories(file.parent_path(), ec);
  if (Status written = os::write_file_durably(file, token); !written) {
    return std::move(written).error().context("Failed to keep the screen-cast permission");
  }
  return ok();
}

}  // namespace pv::capture

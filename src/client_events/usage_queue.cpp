#include "client_events/usage_queue.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "client_events/os_error_text.h"
#include "json/json.h"

namespace pv::client_events {
Result<std::optional<records::Queue>> load_usage_queue(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::optional<records::Queue>{};
  if (::stat(path.c_str(), &info) != 0) return os_error(errno);
  if (static_cast<uint64_t>(info.st_size) > usage_queue_max_bytes) return Error(std::string(usage_queue_too_large));
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return os_error(errno);
  std::string text;
  char buf[16384];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) {
    text.append(buf, n);
    // Grown since the size was read: the limit still holds.
    if (text.size() > usage_queue_max_bytes) {
      std::fclose(file);
      return Error(std::string(usage_queue_too_large));
    }
  }
  const bool failed = std::ferror(file) != 0;
  const int code = errno;
  std::fclose(file);
  if (failed) return os_error(code != 0 ? code : EIO);
  PV_TRY(records::Queue queue, json::from_text<records::Queue>(text));
  return std::optional<records::Queue>(std::move(queue));
}

Status save_usage_queue(const std::filesystem::path& path, const records::Queue& queue) {
  std::filesystem::path temporary = path;
  temporary.replace_extension("tmp");
  const std::string text = json::to_compact(queue);
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return os_error(errno);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int write_code = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) return os_error(write_code != 0 ? write_code : EIO);
  if (std::rename(temporary.c_str(), path.c_str()) != 0) return os_error(errno);
  return ok();
}

void trim_pending(records::Queue& queue, uint64_t now_ms) {
  if (queue.pending.empty()) return;
  const uint64_t low = now_ms < usage_retention_past_ms ? 0 : now_ms - usage_retention_past_ms;
  const uint64_t high = now_ms > std::numeric_limits<uint64_t>::max() - usage_retention_future_ms
                            ? std::numeric_limits<uint64_t>::max()
                            : now_ms + usage_retention_future_ms;
  std::erase_if(queue.pending, [&](const records::Event& e) { return e.occurred_at < low || e.occurred_at > high; });
  if (queue.pending.size() > usage_max_pending) {
    queue.pending.erase(queue.pending.begin(),
                        queue.pending.begin() + static_cast<ptrdiff_t>(queue.pending.size() - usage_max_pending));
  }
}

}  // namespace pv::client_events

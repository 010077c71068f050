#include "transcription/hashing_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/guarded.h"
#include "common/system_error_text.h"

namespace pv::transcription {

HashingFileWriter::~HashingFileWriter() {
  stop_writer();
  if (fd_ >= 0) ::close(fd_);
}

Status HashingFileWriter::create(const std::filesystem::path& path, Sha1Digest digest) {
  digest_.emplace(std::move(digest));
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) return Error(system_error_text(errno));
  batch_.reserve(download_batch_bytes);
  PV_TRY(writer_, spawn_thread("model download writer", [this] { write_batches(); }));
  return ok();
}

Status HashingFileWriter::append(std::string_view bytes) {
  batch_.append(bytes);
  if (batch_.size() >= download_batch_bytes) hand_over();
  std::lock_guard lock(mutex_);
  if (write_failure_) return *write_failure_;
  return ok();
}

void HashingFileWriter::hand_over() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_.size() < download_batches_queued || write_failure_; });
  if (!write_failure_) queued_.push_back(std::move(batch_));
  batch_ = std::string();
  batch_.reserve(download_batch_bytes);
  changed_.notify_all();
}

void HashingFileWriter::stop_writer() {
  {
    std::lock_guard lock(mutex_);
    no_more_ = true;
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void HashingFileWriter::write_batches() {
  for (;;) {
    std::string batch;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !queued_.empty() || no_more_; });
      if (queued_.empty()) return;
      batch = std::move(queued_.front());
      queued_.pop_front();
    }
    changed_.notify_all();
    std::string_view rest = batch;
    while (!rest.empty()) {
      ssize_t written = ::write(fd_, rest.data(), rest.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        std::lock_guard lock(mutex_);
        write_failure_ = Error(written < 0 ? system_error_text(errno) : "the file accepted no bytes");
        queued_.clear();
        changed_.notify_all();
        return;
      }
      rest.remove_prefix(static_cast<size_t>(written));
    }
    digest_->update(batch);
  }
}

Result<std::string> HashingFileWriter::finish(bool& write_failed) {
  write_failed = false;
  if (!batch_.empty()) hand_over();
  stop_writer();
  {
    std::lock_guard lock(mutex_);
    if (write_failure_) {
      write_failed = true;
      return *write_failure_;
    }
  }
  if (::fsync(fd_) != 0) return Error(system_error_text(errno));
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return Error(system_error_text(errno));
  return digest_->finish_hex();
}

}  // namespace pv::transcription

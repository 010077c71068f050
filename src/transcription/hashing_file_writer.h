#pragma once
// The download's file as it arrives: bytes gathered into large batches, each written and hashed (SHA-1) on a
// thread of its own while the transfer goes on receiving, and one flush to the disk at the end. Writing and
// hashing on the receiving thread stalls the connection for as long as they take; small writes cost a call
// each.
//
// Threads: one owner calls create, append and finish; the writer's own thread does the file work.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/error.h"
#include "transcription/sha1_digest.h"

namespace pv::transcription {

// A batch is handed to the writer once it holds this much: a few hundred system calls for a large model.
inline constexpr size_t download_batch_bytes = 8u << 20;
// Batches waiting for the writer before the receiver waits too, so a slow disk bounds the memory held.
inline constexpr size_t download_batches_queued = 4;

class HashingFileWriter {
public:
  HashingFileWriter() = default;
  HashingFileWriter(const HashingFileWriter&) = delete;
  HashingFileWriter& operator=(const HashingFileWriter&) = delete;
  ~HashingFileWriter();

  // Creates (truncates) the file and starts the writer, which feeds every byte to `digest`. The error is the
  // system's text.
  Status create(const std::filesystem::path& path, Sha1Digest digest);
  // Takes the bytes; fails with the system's text once a write has failed.
  Status append(std::string_view bytes);
  // Writes what is left, flushes the file to the disk once and closes it; answers the digest of every byte.
  // `write_failed` tells a failed write (the first error) from a failed flush or close.
  Result<std::string> finish(bool& write_failed);
  [[nodiscard]] bool is_open() const { return fd_ >= 0; }

private:
  void write_batches();
  void hand_over();
  void stop_writer();

  int fd_ = -1;
  std::optional<Sha1Digest> digest_;
  std::string batch_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queued_;      // guarded by mutex_
  bool no_more_ = false;                // guarded by mutex_
  std::optional<Error> write_failure_;  // guarded by mutex_
  std::jthread writer_;
};

}  // namespace pv::transcription

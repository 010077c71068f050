#include "transcription/model_download.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "json/json.h"
#include "net/http_client.h"
#include "projects/file_io.h"
#include "projects/path_text.h"
#include "records/event_payloads.h"
#include "runtime/runtime.h"
#include "transcription/download_state.h"
#include "transcription/hashing_file_writer.h"
#include "transcription/model_store.h"
#include "transcription/sha1_digest.h"
#include "transcription/texts.h"

namespace pv::transcription {
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Transfers run strictly one after another.
std::mutex& model_download_lock() {
  static std::mutex lock;
  return lock;
}

uint64_t saturating_add(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

uint64_t to_u64_saturating(double value) {
  if (!(value > 0)) return 0;
  if (value >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(value);
}

void publish(const TranscriptionEnv& env, const records::ModelDownloadProgress& progress) {
  active_model_download().replace(progress);  // stored first, then sent outside the lock
  if (env.emit) (void)env.emit(std::string(texts::event_download_progress), json::to_compact(progress));
}

// Steps from the response to the checked partial file. The partial file is removed by the caller on failure.
class TransferRun {
public:
  TransferRun(const TranscriptionEnv& env, const TranscriptionModelEntry& row, fs::path partial)
      : env_(env), row_(row), partial_(std::move(partial)) {}

  Status run() {
    auto digest = Sha1Digest::start();
    if (!digest) return Error(texts::fill(texts::initialize_download, digest.error().to_string()));
    digest_.emplace(std::move(*digest));

    const net::Client client(net::ClientOptions{.user_agent = std::string(model_download_user_agent),
                                                .connect_limit = env_.connect_limit,
                                                .stall_limit = env_.stall_limit});
    net::StreamCallbacks callbacks;
    callbacks.on_head = [this](const net::ResponseHead& head) { return on_head(head); };
    callbacks.on_chunk = [this](std::string_view chunk) { return on_chunk(chunk); };
    net::StreamOutcome outcome = client.stream(net::Request{.url = row_.download_url}, callbacks);
    if (!outcome.succeeded()) {
      const net::TransferFailure& failure = *outcome.failure;
      switch (failure.stage) {
        case net::FailureStage::request:
          return Error(texts::fill(texts::download_failed_no_response, failure.error.to_string()));
        case net::FailureStage::body:
          return Error(texts::fill(texts::download_interrupted, failure.error.to_string()));
        case net::FailureStage::receiver:
          return failure.error;  // already in its own words
      }
    }
    if (!file_.is_open()) PV_TRY_STATUS(open_partial());  // a response without a head callback cannot happen

    bool write_failed = false;
    auto hex = file_.finish(write_failed);
    if (!hex) {
      return Error(texts::fill(write_failed ? texts::save_download : texts::finish_download, hex.error().to_string()));
    }
    PV_TRY_STATUS(verify_model_digest(*hex, row_.sha1));
    publish(env_, records::ModelDownloadProgress{row_.id, downloaded_, total_, 100.0, std::nullopt});
    return ok();
  }

private:
  Status on_head(const net::ResponseHead& head) {
    if (head.status >= 400 && head.status <= 599) {
      return Error(texts::fill(texts::download_failed_status, net::status_error_text(head.status, head.url)));
    }
    total_ = head.content_length;
    return open_partial();
  }

  Status open_partial() {
    if (Status created = file_.create(partial_, std::move(*digest_)); !created) {
      return Error(texts::fill(texts::create_download, created.error().to_string()));
    }
    sample_time_ = publication_time_ = Clock::now();
    return ok();
  }

  Status on_chunk(std::string_view chunk) {
    if (Status written = file_.append(chunk); !written) {
      return Error(texts::fill(texts::save_download, written.error().to_string()));
    }
    downloaded_ = saturating_add(downloaded_, chunk.size());

    const Clock::time_point now = Clock::now();
    if (now - sample_time_ >= speed_window) {
      const double seconds = std::chrono::duration<double>(now - sample_time_).count();
      const uint64_t moved = downloaded_ > sample_count_ ? downloaded_ - sample_count_ : 0;
      speed_ = to_u64_saturating(static_cast<double>(moved) / seconds);
      sample_count_ = downloaded_;
      sample_time_ = now;
    }
    double percent = 0;
    if (total_ && *total_ != 0) {
      percent = std::min(100.0, static_cast<double>(downloaded_) / static_cast<double>(*total_) * 100.0);
    }
    if (now - publication_time_ >= publication_interval) {
      publish(env_, records::ModelDownloadProgress{row_.id, downloaded_, total_, percent, speed_});
      publication_time_ = now;
    }
    return ok();
  }

  const TranscriptionEnv& env_;
  const TranscriptionModelEntry& row_;
  fs::path partial_;
  std::optional<Sha1Digest> digest_;  // until the file takes it
  HashingFileWriter file_;
  uint64_t downloaded_ = 0;
  std::optional<uint64_t> total_;
  std::optional<uint64_t> speed_;
  uint64_t sample_count_ = 0;
  Clock::time_point sample_time_{};
  Clock::time_point publication_time_{};
};

}  // namespace

Result<records::TranscriptionModelStatus> download_transcription_model(const TranscriptionEnv& env,
                                                                       const std::string& model_id) {
  PV_TRY(TranscriptionModelEntry row, require_model(model_id));
  Claim claim = active_model_download().claim(row.id);
  if (claim.outcome == ClaimOutcome::other_model) {
    return Error(texts::fill(texts::another_download, claim.recorded_model_id));
  }
  if (claim.outcome == ClaimOutcome::already_this_model) return transcription_models_status(env);
  emit_models_changed(env);
  // The transfer and its file work take a blocking thread, never one of the command workers.
  env.runtime->spawn_blocking([env, model_id] { background_model_download(env, model_id); });
  return transcription_models_status(env);
}

void background_model_download(const TranscriptionEnv& env, const std::string& model_id) {
  Status result = run_model_download(env, model_id);
  active_model_download().clear();
  if (!result) {
    const std::string text = result.error().to_string();
    if (env.log_error) env.log_error(texts::fill(texts::background_failed, text));
    if (env.emit) {
      (void)env.emit(std::string(texts::event_download_error),
                     json::to_compact(records::ModelDownloadErrorPayload{text, model_id}));
    }
  }
  emit_models_changed(env);
}

size_t remove_stale_model_partials(const TranscriptionEnv& env) {
  std::unique_lock transfer(model_download_lock(), std::try_to_lock);
  if (!transfer.owns_lock()) return 0;
  auto dir = transcription_dir(env);
  if (!dir) return 0;
  size_t removed = 0;
  std::error_code error;
  for (fs::directory_iterator it(*dir / "models", error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (it->path().extension() == ".download" && it->is_regular_file(ignored) && fs::remove(it->path(), ignored)) {
      ++removed;
    }
  }
  return removed;
}

Status run_model_download(const TranscriptionEnv& env, const std::string& model_id) {
  std::lock_guard transfer(model_download_lock());
  PV_TRY(TranscriptionModelEntry row, require_model(model_id));
  PV_TRY(fs::path dir, transcription_dir(env));
  std::error_code error;
  fs::create_directories(dir / "models", error);
  if (error) return Error(texts::fill(texts::create_model_dir, projects::system_error_text(error)));
  PV_TRY(fs::path final_path, model_file_path(env, row));
  fs::path partial = final_path;
  partial += ".download";

  if (Status transferred = TransferRun(env, row, partial).run(); !transferred) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    return transferred;
  }
  // One replacing rename: a failure leaves the old model file whole and in use.
  if (Status installed = env.install_rename(partial, final_path); !installed) {
    return Error(texts::fill(texts::install_model, installed.error().to_string()));
  }
  (void)projects::flush_folder(final_path.parent_path());
  return save_model_settings(env, records::ModelSettings{row.id});
}

}  // namespace pv::transcription

#include "transcription/download_state.h"

namespace pv::transcription {

Claim ActiveModelDownload::claim(const std::string& model_id) {
  std::lock_guard lock(mutex_);
  if (record_) {
    if (record_->model_id == model_id) return {ClaimOutcome::already_this_model, {}};
    return {ClaimOutcome::other_model, record_->model_id};
  }
  record_ = records::ModelDownloadProgress{model_id, 0, std::nullopt, 0.0, std::nullopt};
  return {ClaimOutcome::claimed, {}};
}

void ActiveModelDownload::replace(const records::ModelDownloadProgress& progress) {
  std::lock_guard lock(mutex_);
  record_ = progress;
}

void ActiveModelDownload::clear() {
  std::lock_guard lock(mutex_);
  record_.reset();
}

std::optional<records::ModelDownloadProgress> ActiveModelDownload::copy() const {
  std::lock_guard lock(mutex_);
  return record_;
}

ActiveModelDownload& active_model_download() {
  static ActiveModelDownload record;
  return record;
}

}  // namespace pv::transcription

#pragma once
// The process-wide record of the one model download in progress. Each operation is one short hold of its
// lock: no file access, network wait or emit happens under it. Any thread.

#include <mutex>
#include <optional>
#include <string>

#include "records/transcript.h"

namespace pv::transcription {

enum class ClaimOutcome { claimed, already_this_model, other_model };

struct Claim {
  ClaimOutcome outcome = ClaimOutcome::claimed;
  std::string recorded_model_id;  // for other_model
};

class ActiveModelDownload {
public:
  // Empty: records the initial progress of the model. Same model recorded: nothing. Other model: refused.
  Claim claim(const std::string& model_id);
  // Replaces the whole record (a reader never sees a half-updated one).
  void replace(const records::ModelDownloadProgress& progress);
  void clear();
  [[nodiscard]] std::optional<records::ModelDownloadProgress> copy() const;

private:
  mutable std::mutex mutex_;
  std::optional<records::ModelDownloadProgress> record_;
};

// The program's one record.
ActiveModelDownload& active_model_download();

}  // namespace pv::transcription

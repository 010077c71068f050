#include "transcription/model_deletion.h"

#include "projects/path_text.h"
#include "runtime/runtime.h"
#include "transcription/download_state.h"
#include "transcription/model_store.h"
#include "transcription/texts.h"

namespace pv::transcription {
namespace fs = std::filesystem;

Result<records::TranscriptionModelStatus> delete_transcription_model(const TranscriptionEnv& env,
                                                                     const std::string& model_id) {
  if (auto recorded = active_model_download().copy(); recorded && recorded->model_id == model_id) {
    return Error(std::string(texts::delete_while_downloading));
  }
  PV_TRY(TranscriptionModelEntry row, require_model(model_id));
  PV_TRY(fs::path path, model_file_path(env, row));
  std::error_code probe;
  if (fs::exists(fs::symlink_status(path, probe))) {
    Status removed = env.runtime->run_blocking([path]() -> Status {
      std::error_code error;
      fs::remove(path, error);
      if (error) return Error(projects::system_error_text(error));
      return ok();
    });
    if (!removed) return Error(texts::fill(texts::delete_model, removed.error().to_string()));
  }
  PV_TRY(records::ModelSettings settings, load_model_settings(env));
  if (settings.selected_model_id == model_id) {
    settings.selected_model_id.reset();
    PV_TRY_STATUS(save_model_settings(env, settings));
  }
  emit_models_changed(env);
  return transcription_models_status(env);
}

}  // namespace pv::transcription

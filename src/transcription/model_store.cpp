#include "transcription/model_store.h"

#include <sys/stat.h>

#include "json/json.h"
#include "projects/file_io.h"
#include "projects/path_text.h"
#include "transcription/download_state.h"
#include "transcription/texts.h"

namespace pv::transcription {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view settings_file_name = "settings.json";

bool is_existing_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace

Result<fs::path> transcription_dir(const TranscriptionEnv& env) {
  auto data = env.app_data_dir();
  if (!data) return Error(texts::fill(texts::resolve_model_dir, data.error().to_string()));
  return *data / "transcription";
}

Result<fs::path> model_file_path(const TranscriptionEnv& env, const TranscriptionModelEntry& row) {
  PV_TRY(fs::path dir, transcription_dir(env));
  return dir / "models" / row.file_name;
}

bool model_file_ready(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && static_cast<uint64_t>(info.st_size) >= model_ready_bytes;
}

Result<records::ModelSettings> load_model_settings(const TranscriptionEnv& env) {
  PV_TRY(fs::path dir, transcription_dir(env));
  const fs::path path = dir / settings_file_name;
  if (!is_existing_file(path)) return records::ModelSettings{};
  std::error_code error;
  std::optional<std::string> bytes = projects::read_file_bytes(path, error);
  if (!bytes) return Error(texts::fill(texts::read_settings, projects::system_error_text(error)));
  auto settings = json::from_text<records::ModelSettings>(*bytes);
  if (!settings) return Error(texts::fill(texts::parse_settings, settings.error().to_string()));
  return std::move(*settings);
}

Status save_model_settings(const TranscriptionEnv& env, const records::ModelSettings& settings) {
  PV_TRY(fs::path dir, transcription_dir(env));
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) return Error(texts::fill(texts::create_settings_dir, projects::system_error_text(error)));
  return replace_with_backup(dir / settings_file_name, json::to_pretty(settings),
                             {texts::write_settings, texts::back_up_settings, texts::save_settings});
}

Result<fs::path> resolve_selected_model(const TranscriptionEnv& env, std::string_view engine_id) {
  PV_TRY(records::ModelSettings settings, load_model_settings(env));
  if (!settings.selected_model_id) return Error(std::string(texts::model_required));
  PV_TRY(TranscriptionModelEntry row, require_model(*settings.selected_model_id));
  if (row.engine_id != engine_id) return Error(texts::fill(texts::engine_mismatch, row.engine_id, engine_id));
  PV_TRY(fs::path path, model_file_path(env, row));
  if (!model_file_ready(path)) return Error(std::string(texts::model_required));
  return path;
}

Result<records::TranscriptionModelStatus> transcription_models_status(const TranscriptionEnv& env) {
  PV_TRY(records::ModelSettings settings, load_model_settings(env));
  PV_TRY(fs::path dir, transcription_dir(env));
  records::TranscriptionModelStatus status;
  status.selected_model_id = settings.selected_model_id;
  for (const TranscriptionModelEntry& row : model_catalog()) {
    const bool downloaded = model_file_ready(dir / "models" / row.file_name);
    if (downloaded && settings.selected_model_id == row.id) status.ready = true;
    status.models.push_back(
        {row.id, row.engine_id, row.name, row.description, row.size_label, row.recommended, downloaded});
  }
  status.active_download = active_model_download().copy();
  return status;
}

void emit_models_changed(const TranscriptionEnv& env) {
  auto status = transcription_models_status(env);
  if (status && env.emit) (void)env.emit(std::string(texts::event_models_changed), json::to_compact(*status));
}

Result<records::TranscriptionModelStatus> get_transcription_model_catalog(const TranscriptionEnv& env) {
  return transcription_models_status(env);
}

Result<records::TranscriptionModelStatus> select_transcription_model(const TranscriptionEnv& env,
                                                                     const std::string& model_id) {
  PV_TRY(TranscriptionModelEntry row, require_model(model_id));
  PV_TRY_STATUS(save_model_settings(env, records::ModelSettings{row.id}));
  emit_models_changed(env);
  return transcription_models_status(env);
}

}  // namespace pv::transcription

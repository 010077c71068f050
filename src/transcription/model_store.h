#pragma once
// Where models and the selection live (data folder/transcription/{settings.json, models/<file_name>}), when
// a model file counts as present, the selection and the models state shown to the front end. Every state is
// built fresh from the disk and the download record. Any thread.

#include <filesystem>

#include "common/error.h"
#include "records/transcript.h"
#include "transcription/model_catalog.h"
#include "transcription/transcription_env.h"

namespace pv::transcription {

// A model file holds at least this much; anything shorter is a stub or a torn copy.
inline constexpr uint64_t model_ready_bytes = 1'048'576;

Result<std::filesystem::path> transcription_dir(const TranscriptionEnv& env);
Result<std::filesystem::path> model_file_path(const TranscriptionEnv& env, const TranscriptionModelEntry& row);
// Its metadata can be read (links followed) and it holds at least model_ready_bytes.
bool model_file_ready(const std::filesystem::path& path);

Result<records::ModelSettings> load_model_settings(const TranscriptionEnv& env);
Status save_model_settings(const TranscriptionEnv& env, const records::ModelSettings& settings);

// The path of the selected model when it belongs to the engine and is ready, else the reason.
Result<std::filesystem::path> resolve_selected_model(const TranscriptionEnv& env, std::string_view engine_id);

Result<records::TranscriptionModelStatus> transcription_models_status(const TranscriptionEnv& env);
// Builds the state and emits "transcription-models-changed" with it; a failure only skips the event.
void emit_models_changed(const TranscriptionEnv& env);

// The two commands answered on the UI thread.
Result<records::TranscriptionModelStatus> get_transcription_model_catalog(const TranscriptionEnv& env);
Result<records::TranscriptionModelStatus> select_transcription_model(const TranscriptionEnv& env,
                                                                     const std::string& model_id);

}  // namespace pv::transcription

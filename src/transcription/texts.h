#pragma once
// The texts of the transcription subsystem that users read, in one place. "{}" marks where a detail goes;
// `fill` puts it there.

#include <string>
#include <string_view>

namespace pv::transcription::texts {

// Replaces the first "{}" of the pattern by the detail (and the second by the second detail).
std::string fill(std::string_view pattern, std::string_view detail);
std::string fill(std::string_view pattern, std::string_view first, std::string_view second);

// The transcript document.
inline constexpr std::string_view serialize_transcript = "Failed to serialize transcript: {}";
inline constexpr std::string_view write_transcript = "Failed to write transcript: {}";
inline constexpr std::string_view prepare_transcript = "Failed to prepare transcript update: {}";
inline constexpr std::string_view save_transcript = "Failed to save transcript: {}";
inline constexpr std::string_view read_transcript = "Failed to read transcript {}: {}";
inline constexpr std::string_view parse_transcript = "Failed to parse transcript {}: {}";
inline constexpr std::string_view unsupported_schema = "Unsupported transcript schema version {}";
inline constexpr std::string_view invalid_segment = "Transcript contains an invalid segment";

// Models, settings and selection.
inline constexpr std::string_view unknown_model = "Unknown transcription model: {}";
inline constexpr std::string_view resolve_model_dir = "Failed to resolve transcription model directory: {}";
inline constexpr std::string_view read_settings = "Failed to read transcription model settings: {}";
inline constexpr std::string_view parse_settings = "Failed to parse transcription model settings: {}";
inline constexpr std::string_view create_settings_dir = "Failed to create transcription model directory: {}";
inline constexpr std::string_view serialize_settings = "Failed to serialize transcription model settings: {}";
inline constexpr std::string_view write_settings = "Failed to write transcription model settings: {}";
inline constexpr std::string_view back_up_settings = "Failed to back up transcription model settings: {}";
inline constexpr std::string_view save_settings = "Failed to save transcription model settings: {}";
inline constexpr std::string_view model_required = "TRANSCRIPTION_MODEL_REQUIRED";
inline constexpr std::string_view engine_mismatch = "The selected model belongs to {}, not {}";
inline constexpr std::string_view integrity_failed = "Downloaded model failed its integrity check";

// Download.
inline constexpr std::string_view another_download = "Another model ({}) is currently downloading";
inline constexpr std::string_view create_model_dir = "Failed to create model directory: {}";
inline constexpr std::string_view initialize_download = "Failed to initialize model download: {}";
inline constexpr std::string_view download_failed_no_response = "Failed to download model: {}";
inline constexpr std::string_view download_failed_status = "Model download failed: {}";
inline constexpr std::string_view create_download = "Failed to create model download: {}";
inline constexpr std::string_view download_interrupted = "Model download was interrupted: {}";
inline constexpr std::string_view save_download = "Failed to save model download: {}";
inline constexpr std::string_view finish_download = "Failed to finish model download: {}";
inline constexpr std::string_view replace_model = "Failed to replace the existing model: {}";
inline constexpr std::string_view install_model = "Failed to install the downloaded model: {}";
inline constexpr std::string_view background_failed = "Background model download failed: {}";

// Deletion.
inline constexpr std::string_view delete_while_downloading = "Cannot delete a model that is currently downloading";
inline constexpr std::string_view delete_model = "Failed to delete transcription model: {}";

// The speech engine.
inline constexpr std::string_view no_parent_directory = "Recording audio has no parent directory";
inline constexpr std::string_view prepare_audio = "Failed to prepare recording audio: {}";
inline constexpr std::string_view read_prepared_audio = "Failed to read prepared audio: {}";
inline constexpr std::string_view prepared_format = "Prepared audio is not 16 kHz mono PCM";
inline constexpr std::string_view decode_prepared_audio = "Failed to decode prepared audio: {}";
inline constexpr std::string_view no_transcribable_audio = "The recording does not contain transcribable audio";
inline constexpr std::string_view load_whisper_model = "Failed to load the Whisper model: {}";
inline constexpr std::string_view initialize_whisper = "Failed to initialize Whisper: {}";
inline constexpr std::string_view whisper_failed = "Whisper transcription failed: {}";

// The transcription command.
inline constexpr std::string_view no_recording_audio = "No microphone or recording audio was found in this project";
inline constexpr std::string_view unsupported_engine = "Unsupported transcription engine: {}";
inline constexpr std::string_view language_has_nul = "The transcription language must not contain a NUL character";
inline constexpr std::string_view worker_failed = "Transcription worker failed: {}";
inline constexpr std::string_view starting_transcription = "Starting local transcription";

// Event names.
inline constexpr std::string_view event_models_changed = "transcription-models-changed";
inline constexpr std::string_view event_download_progress = "transcription-model-download-progress";
inline constexpr std::string_view event_download_error = "transcription-model-download-error";
inline constexpr std::string_view event_transcription_progress = "transcription-progress";

// The usage event of a written transcript.
inline constexpr std::string_view usage_transcription_completed = "transcription_completed";

}  // namespace pv::transcription::texts

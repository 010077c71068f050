// Transcript, speech-model, usage-queue, updater and event-payload records: reading tables and written forms.
#include <gtest/gtest.h>

#include "json/json.h"
#include "records/event_payloads.h"
#include "records/transcript.h"
#include "records/update.h"
#include "records/usage.h"

namespace pv::records {
namespace {

using nlohmann::json;

template <class T>
std::string text_result(const std::string& input) {
  auto r = pv::json::from_text<T>(input);
  return r ? "ok: " + pv::json::to_compact(*r) : r.error().to_string();
}
template <class T>
std::string arg_result(const std::string& input) {
  auto r = pv::json::from_argument<T>(json::parse(input));
  return r ? "ok: " + pv::json::to_compact(*r) : r.error().to_string();
}

struct Case {
  std::string input;
  std::string expected;
};

TEST(TranscriptRecords, Reading) {
  const std::string doc =
      R"("schema_version":1,"engine_id":"whisper_cpp","model_name":"small","created_at_ms":-1,"source_name":"a.wav")";
  EXPECT_EQ(arg_result<TranscriptDocument>("{" + doc + R"(,"segments":[]})"), "missing field `language`");
  EXPECT_EQ(arg_result<TranscriptDocument>(R"({"schema_version":1})"), "missing field `engine_id`");
  EXPECT_EQ(arg_result<TranscriptDocument>(R"({"schema_version":4294967296})"),
            "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(
      text_result<TranscriptDocument>(
          "{" + doc + R"(,"language":"en","segments":[{"id":"s","start_ms":1,"end_ms":2,"text":"a","text":"b"}]})"),
      "duplicate field `text` at line 1 column 187");
  EXPECT_EQ(text_result<TranscriptDocument>(R"([1,"e","m","l",5,"s"])"),
            "invalid length 6, expected struct TranscriptDocument with 7 elements at line 1 column 21");
  EXPECT_EQ(arg_result<TranscriptSegment>(R"({"id":"s","start_ms":-1})"), "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(arg_result<TranscriptSegment>(R"({"id":"s","start_ms":1.5})"),
            "invalid type: floating point `1.5`, expected u64");

  const Case requests[] = {
      {R"({"engineId":"whisper_cpp"})", R"(ok: {"engineId":"whisper_cpp","language":"zh"})"},
      {R"({"engineId":"w","language":null})", "invalid type: null, expected a string"},
      {R"({"engineid":"w"})", "missing field `engineId`"},
      {R"(["w"])", R"(ok: {"engineId":"w","language":"zh"})"},
      {R"([])", "invalid length 0, expected struct TranscriptionRequest with 2 elements"},
  };
  for (const auto& c : requests) EXPECT_EQ(arg_result<TranscriptionRequest>(c.input), c.expected) << c.input;

  const Case settings[] = {
      {"{}", R"(ok: {"selected_model_id":null})"},
      {R"({"selected_model_id":null,"x":[1]})", R"(ok: {"selected_model_id":null})"},
      {R"({"selected_model_id":"small"})", R"(ok: {"selected_model_id":"small"})"},
      {R"({"selected_model_id":"a","selected_model_id":"b"})",
       "duplicate field `selected_model_id` at line 1 column 44"},
      {R"(5)", "invalid type: integer `5`, expected struct ModelSettings at line 1 column 1"},
      {R"([])", "invalid length 0, expected struct ModelSettings with 1 element at line 1 column 2"},
      {R"({} {})", "trailing characters at line 1 column 4"},
  };
  for (const auto& c : settings) EXPECT_EQ(text_result<ModelSettings>(c.input), c.expected) << c.input;
}

TEST(TranscriptRecords, WrittenForms) {
  TranscriptDocument doc{1, "whisper_cpp", "small", "en", 5, "audio.wav", {}};
  EXPECT_EQ(
      pv::json::to_pretty(doc),
      "{\n  \"schema_version\": 1,\n  \"engine_id\": \"whisper_cpp\",\n  \"model_name\": \"small\",\n"
      "  \"language\": \"en\",\n  \"created_at_ms\": 5,\n  \"source_name\": \"audio.wav\",\n  \"segments\": []\n}");
  doc.segments.push_back({"segment-1", 0, 1500, "hello"});
  auto back = pv::json::from_text<TranscriptDocument>(pv::json::to_pretty(doc));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, doc);

  TranscriptionModelStatus status;
  status.models.push_back({"small", "whisper_cpp", "Small", "Fast", "466 MB", true, false});
  status.active_download = ModelDownloadProgress{"small", 10, std::nullopt, 100, std::nullopt};
  EXPECT_EQ(
      pv::json::to_compact(status),
      R"({"selected_model_id":null,"ready":false,"models":[{"id":"small","engine_id":"whisper_cpp","name":"Small",)"
      R"("description":"Fast","size_label":"466 MB","recommended":true,"downloaded":false}],)"
      R"("active_download":{"model_id":"small","downloaded_bytes":10,"total_bytes":null,"percent":100.0,)"
      R"("bytes_per_second":null}})");
  EXPECT_EQ(pv::json::to_compact(TranscriptionProgress{42}), R"({"percent":42})");
  EXPECT_EQ(pv::json::to_pretty(ModelSettings{}), "{\n  \"selected_model_id\": null\n}");
}

TEST(UsageRecords, QueueAndAck) {
  const std::string event =
      R"({"environment":"production","x":[null],"id":"e1","session_id":"s","name":"app_open","occurred_at":5,"version":"0.1.51","platform":"windows"})";
  const Case queues[] = {
      {R"({"installation_id":"i","pending":[]})", R"(ok: {"installation_id":"i","pending":[]})"},
      {R"(["i",[]])", R"(ok: {"installation_id":"i","pending":[]})"},
      {R"(["i"])", "invalid length 1, expected struct Queue with 2 elements at line 1 column 5"},
      {R"({"installation_id":"i"})", "missing field `pending` at line 1 column 23"},
      {R"({"installation_id":"i","pending":[)" + event + "]}",
       R"(ok: {"installation_id":"i","pending":[{"id":"e1","session_id":"s","name":"app_open","occurred_at":5,)"
       R"("version":"0.1.51","platform":"windows","environment":"production"}]})"},
      {R"({"installation_id":"i","pending":[{"id":"a","session_id":"s","name":"n","occurred_at":1,"version":"v","platform":"p"}]})",
       "missing field `environment` at line 1 column 117"},
      {R"({"pending":[{"occurred_at":-1}]})", "invalid value: integer `-1`, expected u64 at line 1 column 29"},
      {R"({"pending":[{"occurred_at":1e3}]})",
       "invalid type: floating point `1000.0`, expected u64 at line 1 column 30"},
      {R"({"pending":[{"id":"a","id":"a"}]})", "duplicate field `id` at line 1 column 26"},
  };
  for (const auto& c : queues) EXPECT_EQ(text_result<Queue>(c.input), c.expected) << c.input;

  const Case acks[] = {
      {R"({"success":true,"accepted_ids":["a"],"extra":{}})", R"(ok: {"success":true,"accepted_ids":["a"]})"},
      {R"([true,["a"]])", R"(ok: {"success":true,"accepted_ids":["a"]})"},
      {R"({"success":true})", "missing field `accepted_ids` at line 1 column 16"},
      {R"({"success":"yes"})", "invalid type: string \"yes\", expected a boolean at line 1 column 16"},
      {R"({"success":true,"accepted_ids":[]} [])", "trailing characters at line 1 column 36"},
  };
  for (const auto& c : acks) EXPECT_EQ(text_result<Ack>(c.input), c.expected) << c.input;

  Queue q{"i", {{"e", "s", "app_open", 7, "0.1.51", "windows", "production"}}};
  auto back = pv::json::from_text<Queue>(pv::json::to_compact(q));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, q);
  EXPECT_EQ(pv::json::to_compact(pv::json::to_value(q.pending[0])),
            R"({"environment":"production","id":"e","name":"app_open","occurred_at":7,"platform":"windows",)"
            R"("session_id":"s","version":"0.1.51"})");
}

TEST(UpdateRecords, WrittenForms) {
  EXPECT_EQ(
      pv::json::to_compact(UpdateProgress{3, UpdatePhase::downloading, 10, 100, 10.0, std::nullopt}),
      R"({"operationId":3,"phase":"downloading","downloadedBytes":10,"totalBytes":100,"percent":10.0,"bytesPerSecond":null})");
  EXPECT_EQ(pv::json::to_compact(UpdaterError{UpdatePhase::verifying, "signature_invalid", "bad"}),
            R"({"code":"signature_invalid","message":"bad","phase":"verifying"})");
  EXPECT_EQ(pv::json::to_compact(UpdateCheckResult{}), R"({"available":false,"version":null})");
  EXPECT_EQ(pv::json::to_compact(UpdateInstallResult{UpdateInstallStatus::ready, "1.2.0"}),
            R"({"status":"ready","version":"1.2.0"})");
  EXPECT_EQ(pv::json::to_compact(UpdatePhase::installing), R"("installing")");
}

TEST(EventPayloads, ExportProgressIsLimited) {
  EXPECT_EQ(pv::json::to_compact(make_export_progress(50, 9)), R"({"currentFrame":5,"percent":50.0,"totalFrames":9})");
  EXPECT_EQ(pv::json::to_compact(make_export_progress(150, 9)),
            R"({"currentFrame":9,"percent":100.0,"totalFrames":9})");
  EXPECT_EQ(pv::json::to_compact(make_export_progress(-3, 9)), R"({"currentFrame":0,"percent":0.0,"totalFrames":9})");
  EXPECT_EQ(pv::json::to_compact(make_export_progress(99, 0)), R"({"currentFrame":0,"percent":99.0,"totalFrames":0})");
  EXPECT_EQ(pv::json::to_compact(ExportStartedPayload{1080, "/o.mp4", 10, 1920}),
            R"({"height":1080,"outputPath":"/o.mp4","totalFrames":10,"width":1920})");
  EXPECT_EQ(pv::json::to_compact(ExportFinishedPayload{"/o.mp4", 10}), R"({"outputPath":"/o.mp4","totalFrames":10})");
  EXPECT_EQ(pv::json::to_compact(ModelDownloadErrorPayload{"boom", "small"}), R"({"error":"boom","model_id":"small"})");
}

}  // namespace
}  // namespace pv::records

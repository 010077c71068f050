// Finding the server's devices: the defaults, the lists the user picks from, and one device by its name.
#include <algorithm>

#include "os/audio/audio.h"
#include "os/audio/connection.h"

namespace pv::os::audio {
namespace {

struct ServerDefaults {
  std::string sink, source;
};

Result<ServerDefaults> read_defaults(Connection& c) {
  ServerDefaults d;
  PV_TRY_STATUS(c.wait_operation(pa_context_get_server_info(
                                     c.context,
                                     [](pa_context*, const pa_server_info* info, void* user) {
                                       auto* r = static_cast<ServerDefaults*>(user);
                                       if (info && info->default_sink_name) r->sink = info->default_sink_name;
                                       if (info && info->default_source_name) r->source = info->default_source_name;
                                     },
                                     &d),
                                 "cannot read the sound server's defaults"));
  return d;
}

// What a failed lookup of a device says, so that the default's lookup keeps its own texts.
struct LookupTexts {
  std::string missing;      // the server has no such device
  const char* read_output;  // the output's query failed
  const char* read_source;  // the recorded source's query failed
};

// The source recorded for a device of the direction: a capture device is its source, an output its monitor.
Result<std::unique_ptr<Device>> open_by_name(const std::shared_ptr<Connection>& connection, DataFlow flow,
                                             const std::string& name, const LookupTexts& texts) {
  auto& c = *connection;
  struct Query {
    std::string monitor;
    bool found = false;
    pa_sample_spec spec{};
    pa_channel_map map{};
  } q;
  std::string source = name;
  if (flow == DataFlow::render) {
    PV_TRY_STATUS(c.wait_operation(pa_context_get_sink_info_by_name(
                                       c.context, name.c_str(),
                                       [](pa_context*, const pa_sink_info* info, int eol, void* user) {
                                         auto* r = static_cast<Query*>(user);
                                         if (eol || !info) return;
                                         r->found = true;
                                         if (info->monitor_source_name) r->monitor = info->monitor_source_name;
                                       },
                                       &q),
                                   texts.read_output));
    if (!q.found) return Error(texts.missing);
    source = q.monitor.empty() ? name + ".monitor" : q.monitor;
    q.found = false;
  }
  PV_TRY_STATUS(c.wait_operation(pa_context_get_source_info_by_name(
                                     c.context, source.c_str(),
                                     [](pa_context*, const pa_source_info* info, int eol, void* user) {
                                       auto* r = static_cast<Query*>(user);
                                       if (eol || !info) return;
                                       r->found = true;
                                       r->spec = info->sample_spec;
                                       r->map = info->channel_map;
                                     },
                                     &q),
                                 texts.read_source));
  if (!q.found) return Error(texts.missing);
  c.source_name = source;
  c.spec = q.spec;
  c.map = q.map;
  return std::make_unique<Device>(connection, flow, source);
}

template <class Info>
void add_endpoint(const Info* info, int eol, void* user) {
  if (eol || !info) return;
  std::string description = info->description && *info->description ? info->description : info->name;
  static_cast<std::vector<Endpoint>*>(user)->push_back({info->name, std::move(description), false});
}

}  // namespace

Result<std::unique_ptr<Device>> DeviceEnumerator::default_audio_endpoint(DataFlow flow, Role) {
  PV_TRY(ServerDefaults defaults, read_defaults(*connection_));
  const bool output = flow == DataFlow::render;
  const std::string& name = output ? defaults.sink : defaults.source;
  const char* missing = output ? "no default audio output device" : "no default audio input device";
  if (name.empty()) return Error(missing);
  return open_by_name(connection_, flow, name,
                      {missing, "cannot read the default audio output device", "cannot read the default audio device"});
}

Result<std::unique_ptr<Device>> DeviceEnumerator::audio_endpoint(DataFlow flow, const std::string& name) {
  const bool output = flow == DataFlow::render;
  std::string missing = std::string(output ? "no audio output device named " : "no audio input device named ") + name;
  return open_by_name(connection_, flow, name,
                      {missing, "cannot read the audio output device", "cannot read the audio device"});
}

Result<std::vector<Endpoint>> DeviceEnumerator::endpoints(DataFlow flow) {
  auto& c = *connection_;
  PV_TRY(ServerDefaults defaults, read_defaults(c));
  std::vector<Endpoint> listed;
  if (flow == DataFlow::render) {
    PV_TRY_STATUS(c.wait_operation(
        pa_context_get_sink_info_list(
            c.context,
            [](pa_context*, const pa_sink_info* info, int eol, void* user) { add_endpoint(info, eol, user); }, &listed),
        "cannot list the audio output devices"));
  } else {
    PV_TRY_STATUS(c.wait_operation(pa_context_get_source_info_list(
                                       c.context,
                                       [](pa_context*, const pa_source_info* info, int eol, void* user) {
                                         // What an output plays is offered on the output's side, not as an input.
                                         if (info && info->monitor_of_sink != PA_INVALID_INDEX) return;
                                         add_endpoint(info, eol, user);
                                       },
                                       &listed),
                                   "cannot list the audio input devices"));
  }
  const std::string& default_name = flow == DataFlow::render ? defaults.sink : defaults.source;
  for (auto& e : listed) e.is_default = e.name == default_name;
  std::stable_partition(listed.begin(), listed.end(), [](const Endpoint& e) { return e.is_default; });
  return listed;
}

}  // namespace pv::os::audio

#pragma once
// The commands of the sound devices: the lists to pick from (list_audio_sources), the pick
// (select_audio_source, kept in audio-sources.json for every later recording and run), the microphone's name
// (get_mic_device_name) and the toolbar's two level meters (start_/stop_mic_monitor with get_mic_level, and
// the same for the system audio).
//
// Called once while the application is assembled, on the main thread. The listing and the pick wait for the
// sound server and are runtime tasks; the meters' commands are handlers that never wait for it.

namespace pv::commands {
class Dispatcher;
}

namespace pv::recording_commands {

void register_audio_source_commands(commands::Dispatcher& dispatcher);

}  // namespace pv::recording_commands

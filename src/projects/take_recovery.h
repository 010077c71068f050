#pragma once
// Finishing, at a later start, a take the program did not finish: it was killed (SIGKILL, a crash, a power
// cut) or its disk filled before the stop had written the session. What the recording's threads had already
// written is kept: raw_video.mp4 (fragments, playable to the last one), the WAVs and events.db. Recovery does
// what the stop would have done with them: the audio muxed into raw.mp4, the session row written from what the
// video holds (its duration, size and frame rate), and the document made openable and marked recovered.
// Where that cannot be done the document says why (recovery_failure) and the files stay as they are.
//
// Threads: any; one pass at a time per process (recover_stranded_takes_once).

#include <filesystem>
#include <string>
#include <vector>

#include "common/error.h"
#include "projects/projects_env.h"
#include "records/project.h"

namespace pv::projects {

struct TakeRecovery {
  std::filesystem::path folder;
  bool recovered = false;
  std::string failure;  // why not, when not recovered
};

// Whether the folder holds a take to recover: its document says recording or interrupted and some media of
// the take is on disk.
bool needs_recovery(const std::filesystem::path& folder);

// Recovers one folder (see the top of this file). Answers the failure text when nothing could be saved; the
// document then keeps it.
TakeRecovery recover_take(const ProjectsEnv& env, const std::filesystem::path& folder);

// A project whose project.json cannot be read but whose video plays: the broken document is kept beside it as
// project.json.damaged, a new one is written (named after the folder, closed) and the take is finished from
// its media and events as recover_take does. Answers as recover_take; nothing is written when the video does
// not play or the document is whole.
TakeRecovery recover_damaged_project(const ProjectsEnv& env, const std::filesystem::path& folder);

// recover_damaged_project, answered with the project as the library now lists it (to open it at once), or
// with why it could not be recovered.
Result<records::ProjectSummary> recover_damaged_project_listed(const ProjectsEnv& env,
                                                               const std::filesystem::path& folder);

// Every folder of every recording root that needs recovery and is not being written, recovered; stale empty
// project.json.tmp files of the roots' folders removed.
std::vector<TakeRecovery> recover_stranded_takes(const ProjectsEnv& env);

// The same, run by the first caller in this process; later callers wait for it to end and get nothing.
std::vector<TakeRecovery> recover_stranded_takes_once(const ProjectsEnv& env);
// Whether that first pass has ended.
bool stranded_takes_recovered();

}  // namespace pv::projects

#pragma once
// The front end's typed view of the program's interface: the text of webui/src/shell/commands.ts, made from the
// command table (names, argument keys and kinds), the record declarations (their JSON forms) and the two tables
// of commands_ts.cpp that the command table does not hold: what each command answers and what each event carries.
// `build/bin/pv_commands_ts FILE` writes it; a test fails while the committed file differs.

#include <string>

#include "common/error.h"

namespace pv::commands {

// Fails when a command of the table has no declared result, a result names a command the table lacks, or an
// argument names a record the generator does not know.
Result<std::string> commands_ts();

// Where the committed file lives, relative to the top of the source tree.
inline constexpr const char* commands_ts_path = "webui/src/shell/commands.ts";

}  // namespace pv::commands

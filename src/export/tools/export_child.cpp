#include "export/tools/export_child.h"

#include <system_error>

namespace pv::export_tools {
namespace {

ExportChildError interrupted() { return {ChildErrorKind::interrupted, interrupted_text}; }

bool is_set(const ExportCancelFlag& cancel) { return cancel.load(std::memory_order_relaxed); }

}  // namespace

ExportChildResult run_export_child(const ExportChildCommand& command, const ExportCancelFlag& cancel) {
  if (is_set(cancel)) return interrupted();

  os::SpawnOptions options;
  options.argv.reserve(command.args.size() + 1);
  options.argv.push_back(command.program.string());
  options.argv.insert(options.argv.end(), command.args.begin(), command.args.end());
  options.stdin_mode = os::Stdio::null;
  options.stdout_mode = os::Stdio::pipe;  // collected by the child's two reader threads
  options.stderr_mode = os::Stdio::pipe;

  std::optional<Result<os::ChildProcess>> spawned;
  try {
    spawned.emplace(os::ChildProcess::spawn(std::move(options)));
  } catch (const std::system_error& e) {
    // A reader thread was refused: the half-built child was killed and reaped as it unwound.
    return ExportChildError{ChildErrorKind::other,
                            std::string("cannot start a reader thread for the child: ") + e.what()};
  }
  if (!*spawned) return ExportChildError{ChildErrorKind::system, spawned->error().to_string()};
  os::ChildProcess& child = spawned->value();

  // Each wait returns as soon as the child ends, so a quick child is not held for a whole interval; once it
  // has ended the wait has also read both pipes to their ends.
  std::optional<Result<os::ExitStatus>> ended;
  while (!ended) {
    if (is_set(cancel)) {
      (void)child.kill();  // a child that has just exited is no error
      ended.emplace(child.wait());
      break;
    }
    auto polled = child.wait_for(child_poll_interval);
    if (!polled) {
      (void)child.kill();
      (void)child.wait();
      ended.emplace(std::move(polled).error());
    } else if (polled->has_value()) {
      ended.emplace(**polled);
    }
  }

  if (is_set(cancel)) return interrupted();
  if (!*ended) return ExportChildError{ChildErrorKind::system, ended->error().to_string()};
  return ExportChildOutput{ended->value(), child.stdout_text(), child.stderr_text()};
}

}  // namespace pv::export_tools

#include "export/delivery/clipboard_copy.h"

#include <future>

#include "export/delivery/export_file_check.h"
#include "os/shell/clipboard.h"
#include "os/shell/file_manager.h"

namespace pv::export_delivery {

Status copy_export_file(shell::App& app, const std::string& path) {
  PV_TRY(std::filesystem::path file, check_export_file(path));
  auto promise = std::make_shared<std::promise<Status>>();
  std::future<Status> taken = promise->get_future();
  shell::copy_files_to_clipboard(app, {shell::file_uri(file)},
                                 [promise](Status s) { promise->set_value(std::move(s)); });
  return taken.get();
}

}  // namespace pv::export_delivery

#include "export/delivery/drag_export.h"

#include <sys/vfs.h>

#include <fstream>
#include <future>
#include <sstream>

#include "export/delivery/export_file_check.h"
#include "os/shell/drag_source.h"
#include "os/shell/file_manager.h"

namespace pv::export_delivery {

namespace fs = std::filesystem;

namespace {

constexpr long nfs_magic = 0x6969;
constexpr long smb_magic = 0x517B;
constexpr long cifs_magic = static_cast<long>(0xFF534D42u);
constexpr long smb2_magic = static_cast<long>(0xFE534D42u);
constexpr long fuse_magic = 0x65735546;

// FUSE file systems that reach files over the network.
constexpr std::string_view network_fuse_types[] = {"fuse.sshfs",     "fuse.rclone",     "fuse.s3fs",  "fuse.gcsfuse",
                                                   "fuse.curlftpfs", "fuse.gvfsd-fuse", "fuse.davfs2"};

// The type of the mount holding the path, from the longest mount point that contains it.
std::string mount_type_of(const fs::path& path) {
  std::ifstream mounts("/proc/self/mounts");
  std::string line, best_type;
  size_t best_length = 0;
  const std::string p = path.string();
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, point, type;
    if (!(fields >> device >> point >> type)) continue;
    const bool contains = p == point || (p.rfind(point, 0) == 0 && (point == "/" || p[point.size()] == '/'));
    if (contains && point.size() >= best_length) best_length = point.size(), best_type = type;
  }
  return best_type;
}

}  // namespace

bool is_network_location(const fs::path& path) {
  struct statfs info {};
  if (::statfs(path.c_str(), &info) != 0) return false;
  const long type = static_cast<long>(info.f_type);
  if (type == nfs_magic || type == smb_magic || type == cifs_magic || type == smb2_magic) return true;
  if (type != fuse_magic) return false;
  const std::string mount = mount_type_of(path);
  for (auto t : network_fuse_types) {
    if (mount == t) return true;
  }
  return false;
}

Status drag_export_file(shell::App& app, const std::string& window_label, const std::string& path) {
  PV_TRY(fs::path file, check_export_file(path));
  if (is_network_location(file)) return Error(network_drag_text);
  auto promise = std::make_shared<std::promise<Status>>();
  std::future<Status> ended = promise->get_future();
  shell::drag_files(app, window_label, {shell::file_uri(file)}, drag_icon_png(),
                    [promise](Status s) { promise->set_value(std::move(s)); });
  try {
    return ended.get();
  } catch (const std::future_error&) {
    return Error("channel closed");
  }
}

}  // namespace pv::export_delivery

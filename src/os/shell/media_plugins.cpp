// The webview's web processes find our `autovideoflip` (os/webview_media) when their GStreamer lacks one:
// its folder joins GST_PLUGIN_PATH before the first web process starts. A GStreamer that has the element keeps
// its own. The folder sits beside the program in a build tree and in lib/pennyvale of an installed prefix
// (bin/ holds programs only).
#include <gst/gst.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace pv::shell {

namespace {

std::filesystem::path webview_media_plugin_folder() {
  std::error_code ec;
  const std::filesystem::path program_dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  if (ec) return {};
  for (const std::filesystem::path& folder :
       {program_dir / "gstreamer-plugins", program_dir.parent_path() / "lib" / "pennyvale" / "gstreamer-plugins"}) {
    if (std::filesystem::is_directory(folder, ec)) return folder;
  }
  return {};
}

}  // namespace

void offer_webview_media_plugins() {
  const std::filesystem::path folder = webview_media_plugin_folder();
  if (folder.empty()) return;
  if (!gst_init_check(nullptr, nullptr, nullptr)) return;
  if (GstElementFactory* own = gst_element_factory_find("autovideoflip")) {
    gst_object_unref(own);
    return;
  }
  const char* current = std::getenv("GST_PLUGIN_PATH");
  std::string path = current && *current ? std::string(current) + ":" + folder.string() : folder.string();
  setenv("GST_PLUGIN_PATH", path.c_str(), 1);
}

}  // namespace pv::shell

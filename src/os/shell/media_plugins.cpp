// The webview's web processes find our `autovideoflip` (os/webview_media) when their GStreamer lacks one:
// its folder beside the program joins GST_PLUGIN_PATH before the first web process starts. A GStreamer that
// has the element keeps its own.
#include <gst/gst.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace pv::shell {

void offer_webview_media_plugins() {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "gstreamer-plugins";
  if (ec || !std::filesystem::is_directory(folder, ec)) return;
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

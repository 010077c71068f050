#include "lib/config.h"

#include <cstdlib>

#include "os/fs/fs.h"

#ifndef PV_UPDATE_ENDPOINT_DEFAULT
#define PV_UPDATE_ENDPOINT_DEFAULT ""
#endif
#ifndef PV_UPDATE_PUBKEY_DEFAULT
#define PV_UPDATE_PUBKEY_DEFAULT ""
#endif

namespace pv::app {

std::string content_security_policy() {
  return "default-src 'self'; connect-src 'self' ipc: pv://localhost asset: asset://localhost {media}; "
         "img-src 'self' asset: asset://localhost data: blob: {media}; "
         "media-src 'self' asset: asset://localhost data: blob: {media}; font-src 'self' data:; "
         "style-src 'self' 'unsafe-inline'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:";
}

shell::AppConfig app_config() {
  shell::AppConfig config;
  config.product_name = product_name;
  config.version = version;
  config.identifier = identifier;
  config.content_security_policy = content_security_policy();
  shell::WindowConfig main;
  main.label = main_window_label;
  main.page = "index.html";
  main.title = product_name;
  main.width = 960;  // the toolbar shape
  main.height = 120;
  main.center = true;
  main.visible = false;  // the setup hook shows it
  main.decorations = false;
  main.transparent = true;
  main.resizable = false;
  // It opens as the toolbar, which stays above other windows from the start (the toolbar mode keeps it so).
  main.always_on_top = true;
  config.windows.push_back(main);
  config.asset_scope.push_back((os::projects_dir()).string() + "/**");
  // WebKitWebDriver may drive the windows only in test runs that ask for it.
  if (const char* automation = std::getenv("PENNYVALE_AUTOMATION")) config.automation = std::string(automation) == "1";
  // Driven runs get the webviews' stand-in camera and microphone, so camera pages work without a device.
  config.mock_capture_devices = config.automation;
  if (const char* dev = std::getenv("PENNYVALE_WEBUI_DIR"); dev && *dev) config.dev_asset_dir = dev;
  return config;
}

UpdaterSettings updater_settings() {
  UpdaterSettings settings{PV_UPDATE_ENDPOINT_DEFAULT, PV_UPDATE_PUBKEY_DEFAULT};
  if (const char* e = std::getenv("PENNYVALE_UPDATE_ENDPOINT"); e && *e) settings.endpoint = e;
  if (const char* k = std::getenv("PENNYVALE_UPDATE_PUBKEY")) settings.pubkey = k;
  return settings;
}

}  // namespace pv::app

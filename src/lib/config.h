#pragma once
// The configuration the program carries in itself: product, version, identifier, the main window, the pages'
// content security policy, the asset scope, the updater's settings.

#include <string>

#include "common/window_labels.h"
#include "os/shell/app.h"

namespace pv::app {

inline constexpr const char* product_name = "Pennyvale";
inline constexpr const char* version = "0.1.51";
inline constexpr const char* identifier = "com.orrindell.pennyvale";
inline constexpr const char* publisher = "Orrindell";
inline constexpr const char* main_window_label = window_labels::main;

// default-src 'self'; connect-src for the command bridge; images and media from the asset scheme and the
// media server ({media} becomes its origin at run time).
std::string content_security_policy();

shell::AppConfig app_config();

struct UpdaterSettings {
  std::string endpoint;  // with "{{target}}" for the platform
  std::string pubkey;    // minisign public key, base64; empty = updates fail with missing_public_key
};
// The build's defaults, replaced by PENNYVALE_UPDATE_ENDPOINT and PENNYVALE_UPDATE_PUBKEY.
UpdaterSettings updater_settings();

}  // namespace pv::app

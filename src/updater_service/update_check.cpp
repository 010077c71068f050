#include "updater_service/update_check.h"

#include "net/http_client.h"

namespace pv::updater {

namespace {

// The largest manifest read: a few platform entries of signatures and addresses.
constexpr uint64_t max_manifest_bytes = 1u << 20;

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

UpdateCheckConfig build_update_check_config(std::string endpoint, std::string current_version) {
  UpdateCheckConfig config;
  if (!endpoint.empty()) config.endpoints.push_back(std::move(endpoint));
  config.current_version = std::move(current_version);
  config.bundle_type = bundle_type_of(PV_BUNDLE_TYPE);
  return config;
}

std::string updater_user_agent(std::string_view version) { return "Pennyvale-Updater/" + std::string(version); }

std::string endpoint_address(std::string_view endpoint, const UpdateCheckConfig& config) {
  const std::pair<std::string_view, const std::string*> fills[] = {{"current_version", &config.current_version},
                                                                   {"target", &config.target},
                                                                   {"arch", &config.arch},
                                                                   {"bundle_type", &config.bundle_type}};
  std::string address(endpoint);
  for (const auto& [name, value] : fills) replace_all(address, "%7B%7B" + std::string(name) + "%7D%7D", *value);
  for (const auto& [name, value] : fills) replace_all(address, "{{" + std::string(name) + "}}", *value);
  return address;
}

Result<std::optional<Release>> check_for_release(const UpdateCheckConfig& config) {
  net::ClientOptions options;
  options.user_agent = updater_user_agent(config.current_version);
  options.connect_limit = config.request_limit;
  options.overall_limit = config.request_limit;
  net::Client client(options);
  std::optional<Error> last;
  for (const std::string& endpoint : config.endpoints) {
    std::string url = endpoint_address(endpoint, config);
    auto response = client.fetch({"GET", url, {{"Accept", "application/json"}}, {}}, max_manifest_bytes);
    if (!response) {
      last = response.error();
      continue;
    }
    long status = response->head.status;
    if (status == 204) return std::optional<Release>{};
    if (status < 200 || status > 299) {
      last = Error(net::status_error_text(status, url));
      continue;
    }
    auto manifest = parse_release_manifest(response->body);
    if (!manifest) {
      last = manifest.error();
      continue;
    }
    return newer_release(*manifest, config.current_version,
                         platform_keys(config.target, config.arch, config.bundle_type));
  }
  Error failure("could not fetch a valid release manifest from the update endpoints");
  return last ? last->context(failure.message()) : failure;
}

}  // namespace pv::updater

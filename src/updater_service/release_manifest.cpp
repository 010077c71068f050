#include "updater_service/release_manifest.h"

#include <set>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "updater_service/semantic_version.h"

namespace pv::updater {

namespace {

// A parse pass that only looks for an object key met twice; nlohmann's own parser keeps the last one.
class DuplicateKeyFinder : public nlohmann::json_sax<nlohmann::json> {
public:
  std::optional<std::string> duplicate;
  std::optional<std::string> syntax_error;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    keys_.emplace_back();
    return true;
  }
  bool key(string_t& k) override {
    if (!keys_.back().insert(k).second) {
      duplicate = k;
      return false;
    }
    return true;
  }
  bool end_object() override {
    keys_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    syntax_error = e.what();
    return false;
  }

private:
  std::vector<std::set<std::string>> keys_;
};

struct ManifestTop {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<nlohmann::json> platforms;
  std::optional<std::string> url;
  std::optional<std::string> signature;
};

bool digits(std::string_view s, size_t at, size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

}  // namespace pv::updater

namespace pv::json {
template <>
struct Record<updater::ManifestTop> {
  using T = updater::ManifestTop;
  static constexpr std::string_view name = "ReleaseManifest";
  static constexpr auto fields = std::tuple{required("version", &T::version),   optional("notes", &T::notes),
                                            optional("pub_date", &T::pub_date), optional("platforms", &T::platforms),
                                            optional("url", &T::url),           optional("signature", &T::signature)};
};
template <>
struct Record<updater::PlatformRelease> {
  using T = updater::PlatformRelease;
  static constexpr std::string_view name = "PlatformRelease";
  static constexpr auto fields = std::tuple{required("url", &T::url), required("signature", &T::signature)};
};
}  // namespace pv::json

namespace pv::updater {

bool is_rfc3339_date_time(std::string_view s) {
  int year, month, day, hour, minute, second;
  if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
      !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, hour) || s[13] != ':' ||
      !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second)) {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
      second > 60) {
    return false;
  }
  size_t at = 19;
  if (at < s.size() && s[at] == '.') {
    size_t start = ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    if (at == start) return false;
  }
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) return at + 1 == s.size();
  int oh, om;
  return at + 6 == s.size() && (s[at] == '+' || s[at] == '-') && digits(s, at + 1, 2, oh) && s[at + 3] == ':' &&
         digits(s, at + 4, 2, om) && oh <= 23 && om <= 59;
}

Result<ReleaseManifest> parse_release_manifest(std::string_view body) {
  DuplicateKeyFinder finder;
  nlohmann::json::sax_parse(body.begin(), body.end(), &finder);
  if (finder.duplicate) return Error("duplicate key `" + *finder.duplicate + "` in the release manifest");
  auto top = json::from_text<ManifestTop>(body);
  if (!top) return Error(top.error().to_string()).context("invalid release manifest");
  ReleaseManifest manifest;
  auto version = parse_semantic_version(top->version);
  if (!version) return version.error().context("invalid release manifest");
  manifest.version = top->version;
  manifest.notes = top->notes;
  if (top->pub_date && !is_rfc3339_date_time(*top->pub_date)) {
    return Error("invalid release manifest: `pub_date` is not an RFC 3339 date-time: " + *top->pub_date);
  }
  manifest.pub_date = top->pub_date;
  if (top->platforms) {
    if (!top->platforms->is_object()) return Error("invalid release manifest: `platforms` is not an object");
    manifest.has_platforms = true;
    for (const auto& [key, value] : top->platforms->items()) {
      auto entry = json::from_argument<PlatformRelease>(value);
      if (!entry) return entry.error().context("invalid release manifest: platform `" + key + "`");
      manifest.platforms.push_back({key, std::move(*entry)});
    }
  } else if (top->url && top->signature) {
    manifest.flat = PlatformRelease{*top->url, *top->signature};
  } else {
    return Error("invalid release manifest: neither `platforms` nor both `url` and `signature`");
  }
  return manifest;
}

std::string bundle_type_of(std::string_view marker) {
  for (std::string_view kind : {"deb", "rpm", "appimage", "msi", "nsis"}) {
    if (marker == kind) return std::string(kind);
  }
  return "unknown";
}

std::vector<std::string> platform_keys(std::string_view target, std::string_view arch, std::string_view bundle_type) {
  std::string base = std::string(target) + "-" + std::string(arch);
  std::vector<std::string> keys;
  if (bundle_type != "unknown") keys.push_back(base + "-" + std::string(bundle_type));
  keys.push_back(base);
  return keys;
}

Result<std::optional<Release>> newer_release(const ReleaseManifest& manifest, std::string_view running_version,
                                             const std::vector<std::string>& keys) {
  auto running = parse_semantic_version(running_version);
  if (!running) return running.error();
  auto offered = parse_semantic_version(manifest.version);
  if (!offered) return offered.error();
  if (compare_precedence(*offered, *running) != std::strong_ordering::greater) return std::optional<Release>{};
  Release release{manifest.version, manifest.notes, {}, {}};
  if (manifest.flat) {
    release.url = manifest.flat->url;
    release.signature = manifest.flat->signature;
    return std::optional<Release>(std::move(release));
  }
  for (const std::string& key : keys) {
    for (const PlatformEntry& entry : manifest.platforms) {
      if (entry.key != key) continue;
      release.url = entry.release.url;
      release.signature = entry.release.signature;
      return std::optional<Release>(std::move(release));
    }
  }
  std::string tried;
  for (const std::string& key : keys) tried += (tried.empty() ? "" : " or ") + key;
  return Error("the release manifest has no platform entry " + tried);
}

}  // namespace pv::updater

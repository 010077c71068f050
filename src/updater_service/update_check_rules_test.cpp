#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "updater_service/release_manifest.h"
#include "updater_service/semantic_version.h"
#include "updater_service/update_check.h"
#include "updater_service/updater_failure.h"

namespace pv::updater {
namespace {

TEST(SemanticVersion, ReadsValidAndRefusesMalformed) {
  auto v = parse_semantic_version("1.20.3-rc.1+build.007");
  ASSERT_TRUE(v) << v.error().to_string();
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 20u);
  EXPECT_EQ(v->patch, 3u);
  EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v->build, "build.007");
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+",
                          "1.2.3-a_b", "1.-2.3", " 1.2.3", "1.2.3 ", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
  }
}

TEST(SemanticVersion, PrecedenceFollowsTheStandardOrder) {
  // Each is lower than the next.
  const char* ordered[] = {"0.1.50",      "0.1.51-alpha",  "0.1.51-alpha.1", "0.1.51-alpha.beta",
                           "0.1.51-beta", "0.1.51-beta.2", "0.1.51-beta.11", "0.1.51-rc.1",
                           "0.1.51",      "0.1.52-beta",   "0.1.52",         "0.2.0",
                           "0.10.0",      "1.0.0"};
  for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
    auto a = parse_semantic_version(ordered[i]);
    auto b = parse_semantic_version(ordered[i + 1]);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(compare_precedence(*a, *b), std::strong_ordering::less) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_EQ(compare_precedence(*b, *a), std::strong_ordering::greater) << ordered[i + 1] << " > " << ordered[i];
  }
  auto x = parse_semantic_version("0.1.51+one");
  auto y = parse_semantic_version("0.1.51+two");
  EXPECT_EQ(compare_precedence(*x, *y), std::strong_ordering::equal);
}

TEST(ReleaseManifest, DateTimes) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"2026-12-15T10:00:00Z", true},
      {"2026-12-15t10:00:00.123z", true},
      {"2024-02-29T23:59:60+05:30", true},
      {"2026-12-15T10:00:00-00:00", true},
      {"yesterday", false},
      {"2026-12-15", false},
      {"2026-12-15 10:00:00Z", false},
      {"2025-02-29T10:00:00Z", false},
      {"2026-13-01T10:00:00Z", false},
      {"2026-12-15T24:00:00Z", false},
      {"2026-12-15T10:00:00", false},
      {"2026-12-15T10:00:00.Z", false},
      {"2026-12-15T10:00:00+5:30", false},
      {"2026-12-15T10:00:00Zjunk", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_rfc3339_date_time(c.text), c.valid) << c.text;
}

TEST(ReleaseManifest, ReadsBothFormsAndRefusesInvalidOnes) {
  struct Case {
    const char* body;
    const char* error;  // nullptr: valid
  } cases[] = {
      {R"({"version":"0.1.52","notes":"n","pub_date":"2026-12-15T10:00:00Z",
           "platforms":{"linux-x86_64":{"url":"https://x/p","signature":"s"}}})",
       nullptr},
      {R"({"version":"0.1.52","url":"https://x/p","signature":"s","extra":1})", nullptr},
      {R"({"version":"0.1.52","url":"https://x/p"})",
       "invalid release manifest: neither `platforms` nor both `url` and `signature`"},
      {R"({"version":"0.1.52","url":"u","signature":"s","pub_date":"yesterday"})",
       "invalid release manifest: `pub_date` is not an RFC 3339 date-time: yesterday"},
      {R"({"version":"0.1.52","version":"0.1.53","url":"u","signature":"s"})",
       "duplicate key `version` in the release manifest"},
      {R"({"version":"0.1.52","platforms":{"linux-x86_64":{"url":"a","url":"b","signature":"s"}}})",
       "duplicate key `url` in the release manifest"},
      {R"({"version":"next","url":"u","signature":"s"})",
       "invalid release manifest: invalid version `next`: expected MAJOR.MINOR.PATCH"},
      {R"({"url":"u","signature":"s"})", "invalid release manifest: missing field `version` at line 1 column 27"},
      {R"({"version":"0.1.52","platforms":{"linux-x86_64":{"url":"u"}}})",
       "invalid release manifest: platform `linux-x86_64`: missing field `signature`"},
      {R"({"version":"0.1.52","platforms":[]})", "invalid release manifest: `platforms` is not an object"},
      {R"({"version":)", nullptr},  // a syntax error: only the start of the text is checked below
  };
  for (const auto& c : cases) {
    auto manifest = parse_release_manifest(c.body);
    if (std::string_view(c.body) == R"({"version":)") {
      ASSERT_FALSE(manifest);
      EXPECT_EQ(manifest.error().message(), "invalid release manifest") << manifest.error().to_string();
      continue;
    }
    if (!c.error) {
      EXPECT_TRUE(manifest) << c.body << ": " << manifest.error().to_string();
    } else {
      ASSERT_FALSE(manifest) << c.body;
      EXPECT_EQ(manifest.error().to_string(), c.error);
    }
  }
}

TEST(ReleaseManifest, PlatformKeysAndTheNewerRelease) {
  EXPECT_EQ(platform_keys("linux", "x86_64", "deb"), (std::vector<std::string>{"linux-x86_64-deb", "linux-x86_64"}));
  EXPECT_EQ(platform_keys("linux", "x86_64", "unknown"), (std::vector<std::string>{"linux-x86_64"}));
  EXPECT_EQ(bundle_type_of("appimage"), "appimage");
  EXPECT_EQ(bundle_type_of("tarball"), "unknown");
  EXPECT_EQ(bundle_type_of(""), "unknown");

  auto manifest = parse_release_manifest(R"({"version":"0.1.52","platforms":{
      "linux-x86_64":{"url":"https://x/plain","signature":"s1"},
      "linux-x86_64-deb":{"url":"https://x/deb","signature":"s2"},
      "windows-x86_64":{"url":"https://x/win","signature":"s3"}}})");
  ASSERT_TRUE(manifest);
  struct Case {
    const char* bundle;
    const char* running;
    std::optional<std::string> url;  // none: no release
  } cases[] = {
      {"deb", "0.1.51", "https://x/deb"},   {"unknown", "0.1.51", "https://x/plain"},
      {"rpm", "0.1.51", "https://x/plain"}, {"deb", "0.1.52", std::nullopt},
      {"deb", "0.1.53", std::nullopt},
  };
  for (const auto& c : cases) {
    auto release = newer_release(*manifest, c.running, platform_keys("linux", "x86_64", c.bundle));
    ASSERT_TRUE(release) << release.error().to_string();
    if (!c.url) {
      EXPECT_FALSE(*release) << c.bundle << " " << c.running;
    } else {
      ASSERT_TRUE(*release);
      EXPECT_EQ((*release)->url, *c.url);
      EXPECT_EQ((*release)->version, "0.1.52");
    }
  }
  auto windows_only =
      parse_release_manifest(R"({"version":"0.1.52","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})");
  auto missing = newer_release(*windows_only, "0.1.51", platform_keys("linux", "x86_64", "deb"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "the release manifest has no platform entry linux-x86_64-deb or linux-x86_64");
  // Not newer: no release, even without an entry for this platform.
  auto same = newer_release(*windows_only, "0.1.52", platform_keys("linux", "x86_64", "deb"));
  ASSERT_TRUE(same);
  EXPECT_FALSE(*same);
}

TEST(UpdateCheck, EndpointPlaceholders) {
  UpdateCheckConfig config;
  config.current_version = "0.1.51";
  config.bundle_type = "deb";
  EXPECT_EQ(endpoint_address("https://h/Vireoscope/{{target}}/latest.json", config),
            "https://h/Vireoscope/linux/latest.json");
  EXPECT_EQ(
      endpoint_address("https://h/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/{{current_version}}?b={{bundle_type}}", config),
      "https://h/linux/x86_64/0.1.51?b=deb");
  EXPECT_EQ(updater_user_agent("0.1.51"), "Pennyvale-Updater/0.1.51");
}

TEST(UpdaterRecords, WireForms) {
  records::UpdaterError error{records::UpdatePhase::verifying, "missing_public_key",
                              "updater public key is missing from app.config().plugins"};
  EXPECT_EQ(updater_error_text(error),
            R"({"code":"missing_public_key","message":"updater public key is missing from app.config().plugins",)"
            R"("phase":"verifying"})");
  records::UpdateProgress first{7, records::UpdatePhase::checking, 0, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(update_progress_text(first),
            R"({"operationId":7,"phase":"checking","downloadedBytes":0,"totalBytes":null,"percent":null,)"
            R"("bytesPerSecond":null})");
  records::UpdateProgress odd{7, records::UpdatePhase::downloading,        10,
                              0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  EXPECT_EQ(update_progress_text(odd),
            R"({"operationId":7,"phase":"downloading","downloadedBytes":10,"totalBytes":0,"percent":null,)"
            R"("bytesPerSecond":null})");
  records::UpdateProgress done{7, records::UpdatePhase::verifying, 5, 5, 100.0, std::nullopt};
  EXPECT_EQ(update_progress_text(done),
            R"({"operationId":7,"phase":"verifying","downloadedBytes":5,"totalBytes":5,"percent":100.0,)"
            R"("bytesPerSecond":null})");
  EXPECT_EQ(phase_log_form(records::UpdatePhase::installing), "Installing");
  EXPECT_EQ(phase_log_form(records::UpdatePhase::downloading), "Downloading");
}

}  // namespace
}  // namespace pv::updater

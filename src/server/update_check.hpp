// The update check's pure parts: reading the published manifest and comparing
// versions. The transfer itself is a `curl` child process (see info_routes.cpp).
#pragma once

#include <string>
#include <string_view>

#include "app/program_constants.hpp"
#include "util/json_text.hpp"

namespace vorn {

inline constexpr const char* kCurrentVersion = kProductVersion;
inline constexpr const char* kDisplayVersion = "2.0.0 (Native Edition)";
// The manifest entry for this build's platform.
inline constexpr const char* kManifestPlatformKey = "linux-x86_64";

struct UpdateManifest {
  std::string version = kCurrentVersion;
  std::string notes;
  std::string download_url;  // the default download page when the manifest names none
  std::string pub_date;
};

// Members read from a manifest document; anything missing or of another type keeps its default.
UpdateManifest read_update_manifest(const Json& document, const std::string& default_download_url);

// Whether `candidate` is newer than `current`: leading 'v's dropped, dot-separated
// unsigned 32-bit pieces (pieces that are not numbers are dropped, not zero),
// compared position by position with missing positions as 0.
bool is_newer_version(std::string_view candidate, std::string_view current);

// The host name of an http(s) URL ("downloads.vorn.example"), for the offline message.
std::string url_host_name(std::string_view url);

}  // namespace vorn

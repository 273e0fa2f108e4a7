// Manifest reading and version comparison.
#include "server/update_check.hpp"

#include <cstdint>
#include <vector>

namespace vorn {
namespace {

// A piece qualifies when it is decimal digits with at most one leading '+', and fits 32 bits.
bool parse_piece(std::string_view piece, std::uint32_t& value) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return false;
  std::uint64_t number = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<unsigned>(c - '0');
    if (number > UINT32_MAX) return false;
  }
  value = static_cast<std::uint32_t>(number);
  return true;
}

std::vector<std::uint32_t> version_numbers(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  std::vector<std::uint32_t> numbers;
  for (;;) {
    const std::size_t dot = text.find('.');
    std::uint32_t value = 0;
    if (parse_piece(text.substr(0, dot), value)) numbers.push_back(value);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return numbers;
}

}  // namespace

UpdateManifest read_update_manifest(const Json& document, const std::string& default_download_url) {
  UpdateManifest manifest;
  manifest.version = string_member(document, "version", kCurrentVersion);
  manifest.notes = string_member(document, "notes", "");
  manifest.pub_date = string_member(document, "pub_date", "");
  manifest.download_url = default_download_url;
  if (document.is_object()) {
    const auto platforms = document.find("platforms");
    if (platforms != document.end() && platforms->is_object()) {
      const auto entry = platforms->find(kManifestPlatformKey);
      if (entry != platforms->end()) manifest.download_url = string_member(*entry, "url", default_download_url);
    }
  }
  return manifest;
}

bool is_newer_version(std::string_view candidate, std::string_view current) {
  const std::vector<std::uint32_t> theirs = version_numbers(candidate);
  const std::vector<std::uint32_t> ours = version_numbers(current);
  for (std::size_t i = 0; i < std::max(theirs.size(), ours.size()); ++i) {
    const std::uint32_t a = i < theirs.size() ? theirs[i] : 0;
    const std::uint32_t b = i < ours.size() ? ours[i] : 0;
    if (a != b) return b < a;
  }
  return false;
}

std::string url_host_name(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find_first_of("/?#"));
  if (const std::size_t at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  // An IPv6 literal keeps its brackets; otherwise the port goes.
  url = url.starts_with('[') ? url.substr(0, url.find(']') + 1) : url.substr(0, url.find(':'));
  return std::string(url);
}

}  // namespace vorn

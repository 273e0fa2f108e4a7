// Path masking for certificates.
#include "certificate/path_masking.hpp"
#include "util/utf8_text.hpp"

#include <cctype>

namespace vorn {
namespace {

// Finds the one path component that names a user and replaces it with a fixed mask. Both public
// functions rely on the same search, so a path and the messages that mention it are masked alike.
// The home folder is tried first, then the well-known user roots.
constexpr std::string_view kMask = "***";

// The byte range [begin, end) of the component to mask.
struct Span {
  // Half-open, so end - begin is the number of bytes to replace.
  std::size_t begin;
  std::size_t end;
};

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

std::size_t component_end(std::string_view path, std::size_t begin) {
  std::size_t end = begin;
  while (end < path.size() && !is_separator(path[end])) ++end;
  return end;
}

std::optional<Span> user_component(std::string_view path, std::optional<std::string_view> home_folder) {
  if (home_folder) {
    // Trailing slashes are dropped so that "/root/" and "/root" behave alike; a lone "/" stays and
    // is rejected below.
    std::string_view home = *home_folder;
    while (home.size() > 1 && home.ends_with('/')) home.remove_suffix(1);
    const std::size_t last_slash = home.rfind('/');
    // The slash after the prefix is required: without it, home "/root" would also match
    // "/rootkit/x".
    const bool is_inside =
        path == home || (path.starts_with(home) && path.size() > home.size() && path[home.size()] == '/');
    if (home.starts_with('/') && home.size() > 1 && last_slash != std::string_view::npos && is_inside) {
      return Span{last_slash + 1, home.size()};
    }
  }
  // Each start is the length of its prefix: 6 for "/home/", 7 for "/Users/", 9 for a drive such as
  // "C:" plus "\Users\".
  std::size_t begin = std::string_view::npos;
  if (path.starts_with("/home/")) {
    begin = 6;
  } else if (path.starts_with("/Users/")) {
    begin = 7;
  } else if (path.size() >= 9 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
             starts_with_ignoring_ascii_case(path.substr(2), "\\users\\")) {
    begin = 9;
  }
  if (begin == std::string_view::npos) return std::nullopt;
  const std::size_t end = component_end(path, begin);
  // "/home/" with nothing after it names nobody and stays unchanged.
  if (end == begin) return std::nullopt;
  return Span{begin, end};
}

// Bytes from 0x80 up belong to non-ASCII UTF-8 characters, so "/home/jos" does not match inside
// "/home/josé".
bool continues_a_name(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

std::string mask_user_path(std::string_view path, std::optional<std::string_view> home_folder) {
  std::string out(path);
  if (const auto span = user_component(path, home_folder)) out.replace(span->begin, span->end - span->begin, kMask);
  return out;
}

std::string mask_user_path_in_text(std::string_view text, std::string_view path,
                                   std::optional<std::string_view> home_folder) {
  const auto span = user_component(path, home_folder);
  if (!span) return std::string(text);
  // The search text runs from the path's start through the user folder, so mentions of other files
  // in that folder are masked too.
  const std::string_view unmasked = path.substr(0, span->end);
  const std::string masked = std::string(path.substr(0, span->begin)) + std::string(kMask);
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t found = text.find(unmasked, at);
    if (found == std::string_view::npos) break;
    const std::size_t after = found + unmasked.size();
    // "/home/a" must not touch "/home/anna".
    if (after < text.size() && continues_a_name(text[after])) {
      // A longer name is copied whole, and the search resumes after the matched part.
      out.append(text.substr(at, after - at));
    } else {
      out.append(text.substr(at, found - at));
      out.append(masked);
    }
    at = after;
  }
  // Copies what follows the last match, or the whole text if there was none.
  out.append(text.substr(std::min(at, text.size())));
  return out;
}

}  // namespace vorn

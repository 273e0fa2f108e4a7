// Folder listing through std::filesystem (portable; entries are examined, never opened).
#include "storage/folder_listing.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "util/utf8_text.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// Works on the text alone and does not resolve links. "/a/./b/../c//" becomes "/a/c/" and then
// "/a/c"; the length test keeps the root as "/".
std::string normal_form(std::string_view path_text) {
  std::string text = fs::path(std::string(path_text)).lexically_normal().string();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

// Expects the output of normal_form: absolute, with no trailing slash. "/srv/data" gives "/srv";
// in "/srv" the last slash is at 0, where a plain cut would leave an empty text, so "/" is
// returned.
std::string parent_of(const std::string& path) {
  if (path == "/") return path;
  const std::size_t cut = path.rfind('/');
  return cut == 0 ? std::string("/") : path.substr(0, cut);
}

// Shared by the three places in list_folder where the file system can fail: the status query,
// opening the folder and stepping through it.
Status folder_error(const std::string& path, const std::error_code& error) {
  if (error == std::errc::no_such_file_or_directory) {
    return Status::error(Status::Kind::kNotFound, "Folder not found: " + path);
  }
  if (error == std::errc::permission_denied) {
    return Status::error(Status::Kind::kPermissionDenied, "Cannot read folder " + path + ": permission denied");
  }
  if (error == std::errc::not_a_directory) return Status::invalid("Not a folder: " + path);
  return Status::io_error("Cannot read folder " + path + ": " + error.message());
}

// Folders first, then names without regard to ASCII case, then bytes for a stable order.
bool listed_before(const ListedEntry& a, const ListedEntry& b) {
  if (a.is_directory != b.is_directory) return a.is_directory;
  const bool folded_less = std::lexicographical_compare(
      a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
      [](char x, char y) { return ascii_lower(x) < ascii_lower(y); });
  const bool folded_greater = std::lexicographical_compare(
      b.name.begin(), b.name.end(), a.name.begin(), a.name.end(),
      [](char x, char y) { return ascii_lower(x) < ascii_lower(y); });
  // When neither name is less, they differ at most in case, and the bytes decide: "README" comes
  // before "readme". Without that last step their order could vary between listings.
  if (folded_less || folded_greater) return folded_less;
  return a.name < b.name;
}

// The policy's look-ups for the entries of one folder, told what the listing already
// found: the folder's own resolved form, and the links that lead nowhere (a chain too
// long, or a target that is gone), which every look-up would follow in vain again.
struct ListingLookups {
  const SafetyEnvironment& system;
  std::string folder;
  std::optional<std::string> resolved_folder;
  std::string dead_end;  // the entry being judged, when it is a link that leads nowhere

  SafetyEnvironment environment() {
    SafetyEnvironment judged = system;
    if (system.resolve) {
      judged.resolve = [this](std::string_view path) -> std::optional<std::string> {
        if (path == dead_end) return std::nullopt;
        if (path == folder) return resolved_folder;
        return system.resolve(path);
      };
    }
    if (system.is_device) {
      judged.is_device = [this](std::string_view path) { return path != dead_end && system.is_device(path); };
    }
    return judged;
  }
};

ListedEntry describe_entry(const fs::directory_entry& entry, const std::string& folder, ListingLookups& lookups,
                           const SafetyEnvironment& environment) {
  ListedEntry listed;
  listed.name = entry.path().filename().string();
  listed.path = (folder == "/" ? "" : folder) + "/" + listed.name;
  std::error_code error;
  listed.is_link = entry.is_symlink(error);
  // One look through a link: each look follows its whole chain again.
  const fs::file_status followed = listed.is_link ? entry.status(error) : entry.symlink_status(error);
  lookups.dead_end = listed.is_link && !fs::exists(followed) ? listed.path : std::string();
  listed.is_directory = fs::is_directory(followed);
  if (fs::is_regular_file(followed)) {
    const std::uintmax_t size = entry.file_size(error);
    if (!error) listed.size_bytes = size;
  }
  const SafetyVerdict verdict = check_target(listed.path, environment);
  if (!verdict.allowed) listed.refusal = verdict.refusal;
  return listed;
}

}  // namespace

Result<FolderListing> list_folder(std::string_view path_text, const SafetyEnvironment& environment) {
  if (path_text.empty() || path_text.front() != '/') {
    return Status::invalid("Not an absolute path: " + std::string(path_text));
  }
  FolderListing listing;
  listing.path = normal_form(path_text);
  listing.parent = parent_of(listing.path);

  std::error_code error;
  const fs::file_status status = fs::status(listing.path, error);
  if (error) return folder_error(listing.path, error);
  if (!fs::is_directory(status)) return Status::invalid("Not a folder: " + listing.path);
  fs::directory_iterator entries(listing.path, error);
  if (error) return folder_error(listing.path, error);

  const SafetyVerdict verdict = check_target(listing.path, environment);
  if (!verdict.allowed) listing.refusal = verdict.refusal;
  ListingLookups lookups{environment, listing.path,
                         environment.resolve ? environment.resolve(listing.path) : std::nullopt, {}};
  const SafetyEnvironment judged = lookups.environment();
  for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) return folder_error(listing.path, error);
    // Names cross to the console as text; one that is not UTF-8 could not be sent back.
    if (!is_valid_utf8(entries->path().filename().string())) {
      ++listing.unnamed_entries;
      continue;
    }
    if (listing.entries.size() == kMaxListedEntries) {
      listing.is_truncated = true;
      break;
    }
    listing.entries.push_back(describe_entry(*entries, listing.path, lookups, judged));
  }
  if (error) return folder_error(listing.path, error);
  std::sort(listing.entries.begin(), listing.entries.end(), listed_before);
  return listing;
}

}  // namespace vorn

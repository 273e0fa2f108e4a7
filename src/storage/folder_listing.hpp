// One folder's entries for the console's built-in file browser: read only, sorted
// folders first, each entry marked with the safety policy's refusal so the operator
// sees before queueing what a job would refuse. Nothing is opened for writing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/safety_policy.hpp"
#include "util/status.hpp"

namespace vorn {

struct ListedEntry {
  std::string name;
  std::string path;
  bool is_directory = false;  // links followed, as the scan does
  bool is_link = false;
  std::uint64_t size_bytes = 0;  // regular files only
  std::string refusal;           // empty when a job may take it
};

struct FolderListing {
  std::string path;    // absolute, normalised, no trailing separator (except "/")
  std::string parent;  // equal to path at the root
  std::string refusal;  // the policy's word on the folder itself
  std::vector<ListedEntry> entries;
  bool is_truncated = false;  // more than kMaxListedEntries entries
  std::uint64_t unnamed_entries = 0;  // names that are not UTF-8 text, left out
};

inline constexpr std::size_t kMaxListedEntries = 10000;

// Lists the folder at an absolute path. Failures: kInvalidInput (relative path or not
// a folder), kNotFound, kPermissionDenied, kIoError; the message names the path.
Result<FolderListing> list_folder(std::string_view path_text, const SafetyEnvironment& environment);

}  // namespace vorn

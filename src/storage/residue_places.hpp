// Where residue lives below the home and the cache folder (on Windows below the
// profile and %LOCALAPPDATA%): the shell and editor histories, the browsers' caches
// with the programs that use them, the names of Explorer's caches and recent list, and
// the entries of the system's services in /tmp that are nobody's residue. Tables only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct ResiduePlace {
  std::vector<std::string> steps;  // entry names below the home
  std::string_view name;           // what the item is called; empty: the last step
};

struct BrowserCachePlace {
  std::vector<std::string> steps;  // entry names below the cache folder
  std::string_view browser;
  std::vector<std::string_view> programs;  // process names that mean the browser runs
  // Set when the steps lead to a folder of profiles, each holding its cache here.
  std::string_view profile_cache;
};

const std::vector<ResiduePlace>& shell_history_places();
const std::vector<ResiduePlace>& editor_history_places();
const std::vector<BrowserCachePlace>& browser_cache_places();
const std::vector<BrowserCachePlace>& windows_browser_cache_places();

// Explorer's thumbnail caches (thumbcache_*.db and their index) in its cache folder.
bool is_thumbnail_cache(std::string_view name);
// The entries of the Recent folder that are the recent list: its shortcuts and the two
// folders of jump lists.
bool is_recent_entry(std::string_view name);

// Entries at the top of a temp folder that belong to running sessions and services
// (X and ICE sockets, systemd's private folders) or to this program.
bool is_service_entry(std::string_view name);

}  // namespace vorn

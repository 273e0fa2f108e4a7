// The residue places' tables; see residue_places.hpp.
#include "storage/residue_places.hpp"

#include "util/utf8_text.hpp"

namespace vorn {

const std::vector<ResiduePlace>& shell_history_places() {
  static const std::vector<ResiduePlace> places = {
      {{".bash_history"}, {}},
      {{".zsh_history"}, {}},
      {{".histfile"}, {}},
      {{".sh_history"}, {}},
      {{".ksh_history"}, {}},
      {{".python_history"}, {}},
      {{".node_repl_history"}, {}},
      {{".mysql_history"}, {}},
      {{".psql_history"}, {}},
      {{".sqlite_history"}, {}},
      {{".local", "share", "fish", "fish_history"}, {}},
  };
  return places;
}

const std::vector<ResiduePlace>& editor_history_places() {
  static const std::vector<ResiduePlace> places = {
      {{".viminfo"}, {}},
      {{"_viminfo"}, {}},  // Vim on Windows
      {{".lesshst"}, {}},
      {{".local", "share", "nano", "search_history"}, "nano search history"},
      {{".local", "share", "nano", "filepos_history"}, "nano cursor positions"},
      {{".local", "state", "nvim", "shada"}, "Neovim history (shada)"},
      {{".local", "share", "nvim", "shada"}, "Neovim history (shada)"},
  };
  return places;
}

const std::vector<BrowserCachePlace>& browser_cache_places() {
  // Program names as /proc/<pid>/comm and the executable's name give them.
  static const std::vector<BrowserCachePlace> places = {
      {{"chromium"}, "Chromium", {"chromium", "chromium-browser"}, {}},
      {{"google-chrome"}, "Google Chrome", {"chrome", "google-chrome"}, {}},
      {{"BraveSoftware", "Brave-Browser"}, "Brave", {"brave", "brave-browser"}, {}},
      {{"microsoft-edge"}, "Microsoft Edge", {"msedge", "microsoft-edge"}, {}},
      {{"vivaldi"}, "Vivaldi", {"vivaldi", "vivaldi-bin"}, {}},
      {{"opera"}, "Opera", {"opera"}, {}},
      {{"mozilla", "firefox"}, "Firefox", {"firefox", "firefox-esr", "firefox-bin"}, "cache2"},
  };
  return places;
}

const std::vector<BrowserCachePlace>& windows_browser_cache_places() {
  // Below %LOCALAPPDATA%; each "User Data" (Firefox: "Profiles") folder holds one
  // folder per profile. Program names as running_program_names gives them.
  static const std::vector<BrowserCachePlace> places = {
      {{"Google", "Chrome", "User Data"}, "Google Chrome", {"chrome"}, "Cache"},
      {{"Microsoft", "Edge", "User Data"}, "Microsoft Edge", {"msedge"}, "Cache"},
      {{"BraveSoftware", "Brave-Browser", "User Data"}, "Brave", {"brave"}, "Cache"},
      {{"Chromium", "User Data"}, "Chromium", {"chromium"}, "Cache"},
      {{"Vivaldi", "User Data"}, "Vivaldi", {"vivaldi"}, "Cache"},
      {{"Mozilla", "Firefox", "Profiles"}, "Firefox", {"firefox"}, "cache2"},
  };
  return places;
}

bool is_thumbnail_cache(std::string_view name) { return starts_with_ignoring_ascii_case(name, "thumbcache_"); }

bool is_recent_entry(std::string_view name) {
  return (name.size() > 4 && equals_ignoring_ascii_case(name.substr(name.size() - 4), ".lnk")) ||
         equals_ignoring_ascii_case(name, "AutomaticDestinations") ||
         equals_ignoring_ascii_case(name, "CustomDestinations");
}

bool is_service_entry(std::string_view name) {
  // Besides the system's own: folders and files other programs keep for as long as they
  // run, old-looking because they are rarely written (a Java runtime's performance data,
  // tmux and ssh-agent sockets, a Kerberos ticket cache); taking one breaks that program.
  for (std::string_view prefix : {"systemd-private-", "snap-private-tmp", ".X11-unix", ".ICE-unix", ".XIM-unix",
                                  ".font-unix", ".Test-unix", "VornShredder", "hsperfdata_", "tmux-", "ssh-",
                                  "krb5cc", "pulse-", "dbus-", "runtime-", "screen-", ".com.google.Chrome"}) {
    if (name.starts_with(prefix)) return true;
  }
  return name.starts_with(".X") && name.ends_with("-lock");
}

}  // namespace vorn

// The residue places' tables; see residue_places.hpp.
#include "storage/residue_places.hpp"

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

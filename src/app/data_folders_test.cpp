#include "app/data_folders.hpp"

#include <gtest/gtest.h>

#include <map>

#include "certificate/certificate_test_support.hpp"

namespace vorn {
namespace {

TEST(DataFolders, PicksTheFirstUsableBase) {
  const struct {
    std::map<std::string, std::string> environment;
    const char* app_data;
  } cases[] = {
      {{{"XDG_DATA_HOME", "/data/x"}, {"HOME", "/home/ann"}}, "/data/x/VornShredder"},
      {{{"HOME", "/home/ann"}}, "/home/ann/.local/share/VornShredder"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/ann"}}, "/home/ann/.local/share/VornShredder"},
      {{{"XDG_DATA_HOME", "relative/dir"}, {"HOME", "/home/ann"}}, "/home/ann/.local/share/VornShredder"},
      {{{"HOME", "relative"}}, "/tmp/t/VornShredder"},
      {{}, "/tmp/t/VornShredder"},
  };
  for (const auto& c : cases) {
    const auto lookup = [&](const std::string& name) -> std::optional<std::string> {
      auto it = c.environment.find(name);
      if (it == c.environment.end()) return std::nullopt;
      return it->second;
    };
    const DataFolders folders = locate_data_folders(lookup, "/tmp/t");
    EXPECT_EQ(folders.app_data, c.app_data);
    EXPECT_EQ(folders.certificates, folders.app_data / "certificates");
    EXPECT_EQ(folders.web_view, folders.app_data / "WebView2");
  }
  // Two data folders never share a temp folder for pending copies.
  const auto base = [](const char* value) {
    return [value](const std::string& name) -> std::optional<std::string> {
      return name == "XDG_DATA_HOME" ? std::optional<std::string>(value) : std::nullopt;
    };
  };
  EXPECT_NE(locate_data_folders(base("/a"), "/tmp").pending_temp_name,
            locate_data_folders(base("/b"), "/tmp").pending_temp_name);
}

// What an older version left readable to every local user is closed at start-up;
// what is not ours to change (a link's target) is left alone.
TEST(DataFolders, StartUpMakesTheDataFolderPrivate) {
  testing::TempFolder temp;
  namespace fs = std::filesystem;
  const auto lookup = [&](const std::string& name) -> std::optional<std::string> {
    if (name == "XDG_DATA_HOME") return (temp.path() / "data").string();
    return std::nullopt;
  };
  const DataFolders folders = locate_data_folders(lookup, "/tmp");
  for (const fs::path& folder : {folders.certificates, folders.pending, folders.web_view / "sub"}) {
    fs::create_directories(folder);
  }
  const fs::path outside = temp.path() / "outside.txt";
  for (const fs::path& file : {folders.app_data / "settings.json", folders.certificates / "cert_VS-1.json",
                               folders.pending / "cert_VS-2.json", outside}) {
    testing::write_text_file(file, "{}");
  }
  fs::create_symlink(outside, folders.certificates / "cert_link.json");
  const auto open_to_all = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
  for (const fs::path& entry : fs::recursive_directory_iterator(temp.path())) {
    if (!fs::is_symlink(entry)) fs::permissions(entry, fs::is_directory(entry) ? open_to_all : fs::perms(0644));
  }

  ensure_data_folders(folders);
  const auto mode = [](const fs::path& entry) { return fs::symlink_status(entry).permissions() & fs::perms::all; };
  const struct {
    fs::path entry;
    fs::perms mode;
  } cases[] = {
      {folders.app_data, fs::perms(0700)},
      {folders.certificates, fs::perms(0700)},
      {folders.pending, fs::perms(0700)},
      {folders.web_view, fs::perms(0700)},
      {folders.app_data / "settings.json", fs::perms(0600)},
      {folders.certificates / "cert_VS-1.json", fs::perms(0600)},
      {folders.pending / "cert_VS-2.json", fs::perms(0600)},
      {outside, fs::perms(0644)},
  };
  for (const auto& c : cases) EXPECT_EQ(mode(c.entry), c.mode) << c.entry;
}

}  // namespace
}  // namespace vorn

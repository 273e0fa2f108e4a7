#include "app/data_folders.hpp"

#include <gtest/gtest.h>

#include <map>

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
}

}  // namespace
}  // namespace vorn

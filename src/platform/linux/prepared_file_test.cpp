#include "platform/prepared_file.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace vorn::platform {
namespace {

namespace fs = std::filesystem;

struct Folder {
  fs::path path;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "vorn-prepared-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(path)) found.insert(entry.path().filename().string());
    return found;
  }
};

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Written long before it is committed, the file still counts as written at the commit:
// the vault orders its files by that time.
TEST(PreparedFile, CommitPutsTheBytesInPlaceStampedNow) {
  Folder folder;
  ASSERT_FALSE(folder.path.empty());
  const fs::path file = folder.path / "cert_a.json";
  { std::ofstream(file) << "old"; }
  Result<PreparedFile> prepared = PreparedFile::write(file, "new text");
  ASSERT_TRUE(prepared.is_ok()) << prepared.status().message();
  EXPECT_EQ(read(file), "old");
  ASSERT_EQ(folder.names().size(), 2u);
  for (const std::string& name : folder.names()) {
    if (name == "cert_a.json") continue;
    EXPECT_TRUE(name.starts_with("cert_a.json.tmp-")) << name;
    const utimbuf long_ago{1'000'000'000, 1'000'000'000};
    ASSERT_EQ(::utime((folder.path / name).c_str(), &long_ago), 0);
  }
  const auto before = fs::file_time_type::clock::now() - std::chrono::seconds(5);
  ASSERT_TRUE(prepared.value().commit().is_ok());
  EXPECT_EQ(read(file), "new text");
  EXPECT_GT(fs::last_write_time(file), before);
  struct stat facts {};
  ASSERT_EQ(::stat(file.c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0600u);
  EXPECT_EQ(folder.names(), std::set<std::string>{"cert_a.json"});
  EXPECT_FALSE(prepared.value().commit().is_ok());  // once only
}

// Never committed, or its folder gone by the commit: nothing is left behind and the
// old file stays whole.
TEST(PreparedFile, WhatIsNotCommittedLeavesNothing) {
  Folder folder;
  ASSERT_FALSE(folder.path.empty());
  const fs::path file = folder.path / "vault" / "cert_a.json";
  fs::create_directories(file.parent_path());
  { std::ofstream(file) << "old"; }
  {
    Result<PreparedFile> dropped = PreparedFile::write(file, "never");
    ASSERT_TRUE(dropped.is_ok());
    PreparedFile moved = std::move(dropped).value();
  }
  EXPECT_EQ(read(file), "old");
  EXPECT_EQ(fs::directory_iterator(file.parent_path())->path().filename(), "cert_a.json");

  {
    Result<PreparedFile> stranded = PreparedFile::write(file, "new");
    ASSERT_TRUE(stranded.is_ok());
    fs::rename(file.parent_path(), folder.path / "aside");
    { std::ofstream(file.parent_path()) << "a file where the folder was"; }
    EXPECT_FALSE(stranded.value().commit().is_ok());
    // What could not be put in place can still be read back, to keep it some other way.
    std::string back;
    EXPECT_TRUE(stranded.value().read_back([&back](std::string_view piece) { back += piece; }).is_ok());
    EXPECT_EQ(back, "new");
  }
  EXPECT_EQ(read(folder.path / "aside" / "cert_a.json"), "old");
  std::set<std::string> aside;
  for (const auto& entry : fs::directory_iterator(folder.path / "aside")) aside.insert(entry.path().filename().string());
  EXPECT_EQ(aside, std::set<std::string>{"cert_a.json"});
}

}  // namespace
}  // namespace vorn::platform

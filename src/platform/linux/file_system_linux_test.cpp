// Opening a folder by path: symbolic links on the way are followed only when root or
// the running user owns them (a link another user put in a shared folder must not send
// a job elsewhere). Root only: the links are given to another user with lchown.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_system.hpp"
#include "engine/shred_test_support.hpp"
#include "skip_or_fail.hpp"

namespace vorn::platform {
namespace {

namespace fs = std::filesystem;
constexpr uid_t kOtherUser = 65534;

void link_owned_by(const fs::path& link, const fs::path& target, uid_t owner) {
  fs::create_directory_symlink(target, link);
  ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0) << link;
}

TEST(FileSystemLinux, FollowsOnlyLinksOfRootOrTheRunningUser) {
  if (::geteuid() != 0) SKIP_OR_FAIL_IN_CI() << "needs root to give a link to another user";
  testing::TempFolder temp;
  const fs::path root = temp.path();
  fs::create_directories(root / "home/Documents/files");
  fs::create_directories(root / "shared");
  link_owned_by(root / "shared/placed", root / "home/Documents", kOtherUser);
  link_owned_by(root / "shared/own", root / "home/Documents", 0);
  link_owned_by(root / "shared/relative-own", "../home", 0);
  // A trusted link that leads through an untrusted one.
  link_owned_by(root / "shared/via", root / "shared/placed", 0);

  const struct {
    fs::path path;
    const char* refused_link;  // nothing when it opens
  } cases[] = {
      {root / "shared/own/files", nullptr},
      {root / "shared/relative-own/Documents/files", nullptr},
      {root / "home/Documents/../Documents/files", nullptr},
      {root / "shared/placed/files", "/shared/placed"},
      {root / "shared/placed", "/shared/placed"},
      {root / "shared/via/files", "/shared/placed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto folder = system_file_system().open_folder(c.path.string());
    if (c.refused_link == nullptr) {
      ASSERT_TRUE(folder.is_ok()) << folder.status().message();
      auto info = folder.value()->metadata();
      ASSERT_TRUE(info.is_ok());
      EXPECT_EQ(info.value().kind, FileKind::kDirectory);
      EXPECT_TRUE(fs::equivalent(c.path, root / "home/Documents/files") ||
                  fs::equivalent(c.path, root / "home/Documents"));
    } else {
      ASSERT_FALSE(folder.is_ok());
      EXPECT_EQ(folder.status().kind(), Status::Kind::kPermissionDenied);
      EXPECT_EQ(folder.status().message(), "it passes through a symbolic link that belongs to another user (uid 65534): " +
                                               (root.string() + c.refused_link));
    }
  }
}

TEST(FileSystemLinux, OpensPlainPathsAndSaysWhyOthersFail) {
  testing::TempFolder temp;
  fs::create_directories(temp.path() / "a/b");
  std::ofstream(temp.path() / "a/file.txt") << "x";
  EXPECT_TRUE(system_file_system().open_folder((temp.path() / "a/b/").string()).is_ok());
  EXPECT_TRUE(system_file_system().open_folder("/").is_ok());
  EXPECT_EQ(system_file_system().open_folder((temp.path() / "a/missing").string()).status().kind(),
            Status::Kind::kNotFound);
  EXPECT_EQ(system_file_system().open_folder((temp.path() / "a/file.txt").string()).status().kind(),
            Status::Kind::kNotFound);  // not a folder: it does not lead to what was asked for
}

}  // namespace
}  // namespace vorn::platform

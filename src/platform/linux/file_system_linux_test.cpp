// Opening a folder by path: symbolic links on the way are followed only when root or
// the running user owns them (a link another user put in a shared folder must not send
// a job elsewhere). Root only: the links are given to another user with lchown.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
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

// Sets or clears an inode flag of `path`; false when the file system or the caller cannot.
bool set_flag(const fs::path& path, int flag, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | flag) : (flags & ~flag);
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// EPERM from an immutable or append-only entry, or an immutable folder, names that cause:
// "Operation not permitted" alone leaves the operator guessing.
TEST(FileSystemLinux, RefusalsOfFlaggedEntriesNameTheFlag) {
  if (::geteuid() != 0) SKIP_OR_FAIL_IN_CI() << "needs root (CAP_LINUX_IMMUTABLE) to mark a file immutable";
  testing::TempFolder temp;
  std::ofstream(temp.path() / "locked.txt") << "x";
  std::ofstream(temp.path() / "log.txt") << "x";
  fs::create_directory(temp.path() / "frozen");
  std::ofstream(temp.path() / "frozen/inner.txt") << "x";
  const struct {
    fs::path flagged;
    int flag;
  } marks[] = {{temp.path() / "locked.txt", FS_IMMUTABLE_FL}, {temp.path() / "log.txt", FS_APPEND_FL},
               {temp.path() / "frozen", FS_IMMUTABLE_FL}};
  for (const auto& mark : marks) {
    if (!set_flag(mark.flagged, mark.flag, true)) SKIP_OR_FAIL_IN_CI() << "this file system takes no inode flags";
  }
  struct Unmark {
    decltype(marks)& all;
    ~Unmark() {
      for (const auto& mark : all) set_flag(mark.flagged, mark.flag, false);
    }
  } unmark{marks};

  auto folder = system_file_system().open_folder(temp.path().string());
  ASSERT_TRUE(folder.is_ok());
  const Status locked = folder.value()->open_file("locked.txt", OpenMode::kWrite).status();
  EXPECT_EQ(locked.kind(), Status::Kind::kPermissionDenied);
  EXPECT_EQ(locked.message(), std::string("Operation not permitted: the entry is marked immutable (chattr +i); "
                                          "root can clear that with chattr -i"));
  EXPECT_NE(folder.value()->remove_file("log.txt").message().find("append-only (chattr +a)"), std::string::npos);
  auto frozen = folder.value()->open_folder("frozen");
  ASSERT_TRUE(frozen.is_ok());
  EXPECT_NE(frozen.value()->remove_file("inner.txt").message().find("the folder holding it is marked immutable"),
            std::string::npos);
  // A refusal for another reason keeps the system's text alone.
  EXPECT_EQ(folder.value()->open_file("missing.txt", OpenMode::kWrite).status().kind(), Status::Kind::kNotFound);
  EXPECT_TRUE(fs::exists(temp.path() / "locked.txt") && fs::exists(temp.path() / "frozen/inner.txt"));
}

}  // namespace
}  // namespace vorn::platform

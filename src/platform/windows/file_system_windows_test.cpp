// The Windows file system of folder handles on real files: bytes on disk after writes
// through a handle, identity and link counts from the handle, renames that never
// replace, deletes of read-only entries, names that would leave the folder, trees
// deeper than MAX_PATH, links never followed, and a whole job through the engine.
#include "platform/file_system.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/item_texts.hpp"
#include "engine/shred_test_support.hpp"
#include "platform/path_text.hpp"
#include "platform/volumes.hpp"
#include "platform/sequential_file.hpp"
#include "platform/windows/windows_support.hpp"

namespace vorn::platform {
namespace {

namespace fs = std::filesystem;
using vorn::testing::read_file;
using vorn::testing::TempFolder;
using vorn::testing::write_file;

std::unique_ptr<Folder> open_or_fail(const std::string& path) {
  auto opened = system_file_system().open_folder(path);
  EXPECT_TRUE(opened.is_ok()) << path << ": " << opened.status().message();
  return opened.is_ok() ? std::move(opened).value() : nullptr;
}

std::string text_of(const fs::path& path) { return utf8_text(path.native()); }

// The path with '/' separators (mingw's generic_string keeps the '\\').
std::string generic_text_of(const fs::path& path) {
  std::string text = text_of(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(FileSystemWindows, WritesThroughTheHandleListsSortedAndKnowsTheFileAgain) {
  TempFolder dir;
  write_file(dir.path() / "b.bin", "original content");
  write_file(dir.path() / L"\u00e9t\u00e9 \u65e5\u672c.txt", "x");
  fs::create_directory(dir.path() / "a_folder");
  // Both separators name the same folder.
  for (const std::string& form : {text_of(dir.path()), generic_text_of(dir.path())}) {
    auto folder = open_or_fail(form);
    ASSERT_NE(folder, nullptr);
    auto names = folder->list();
    ASSERT_TRUE(names.is_ok()) << names.status().message();
    EXPECT_EQ(names.value(), (std::vector<std::string>{"a_folder", "b.bin", "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.txt"}));
  }
  auto folder = open_or_fail(text_of(dir.path()));
  ASSERT_NE(folder, nullptr);
  auto listed = folder->entry_metadata("b.bin");
  ASSERT_TRUE(listed.is_ok()) << listed.status().message();
  EXPECT_EQ(listed.value().kind, FileKind::kRegular);
  EXPECT_EQ(listed.value().size_bytes, 16u);
  EXPECT_EQ(listed.value().link_count, 1u);
  EXPECT_EQ(folder->entry_metadata("a_folder").value().kind, FileKind::kDirectory);

  auto file = folder->open_file("b.bin", OpenMode::kReadWrite);
  ASSERT_TRUE(file.is_ok()) << file.status().message();
  auto opened = file.value()->metadata();
  ASSERT_TRUE(opened.is_ok());
  EXPECT_EQ(opened.value().identity, listed.value().identity);
  ASSERT_TRUE(file.value()->seek(4).is_ok());
  ASSERT_TRUE(file.value()->write_all(bytes_of("XXXX")).is_ok());
  // A positioned read leaves the position where the writes left it.
  std::vector<std::uint8_t> head(4);
  ASSERT_EQ(file.value()->read_at(0, head).value(), 4u);
  EXPECT_EQ(std::string(head.begin(), head.end()), "orig");
  ASSERT_TRUE(file.value()->write_all(bytes_of("YY")).is_ok());
  ASSERT_TRUE(file.value()->flush().is_ok());
  EXPECT_EQ(read_file(dir.path() / "b.bin"), "origXXXXYYontent");
  ASSERT_TRUE(file.value()->truncate_to_zero().is_ok());
  EXPECT_EQ(file.value()->metadata().value().size_bytes, 0u);
  file.value().reset();
  EXPECT_EQ(fs::file_size(dir.path() / "b.bin"), 0u);

  // A file put in place of the name is another file (the first kept aside, so its
  // number is not simply given to the newcomer).
  fs::rename(dir.path() / "b.bin", dir.path() / "aside");
  write_file(dir.path() / "b.bin", "a newcomer");
  EXPECT_NE(folder->entry_metadata("b.bin").value().identity, listed.value().identity);
}

// A volume wipe checks, through its handle on the volume's root, that the volume is
// still the one the list named.
TEST(FileSystemWindows, AHeldFolderKnowsItsVolumeAsTheListNamesIt) {
  TempFolder folder;
  Result<HeldFolder> held = HeldFolder::open(folder.path());
  ASSERT_TRUE(held.is_ok()) << held.status().message();
  Result<std::vector<VolumeEntry>> volumes = list_volumes();
  ASSERT_TRUE(volumes.is_ok());
  const std::string drive = path_text(folder.path()).substr(0, 2) + "\\";  // "C:\\"
  const auto entry = std::find_if(volumes.value().begin(), volumes.value().end(),
                                  [&](const VolumeEntry& volume) { return volume.mount_point == drive; });
  ASSERT_NE(entry, volumes.value().end()) << drive;
  EXPECT_EQ(held.value().volume_identity(), volume_identity(*entry));
  // Its TRIM is defrag's re-trim of the drive the handle is on (Wine has no defrag to run),
  // which never says how much it trimmed.
  const Result<std::optional<std::uint64_t>> trimmed = held.value().discard_free_blocks();
  if (trimmed.is_ok()) {
    EXPECT_FALSE(trimmed.value().has_value());
  } else {
    EXPECT_NE(trimmed.status().message().find("defrag " + drive.substr(0, 2) + " /L"), std::string::npos)
        << trimmed.status().message();
  }
}

TEST(FileSystemWindows, CountsHardLinksByTheHandle) {
  TempFolder dir;
  write_file(dir.path() / "first", "shared");
  ASSERT_TRUE(CreateHardLinkW((dir.path() / "second").c_str(), (dir.path() / "first").c_str(), nullptr))
      << GetLastError();
  auto folder = open_or_fail(text_of(dir.path()));
  ASSERT_NE(folder, nullptr);
  const FileMetadata first = folder->entry_metadata("first").value();
  const FileMetadata second = folder->entry_metadata("second").value();
  EXPECT_EQ(first.link_count, 2u);
  EXPECT_EQ(second.link_count, 2u);
  EXPECT_EQ(first.identity, second.identity);
  ASSERT_TRUE(folder->remove_file("second").is_ok());
  EXPECT_EQ(folder->entry_metadata("first").value().link_count, 1u);
}

TEST(FileSystemWindows, RenamesWithoutReplacingAndRemovesReadOnlyEntries) {
  TempFolder dir;
  write_file(dir.path() / "keep", "keep me");
  write_file(dir.path() / "move", "move me");
  auto folder = open_or_fail(text_of(dir.path()));
  ASSERT_NE(folder, nullptr);

  EXPECT_FALSE(folder->rename("move", "keep").is_ok());
  EXPECT_EQ(read_file(dir.path() / "keep"), "keep me");
  const Status renamed = folder->rename("move", "moved");
  ASSERT_TRUE(renamed.is_ok()) << renamed.message();
  EXPECT_EQ(read_file(dir.path() / "moved"), "move me");
  EXPECT_FALSE(fs::exists(dir.path() / "move"));

  // Read-only: the attribute is lifted for the overwrite, and a delete gets past it.
  ASSERT_TRUE(SetFileAttributesW((dir.path() / "keep").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(folder->add_owner_write("keep").is_ok());
  EXPECT_EQ(GetFileAttributesW((dir.path() / "keep").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_TRUE(folder->open_file("keep", OpenMode::kWrite).is_ok());
  ASSERT_TRUE(SetFileAttributesW((dir.path() / "moved").c_str(), FILE_ATTRIBUTE_READONLY));
  const Status removed = folder->remove_file("moved");
  EXPECT_TRUE(removed.is_ok()) << removed.message();
  EXPECT_FALSE(fs::exists(dir.path() / "moved"));

  // Folders: a full one stays with its content, an empty one goes; remove_file never
  // takes a real folder.
  write_file(dir.path() / "full" / "inner", "inner");
  fs::create_directory(dir.path() / "empty");
  EXPECT_FALSE(folder->remove_folder("full").is_ok());
  EXPECT_EQ(read_file(dir.path() / "full" / "inner"), "inner");
  EXPECT_FALSE(folder->remove_file("empty").is_ok());
  EXPECT_TRUE(fs::exists(dir.path() / "empty"));
  const Status rmdir = folder->remove_folder("empty");
  EXPECT_TRUE(rmdir.is_ok()) << rmdir.message();
  EXPECT_FALSE(fs::exists(dir.path() / "empty"));
  EXPECT_FALSE(folder->remove_folder("keep").is_ok());
  EXPECT_TRUE(fs::exists(dir.path() / "keep"));
}

TEST(FileSystemWindows, RefusesNamesThatLeaveTheFolderOrNameAStream) {
  TempFolder dir;
  write_file(dir.path() / "canary", "outside");
  write_file(dir.path() / "inner" / "file", "inside");
  // What a name that is not UTF-8 would become if converted loosely.
  write_file(dir.path() / "inner" / L"\ufffd.txt", "replacement");
  auto folder = open_or_fail(text_of(dir.path() / "inner"));
  ASSERT_NE(folder, nullptr);
  const std::vector<std::string> names = {"",           ".",           "..", "..\\canary", "../canary",
                                          "file:hidden", "file::$DATA", text_of(dir.path() / "canary"),
                                          "\xff.txt"};
  for (const std::string& name : names) {
    EXPECT_FALSE(folder->entry_metadata(name).is_ok()) << name;
    EXPECT_FALSE(folder->open_file(name, OpenMode::kWrite).is_ok()) << name;
    EXPECT_FALSE(folder->remove_file(name).is_ok()) << name;
    EXPECT_FALSE(folder->rename("file", name).is_ok()) << name;
    EXPECT_FALSE(folder->open_folder(name).is_ok()) << name;
  }
  EXPECT_EQ(read_file(dir.path() / "canary"), "outside");
  EXPECT_EQ(read_file(dir.path() / "inner" / "file"), "inside");
  EXPECT_EQ(read_file(dir.path() / "inner" / L"\ufffd.txt"), "replacement");
}

// CreateDirectoryW with the "\\?\" form: the plain form stops at MAX_PATH.
void make_long_folder(const fs::path& path) { ASSERT_TRUE(CreateDirectoryW(system_path(path).c_str(), nullptr)); }

TEST(FileSystemWindows, WalksAndRemovesTreesDeeperThanThePathLimit) {
  TempFolder dir;
  fs::path deep = dir.path();
  std::vector<std::string> steps;
  for (int depth = 0; depth < 12; ++depth) {
    steps.push_back(std::string(40, static_cast<char>('a' + depth)));
    deep /= steps.back();
    make_long_folder(deep);
  }
  ASSERT_GT(deep.native().size(), 2u * MAX_PATH);
  {
    UniqueHandle file(CreateFileW(system_path(deep / "leaf.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
    ASSERT_TRUE(write_whole(file.get(), "deep content"));
  }
  // The whole path at once, and one step at a time from the top.
  auto whole = open_or_fail(text_of(deep));
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->list().value(), std::vector<std::string>{"leaf.bin"});
  // A folder held open elsewhere stays until closed where POSIX deletes are missing.
  whole.reset();
  std::vector<std::unique_ptr<Folder>> chain;
  chain.push_back(open_or_fail(text_of(dir.path())));
  for (const std::string& step : steps) {
    auto next = chain.back()->open_folder(step);
    ASSERT_TRUE(next.is_ok()) << step << ": " << next.status().message();
    chain.push_back(std::move(next).value());
  }
  auto leaf = chain.back()->open_file("leaf.bin", OpenMode::kRead);
  ASSERT_TRUE(leaf.is_ok());
  std::vector<std::uint8_t> bytes(64);
  EXPECT_EQ(leaf.value()->read(bytes).value(), 12u);
  leaf.value().reset();
  ASSERT_TRUE(chain.back()->remove_file("leaf.bin").is_ok());
  for (std::size_t i = steps.size(); i > 0; --i) {
    chain.pop_back();
    const Status removed = chain.back()->remove_folder(steps[i - 1]);
    ASSERT_TRUE(removed.is_ok()) << steps[i - 1] << ": " << removed.message();
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(FileSystemWindows, ALinkIsRemovedAsALinkAndNeverFollowed) {
  TempFolder dir;
  write_file(dir.path() / "outside" / "canary", "outside");
  fs::create_directory(dir.path() / "inside");
  const fs::path link = dir.path() / "inside" / "to_outside";
  if (!CreateSymbolicLinkW(link.c_str(), (dir.path() / "outside").c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    GTEST_SKIP() << "no symbolic link could be made (error " << GetLastError() << ")";
  }
  if (GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "CreateSymbolicLinkW made nothing: Wine's links are not real reparse points";
  }
  auto folder = open_or_fail(text_of(dir.path() / "inside"));
  ASSERT_NE(folder, nullptr);
  auto facts = folder->entry_metadata("to_outside");
  ASSERT_TRUE(facts.is_ok()) << facts.status().message();
  EXPECT_EQ(facts.value().kind, FileKind::kSymlink);
  EXPECT_FALSE(folder->open_folder("to_outside").is_ok());
  EXPECT_FALSE(folder->open_file("to_outside", OpenMode::kWrite).is_ok());
  ASSERT_TRUE(folder->remove_file("to_outside").is_ok());
  EXPECT_EQ(read_file(dir.path() / "outside" / "canary"), "outside");
}

// NTFS keeps a small file inside its MFT record and a large one in clusters of its
// own. Wine's "NTFS" is the host's file system, whose files always have clusters.
TEST(FileSystemWindows, ASmallFileOnNtfsIsKnownToLieInItsFileRecord) {
  TempFolder dir;
  write_file(dir.path() / "small", std::string(100, 's'));
  write_file(dir.path() / "large", std::string(1 << 20, 'l'));
  auto folder = open_or_fail(text_of(dir.path()));
  ASSERT_NE(folder, nullptr);
  const auto in_record = [&](const char* name) {
    auto file = folder->open_file(name, OpenMode::kReadWrite);
    EXPECT_TRUE(file.is_ok()) << file.status().message();
    return file.is_ok() && file.value()->block_facts().is_in_file_record;
  };
  EXPECT_FALSE(in_record("large"));
  const bool is_ntfs = folder->open_file("small", OpenMode::kRead).value()->block_facts().filesystem == "ntfs";
  EXPECT_EQ(in_record("small"), is_ntfs && !runs_under_wine());
}

TEST(FileSystemWindows, AlternateDataStreamsGetEveryPass) {
  TempFolder dir;
  write_file(dir.path() / "file", std::string(10, 'c'));
  const std::wstring stream = (dir.path() / "file").native() + L":hidden";
  {
    UniqueHandle handle(CreateFileW(stream.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!handle.valid()) GTEST_SKIP() << "no stream could be made (error " << GetLastError() << ")";
    ASSERT_TRUE(write_whole(handle.get(), std::string(25, 's')));
  }
  WIN32_FIND_STREAM_DATA found{};
  HANDLE search = FindFirstStreamW((dir.path() / "file").c_str(), FindStreamInfoStandard, &found, 0);
  bool has_named_stream = false;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      has_named_stream = has_named_stream || std::wstring(found.cStreamName) == L":hidden:$DATA";
    } while (FindNextStreamW(search, &found));
    FindClose(search);
  }
  if (!has_named_stream) GTEST_SKIP() << "the file system lists no named stream: Wine's streams are not real";
  auto folder = open_or_fail(text_of(dir.path()));
  ASSERT_NE(folder, nullptr);
  auto file = folder->open_file("file", OpenMode::kWrite);
  ASSERT_TRUE(file.is_ok()) << file.status().message();
  EXPECT_EQ(file.value()->alternate_stream_names(), std::vector<std::string>{"hidden"});  // as the record names it
  ASSERT_TRUE(file.value()->write_all(bytes_of("0123456789")).is_ok());
  ASSERT_TRUE(file.value()->flush().is_ok());
  file.value().reset();
  UniqueHandle handle(CreateFileW(stream.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(handle.valid());
  char bytes[64] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(handle.get(), bytes, sizeof bytes, &got, nullptr));
  EXPECT_EQ(std::string(bytes, got), "0123456789012345678901234");
}

// The engine over this file system: a folder with files and a sub-folder is gone and
// each item done. The job's routes hand the engine the '/' form of a Windows path.
TEST(FileSystemWindows, AShredJobRemovesAFolderTree) {
  TempFolder dir;
  const fs::path target = dir.path() / "job";
  write_file(target / "one.txt", vorn::testing::marked_content(5000));
  write_file(target / "sub" / "two.bin", vorn::testing::marked_content(70000));
  write_file(target / "sub" / "empty", "");
  write_file(dir.path() / "canary", "outside");
  const std::string path = target_path_text(text_of(target));
  EXPECT_EQ(path, generic_text_of(target));
  vorn::testing::FakeEnvironment environment;
  vorn::testing::RecordedRun run;
  const ShredRunSummary summary =
      vorn::testing::run_shred(vorn::testing::job_with("dod_3pass", {path}), run, environment.services());
  EXPECT_EQ(summary.items.size(), 5u);
  for (const ShredItemResult& item : summary.items) {
    EXPECT_EQ(item.status, "SUCCESS") << item.path << ": " << item.error.value_or("");
    if (item.type == "file") {
      EXPECT_EQ(item.passes_completed, 3u) << item.path;
    }
  }
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(read_file(dir.path() / "canary"), "outside");
}

// "C:" alone names the drive's current folder: a file at the root is looked up in the
// root, never in a folder of that name where the program happens to stand.
TEST(FileSystemWindows, AFileAtADriveRootIsTheRootsAndNoOtherFolders) {
  TempFolder dir;
  const std::string drive = text_of(dir.path()).substr(0, 2);  // "C:"
  const std::string name = "vorn-root-" + std::to_string(GetCurrentProcessId()) + ".txt";
  const fs::path at_root = fs::path(wide_text(drive + "\\")) / wide_text(name);
  {
    std::ofstream out(at_root, std::ios::binary);
    if (!out) GTEST_SKIP() << "this user may not write at the root of " << drive;
    out << vorn::testing::marked_content(3000);
  }
  write_file(dir.path() / wide_text(name), "the current folder's");
  wchar_t previous[MAX_PATH + 1] = {};
  GetCurrentDirectoryW(MAX_PATH + 1, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(dir.path().c_str()));
  vorn::testing::FakeEnvironment environment;
  vorn::testing::RecordedRun run;
  const ShredRunSummary summary =
      vorn::testing::run_shred(vorn::testing::job_with("nist_clear", {drive + "/" + name}), run, environment.services());
  SetCurrentDirectoryW(previous);
  ASSERT_EQ(summary.items.size(), 1u);
  EXPECT_EQ(summary.items[0].status, "SUCCESS") << summary.items[0].error.value_or("");
  EXPECT_EQ(summary.items[0].path, drive + "/" + name);
  EXPECT_FALSE(fs::exists(at_root));
  EXPECT_EQ(read_file(dir.path() / wide_text(name)), "the current folder's");
  std::error_code ignored;
  fs::remove(at_root, ignored);
}

// A folder renamed or replaced, or a file replaced under its name, once the job has
// listed them: the item is left untouched, whatever now holds the name keeps its bytes.
TEST(FileSystemWindows, WhatWasMovedOrReplacedMidJobIsLeftUntouched) {
  struct Case {
    const char* name;
    void (*change)(const fs::path& target);
    const char* survivor;  // where the listed file's bytes are afterwards
  };
  const std::vector<Case> cases = {
      {"folder renamed", [](const fs::path& t) { fs::rename(t / "sub", t / "other"); }, "other/doc.txt"},
      {"folder replaced by another folder",
       [](const fs::path& t) {
         fs::rename(t / "sub", t / "other");
         write_file(t / "sub" / "doc.txt", "newcomer");
       },
       "sub/doc.txt"},
      {"file replaced under its name",
       [](const fs::path& t) {
         fs::rename(t / "sub" / "doc.txt", t / "kept.txt");
         write_file(t / "sub" / "doc.txt", "newcomer");
       },
       "kept.txt"},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    TempFolder dir;
    const fs::path target = dir.path() / "job";
    write_file(target / "a_big.bin", vorn::testing::marked_content(100000));
    write_file(target / "sub" / "doc.txt", "inside");
    vorn::testing::RecordingFileSystem recorder;
    bool changed = false;
    // The change comes once the first file is opened for its passes: after the listing.
    recorder.on_open = [&](const std::string& path, OpenMode) -> std::optional<Status> {
      if (!changed && path.ends_with("a_big.bin")) {
        changed = true;
        test_case.change(target);
      }
      return std::nullopt;
    };
    vorn::testing::FakeEnvironment environment;
    environment.file_system = &recorder;
    vorn::testing::RecordedRun run;
    const std::string path = target_path_text(text_of(target));
    const ShredRunSummary summary =
        vorn::testing::run_shred(vorn::testing::job_with("nist_clear", {path}), run, environment.services());
    ASSERT_TRUE(changed);
    bool is_seen = false;
    for (const ShredItemResult item : summary.items) {
      if (item.path != path + "/sub/doc.txt") continue;
      is_seen = true;
      EXPECT_EQ(item.status, "FAILED");
      EXPECT_EQ(item.error, kMovedDuringJob);
    }
    EXPECT_TRUE(is_seen);
    const std::string left = read_file(target / test_case.survivor);
    EXPECT_TRUE(left == "inside" || left == "newcomer") << left;
  }
}

}  // namespace
}  // namespace vorn::platform

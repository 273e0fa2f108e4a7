/*
 * Builds a small tree in the temp folder, checks describe_path against a table of existing,
 * missing and linked paths, then removes the tree.
 */
#include "storage/path_description.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vorn {
namespace {

TEST(PathDescription, DescribesEntriesWithoutReadingThem) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "vorn-describe-test";
  // Leftovers of an interrupted run would make create_symlink throw, since it does not replace an
  // existing entry.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "folder");
  // The temporary stream closes at the end of this statement, so the 1536 bytes are written before
  // a size is asked for.
  std::ofstream(root / "folder" / "a.txt") << std::string(1536, 'x');
  std::filesystem::create_symlink(root / "folder" / "a.txt", root / "link");
  std::filesystem::create_symlink(root / "missing", root / "dangling");

  const struct {
    std::string path;
    const char* name;
    bool is_directory;
    std::uint64_t size;
  } cases[] = {
      {(root / "folder" / "a.txt").string(), "a.txt", false, 1536},
      {(root / "folder").string(), "folder", true, 0},
      {(root / "folder").string() + "/", "folder", true, 0},
      {(root / "link").string(), "link", false, 1536},  // follows the link
      {(root / "dangling").string(), "dangling", false, 0},
      {(root / "nope.bin").string(), "nope.bin", false, 0},
      {"/", "", true, 0},
      {"", "", false, 0},
      {"relative/..", "", false, 0},
  };
  for (const auto& c : cases) {
    const PathDescription d = describe_path(c.path);
    EXPECT_EQ(d.path, c.path);
    EXPECT_EQ(d.name, c.name) << c.path;
    EXPECT_EQ(d.is_directory, c.is_directory) << c.path;
    EXPECT_EQ(d.size_bytes, c.size) << c.path;
  }
  // The byte 0xFF cannot occur in UTF-8, so the name comes back empty; the file need not exist, as
  // names come from the text.
  EXPECT_EQ(describe_path(root.string() + "/bad\xff.txt").name, "");
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace vorn

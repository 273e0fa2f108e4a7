/*
 * Checks path masking through its two public functions: a table of paths with and without a home
 * folder, then whole messages. Many cases expect no change, which guards against masking lookalike
 * names as much as against missing a user folder.
 */
#include "certificate/path_masking.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(PathMasking, MasksTheUserFolderComponent) {
  // Near misses sit beside the matches: "/homework" and "C:\Userspace" share only the start of a
  // root, and homes "/" and "" name no folder to hide.
  const struct {
    const char* path;
    std::optional<std::string_view> home;
    const char* masked;
  } cases[] = {
      {"/home/ann/doc.pdf", std::nullopt, "/home/***/doc.pdf"},
      {"/home/ann", std::nullopt, "/home/***"},
      {"/home/", std::nullopt, "/home/"},
      {"/home", std::nullopt, "/home"},
      {"/homework/ann", std::nullopt, "/homework/ann"},
      {"/Users/ann/a", std::nullopt, "/Users/***/a"},
      {"C:\\Users\\Ann\\doc.pdf", std::nullopt, "C:\\Users\\***\\doc.pdf"},
      {"d:\\USERS\\Ann", std::nullopt, "d:\\USERS\\***"},
      {"C:\\Userspace\\Ann", std::nullopt, "C:\\Userspace\\Ann"},
      {"/root/x", "/root", "/***/x"},
      {"/root", "/root/", "/***"},
      {"/rootkit/x", "/root", "/rootkit/x"},
      {"/var/lib/svc/data", "/var/lib/svc", "/var/lib/***/data"},
      {"/home/bob/x", "/home/ann", "/home/***/x"},
      {"/tmp/x", "/", "/tmp/x"},
      {"/tmp/x", "", "/tmp/x"},
      {"relative/home/ann", std::nullopt, "relative/home/ann"},
  };
  for (const auto& c : cases) {
    // The path and home are printed on failure, since all rows share this one assertion.
    EXPECT_EQ(mask_user_path(c.path, c.home), c.masked) << c.path << " home " << c.home.value_or("none");
  }
}

TEST(PathMasking, MasksMentionsInMessages) {
  // Covers a mention ended by a quote, one ended by a slash, and "anna", which must survive
  // because another letter follows "ann".
  EXPECT_EQ(mask_user_path_in_text("REFUSED: '/home/ann' and /home/ann/x, not /home/anna", "/home/ann/x", std::nullopt),
            "REFUSED: '/home/***' and /home/***/x, not /home/anna");
  EXPECT_EQ(mask_user_path_in_text("Permission denied", "/home/ann/x", std::nullopt), "Permission denied");
  // "/tmp/x" has no user folder, so the message returns unchanged even though it mentions the
  // path.
  EXPECT_EQ(mask_user_path_in_text("at /tmp/x", "/tmp/x", std::nullopt), "at /tmp/x");
}

}  // namespace
}  // namespace vorn

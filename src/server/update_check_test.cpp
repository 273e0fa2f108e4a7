#include "server/update_check.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(UpdateCheck, ComparesVersionsPieceByPiece) {
  const struct {
    const char* candidate;
    bool newer;
  } cases[] = {
      {"2.0.1", true},   {"2.0.0", false},    {"2.0", false},      {"v2.0.0", false},  {"vv2.0.1", true},
      {"V2.0.1", false},  // 'V2' is not a number: the list is 0, 1
      {"10.0.0", true},  {"1.99.99", false},  {"2.0.0-rc1", false}, {"2.0.0.1", true}, {"2.0.0-beta", false},
      {"+3", true},      {"-3", false},       {"", false},         {"4294967295", true}, {"4294967296.9", true},
      {"2..1", true},    // the empty piece is dropped: 2, 1 against 2, 0, 0
  };
  for (const auto& c : cases) EXPECT_EQ(is_newer_version(c.candidate, "2.0.0"), c.newer) << c.candidate;
  EXPECT_FALSE(is_newer_version("1.x.5", "2.0.0"));
  EXPECT_TRUE(is_newer_version("1.x.5", "1.4"));  // 1, 5 against 1, 4
}

TEST(UpdateCheck, ReadsManifestMembersWithDefaults) {
  const std::string fallback = "https://downloads.vorn.example/vornshredder";
  const UpdateManifest full = read_update_manifest(
      Json::parse(R"({"version":"2.1.0","notes":"n","pub_date":"2026-12-01",
                      "platforms":{"linux-x86_64":{"url":"https://x.example/a.deb"},
                                   "windows-x86_64":{"url":"https://x.example/a.exe"}}})"),
      fallback);
  EXPECT_EQ(full.version, "2.1.0");
  EXPECT_EQ(full.notes, "n");
  EXPECT_EQ(full.pub_date, "2026-12-01");
  EXPECT_EQ(full.download_url, "https://x.example/a.deb");

  for (const char* text : {"[]", "null", "{}", R"({"version":3,"platforms":{"linux-x86_64":{"url":7}}})",
                           R"({"platforms":{"windows-x86_64":{"url":"https://x.example/a.exe"}}})"}) {
    const UpdateManifest m = read_update_manifest(Json::parse(text), fallback);
    EXPECT_EQ(m.version, "2.0.0") << text;
    EXPECT_EQ(m.notes, "") << text;
    EXPECT_EQ(m.pub_date, "") << text;
    EXPECT_EQ(m.download_url, fallback) << text;
  }
}

TEST(UpdateCheck, TakesTheHostFromTheManifestAddress) {
  EXPECT_EQ(url_host_name("https://downloads.vorn.example/vornshredder/latest.json"), "downloads.vorn.example");
  EXPECT_EQ(url_host_name("http://user@127.0.0.1:8080/x"), "127.0.0.1");
  EXPECT_EQ(url_host_name("https://[::1]:443/x"), "[::1]");
}

}  // namespace
}  // namespace vorn

#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include "cli/certificate_commands.hpp"
#include "cli/job_commands.hpp"
#include "cli/progress_display.hpp"
#include "util/utf8_text.hpp"

namespace vorn::cli {
namespace {

TEST(CommandLineWords, ReadsVerbsOptionsAndOperandsOrRefusesThem) {
  struct Case {
    std::vector<std::string> words;
    std::string verb;  // "!" : refused
    std::vector<std::string> operands;
  };
  const Case cases[] = {
      {{}, "", {}},
      {{"shred", "a", "--yes", "b"}, "shred", {"a", "b"}},
      {{"shred", "--", "--yes"}, "shred", {"--yes"}},
      {{"shred", "-"}, "shred", {"-"}},
      {{"certificates", "export", "ID", "--format=csv"}, "certificates export", {"ID"}},
      {{"shred"}, "!", {}},
      {{"shred", "--yes=1", "a"}, "!", {}},
      {{"shred", "--standard"}, "!", {}},
      {{"shred", "--no-yes", "a"}, "!", {}},       // not negatable
      {{"shred", "-y", "a"}, "!", {}},             // no short options
      {{"verify", "a", "b"}, "!", {}},
      {{"certificates"}, "!", {}},
      {{"certificates", "drop"}, "!", {}},
      {{"serve", "x"}, "!", {}},
      {{"--yes", "shred", "a"}, "!", {}},
      {{"wipe-volume", "--verify", "/mnt"}, "!", {}},  // only shred reads back
  };
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = parse_command_line(c.words);
    std::string joined;
    for (const std::string& w : c.words) joined += w + " ";
    if (c.verb == "!") {
      EXPECT_FALSE(parsed.command) << joined;
      EXPECT_FALSE(parsed.error.empty()) << joined;
      continue;
    }
    ASSERT_TRUE(parsed.command) << joined << parsed.error;
    EXPECT_EQ(parsed.command->verb, c.verb) << joined;
    EXPECT_EQ(parsed.command->operands, c.operands) << joined;
  }
}

TEST(CommandLineWords, LastSwitchWinsAndRepeatedValuesAreKept) {
  const ParsedCommandLine parsed = parse_command_line(
      {"shred", "--verify", "--no-verify", "--standard", "gutmann", "--standard=dod_3pass", "x"});
  ASSERT_TRUE(parsed.command) << parsed.error;
  EXPECT_EQ(parsed.command->switch_value("verify"), false);
  EXPECT_EQ(parsed.command->switch_value("trim"), std::nullopt);
  EXPECT_EQ(parsed.command->value("standard"), "dod_3pass");
  const ParsedCommandLine keys =
      parse_command_line({"verify", "--trusted-key", "a.pem", "--trusted-key=b.pem", "cert.json"});
  ASSERT_TRUE(keys.command) << keys.error;
  EXPECT_EQ(keys.command->all_values("trusted-key"), (std::vector<std::string>{"a.pem", "b.pem"}));
  const ParsedCommandLine help = parse_command_line({"shred", "--help"});
  ASSERT_TRUE(help.command);
  EXPECT_TRUE(help.command->wants_help);
}

TEST(CommandLineTargets, AbsoluteWithoutFollowingTheLastName) {
  EXPECT_EQ(absolute_target("/no/such/x/", "/w"), "/no/such/x");
  EXPECT_EQ(absolute_target("rel/y", "/no/such"), "/no/such/rel/y");
  EXPECT_EQ(absolute_target("/no/such/a/../b", "/w"), "/no/such/b");
  EXPECT_EQ(absolute_target("bad\xff", "/w"), "");
  EXPECT_EQ(absolute_target("", "/w"), "");
}

TEST(CommandLineLedgers, BatchKeepsQuotedBreaksAndPadsOlderRows) {
  const std::string newer = "A,B,C\r\nid1,\"two\nlines\",x\r\n";
  const std::string older = "A,B\r\nid0,\"q,uoted\"\r\n";
  EXPECT_EQ(merge_ledgers({older, newer}), "A,B,C\r\nid0,\"q,uoted\",\r\nid1,\"two\nlines\",x\r\n");
  EXPECT_EQ(merge_ledgers({}), "");
  EXPECT_EQ(record_date("03 Jan 2027 03:57:27 UTC"), "2027-01-03");
  EXPECT_EQ(record_date("31 Dec 1999 23:59:59 UTC"), "1999-12-31");
  EXPECT_EQ(record_date("Jan 03 2027"), "");
}

TEST(CommandLineProgress, BarShowsBytesSpeedAndTimeLeftWithinItsWidth) {
  const Json status{{"work_bytes_total", 4u << 20}, {"work_bytes_done", 1u << 20}, {"elapsed_seconds", 1.0},
                    {"current_status", "Shredding ünïcode ✓ name"}};
  const std::string line = progress_bar_line(status, 200);
  EXPECT_NE(line.find("[######------------------]  25%"), std::string::npos) << line;
  EXPECT_NE(line.find("1.00 MB of 4.00 MB, 1.00 MB/s, 0:03 left"), std::string::npos) << line;
  for (int columns = 21; columns < 90; ++columns) {
    const std::string cut = progress_bar_line(status, columns);
    EXPECT_LE(cut.size(), static_cast<std::size_t>(columns)) << columns;
    EXPECT_TRUE(is_valid_utf8(cut)) << "cut inside a character at " << columns;
  }
  EXPECT_EQ(progress_mode(std::nullopt, true), ProgressMode::kBar);
  EXPECT_EQ(progress_mode(std::nullopt, false), ProgressMode::kNone);
  EXPECT_EQ(progress_mode(std::string("jsonl"), false), ProgressMode::kJsonLines);
  EXPECT_EQ(progress_mode(std::string("dots"), true), std::nullopt);
}

}  // namespace
}  // namespace vorn::cli

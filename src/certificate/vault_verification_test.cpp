#include "certificate/vault_verification.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "certificate/vault_checkpoint.hpp"
#include "certificate/vault_test_support.hpp"
#include "util/sha256.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::gap_texts;
using testing::LoggedVault;
using testing::read_text_file;
using testing::write_text_file;

std::vector<std::string> log_lines(const LoggedVault& v) {
  std::vector<std::string> lines;
  const std::string text = read_text_file(v.vault.log.log_file);
  for (const std::string_view line : split_log_lines(text)) lines.emplace_back(line);
  return lines;
}

void write_lines(const LoggedVault& v, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  write_text_file(v.vault.log.log_file, text);
}

// The log written again from its entries, chained anew, as someone without the key
// would rewrite it.
void rechain(const LoggedVault& v, std::vector<VaultLogEntry> entries) {
  std::vector<std::string> lines;
  std::string previous(kGenesisHash);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].sequence = i + 1;
    entries[i].previous_sha256 = previous;
    lines.push_back(vault_log_line(entries[i]));
    previous = sha256_hex(lines.back());
  }
  write_lines(v, lines);
}

void flip_one_byte(const fs::path& file) {
  std::string text = read_text_file(file);
  text[text.size() / 2] ^= 0x01;
  write_text_file(file, text);
}

// Five entries: VS-a, VS-b, VS-c, VS-d stored (entries 1-4), VS-d deleted (entry 5).
struct TamperCase {
  const char* name;
  std::function<void(LoggedVault&)> tamper;
  std::vector<std::string> gaps;  // exactly these, in this order
};

TEST(VaultVerification, NamesEveryGap) {
  const std::vector<TamperCase> cases = {
      {"untouched", [](LoggedVault&) {}, {}},
      {"certificate deleted by hand", [](LoggedVault& v) { fs::remove(v.folder / "cert_VS-b.json"); },
       {"cert_VS-b.json: deleted outside the program (stored at entry 2, no deletion entry)"}},
      {"one byte of a certificate changed", [](LoggedVault& v) { flip_one_byte(v.folder / "cert_VS-c.json"); },
       {"cert_VS-c.json: changed since it was stored (entry 3)"}},
      {"last log line removed",
       [](LoggedVault& v) {
         std::vector<std::string> lines = log_lines(v);
         lines.pop_back();
         write_lines(v, lines);
       },
       {"log: cut after entry 4; the checkpoint signed 5 entries",
        "cert_VS-d.json: deleted outside the program (stored at entry 4, no deletion entry)"}},
      {"log rewritten without its deletion, no checkpoint to match",
       [](LoggedVault& v) {
         std::vector<VaultLogEntry> entries = v.entries();
         entries.back().event = VaultEvent::kStored;  // the deletion made to look like a store
         rechain(v, entries);
       },
       {"log: rewritten: the first 5 entries are not the ones the checkpoint signed",
        "cert_VS-d.json: deleted outside the program (stored at entry 5, no deletion entry)"}},
      {"two entries swapped",
       [](LoggedVault& v) {
         std::vector<std::string> lines = log_lines(v);
         std::swap(lines[1], lines[2]);
         write_lines(v, lines);
       },
       {"log: line 2 holds entry 3, not entry 2 (entries missing, added or moved)",
        "log: line 3 holds entry 2, not entry 3 (entries missing, added or moved)",
        "log: entry 4 does not follow entry 3"}},
      {"an entry edited to match an edited certificate",
       [](LoggedVault& v) {
         flip_one_byte(v.folder / "cert_VS-b.json");
         std::vector<std::string> lines = log_lines(v);
         std::vector<VaultLogEntry> entries = v.entries();
         entries[1].file_sha256 = sha256_hex(read_text_file(v.folder / "cert_VS-b.json"));
         lines[1] = vault_log_line(entries[1]);
         write_lines(v, lines);
       },
       {"log: entry 3 does not follow entry 2", "cert_VS-b.json: its signature does not verify with this "
                                                "installation's key"}},
      {"certificate added by hand",
       [](LoggedVault& v) {
         fs::copy_file(v.folder / "cert_VS-a.json", v.folder / "cert_VS-x.json");
       },
       {"cert_VS-x.json: in the vault folder but not in the log"}},
      {"deleted certificate put back",
       [](LoggedVault& v) {
         write_text_file(v.folder / "cert_VS-d.json", read_text_file(v.folder / "cert_VS-a.json"));
       },
       {"cert_VS-d.json: still in the vault folder although entry 5 records it deleted"}},
      {"signature file removed", [](LoggedVault& v) { fs::remove(v.folder / "cert_VS-a.json.sig"); },
       {"cert_VS-a.json: its signature file is missing (signed when stored, entry 1)"}},
      {"checkpoint edited",
       [](LoggedVault& v) {
         std::string text = read_text_file(v.vault.log.checkpoint_file);
         text.replace(text.find("\"size\":5"), 8, "\"size\":4");
         write_text_file(v.vault.log.checkpoint_file, text);
       },
       {"checkpoint: its signature does not verify with this installation's key",
        "log: rewritten: the first 4 entries are not the ones the checkpoint signed"}},
      {"checkpoint removed", [](LoggedVault& v) { fs::remove(v.vault.log.checkpoint_file); },
       {"checkpoint: missing: nothing signed vouches for the log"}},
      {"log removed", [](LoggedVault& v) { fs::remove(v.vault.log.log_file); },
       {"log: missing or empty; the checkpoint signed 5 entries",
        "cert_VS-a.json: in the vault folder but not in the log",
        "cert_VS-b.json: in the vault folder but not in the log",
        "cert_VS-c.json: in the vault folder but not in the log"}},
  };
  for (const TamperCase& c : cases) {
    LoggedVault v;
    for (const char* id : {"VS-a", "VS-b", "VS-c", "VS-d"}) v.store(id);
    ASSERT_TRUE(delete_certificate(v.vault, v.folder, "VS-d"));
    c.tamper(v);
    const VaultVerification result = v.verify();
    EXPECT_EQ(gap_texts(result), c.gaps) << c.name;
    EXPECT_EQ(result.is_complete, c.gaps.empty()) << c.name;
  }
}

TEST(VaultVerification, CountsWhatTheLogHolds) {
  LoggedVault v;
  EXPECT_TRUE(v.verify().is_complete);  // a new vault: nothing to miss
  for (const char* id : {"VS-a", "VS-b"}) v.store(id);
  ASSERT_TRUE(delete_certificate(v.vault, v.folder, "VS-a"));
  const VaultVerification result = v.verify();
  EXPECT_TRUE(result.is_complete);
  EXPECT_EQ(result.log_entries, 3u);
  EXPECT_EQ(result.certificates, 1u);
  EXPECT_TRUE(result.has_checkpoint);
  EXPECT_EQ(result.checkpoint_size, 3u);
  EXPECT_EQ(result.checkpoint_head, result.log_head);
  EXPECT_EQ(result.log_head, sha256_hex(log_lines(v).back()));
}

// Another installation's key does not vouch for this vault.
TEST(VaultVerification, RefusesAnotherKey) {
  LoggedVault v;
  v.store("VS-a");
  const Ed25519Key other = Ed25519Key::generate().value();
  EXPECT_EQ(gap_texts(verify_vault(v.places(), &other)),
            (std::vector<std::string>{"checkpoint: its signature does not verify with this installation's key",
                                      "cert_VS-a.json: its signature does not verify with this installation's key"}));
}

}  // namespace
}  // namespace vorn

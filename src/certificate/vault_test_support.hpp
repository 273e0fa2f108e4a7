// A vault with its log, checkpoint and key in a temporary folder, for the vault log
// and verification tests (header-only, like the other test support here).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "certificate/certificate_test_support.hpp"
#include "certificate/certificate_vault.hpp"
#include "certificate/vault_log_entry.hpp"
#include "certificate/vault_verification.hpp"

namespace vorn::testing {

struct LoggedVault {
  TempFolder temp;
  std::filesystem::path folder = temp.path() / "certificates";
  CertificateVault vault;

  LoggedVault() {
    std::filesystem::create_directories(folder);
    vault.signing_key = std::make_shared<const Ed25519Key>(Ed25519Key::generate().value());
    vault.log.log_file = temp.path() / "vault_log.jsonl";
    vault.log.checkpoint_file = temp.path() / "vault_checkpoint.json";
  }
  VaultPlaces places() const { return {folder, vault.log.log_file, vault.log.checkpoint_file}; }
  VaultVerification verify() const { return verify_vault(places(), vault.signing_key.get()); }
  void store(const std::string& id, std::string_view policy = "unlimited") {
    EXPECT_TRUE(store_certificate(vault, folder, sample_certificate(id), policy));
  }
  std::vector<VaultLogEntry> entries() const {
    std::vector<VaultLogEntry> parsed;
    const std::string text = read_text_file(vault.log.log_file);
    for (const std::string_view line : split_log_lines(text)) {
      if (auto entry = parse_vault_log_line(line)) parsed.push_back(*entry);
    }
    return parsed;
  }
};

inline std::vector<std::string> gap_texts(const VaultVerification& result) {
  std::vector<std::string> texts;
  for (const VaultGap& gap : result.gaps) texts.push_back(gap.text());
  return texts;
}

}  // namespace vorn::testing

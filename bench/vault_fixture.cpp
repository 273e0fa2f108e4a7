// Fills a data folder's vault with certificates for the scale benchmark without running
// a job for each: the newest record already in the vault (left by one real job) is
// cloned under new ids, items and counts, its seal recomputed, and each clone is
// signed and stored by the vault's own code with the folder's signing key, so every
// file and .sig is what a job would have written.
//
//   vault_fixture <data home> <records> <big records> <items per big record> [id tag]
//
// Ids are VS-20260101-000000-<tag, default BENCH><7 digits>, the big records first.
// Uses $XDG_DATA_HOME's layout (<data home>/VornShredder/...). Bench code only.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/data_folders.hpp"
#include "certificate/certificate_json.hpp"
#include "certificate/certificate_vault.hpp"
#include "certificate/signing_identity.hpp"
#include "util/json_text.hpp"

namespace {

using vorn::Json;
using vorn::SanitizationCertificate;

// A record of `count` items like the template's first one, under id `id`.
SanitizationCertificate clone_with_items(const SanitizationCertificate& base, const std::string& id,
                                         std::size_t count) {
  SanitizationCertificate c = base;
  c.certificate_id = id;
  c.signature.clear();
  c.key_fingerprint.clear();
  c.summary_signature.clear();
  Json item = base.items.empty() ? Json::object() : base.items.front();
  const std::uint64_t size = item.contains("size_bytes") && item["size_bytes"].is_number_unsigned()
                                 ? item["size_bytes"].get<std::uint64_t>()
                                 : 0;
  c.items.clear();
  for (std::size_t i = 0; i < count; ++i) {
    item["path"] = "/srv/bench/archive/batch_" + std::to_string(i / 1000) + "/file_" + std::to_string(i) + ".bin";
    c.items.push_back(item);
  }
  c.items.shrink_to_fit();
  c.total_items = count;
  c.total_bytes = size * count;
  c.successful_items = count;
  c.failed_items = 0;
  c.sanitization_status = "SUCCESS";
  c.integrity_seal_sha256 = vorn::integrity_seal(c.certificate_id, c.sanitization_status, c.total_items, c.total_bytes);
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: %s <data home> <records> <big records> <items per big record> [id tag]\n", argv[0]);
    return 2;
  }
  const std::string tag = argc == 6 ? argv[5] : "BENCH";
  const std::string home = argv[1];
  const long records = std::atol(argv[2]);
  const long big_records = std::atol(argv[3]);
  const long big_items = std::atol(argv[4]);
  const vorn::DataFolders folders = vorn::locate_data_folders(
      [&home](const std::string& name) -> std::optional<std::string> {
        if (name == "XDG_DATA_HOME" || name == "HOME") return home;
        return std::nullopt;
      },
      home);

  const vorn::SigningIdentity identity = vorn::load_signing_identity(folders.signing_key, folders.public_key);
  if (!identity.key) {
    std::fprintf(stderr, "no signing key: %s\n", identity.problem.c_str());
    return 1;
  }
  vorn::CertificateVault vault;
  vault.signing_key = identity.key;
  // Logged and checkpointed as the program does, so the vault check has a real chain to walk.
  vault.log.log_file = folders.vault_log;
  vault.log.checkpoint_file = folders.vault_checkpoint;
  vorn::load_vault(vault, folders.certificates);
  if (vault.history.empty()) {
    std::fprintf(stderr, "no certificate in %s: run one job first\n", folders.certificates.c_str());
    return 1;
  }
  // The vault holds summaries; the template's items are read from its file.
  vorn::Result<SanitizationCertificate> whole =
      vorn::read_stored_certificate(folders.certificates, vault.history.front().certificate_id, nullptr);
  if (!whole.is_ok() || whole.value().items.empty()) {
    std::fprintf(stderr, "the template record in %s could not be read with its items\n", folders.certificates.c_str());
    return 1;
  }
  const SanitizationCertificate base = std::move(whole).value();
  vault.history.clear();
  vault.last_certificate.reset();

  // The big records come first so they are the oldest: the newest stays a small one.
  for (long n = 1; n < records; ++n) {
    char number[24];
    std::snprintf(number, sizeof number, "%07ld", n);
    const std::string id = "VS-20260101-000000-" + tag + number;
    const std::size_t count = n <= big_records ? static_cast<std::size_t>(big_items) : base.items.size();
    if (!vorn::store_certificate(vault, folders.certificates, clone_with_items(base, id, count), "unlimited")) {
      std::fprintf(stderr, "could not store %s\n", id.c_str());
      return 1;
    }
    // Only the files are wanted: keep the process small.
    vault.history.clear();
    vault.last_certificate.reset();
  }
  std::printf("%ld records in %s\n", records, folders.certificates.c_str());
  return 0;
}

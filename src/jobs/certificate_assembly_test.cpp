#include "jobs/certificate_assembly.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "certificate/certificate_json.hpp"
#include "certificate/certificate_test_support.hpp"
#include "engine/algorithm_catalogue.hpp"
#include "certificate/certificate_vault.hpp"
#include "jobs/run_certificate.hpp"
#include "jobs/shred_job.hpp"
#include "scratch_volume.hpp"
#include "skip_or_fail.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::TempFolder;
using testing::write_text_file;

class FixedRandom final : public RandomSource {
 public:
  explicit FixedRandom(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  bool fill(std::span<std::uint8_t> out) override {
    for (auto& byte : out) byte = bytes_[next_++ % bytes_.size()];
    return true;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t next_ = 0;
};

// 05 Mar 2026 14:07:09 UTC
const SystemTime kFinished = SystemTime(std::chrono::seconds(1772719629));

ShredItemResult item(std::string path, std::string status, std::optional<std::string> error = std::nullopt) {
  ShredItemResult result;
  result.path = std::move(path);
  result.type = "file";
  result.status = std::move(status);
  result.pre_shred_hash = std::string(64, 'c');
  result.error = std::move(error);
  result.size_bytes = 1536;
  result.passes_completed = 3;
  result.verification_passed = true;
  return result;
}

ShredRunSummary summary_of(std::uint64_t succeeded, std::uint64_t failed, bool was_cancelled = false) {
  ShredRunSummary summary;
  summary.timestamp_started = "05 Mar 2026 14:07:06 UTC";
  summary.storage_type = "nvme_ssd";
  summary.filesystem = "ext4";
  summary.mount_point = "/mnt/data";
  for (std::uint64_t i = 0; i < succeeded; ++i) summary.items.push_back(item("/tmp/ok" + std::to_string(i), "SUCCESS"));
  for (std::uint64_t i = 0; i < failed; ++i) {
    summary.items.push_back(item("/tmp/bad" + std::to_string(i), "FAILED", "Write pass failed: No space left"));
  }
  summary.total_items = succeeded + failed;
  summary.successful_items = succeeded;
  summary.failed_items = failed;
  summary.total_bytes = 1536 * summary.total_items;
  summary.duration_seconds = 2.5;
  summary.was_cancelled = was_cancelled;
  return summary;
}

SanitizationCertificate build(const ShredRunSummary& summary, const CertificateSettings& settings = {},
                              const RunnerIdentity& identity = {}) {
  FixedRandom random({0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F});
  return build_certificate(summary, get_algorithm("dod_3pass"), settings, kFinished, random, identity);
}

const std::string kSuccess =
    "Sanitization completed successfully according to the selected media sanitization method and verification "
    "procedure. Data blocks and directory entries purged.";
std::string warnings(int count) {
  return "Sanitization completed with warnings: " + std::to_string(count) + " item(s) failed or were skipped.";
}

TEST(CertificateAssembly, IdTimesAndSeal) {
  const SanitizationCertificate c = build(summary_of(2, 0));
  EXPECT_EQ(c.certificate_id, "VS-20260305-140709-0A1B2C3D4E5F");
  EXPECT_EQ(c.certificate_id.size(), 31u);
  EXPECT_EQ(c.timestamp_completed, "05 Mar 2026 14:07:09 UTC");
  EXPECT_EQ(c.timestamp_started, "05 Mar 2026 14:07:06 UTC");
  EXPECT_EQ(c.integrity_seal_sha256, integrity_seal(c.certificate_id, "SUCCESS", 2, 3072));
  // Two jobs in the same second differ by their random part.
  const SanitizationCertificate a = build_certificate(summary_of(1, 0), {}, {}, kFinished, system_random(), {});
  const SanitizationCertificate b = build_certificate(summary_of(1, 0), {}, {}, kFinished, system_random(), {});
  EXPECT_NE(a.certificate_id, b.certificate_id);
  EXPECT_TRUE(a.certificate_id.starts_with("VS-20260305-140709-"));
}

// Written straight from the results into the vault folder and signed by reading the
// file back, a record is byte for byte the one rendered in memory: the same file, the
// same signature (Ed25519 is deterministic) and the same signed QR summary, masked paths
// and a volume member included. Unsigned without a key.
TEST(CertificateAssembly, WrittenFromTheResultsTheVaultFilesAreTheRenderedOnes) {
  CertificateSettings settings;
  settings.mask_paths = true;
  const RunnerIdentity identity{std::nullopt, "box", "ann", "/home/ann"};
  ShredRunSummary summary = summary_of(300, 2, true);
  for (std::size_t i = 0; i < summary.items.size(); ++i) {
    ShredItemResult result = summary.items[i];
    result.path = "/home/ann" + result.path;
    summary.items.set(i, result);
  }
  const Ed25519Key key = Ed25519Key::generate().value();
  for (const Ed25519Key* signing_key : {&key, static_cast<const Ed25519Key*>(nullptr)}) {
    SanitizationCertificate whole = build(summary, settings, identity);
    whole.volume = VolumeWipeRecord{"/media/usb", "STICK", "/dev/sdz1", "VFAT", "usb", true, 1, 2, 3, 4, "complete", ""};
    const RenderedCertificate expected = render_for_vault(whole, signing_key);
    EXPECT_NE(expected.certificate.items[0]["path"], summary.items[0].path);  // masking did happen

    FixedRandom random({0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F});
    SanitizationCertificate head =
        certificate_head(summary, get_algorithm("dod_3pass"), settings, kFinished, random, identity);
    head.volume = whole.volume;
    TempFolder vault;
    Result<RenderedCertificate> written =
        prepare_vault_files_from_items(vault.path(), head, summary.items.size(),
                                       certificate_item_source(summary.items, settings, identity), signing_key);
    ASSERT_TRUE(written.is_ok()) << written.status().message();
    RenderedCertificate& streamed = written.value();
    EXPECT_TRUE(streamed.certificate.is_summary);
    EXPECT_TRUE(streamed.certificate.items.empty());
    EXPECT_EQ(streamed.certificate.signature, expected.certificate.signature);
    EXPECT_EQ(streamed.certificate.summary_signature, expected.certificate.summary_signature);
    EXPECT_EQ(streamed.certificate.key_fingerprint, expected.certificate.key_fingerprint);
    for (platform::PreparedFile& file : streamed.prepared) ASSERT_TRUE(file.commit().is_ok());
    const std::filesystem::path file = vault.path() / certificate_file_name(head.certificate_id);
    EXPECT_EQ(read_text_file(file), expected.file_text);
    EXPECT_EQ(std::filesystem::exists(file.string() + ".sig"), signing_key != nullptr);
    if (signing_key != nullptr) {
      EXPECT_EQ(read_text_file(file.string() + ".sig"), expected.certificate.signature + "\n");
      EXPECT_FALSE(expected.certificate.signature.empty());
    }
  }
}

// Where no vault file is to be written ("ghost"), or it cannot be (a vault volume too
// small for the record), the record comes back whole and signed in memory, for storing to
// keep as it can; nothing is left in the vault folder.
TEST(RunCertificate, WithoutAVaultFileTheRecordIsWholeInMemory) {
  testing::ScratchVolume volume(8);
  if (!volume.unavailable_reason().empty()) SKIP_OR_FAIL_IN_CI() << volume.unavailable_reason();
  TempFolder roomy;
  const struct {
    const char* policy;
    std::filesystem::path vault;
  } cases[] = {{"unlimited", volume.mount_point() / "certificates"}, {"ghost", roomy.path() / "certificates"}};
  for (const auto& c : cases) {
    ShredRunSummary summary = summary_of(40000, 1);  // a record of about 16 MB
    const SharedJobState state = create_job_state();
    state->vault.signing_key = std::make_shared<const Ed25519Key>(Ed25519Key::generate().value());
    CertificateSettings settings;
    settings.retention_policy = c.policy;
    FixedRandom random({1, 2, 3, 4, 5, 6});
    SanitizationCertificate head = certificate_head(summary, get_algorithm("dod_3pass"), settings, kFinished, random, {});
    const RenderedCertificate rendered =
        render_run_certificate(*state, std::move(head), summary.items, settings, {}, c.vault);
    EXPECT_FALSE(rendered.certificate.is_summary) << c.policy;
    ASSERT_EQ(rendered.certificate.items.size(), 40001u) << c.policy;
    EXPECT_EQ(rendered.certificate.items[40000]["status"], "FAILED");
    EXPECT_TRUE(rendered.prepared.empty()) << c.policy;
    EXPECT_FALSE(rendered.certificate.signature.empty()) << c.policy;
    EXPECT_EQ(rendered.file_text.size() > 8u * 1024 * 1024, true);
    EXPECT_TRUE(summary.items.empty());
    EXPECT_TRUE(!std::filesystem::exists(c.vault) || std::filesystem::is_empty(c.vault)) << c.policy;
  }
}

TEST(CertificateAssembly, StatusAndStatementFollowTheCounts) {
  const struct {
    std::uint64_t succeeded, failed;
    bool was_cancelled;
    const char* status;
    std::string statement;
  } cases[] = {
      {3, 0, false, "SUCCESS", kSuccess},
      {0, 0, false, "SUCCESS", kSuccess},  // no items at all
      {2, 1, false, "PARTIAL_FAILURE", warnings(1)},
      {0, 3, false, "FAILED", warnings(3)},
      {1, 4, true, "PARTIAL_FAILURE", warnings(4)},  // cancelled: skipped items count as failed
      {0, 2, true, "FAILED", warnings(2)},
      {3, 0, true, "SUCCESS", warnings(0)},  // cancelled after the last item
  };
  for (const auto& c : cases) {
    const SanitizationCertificate certificate = build(summary_of(c.succeeded, c.failed, c.was_cancelled));
    SCOPED_TRACE(std::to_string(c.succeeded) + " ok, " + std::to_string(c.failed) + " failed");
    EXPECT_EQ(certificate.sanitization_status, c.status);
    EXPECT_EQ(certificate.compliance_statement, c.statement);
    EXPECT_EQ(certificate.failed_items, c.failed);
    EXPECT_EQ(certificate.successful_items, c.succeeded);
    EXPECT_EQ(certificate.total_items, c.succeeded + c.failed);
  }
}

TEST(CertificateAssembly, WhoAndWhereWithTheirFallbacks) {
  const struct {
    const char* what;
    CertificateSettings settings;
    RunnerIdentity identity;
    const char* organization;
    const char* operator_name;
    const char* hostname;
  } cases[] = {
      {"nothing known", {}, {}, "Enterprise IT Department", "Administrator", "WORKSTATION"},
      {"system names", {}, {std::nullopt, "box", "ann", std::nullopt}, "Enterprise IT Department", "ann", "box"},
      {"settings win",
       {.company_name = "Acme", .operator_name = "Eve"},
       {"PC1", "box", "ann", std::nullopt},
       "Acme",
       "Eve",
       "PC1"},
      {"computer name trimmed",
       {},
       {" \tPC1\xE3\x80\x80", "box", "ann", std::nullopt},
       "Enterprise IT Department",
       "ann",
       "PC1"},
      {"blank computer name",
       {},
       {"  ", "box", std::nullopt, std::nullopt},
       "Enterprise IT Department",
       "Administrator",
       "box"},
      {"empty user name kept",
       {},
       {std::nullopt, std::nullopt, "", std::nullopt},
       "Enterprise IT Department",
       "",
       "WORKSTATION"},
  };
  for (const auto& c : cases) {
    const SanitizationCertificate certificate = build(summary_of(1, 0), c.settings, c.identity);
    EXPECT_EQ(certificate.organization, c.organization) << c.what;
    EXPECT_EQ(certificate.operator_name, c.operator_name) << c.what;
    EXPECT_EQ(certificate.hostname, c.hostname) << c.what;
  }
  const CertificateSettings client{
      .company_name = "Acme", .company_address = "1 Road", .company_contact = "it@x", .custom_notes = "ref 7"};
  const SanitizationCertificate certificate = build(summary_of(1, 0), client);
  EXPECT_EQ(certificate.client_company, "Acme");
  EXPECT_EQ(certificate.client_address, "1 Road");
  EXPECT_EQ(certificate.client_contact, "it@x");
  EXPECT_EQ(certificate.client_notes, "ref 7");
  EXPECT_EQ(build(summary_of(1, 0)).client_company, "");
}

TEST(CertificateAssembly, AlgorithmStorageAndItems) {
  ShredRunSummary summary = summary_of(1, 1);
  ShredItemResult first = summary.items[0];
  first.pre_shred_hash.reset();
  summary.items.set(0, first);
  ShredItemResult second = summary.items[1];
  second.type = "directory";
  summary.items.set(1, second);
  const SanitizationAlgorithm algorithm = get_algorithm("dod_3pass");
  const SanitizationCertificate c = build(summary);
  EXPECT_EQ(c.algorithm_name, algorithm.name);
  EXPECT_EQ(c.sanitization_standard, algorithm.standard);
  EXPECT_EQ(c.total_passes, algorithm.total_passes);
  EXPECT_EQ(c.total_size_formatted, "3.00 KB");
  EXPECT_EQ(c.duration_seconds, 2.5);
  EXPECT_EQ(c.filesystem, "EXT4");
  EXPECT_EQ(c.mount_point, "/mnt/data");
  const struct {
    const char* profile;
    const char* written;
  } storage[] = {
      {"nvme_ssd", "NVME SSD"}, {"usb_flash", "USB FLASH"}, {"hdd", "HDD"}, {"network_share", "NETWORK SHARE"}};
  for (const auto& s : storage) {
    summary.storage_type = s.profile;
    EXPECT_EQ(build(summary).storage_type, s.written);
  }
  ASSERT_EQ(c.items.size(), 2u);
  EXPECT_EQ(c.items[0], Json::parse(R"({"error": null, "passes_completed": 3, "path": "/tmp/ok0",
      "pre_shred_hash": "N/A", "size_bytes": 1536, "size_formatted": "1.50 KB", "status": "SUCCESS",
      "type": "file", "verification_passed": true})"));
  EXPECT_EQ(c.items[1]["error"], "Write pass failed: No space left");
  EXPECT_EQ(c.items[1]["type"], "directory");
  EXPECT_EQ(c.items[1]["pre_shred_hash"], std::string(64, 'c'));
}

// The record names the device as the system did ("unknown" for the rest), and says a
// read-back was made only where one was: the method compares, and it was turned on.
TEST(CertificateAssembly, EvidenceSaysWhatWasCheckedAndNamesOnlyWhatTheSystemNamed) {
  ShredRunSummary summary = summary_of(3, 1);
  summary.device = {"", "WDC PC SN730", "2024ABC"};
  summary.file_items = 4;
  summary.verified_items = 3;
  const struct {
    const char* algorithm;
    std::optional<bool> verify;
    const char* method_start;
    const char* result;
  } cases[] = {
      {"nist_clear", true, "Read-back after the final pass", "3 of 4 file(s) read back as written"},
      {"nist_clear", std::nullopt, "Read-back after the final pass", "3 of 4 file(s) read back as written"},
      {"nist_clear", false, "None: read-back was turned off", "Not performed"},
      {"dod_3pass", true, "None: the final pass writes random data", "Not performed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.algorithm) + " " + (c.verify ? (*c.verify ? "on" : "off") : "unknown"));
    summary.verification_requested = c.verify;
    FixedRandom random({0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F});
    const SanitizationCertificate record =
        certificate_head(summary, get_algorithm(c.algorithm), {}, kFinished, random, {});
    ASSERT_TRUE(record.evidence.has_value());
    const SanitizationEvidence& e = *record.evidence;
    EXPECT_EQ(std::vector<std::string>({e.device_make, e.device_model, e.device_serial}),
              std::vector<std::string>({"unknown", "WDC PC SN730", "2024ABC"}));
    EXPECT_EQ(e.tool_name + " " + e.tool_version, "Vorn Shredder 2.0.0");
    EXPECT_TRUE(e.verification_method.starts_with(c.method_start)) << e.verification_method;
    EXPECT_EQ(e.verification_result, c.result);
    EXPECT_EQ(e.validated_by, "");
  }
}

TEST(CertificateAssembly, MaskPathsHidesTheUserFolderEverywhere) {
  ShredRunSummary summary = summary_of(0, 0);
  summary.items = {item("/home/ann/doc.pdf", "SUCCESS"),
                   item("/root/x", "FAILED", "REFUSED: Target is user profile directory root '/root/x'."),
                   item("/tmp/report.txt", "SUCCESS")};
  summary.mount_point = "/root";  // the home folder on a volume of its own
  const RunnerIdentity identity{std::nullopt, "box", "root", "/root"};
  const SanitizationCertificate masked = build(summary, {.mask_paths = true}, identity);
  EXPECT_EQ(masked.mount_point, "/***");
  EXPECT_EQ(masked.items[0]["path"], "/home/***/doc.pdf");
  EXPECT_EQ(masked.items[1]["path"], "/***/x");
  EXPECT_EQ(masked.items[1]["error"], "REFUSED: Target is user profile directory root '/***/x'.");
  EXPECT_EQ(masked.items[2]["path"], "/tmp/report.txt");
  EXPECT_EQ(masked.items[0]["pre_shred_hash"], std::string(64, 'c'));  // hashes are kept
  const std::string file = certificate_file_text(masked);
  EXPECT_EQ(file.find("/home/ann"), std::string::npos);
  EXPECT_EQ(file.find("/root"), std::string::npos);

  const SanitizationCertificate plain = build(summary, {.mask_paths = false}, identity);
  EXPECT_EQ(plain.items[0]["path"], "/home/ann/doc.pdf");
  EXPECT_EQ(plain.items[1]["path"], "/root/x");
  EXPECT_EQ(plain.mount_point, "/root");
}

// The settings document on disk, read through the settings store, as the runner sees it.
TEST(CertificateAssembly, ReadsCertificateSettingsFromTheSettingsFile) {
  const struct {
    const char* file;  // nullptr: no settings.json
    CertificateSettings expected;
  } cases[] = {
      {R"({"organization": {"company_name": " \u00a0Acme Ltd\u3000", "company_address": "\t1 Road\n",
           "company_contact": 5, "custom_notes": "ref"}, "operator_name": "  Eve ",
           "audit": {"retention_policy": "rolling_5", "mask_paths": true}})",
       {"Acme Ltd", "1 Road", "", "ref", "Eve", "rolling_5", true}},
      {R"({"operator_name": " \t\u2003", "audit": {"retention_policy": " Ghost", "mask_paths": "true"}})",
       {"", "", "", "", "", " Ghost", false}},
      {R"({"organization": "Acme", "audit": {"retention_policy": 5}})", {"", "", "", "", "", "unlimited", false}},
      {R"({"audit": []})", {}},
      {R"([1, 2])", {}},
      {R"(null)", {}},
  };
  for (const auto& c : cases) {
    TempFolder temp;
    write_text_file(temp.path() / "settings.json", c.file);
    const CertificateSettings read = load_certificate_settings(temp.path());
    EXPECT_EQ(read.company_name, c.expected.company_name) << c.file;
    EXPECT_EQ(read.company_address, c.expected.company_address) << c.file;
    EXPECT_EQ(read.company_contact, c.expected.company_contact) << c.file;
    EXPECT_EQ(read.custom_notes, c.expected.custom_notes) << c.file;
    EXPECT_EQ(read.operator_name, c.expected.operator_name) << c.file;
    EXPECT_EQ(read.retention_policy, c.expected.retention_policy) << c.file;
    EXPECT_EQ(read.mask_paths, c.expected.mask_paths) << c.file;
  }
  // A damaged file gives the store's default document: "unlimited", no masking.
  TempFolder temp;
  write_text_file(temp.path() / "settings.json", R"({"audit": {"retention_policy": "ghost")");
  EXPECT_EQ(load_certificate_settings(temp.path()).retention_policy, "unlimited");
}

TEST(CertificateAssembly, TrimsUnicodeWhiteSpace) {
  const struct {
    const char* text;
    const char* trimmed;
  } cases[] = {{"", ""},
               {" \t\n\r\v\f", ""},
               {"\xC2\xA0x y\xE2\x80\x83", "x y"},
               {"\xE3\x80\x80\xE3\x80\x80", ""},
               {"caf\xC3\xA9", "caf\xC3\xA9"},
               {"\xC2\x85"
                "a\xE2\x80\xA8",
                "a"},
               {"a\xE2\x80\x8B", "a\xE2\x80\x8B"}};
  for (const auto& c : cases) EXPECT_EQ(trim_unicode_white_space(c.text), c.trimmed) << c.text;
}

TEST(ShredJob, FinishEndsTheJobAndStoresTheCertificate) {
  const struct {
    const char* policy;
    bool was_cancelled;
    const char* status_text;
    bool is_file_written;
    bool is_vault_blocked = false;  // a plain file where the vault folder should be
  } cases[] = {{"unlimited", false, "Sanitization complete.", true},
               {"ghost", false, "Sanitization complete.", false},
               {"rolling_5", true, "Sanitization cancelled.", true},
               {"unlimited", false, "Sanitization complete. The certificate could not be stored: download it now.",
                false, true},
               {"ghost", false, "Sanitization complete.", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.policy);
    TempFolder temp;
    const fs::path certificates = temp.path() / "certificates";
    write_text_file(temp.path() / "settings.json",
                    std::string(R"({"operator_name": "Eve", "audit": {"retention_policy": ")") + c.policy + "\"}}");
    JobState state;
    state.is_running = true;
    state.progress_pct = 40.0;
    state.status_text = "Shredding: a.txt";
    if (c.is_vault_blocked) write_text_file(certificates, "");
    ShredRunSummary summary = summary_of(1, c.was_cancelled ? 2 : 0, c.was_cancelled);
    summary.duration_seconds = 7.25;
    FixedRandom random({0xAB});
    const fs::path journal_file = temp.path() / "job_journal.jsonl";
    ShredJobParams params;
    params.algorithm = get_algorithm("nist_clear");
    params.paths = {"/w"};
    std::unique_ptr<JobJournal> journal =
        JobJournal::create(journal_file, params, [] { return std::chrono::system_clock::now(); });
    ASSERT_NE(journal, nullptr);
    const bool is_kept = finish_shred_job(state, summary, get_algorithm("nist_clear"), temp.path(), certificates,
                                          kFinished, random, {}, {}, journal.get());
    // Without pending places the only copy is in memory, against the policy's wish.
    EXPECT_EQ(is_kept, !c.is_vault_blocked || std::string(c.policy) == "ghost");
    // The journal is the only record on disk of a certificate that was not kept.
    EXPECT_EQ(fs::exists(journal_file), !is_kept);
    EXPECT_EQ(state.vault.is_last_certificate_stored, c.is_file_written);

    EXPECT_FALSE(state.is_running);
    EXPECT_EQ(state.progress_pct, 100.0);
    EXPECT_EQ(state.elapsed_seconds, 7.25);
    EXPECT_EQ(state.status_text, c.status_text);
    ASSERT_TRUE(state.vault.last_certificate.has_value());
    EXPECT_EQ(state.vault.last_certificate->certificate_id, "VS-20260305-140709-ABABABABABAB");
    EXPECT_EQ(state.vault.last_certificate->operator_name, "Eve");
    const fs::path file = certificates / "cert_VS-20260305-140709-ABABABABABAB.json";
    EXPECT_EQ(fs::is_regular_file(file), c.is_file_written);
    EXPECT_EQ(state.vault.history.size(), c.is_file_written ? 1u : 0u);
    if (c.is_file_written) {
      // Memory keeps the summary; the file holds the items.
      EXPECT_TRUE(state.vault.last_certificate->is_summary);
      EXPECT_TRUE(state.vault.last_certificate->items.empty());
      const Result<SanitizationCertificate> stored =
          read_stored_certificate(certificates, state.vault.last_certificate->certificate_id, nullptr);
      ASSERT_TRUE(stored.is_ok());
      EXPECT_EQ(stored.value().items.size(), summary.total_items);
      EXPECT_EQ(read_text_file(file), certificate_file_text(stored.value()));
    } else {
      EXPECT_EQ(state.vault.last_certificate->items.size(), summary.total_items);
    }
  }
}

}  // namespace
}  // namespace vorn

// Certificate fields from the run summary, the settings, the clock and the system's
// identity.
#include "jobs/certificate_assembly.hpp"

#include <array>
#include <cctype>
#include <random>
#include <tuple>
#include <utility>

#include "app/program_constants.hpp"
#include "certificate/certificate_json.hpp"
#include "certificate/path_masking.hpp"
#include "jobs/certificate_items.hpp"
#include "platform/platform.hpp"
#include "util/size_text.hpp"
#include "util/utf8_text.hpp"

namespace vorn {
namespace {

constexpr const char* kDefaultOrganization = "Enterprise IT Department";
constexpr const char* kDefaultOperator = "Administrator";
constexpr const char* kDefaultHostName = "WORKSTATION";
constexpr const char* kSuccessStatement =
    "Sanitization completed successfully according to the selected media sanitization method and verification "
    "procedure. Data blocks and directory entries purged.";

// 12 upper-case hex digits spelling 6 random bytes in the order drawn.
std::string id_random_part(RandomSource& random) {
  std::array<std::uint8_t, 6> bytes{};
  if (!random.fill(bytes)) {
    // The generator failing is all but impossible; an id must still be unique.
    std::random_device device;
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(device());
  }
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

std::string storage_type_text(const std::string& storage_type) {
  std::string text = ascii_upper(storage_type);
  for (char& c : text) {
    if (c == '_') c = ' ';
  }
  return text;
}

std::string operator_text(const CertificateSettings& settings, const RunnerIdentity& identity) {
  if (!settings.operator_name.empty()) return settings.operator_name;
  return identity.user_name.value_or(kDefaultOperator);
}

std::string host_text(const RunnerIdentity& identity) {
  if (identity.computer_name) {
    std::string trimmed = trim_unicode_white_space(*identity.computer_name);
    if (!trimmed.empty()) return trimmed;
  }
  if (identity.host_name && !identity.host_name->empty()) return *identity.host_name;
  return kDefaultHostName;
}

// Masks the path (and its mentions in the error) before anything is recorded, so the
// vault file, JSON, HTML and CSV all carry the same masked text. Hashes are kept.
std::optional<std::string_view> home_of(const RunnerIdentity& identity) {
  return identity.home_folder ? std::optional<std::string_view>(*identity.home_folder) : std::nullopt;
}

std::string masked_path(std::string_view path, const RunnerIdentity& identity) {
  return mask_user_path(path, home_of(identity));
}

ShredItemResult masked(ShredItemResult item, const RunnerIdentity& identity) {
  if (item.error) *item.error = mask_user_path_in_text(*item.error, item.path, home_of(identity));
  item.path = masked_path(item.path, identity);
  return item;
}

std::string named_or_unknown(const std::string& text) { return text.empty() ? "unknown" : text; }

// How the items were checked and what the check found, as the record states it.
std::pair<std::string, std::string> verification_texts(const ShredRunSummary& summary,
                                                       const SanitizationAlgorithm& algorithm) {
  if (!summary.verification_requested.value_or(true)) {
    return {"None: read-back was turned off for this job", kVerificationNotPerformed};
  }
  if (!algorithm.requires_verification) {
    return {"None: the final pass writes random data, which a read-back has nothing to compare with",
            kVerificationNotPerformed};
  }
  return {"Read-back after the final pass: the start, middle and end of each file (4 KiB each), read from the "
          "device with its cached pages dropped and compared with the pattern written",
          std::to_string(summary.verified_items) + " of " + std::to_string(summary.file_items) +
              " file(s) read back as written"};
}

}  // namespace

SanitizationEvidence sanitization_evidence(const ShredRunSummary& summary, const SanitizationAlgorithm& algorithm) {
  SanitizationEvidence evidence;
  evidence.device_make = named_or_unknown(summary.device.make);
  evidence.device_model = named_or_unknown(summary.device.model);
  evidence.device_serial = named_or_unknown(summary.device.serial);
  evidence.tool_name = kProductName;
  evidence.tool_version = kProductVersion;
  std::tie(evidence.verification_method, evidence.verification_result) = verification_texts(summary, algorithm);
  return evidence;
}

RunnerIdentity current_runner_identity() {
  RunnerIdentity identity;
  identity.computer_name = platform::environment_text("COMPUTERNAME");
  identity.host_name = platform::host_name();
  identity.user_name = platform::login_user_name();
  identity.home_folder = platform::environment_text("HOME");
  return identity;
}

SanitizationCertificate certificate_head(const ShredRunSummary& summary, const SanitizationAlgorithm& algorithm,
                                         const CertificateSettings& settings, SystemTime now, RandomSource& random,
                                         const RunnerIdentity& identity) {
  SanitizationCertificate c;
  c.certificate_id = "VS-" + format_utc_compact(now) + "-" + id_random_part(random);
  c.organization = settings.company_name.empty() ? kDefaultOrganization : settings.company_name;
  c.operator_name = operator_text(settings, identity);
  c.client_company = settings.company_name;
  c.client_address = settings.company_address;
  c.client_contact = settings.company_contact;
  c.client_notes = settings.custom_notes;
  c.hostname = host_text(identity);
  c.timestamp_started = summary.timestamp_started;
  c.timestamp_completed = format_utc_timestamp(now);
  const bool has_failures = summary.failed_items > 0;
  // An interrupted job never reads as a clean success, whatever its items say; the
  // two outcomes every reader of certificates knows say how far it got.
  c.sanitization_status = (!has_failures && !summary.was_interrupted) ? "SUCCESS"
                          : summary.successful_items > 0              ? "PARTIAL_FAILURE"
                                                                      : "FAILED";
  c.sanitization_standard = algorithm.standard;
  c.algorithm_name = algorithm.name;
  c.total_passes = algorithm.total_passes;
  c.total_items = summary.total_items;
  c.total_bytes = summary.total_bytes;
  c.total_size_formatted = format_size(summary.total_bytes);
  c.successful_items = summary.successful_items;
  c.failed_items = summary.failed_items;
  c.duration_seconds = summary.duration_seconds;
  c.storage_type = storage_type_text(summary.storage_type);
  c.filesystem = ascii_upper(summary.filesystem);
  // A home folder can be a mount point of its own.
  c.mount_point = settings.mask_paths ? masked_path(summary.mount_point, identity) : summary.mount_point;
  // A cancelled job never claims full success, even when the cancel came after the
  // last item: the statement says what was cut short.
  c.compliance_statement =
      summary.was_interrupted ? "Sanitization interrupted: the job ended without finishing (crash, kill or power "
                                "loss); " + std::to_string(summary.failed_items) +
                                    " item(s) failed, were cut short or were not reached."
      : (has_failures || summary.was_cancelled) ? "Sanitization completed with warnings: " +
                                                      std::to_string(summary.failed_items) +
                                                      " item(s) failed or were skipped."
                                                : kSuccessStatement;
  c.integrity_seal_sha256 = integrity_seal(c.certificate_id, c.sanitization_status, c.total_items, c.total_bytes);
  c.evidence = sanitization_evidence(summary, algorithm);
  return c;
}

void add_retained_copies(SanitizationCertificate& record, const std::string& volume_root,
                         const RetainedCopiesProbe& probe) {
  // A volume wipe's record names its volume itself, even when no file on it set the
  // record's own file system and mount point.
  if (record.volume) {
    record.retained_copies =
        check_retained_copies(record.volume->filesystem, record.volume->mount_point, record.volume->mount_point, probe);
    return;
  }
  record.retained_copies = check_retained_copies(record.filesystem, volume_root, record.mount_point, probe);
}

SanitizationCertificate build_certificate(const ShredRunSummary& summary, const SanitizationAlgorithm& algorithm,
                                          const CertificateSettings& settings, SystemTime now, RandomSource& random,
                                          const RunnerIdentity& identity) {
  SanitizationCertificate c = certificate_head(summary, algorithm, settings, now, random, identity);
  const auto item_at = certificate_item_source(summary.items, settings, identity);
  for (std::size_t i = 0; i < summary.items.size(); ++i) c.items.push_back(item_at(i));
  c.items.shrink_to_fit();
  return c;
}

std::function<Json(std::size_t)> certificate_item_source(const ItemResultList& results,
                                                         const CertificateSettings& settings,
                                                         const RunnerIdentity& identity) {
  return [&results, mask = settings.mask_paths, identity](std::size_t i) {
    return certificate_item_object(mask ? masked(results[i], identity) : results[i]);
  };
}

}  // namespace vorn

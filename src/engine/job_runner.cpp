// The shred job runner: certificate fields from the run summary, the settings, the
// clock and the system's identity; then the end-of-job update and the vault's Store
// in one locked section, so "has_certificate" turns true as "is_running" turns false.
#include "engine/job_runner.hpp"

#include "storage/free_space_job.hpp"
#include "platform/volumes.hpp"
#include "platform/peer_user.hpp"

#include <array>
#include <cctype>
#include <mutex>
#include <random>

#include "app/certificate_recovery.hpp"
#include "app/job_journal.hpp"
#include "certificate/certificate_items.hpp"
#include "certificate/certificate_json.hpp"
#include "certificate/certificate_vault.hpp"
#include "certificate/path_masking.hpp"
#include "engine/shred_run.hpp"
#include "engine/shred_services.hpp"
#include "platform/memory_release.hpp"
#include "platform/platform.hpp"
#include "platform/thread_priority.hpp"
#include "util/size_text.hpp"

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

std::string upper_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string storage_type_text(const std::string& storage_type) {
  std::string text = upper_case(storage_type);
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
ShredItemResult masked(ShredItemResult item, const RunnerIdentity& identity) {
  const std::optional<std::string_view> home =
      identity.home_folder ? std::optional<std::string_view>(*identity.home_folder) : std::nullopt;
  if (item.error) *item.error = mask_user_path_in_text(*item.error, item.path, home);
  item.path = mask_user_path(item.path, home);
  return item;
}

}  // namespace

RunnerIdentity current_runner_identity() {
  RunnerIdentity identity;
  identity.computer_name = platform::environment_text("COMPUTERNAME");
  identity.host_name = platform::host_name();
  identity.user_name = platform::login_user_name();
  identity.home_folder = platform::environment_text("HOME");
  return identity;
}

SanitizationCertificate build_certificate(const ShredRunSummary& summary, const SanitizationAlgorithm& algorithm,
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
  c.filesystem = upper_case(summary.filesystem);
  c.mount_point = summary.mount_point;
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
  for (const ShredItemResult& item : summary.items) {
    c.items.push_back(certificate_item_object(settings.mask_paths ? masked(item, identity) : item));
  }
  c.items.shrink_to_fit();
  return c;
}

bool finish_shred_job(JobState& state, const ShredRunSummary& summary, const SanitizationAlgorithm& algorithm,
                      const std::filesystem::path& app_data_folder, const std::filesystem::path& certificate_folder,
                      SystemTime now, RandomSource& random, const RunnerIdentity& identity,
                      const PendingCopyPlaces& pending) {
  const CertificateSettings settings = load_certificate_settings(app_data_folder);
  const SanitizationCertificate certificate = build_certificate(summary, algorithm, settings, now, random, identity);

  std::lock_guard guard(state.lock);
  state.is_running = false;
  state.progress_pct = 100.0;
  state.elapsed_seconds = summary.duration_seconds;
  state.status_text = summary.was_cancelled ? "Sanitization cancelled." : "Sanitization complete.";
  const bool is_kept = store_certificate(state, certificate_folder, certificate, settings.retention_policy, pending);
  if (settings.retention_policy != "ghost" && !state.is_last_certificate_stored) {
    state.status_text += " The certificate could not be stored: download it now.";
  }
  return is_kept;
}

void run_shred_job(ShredJobParams params, SharedJobState state, DataFolders folders) {
  platform::lower_this_thread_priority();
  {
    const auto utc_now = [] { return std::chrono::system_clock::now(); };
    const std::unique_ptr<JobJournal> journal = JobJournal::create(folders.job_journal, params, utc_now);
    ShredServices services = system_shred_services();
    services.observer = journal.get();
    services.wipe_free_space = [&folders](const std::string& folder, JobState& job_state,
                                          const std::atomic<bool>& cancel) {
      FreeSpaceServices wipe = system_free_space_services(folders.app_data);
      // To the very end: a block left unwritten may be one the passes left behind.
      wipe.limits.stop_free_bytes = 0;
      FreeSpaceFill fill = fill_free_space(folder, job_state, cancel, wipe);
      // ext2/3/4 keep blocks for the administrator; anyone else's fill stops short of
      // them, and freed blocks among them may keep their data.
      const std::optional<std::string> type = platform::filesystem_type_at(folder);
      if (platform::this_user() != 0 && type && type->starts_with("ext")) fill.left_reserved_blocks = true;
      return fill;
    };
    const ShredRunSummary summary = run_shred(params, *state, services);
    const bool is_kept = finish_shred_job(*state, summary, params.algorithm, folders.app_data, folders.certificates,
                                          utc_now(), system_random(), current_runner_identity(),
                                          pending_copy_places(folders));
    // Otherwise the journal stays as the job's only record on disk; the next start
    // rebuilds a certificate from it.
    if (journal && is_kept) journal->discard();
  }
  // The run's item lists are gone; only the certificate's compact items stay.
  platform::release_free_memory();
}

}  // namespace vorn

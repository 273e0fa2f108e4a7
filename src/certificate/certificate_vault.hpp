// The certificate vault: one "cert_<id>.json" file per stored certificate in the
// vault folder, mirrored by the job state's history list (newest first) and last
// certificate. A certificate whose file cannot be written is never dropped: it waits
// in the job state's unstored list, with a copy in a pending folder when one can be
// written, and the operator is told. Other file-system failures are silent.
// Lock rules are per function: REQUIRES = the caller holds JobState::lock;
// EXCLUDES = the function takes it itself (files are touched outside it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/job_state.hpp"
#include "certificate/certificate_record.hpp"

namespace vorn {

// Start-up: every cert_*.json in the folder that reads as a certificate, newest
// last-write time first (equal times keep the listing order), becomes the history
// list; the newest is also the last certificate. Creates the folder when missing.
// EXCLUDES: lock.
void load_vault(JobState& state, const std::filesystem::path& certificate_folder);

// Where copies of certificates that could not be stored wait until they are: the
// data folder's pending folder, else a private folder of that name in the temp
// folder (the data folder's volume may be the full one). Empty: no copies.
struct PendingCopyPlaces {
  std::filesystem::path folder;
  std::string temp_folder_name;
};

// End of a shred job: sets the last certificate, first tries again to store the
// unstored ones, then by `retention_policy` (the settings' audit.retention_policy,
// compared exactly): "ghost" stops there; otherwise the file is written durably and
// only then the record goes first in the history list and, for "rolling_25" /
// "rolling_5", the oldest records (and their files) beyond 25 / 5 are dropped;
// anything else acts as "unlimited". When the file cannot be written the
// certificate joins the unstored list, a pending copy is written where possible and
// the job state's warning says so; nothing is pruned. Returns false only when the
// certificate is neither in the vault nor in a pending copy (and not "ghost").
// REQUIRES: lock held (the file writes and deletions happen under it).
bool store_certificate(JobState& state, const std::filesystem::path& certificate_folder,
                       const SanitizationCertificate& certificate, std::string_view retention_policy,
                       const PendingCopyPlaces& pending = {});

// Tries again to write every unstored certificate (at the next job, at shut-down);
// those written join the history list and lose their pending copy, then the policy's
// limit applies. Returns how many are still unstored. REQUIRES: lock held.
std::size_t store_unstored_certificates(JobState& state, const std::filesystem::path& certificate_folder,
                                        std::string_view retention_policy, const PendingCopyPlaces& pending);

// Start-up, after load_vault: the pending copies a previous run left become unstored
// certificates and are stored as above; one already in the vault only loses its copy.
// EXCLUDES: lock.
void recover_pending_certificates(JobState& state, const std::filesystem::path& certificate_folder,
                                  std::string_view retention_policy, const PendingCopyPlaces& pending);

// With an id: the first history record with exactly that id, else the first
// unstored one, else the last certificate; without one: the last certificate.
// REQUIRES: lock held.
std::optional<SanitizationCertificate> find_certificate(const JobState& state,
                                                        std::optional<std::string_view> certificate_id);

// The history list, newest first (the "/api/certificates" list; turn each record into
// its reply object with certificate_json_object). The reference is valid while the
// lock is held. REQUIRES: lock held.
const std::vector<SanitizationCertificate>& list_certificates(const JobState& state);

// Non-empty and only ASCII letters, digits, '-' and '_': the only ids whose file the
// vault will name, so no id can reach outside the vault folder.
bool is_valid_certificate_id(std::string_view certificate_id);

// Deletes "cert_<id>.json" (outcome not looked at), then removes every history record
// with that id and clears the last certificate if it has it. False, touching nothing,
// for an invalid id; otherwise true when the history list became shorter.
// EXCLUDES: lock.
bool delete_certificate(JobState& state, const std::filesystem::path& certificate_folder,
                        std::string_view certificate_id);

// Deletes every entry named cert_*.json (valid UTF-8, case-sensitive) and counts the
// deletions that succeeded; then empties the history and clears the last
// certificate. EXCLUDES: lock.
std::uint64_t purge_certificates(JobState& state, const std::filesystem::path& certificate_folder);

}  // namespace vorn

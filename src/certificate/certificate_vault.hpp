// The certificate vault: one "cert_<id>.json" file per stored certificate in the
// vault folder, mirrored by the job state's history list (newest first) and last
// certificate. Every file-system failure is silent; memory changes regardless.
// Lock rules are per function: REQUIRES = the caller holds JobState::lock;
// EXCLUDES = the function takes it itself (files are touched outside it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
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

// End of a shred job: sets the last certificate, then by `retention_policy` (the
// settings' audit.retention_policy, compared exactly): "ghost" stops there;
// "rolling_25" / "rolling_5" write the file, put the record first and drop the oldest
// records (and their files) beyond 25 / 5; anything else acts as "unlimited".
// REQUIRES: lock held (the file writes and deletions happen under it).
void store_certificate(JobState& state, const std::filesystem::path& certificate_folder,
                       const SanitizationCertificate& certificate, std::string_view retention_policy);

// With an id: the first history record with exactly that id, else the last
// certificate; without one: the last certificate. REQUIRES: lock held.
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

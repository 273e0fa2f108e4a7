// A job's certificate, assembled in one place: fields from the run summary, the
// operator's certificate settings, the clock and the system's identity.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "certificate/certificate_record.hpp"
#include "certificate/certificate_settings.hpp"
#include "engine/shred_types.hpp"
#include "jobs/retained_copies_check.hpp"
#include "util/secure_random.hpp"
#include "util/utc_time.hpp"

namespace vorn {

// Who and where, as the system tells it; each may be missing.
struct RunnerIdentity {
  std::optional<std::string> computer_name;  // $COMPUTERNAME
  std::optional<std::string> host_name;      // the machine's host name
  std::optional<std::string> user_name;      // the signed-in user's name
  std::optional<std::string> home_folder;    // $HOME, for path masking
};

RunnerIdentity current_runner_identity();

// The device, tool and check members of a run's record: "unknown" for what the system
// does not name, and the read-back only where one was made.
SanitizationEvidence sanitization_evidence(const ShredRunSummary& summary, const SanitizationAlgorithm& algorithm);

// The certificate of a finished run, `now` being the end of the job. Pure apart from
// the 6 bytes drawn from `random` for the id.
SanitizationCertificate build_certificate(const ShredRunSummary& summary, const SanitizationAlgorithm& algorithm,
                                          const CertificateSettings& settings, SystemTime now, RandomSource& random,
                                          const RunnerIdentity& identity);

// Adds what may keep old copies and names on the record's volume, checked now on
// `volume_root` (the job's real mount point; the record names it as its "mount_point"
// does), or on a volume wipe's own volume: only for NTFS and ReFS, once per record,
// within the probe's time limit.
void add_retained_copies(SanitizationCertificate& record, const std::string& volume_root,
                         const RetainedCopiesProbe& probe);

// Every member but the items, from the same sources.
SanitizationCertificate certificate_head(const ShredRunSummary& summary, const SanitizationAlgorithm& algorithm,
                                         const CertificateSettings& settings, SystemTime now, RandomSource& random,
                                         const RunnerIdentity& identity);

// The certificate's item `i` made from result `i` of `results` when asked, masked as the
// settings say: how a record too big to hold is written. Holds `results` by reference.
std::function<Json(std::size_t)> certificate_item_source(const ItemResultList& results,
                                                         const CertificateSettings& settings,
                                                         const RunnerIdentity& identity);

}  // namespace vorn

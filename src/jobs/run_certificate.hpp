// The certificate of a finished run, made ready for the vault without the job's lock:
// written straight from the run's spooled results into the vault folder and signed
// there, so a job of a million items never holds its record; held in memory only when
// no file is to be written ("ghost") or the file could not be written.
#pragma once

#include <filesystem>

#include "certificate/certificate_settings.hpp"
#include "certificate/certificate_vault.hpp"
#include "engine/shred_types.hpp"
#include "jobs/certificate_assembly.hpp"
#include "jobs/job_state.hpp"

namespace vorn {

// `head` is the record without items (certificate_head, then whatever the job adds);
// its items are made from `results`, which are let go once the record has them. The
// lock is held only to take the vault's key.
RenderedCertificate render_run_certificate(JobState& state, SanitizationCertificate head, ItemResultList& results,
                                           const CertificateSettings& settings, const RunnerIdentity& identity,
                                           const std::filesystem::path& certificate_folder);

}  // namespace vorn

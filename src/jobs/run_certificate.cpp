// A run's certificate for the vault: prepared from the results, else rendered in memory.
#include "jobs/run_certificate.hpp"

#include "platform/memory_release.hpp"

namespace vorn {

RenderedCertificate render_run_certificate(JobState& state, SanitizationCertificate head, ItemResultList& results,
                                           const CertificateSettings& settings, const RunnerIdentity& identity,
                                           const std::filesystem::path& certificate_folder) {
  const auto item_at = certificate_item_source(results, settings, identity);
  const bool is_written = settings.retention_policy != "ghost";
  if (is_written) {
    Result<RenderedCertificate> prepared = prepare_vault_files_from_items(certificate_folder, head, results.size(),
                                                                          item_at, vault_signing_key(state).get());
    if (prepared.is_ok()) {
      results.clear();
      return std::move(prepared).value();
    }
  }
  // Storing meets the failure again and keeps the record as it can (unstored, a pending
  // copy); for that it must be whole.
  for (std::size_t i = 0; i < results.size(); ++i) head.items.push_back(item_at(i));
  results.clear();
  head.items.shrink_to_fit();
  platform::release_free_memory();
  RenderedCertificate rendered = render_with_vault_key(state, std::move(head));
  if (is_written) prewrite_vault_files(certificate_folder, rendered);
  return rendered;
}

}  // namespace vorn

// Vault operations over the job state's two members and the vault folder. Files are
// replaced atomically, so a crash never leaves a cut-short certificate behind.
#include "certificate/certificate_vault.hpp"

#include <algorithm>
#include <mutex>

#include "certificate/certificate_json.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"
#include "util/utf8_text.hpp"

namespace vorn {
namespace {

constexpr std::string_view kPolicyGhost = "ghost";

// How many records a rolling policy keeps; nothing for the unlimited ones.
std::optional<std::size_t> rolling_limit(std::string_view policy) {
  if (policy == "rolling_25") return 25;
  if (policy == "rolling_5") return 5;
  return std::nullopt;
}

bool is_vault_file_name(const std::string& name) {
  return is_valid_utf8(name) && name.starts_with("cert_") && name.ends_with(".json");
}

// The file of an id. Ids read from hand-made vault files may hold anything, so only
// the id form the program issues may name a file: nothing else can leave the folder.
std::optional<std::filesystem::path> vault_file(const std::filesystem::path& folder, std::string_view id) {
  if (!is_valid_certificate_id(id)) return std::nullopt;
  return folder / certificate_file_name(id);
}

void delete_vault_file(const std::filesystem::path& folder, std::string_view id) {
  if (const auto file = vault_file(folder, id)) (void)platform::delete_folder_entry(*file);
}

struct LoadedCertificate {
  std::chrono::system_clock::time_point last_write_time;
  SanitizationCertificate certificate;
};

std::vector<LoadedCertificate> read_vault_folder(const std::filesystem::path& folder) {
  std::vector<LoadedCertificate> loaded;
  const auto entries = platform::list_folder_with_write_times(folder);
  if (!entries.is_ok()) return loaded;
  for (const platform::FolderEntry& entry : entries.value()) {
    if (!is_vault_file_name(entry.name) || !entry.last_write_time) continue;
    const Result<std::string> text = platform::read_whole_file(folder / entry.name);
    if (!text.is_ok()) continue;
    Result<SanitizationCertificate> certificate = read_certificate_text(text.value());
    if (!certificate.is_ok()) continue;
    loaded.push_back({*entry.last_write_time, std::move(certificate).value()});
  }
  return loaded;
}

}  // namespace

bool is_valid_certificate_id(std::string_view certificate_id) {
  if (certificate_id.empty()) return false;
  return std::all_of(certificate_id.begin(), certificate_id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

void load_vault(JobState& state, const std::filesystem::path& certificate_folder) {
  (void)platform::create_folders(certificate_folder);
  std::vector<LoadedCertificate> loaded = read_vault_folder(certificate_folder);
  std::stable_sort(loaded.begin(), loaded.end(), [](const LoadedCertificate& a, const LoadedCertificate& b) {
    return a.last_write_time > b.last_write_time;
  });
  std::vector<SanitizationCertificate> history;
  history.reserve(loaded.size());
  for (LoadedCertificate& entry : loaded) history.push_back(std::move(entry.certificate));

  std::lock_guard guard(state.lock);
  state.history = std::move(history);
  state.last_certificate.reset();
  if (!state.history.empty()) state.last_certificate = state.history.front();
}

void store_certificate(JobState& state, const std::filesystem::path& certificate_folder,
                       const SanitizationCertificate& certificate, std::string_view retention_policy) {
  // Set before any file is touched, so the console can show it even when saving fails.
  state.last_certificate = certificate;
  if (retention_policy == kPolicyGhost) return;

  (void)platform::create_folders(certificate_folder);
  if (const auto file = vault_file(certificate_folder, certificate.certificate_id)) {
    (void)platform::replace_file_atomically(*file, certificate_file_text(certificate));
  }
  state.history.insert(state.history.begin(), certificate);

  // Lowering the policy takes full effect at once: drop as many as needed.
  if (const auto limit = rolling_limit(retention_policy)) {
    while (state.history.size() > *limit) {
      delete_vault_file(certificate_folder, state.history.back().certificate_id);
      state.history.pop_back();
    }
  }
}

std::optional<SanitizationCertificate> find_certificate(const JobState& state,
                                                        std::optional<std::string_view> certificate_id) {
  if (certificate_id) {
    for (const SanitizationCertificate& record : state.history) {
      if (record.certificate_id == *certificate_id) return record;
    }
  }
  return state.last_certificate;
}

const std::vector<SanitizationCertificate>& list_certificates(const JobState& state) {
  return state.history;
}

bool delete_certificate(JobState& state, const std::filesystem::path& certificate_folder,
                        std::string_view certificate_id) {
  if (!is_valid_certificate_id(certificate_id)) return false;
  (void)platform::create_folders(certificate_folder);
  delete_vault_file(certificate_folder, certificate_id);

  std::lock_guard guard(state.lock);
  const std::size_t removed = std::erase_if(
      state.history, [&](const SanitizationCertificate& record) { return record.certificate_id == certificate_id; });
  if (state.last_certificate && state.last_certificate->certificate_id == certificate_id) {
    state.last_certificate.reset();
  }
  return removed > 0;
}

std::uint64_t purge_certificates(JobState& state, const std::filesystem::path& certificate_folder) {
  (void)platform::create_folders(certificate_folder);
  std::uint64_t purged = 0;
  if (const auto entries = platform::list_folder_with_write_times(certificate_folder); entries.is_ok()) {
    for (const platform::FolderEntry& entry : entries.value()) {
      if (!is_vault_file_name(entry.name)) continue;
      if (platform::delete_folder_entry(certificate_folder / entry.name).is_ok()) ++purged;
    }
  }
  std::lock_guard guard(state.lock);
  state.history.clear();
  state.last_certificate.reset();
  return purged;
}

}  // namespace vorn

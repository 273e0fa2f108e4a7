// Opening the vault: the history from the vault index at once, and the files the index
// does not describe summarised one at a time afterwards (certificate_vault.hpp). Not
// thread-safe, as the vault: the jobs wing calls it under its lock.
#include <algorithm>
#include <chrono>

#include "certificate/certificate_json.hpp"
#include "certificate/certificate_vault.hpp"
#include "certificate/flat_item.hpp"
#include "certificate/record_file_reader.hpp"
#include "certificate/vault_files.hpp"
#include "certificate/vault_index.hpp"
#include "platform/platform.hpp"

namespace vorn {
namespace {

// The write time is carried only for the newest-first sort in begin_loading_vault and is dropped
// once the history is built.
struct LoadedCertificate {
  std::chrono::system_clock::time_point last_write_time;
  SanitizationCertificate certificate;
};

// A plain integer, so that time and listing position can be stored together as one pair and
// compared by indexed_place.
std::int64_t nanoseconds_of(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

// Where a summary of a file found at start goes in the history: after the records stored
// since (they are newer than every file found) and the files newer than it, or as
// old and listed before it.
std::size_t indexed_place(const CertificateVault& vault, std::pair<std::int64_t, std::size_t> mine) {
  const auto& placed = vault.indexing.placed;
  // The history runs newest first, so the first placed record that is older marks the spot. With
  // placed times 50, 30 and 10, a file of time 40 gets index 1.
  for (std::size_t i = 0; i < vault.history.size(); ++i) {
    const auto theirs = placed.find(vault.history[i].certificate_id);
    // A record without a place was stored after start. It is stepped over, so it never pulls an
    // older file in front of it.
    if (theirs == placed.end()) continue;
    const auto [time, position] = theirs->second;
    // Equal times fall back to the listing position, which gives the same order as the stable sort
    // in begin_loading_vault whichever file is summarised first.
    if (time < mine.first || (time == mine.first && position > mine.second)) return i;
  }
  return vault.history.size();
}

}  // namespace

// The start order is no longer needed once every file found at start is placed.
void finish_indexing(CertificateVault& vault, const std::filesystem::path& folder) {
  // Only the two lookup maps are emptied. The total and indexed counts stay, so progress can still
  // be read after the end.
  vault.indexing.order.clear();
  vault.indexing.placed.clear();
  refresh_vault_index(vault, folder);
}

bool is_waiting(const CertificateVault& vault, std::string_view id) {
  if (vault.indexing.waiting.empty()) return false;
  // Waiting files are known by name alone, since their ids have not been read yet, so the id is
  // turned into a file name for the comparison.
  const std::string name = certificate_file_name(id);
  return std::any_of(vault.indexing.waiting.begin(), vault.indexing.waiting.end(),
                     [&name](const platform::FolderEntry& file) { return file.name == name; });
}

void begin_loading_vault(CertificateVault& vault, const std::filesystem::path& certificate_folder) {
  (void)platform::create_folders(certificate_folder);
  // Forgets any earlier loading, so the vault can be loaded again without stale places or counts.
  vault.indexing = {};
  std::vector<LoadedCertificate> loaded;
  std::size_t stored_entries = 0;
  if (const auto entries = platform::list_folder_with_write_times(certificate_folder); entries.is_ok()) {
    const VaultIndex stored = read_vault_index(vault.index_file);
    stored_entries = stored.size();
    for (const platform::FolderEntry& entry : entries.value()) {
      // A file without a write time can be neither matched nor ordered, so it is left out of the
      // total as well.
      if (!is_vault_file_name(entry.name) || !entry.last_write_time) continue;
      // The counter doubles as the listing position: the third accepted file gets position 2 and
      // leaves the total at 3. From here on, indexed plus the number of waiting files equals
      // total.
      const auto place = std::make_pair(nanoseconds_of(*entry.last_write_time), vault.indexing.total++);
      // Keyed by file name and filled for every accepted file, while placed is keyed by
      // certificate id and holds only records already in the history.
      vault.indexing.order.emplace(entry.name, place);
      const auto known = stored.find(entry.name);
      if (known != stored.end() && index_matches(known->second, entry)) {
        loaded.push_back({*entry.last_write_time, known->second.summary});
        vault.indexing.placed.emplace(known->second.summary.certificate_id, place);
        ++vault.indexing.indexed;
      } else {
        vault.indexing.waiting.push_back(entry);
      }
    }
  }
  // Must be stable: files with equal times keep their listing order, which indexed_place relies on
  // when it inserts the rest.
  std::stable_sort(loaded.begin(), loaded.end(), [](const LoadedCertificate& a, const LoadedCertificate& b) {
    return a.last_write_time > b.last_write_time;
  });
  std::vector<SanitizationCertificate> history;
  history.reserve(loaded.size());
  for (LoadedCertificate& entry : loaded) history.push_back(std::move(entry.certificate));

  vault.history = std::move(history);
  vault.last_certificate.reset();
  // Newest among the indexed files only; a waiting file may turn out to be newer, which is why
  // load_vault chooses again at its end.
  if (!vault.history.empty()) vault.last_certificate = vault.history.front();
  vault.is_last_certificate_stored = vault.last_certificate.has_value();
  open_vault_log(vault.log, certificate_folder, vault.signing_key.get(), std::chrono::system_clock::now());
  // With nothing waiting, every accepted file matched an index entry, so differing counts mean
  // leftover entries: 10 stored against 8 listed rewrites the index. A folder that cannot be
  // listed leaves both counts at 0 and the index untouched.
  if (vault.indexing.waiting.empty()) {
    vault.indexing.order.clear();
    vault.indexing.placed.clear();
    // Entries for files gone since are dropped.
    if (stored_entries != vault.history.size()) refresh_vault_index(vault, certificate_folder);
  }
}

void load_vault(CertificateVault& vault, const std::filesystem::path& certificate_folder) {
  begin_loading_vault(vault, certificate_folder);
  // Ends even when files cannot be read, because take_indexed_summary removes each file from the
  // waiting list whatever its summary says.
  while (const std::optional<platform::FolderEntry> next = next_waiting_file(vault)) {
    take_indexed_summary(vault, certificate_folder, *next, summarise_vault_file(certificate_folder, *next));
  }
  vault.last_certificate.reset();
  if (!vault.history.empty()) vault.last_certificate = vault.history.front();
  vault.is_last_certificate_stored = vault.last_certificate.has_value();
}

std::optional<platform::FolderEntry> next_waiting_file(const CertificateVault& vault) {
  if (vault.indexing.waiting.empty()) return std::nullopt;
  // Returns a copy and leaves the file waiting, so asking twice gives the same file until
  // take_indexed_summary is called for it.
  return vault.indexing.waiting.front();
}

Result<SanitizationCertificate> summarise_vault_file(const std::filesystem::path& certificate_folder,
                                                     const platform::FolderEntry& entry) {
  // Works from the folder and the entry alone; the result reaches the vault only through
  // take_indexed_summary.
  const std::filesystem::path file = certificate_folder / entry.name;
  Result<RecordFileReader> reader = RecordFileReader::open(file);
  if (!reader.is_ok()) return reader.status();
  // The items are checked and not kept, since the summary is built from the head.
  const RecordFileReader::Hooks hooks{nullptr, [](std::size_t, std::string_view item) {
    return is_json_item(item) ? Status::ok() : Status::invalid("certificate: an item does not read as JSON");
  }};
  Status read = reader.value().read_to_end(hooks);
  if (read.kind() == Status::Kind::kUnsupported) {
    // The array form, read whole as before.
    Result<SanitizationCertificate> whole = read_vault_file(certificate_folder, entry.name, nullptr);
    if (!whole.is_ok()) return whole.status();
    return certificate_summary(whole.value());
  }
  // Returning here keeps a file with a bad item out of the history even when its head would read
  // well.
  if (!read.is_ok()) return read;
  Result<SanitizationCertificate> head = reader.value().head();
  if (!head.is_ok()) return head.status();
  return certificate_summary(head.value());
}

bool take_indexed_summary(CertificateVault& vault, const std::filesystem::path& certificate_folder,
                          const platform::FolderEntry& entry, const Result<SanitizationCertificate>& summary) {
  std::vector<platform::FolderEntry>& waiting = vault.indexing.waiting;
  const auto found = std::find_if(waiting.begin(), waiting.end(),
                                  [&entry](const platform::FolderEntry& file) { return file.name == entry.name; });
  // A file that is not waiting, such as one handed in twice, changes nothing; the answer still
  // tells whether all files are done.
  if (found == waiting.end()) return waiting.empty();
  // The entry must not refer to an element of the waiting list, because its name is used again
  // after this erase. next_waiting_file hands out a copy for that reason.
  waiting.erase(found);
  // Counted before the summary is looked at, so unreadable files also bring indexed up to total.
  ++vault.indexing.indexed;
  const auto place = vault.indexing.order.find(entry.name);
  if (summary.is_ok() && place != vault.indexing.order.end()) {
    const std::string& id = summary.value().certificate_id;
    // Stored again since start (a record with its id stored by this run): listed once.
    const bool is_listed = !vault.indexing.placed.contains(id) &&
                           std::any_of(vault.history.begin(), vault.history.end(),
                                       [&id](const SanitizationCertificate& record) { return record.certificate_id == id; });
    if (!is_listed) {
      const auto at = vault.history.begin() + static_cast<std::ptrdiff_t>(indexed_place(vault, place->second));
      vault.history.insert(at, summary.value());
      // Recorded so that files summarised later can be ordered against this one.
      vault.indexing.placed.emplace(id, place->second);
    }
  }
  if (!waiting.empty()) return false;
  finish_indexing(vault, certificate_folder);
  return true;
}

}  // namespace vorn

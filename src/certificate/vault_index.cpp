// The index is one JSON file: {"format": 1, "files": {"cert_<id>.json": {"size",
// "inode", "write_time_ns", "record": <the record object, items empty>}}}.
#include "certificate/vault_index.hpp"

#include "certificate/certificate_json.hpp"
#include "platform/platform.hpp"
#include "util/json_text.hpp"

namespace vorn {
namespace {

// An index with another format number is read as empty, so raising this number discards the stored
// indexes and has them rebuilt from the certificate files.
constexpr int kIndexFormat = 1;

std::int64_t nanoseconds_since_epoch(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

}  // namespace

// Works on a copy and leaves the given certificate untouched. The signatures and the fingerprint
// go together with the items, and is_summary tells a reader that the empty item list does not mean
// a certificate without items.
SanitizationCertificate certificate_summary(const SanitizationCertificate& certificate) {
  SanitizationCertificate summary = certificate;
  summary.items.clear();
  summary.signature.clear();
  summary.key_fingerprint.clear();
  summary.summary_signature.clear();
  summary.is_summary = true;
  return summary;
}

// Trouble with the file as a whole gives an empty index, while trouble with one entry drops just
// that entry. Its certificate is then unknown to the index and is read from its own file.
VaultIndex read_vault_index(const std::filesystem::path& index_file) {
  VaultIndex index;
  if (index_file.empty()) return index;
  const Result<std::string> text = platform::read_whole_file(index_file);
  if (!text.is_ok()) return index;
  const Json parsed = Json::parse(text.value(), nullptr, /*allow_exceptions=*/false);
  // With exceptions off, broken JSON parses to a discarded value, which is not an object and stops
  // here. The member test must precede the [] access, which is undefined for a missing key on a
  // const object.
  if (!parsed.is_object() || json_member(parsed, "format") == nullptr || parsed["format"] != kIndexFormat) return index;
  const Json* files = json_member(parsed, "files");
  if (files == nullptr || !files->is_object()) return index;
  for (const auto& [name, value] : files->items()) {
    const Json* record = json_member(value, "record");
    if (record == nullptr) continue;
    // The record is turned back into text so that it passes through the certificate reader and its
    // checks.
    Result<SanitizationCertificate> summary = read_certificate_text(record->dump());
    if (!summary.is_ok()) continue;
    VaultIndexEntry entry;
    entry.size_bytes = unsigned_member(value, "size", 0);
    entry.inode = unsigned_member(value, "inode", 0);
    const Json* time = json_member(value, "write_time_ns");
    // A missing size or inode becomes 0, but an entry without a whole-number time is dropped,
    // because nothing could then show whether the file has changed.
    if (time == nullptr || !time->is_number_integer()) continue;
    entry.write_time_ns = time->get<std::int64_t>();
    // Summarised again so that is_summary is set and the items are empty, whatever the stored
    // record held.
    entry.summary = certificate_summary(summary.value());
    index.emplace(name, std::move(entry));
  }
  return index;
}

void write_vault_index(const std::filesystem::path& index_file, const VaultIndex& index) {
  if (index_file.empty()) return;
  Json files = Json::object();
  for (const auto& [name, entry] : index) {
    Json record = certificate_json_object(entry.summary);  // its items: []
    files[name] = Json{{"inode", entry.inode},
                       {"record", std::move(record)},
                       {"size", entry.size_bytes},
                       {"write_time_ns", entry.write_time_ns}};
  }
  // The replace handler below turns invalid UTF-8, which could come from a file name, into
  // replacement characters; the default handler would throw and no index would be written.
  const Json document{{"files", std::move(files)}, {"format", kIndexFormat}};
  (void)platform::replace_file_atomically(index_file,
                                          document.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Size, inode and time must all agree. A file rewritten with the same length still differs by its
// time, and a listing without a write time never matches, so that file is read again.
bool index_matches(const VaultIndexEntry& entry, const platform::FolderEntry& file) {
  return file.last_write_time && entry.size_bytes == file.size_bytes && entry.inode == file.inode &&
         entry.write_time_ns == nanoseconds_since_epoch(*file.last_write_time);
}

VaultIndexEntry index_entry(const platform::FolderEntry& file, const SanitizationCertificate& summary) {
  VaultIndexEntry entry;
  entry.size_bytes = file.size_bytes;
  entry.inode = file.inode;
  // The 0 is not mistaken for a real time while the listing has none, since index_matches rejects
  // such a file before it compares times.
  entry.write_time_ns = file.last_write_time ? nanoseconds_since_epoch(*file.last_write_time) : 0;
  entry.summary = summary;
  return entry;
}

}  // namespace vorn

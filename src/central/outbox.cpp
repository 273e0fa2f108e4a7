// Outbox files: their JSON form, names and listing.
#include "central/outbox.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"
#include "util/base64.hpp"
#include "util/json_text.hpp"

namespace vorn {
namespace {

// The sequence of a file name of `receiver`'s, or nothing (temporary files of a write
// cut short, anything else).
std::optional<std::uint64_t> sequence_of(const std::string& name, const std::string& receiver) {
  const std::string prefix = receiver + "-";
  // The name must be exactly the prefix, 20 digits and the 5 characters of ".json", for "syslog" 7
  // + 20 + 5 = 32. This also keeps the 20 characters parsed below inside the name.
  if (name.size() != prefix.size() + 20 + 5 || !name.starts_with(prefix) || !name.ends_with(".json")) {
    return std::nullopt;
  }
  std::uint64_t sequence = 0;
  const char* begin = name.data() + prefix.size();
  const auto [end, error] = std::from_chars(begin, begin + 20, sequence);
  // A character that is no digit stops the parse before the twentieth place, and twenty nines
  // overflow 64 bits; both make the name a foreign one.
  if (error != std::errc() || end != begin + 20) return std::nullopt;
  return sequence;
}

}  // namespace

// The counterpart of parse_outbox_record, which requires each of these members: one renamed or
// dropped here makes the record unreadable there. `certificate_signature` is Base64 text already
// and is not encoded again.
std::string outbox_record_text(const OutboxRecord& record) {
  // Binary-safe: the certificate's bytes and the signature travel as Base64, so what is
  // sent is exactly what the vault holds.
  return to_compact_json(Json{
      {"format", "vorn-outbox/1"},
      {"receiver", record.receiver},
      {"seq", record.sequence},
      {"installation", record.installation},
      {"log_line", record.log_line},
      {"certificate_file_b64", base64_encode(record.certificate_text)},
      {"certificate_signature", record.certificate_signature},
      {"key_fingerprint", record.key_fingerprint},
      {"outcome", record.outcome},
      {"items", record.items},
      {"items_failed", record.items_failed},
      {"checkpoint_text", record.checkpoint_text},
      {"checkpoint_signature_b64", base64_encode(record.checkpoint_signature)},
  }) + "\n";
}

std::optional<OutboxRecord> parse_outbox_record(std::string_view text) {
  const std::optional<Json> document = parse_json_document(text);
  if (!document || !document->is_object()) return std::nullopt;
  // Every member read may be of another type in a damaged file; value() throws then too.
  try {
    // A missing format falls back to the empty text and is refused like a wrong one.
    if (document->value("format", "") != "vorn-outbox/1") return std::nullopt;
    // A count that is not a whole number (1e122) has no uint64 value to convert to.
    for (const char* count : {"seq", "items", "items_failed"}) {
      if (!document->at(count).is_number_unsigned()) return std::nullopt;
    }
    OutboxRecord record;
    record.receiver = document->at("receiver").get<std::string>();
    record.sequence = document->at("seq").get<std::uint64_t>();
    record.installation = document->at("installation").get<std::string>();
    record.log_line = document->at("log_line").get<std::string>();
    const std::optional<std::string> file = base64_decode(document->at("certificate_file_b64").get<std::string>());
    const std::optional<std::string> checkpoint_signature =
        base64_decode(document->at("checkpoint_signature_b64").get<std::string>());
    // Both must have decoded before either is dereferenced below.
    if (!file || !checkpoint_signature) return std::nullopt;
    record.certificate_text = *file;
    record.certificate_signature = document->at("certificate_signature").get<std::string>();
    record.key_fingerprint = document->at("key_fingerprint").get<std::string>();
    record.outcome = document->at("outcome").get<std::string>();
    record.items = document->at("items").get<std::uint64_t>();
    record.items_failed = document->at("items_failed").get<std::uint64_t>();
    record.checkpoint_text = document->at("checkpoint_text").get<std::string>();
    record.checkpoint_signature = *checkpoint_signature;
    return record;
  } catch (const Json::exception&) {
    // A missing member throws from at(), a wrong type from get(); either way the whole record is
    // refused, never returned half filled.
    return std::nullopt;
  }
}

std::string outbox_file_name(const std::string& receiver, std::uint64_t sequence) {
  // Twenty digits and the closing null: the largest 64-bit value has exactly 20 digits. Zero
  // padding makes name order equal number order, so 7 becomes "00000000000000000007"; unpadded, 10
  // would sort before 9.
  char digits[21];
  std::snprintf(digits, sizeof digits, "%020llu", static_cast<unsigned long long>(sequence));
  return receiver + "-" + digits + ".json";
}

Status write_outbox_record(const std::filesystem::path& outbox_folder, const OutboxRecord& record) {
  if (Status made = platform::create_folders(outbox_folder); !made.is_ok()) return made;
  // The name depends only on receiver and sequence, so writing the same record again replaces its
  // file instead of adding a second.
  return platform::replace_file_atomically(outbox_folder / outbox_file_name(record.receiver, record.sequence),
                                           outbox_record_text(record));
}

std::vector<WaitingRecord> list_waiting(const std::filesystem::path& outbox_folder, const std::string& receiver,
                                        std::size_t limit) {
  const auto entries = platform::list_folder_with_write_times(outbox_folder);
  // A folder that cannot be listed looks the same to the caller as an empty outbox.
  if (!entries.is_ok()) return {};
  std::vector<WaitingRecord> waiting;
  for (const platform::FolderEntry& entry : entries.value()) {
    // The name test also drops the other receiver's records and the ".queued" marks, which lie in
    // the same folder.
    if (const auto sequence = sequence_of(entry.name, receiver)) waiting.push_back({outbox_folder / entry.name, *sequence});
  }
  // Sorting comes before the cut so that the limit keeps the oldest: 12, 9 and 10 with a limit of
  // 2 give 9 and 10.
  std::sort(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) { return a.sequence < b.sequence; });
  if (waiting.size() > limit) waiting.resize(limit);
  return waiting;
}

std::size_t count_waiting(const std::filesystem::path& outbox_folder, const std::string& receiver) {
  // Counts by name without opening the files, so a record with damaged content counts too. Each
  // call lists and sorts the whole folder.
  return list_waiting(outbox_folder, receiver, SIZE_MAX).size();
}

}  // namespace vorn

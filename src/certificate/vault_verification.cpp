// The vault check: first the log on its own (the chain), then the checkpoint against
// the log, then the folder against what the log says it holds.
#include "certificate/vault_verification.hpp"

#include <map>
#include <optional>

#include "certificate/certificate_json.hpp"
#include "certificate/certificate_signature.hpp"
#include "certificate/vault_checkpoint.hpp"
#include "certificate/vault_log_entry.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"
#include "util/base64.hpp"
#include "util/sha256.hpp"
#include "util/utf8_text.hpp"

namespace vorn {
namespace {

std::string number(std::uint64_t value) { return std::to_string(value); }

// What the log says of one certificate, after its last entry.
struct LoggedFile {
  VaultLogEntry last;  // the last entry that names it
  std::uint64_t stored_at = 0;  // the entry that put the file there as it should be now
};

struct ChainWalk {
  std::uint64_t lines = 0;
  std::string head = std::string(kGenesisHash);
  std::vector<std::string> line_hashes;  // of each line, for the checkpoint
  std::map<std::string, LoggedFile> files;  // by file name
};

ChainWalk walk_chain(std::string_view text, std::vector<VaultGap>& gaps) {
  ChainWalk walk;
  for (const std::string_view line : split_log_lines(text)) {
    const std::uint64_t at = ++walk.lines;
    const std::string expected_previous = walk.head;
    walk.head = sha256_hex(line);
    walk.line_hashes.push_back(walk.head);
    const std::optional<VaultLogEntry> entry = parse_vault_log_line(line);
    if (!entry) {
      gaps.push_back({"log", line.ends_with('\n') ? "line " + number(at) + " is not a log entry"
                                                  : "line " + number(at) + " is cut short"});
      continue;
    }
    if (entry->sequence != at) {
      gaps.push_back({"log", "line " + number(at) + " holds entry " + number(entry->sequence) + ", not entry " +
                                 number(at) + " (entries missing, added or moved)"});
    } else if (entry->previous_sha256 != expected_previous) {
      gaps.push_back({"log", at == 1 ? "entry 1 does not begin a log (another log's entries before it are gone)"
                                     : "entry " + number(at) + " does not follow entry " + number(at - 1)});
    }
    LoggedFile& file = walk.files[certificate_file_name(entry->certificate_id)];
    file.last = *entry;
    if (!is_removal(entry->event)) file.stored_at = entry->sequence;
  }
  return walk;
}

void check_checkpoint(const VaultPlaces& places, const Ed25519Key* key, const ChainWalk& walk,
                      VaultVerification& result) {
  const StoredCheckpoint stored = read_checkpoint(places.checkpoint_file);
  if (!stored.is_present) {
    if (walk.lines > 0) result.gaps.push_back({"checkpoint", "missing: nothing signed vouches for the log"});
    return;
  }
  if (!stored.checkpoint) {
    result.gaps.push_back({"checkpoint", "its file is not a checkpoint"});
    return;
  }
  const VaultCheckpoint& checkpoint = *stored.checkpoint;
  result.has_checkpoint = true;
  result.checkpoint_size = checkpoint.size;
  result.checkpoint_head = checkpoint.head;
  if (key == nullptr) {
    result.gaps.push_back({"checkpoint", "its signature cannot be checked: this installation has no signing key"});
  } else if (stored.signature.empty()) {
    result.gaps.push_back({"checkpoint", "its signature file is missing"});
  } else if (!key->verify(stored.text, stored.signature)) {
    result.gaps.push_back({"checkpoint", "its signature does not verify with this installation's key"});
  }
  if (walk.lines < checkpoint.size) {
    result.gaps.push_back({"log", walk.lines == 0 ? "missing or empty; the checkpoint signed " +
                                                        number(checkpoint.size) + " entries"
                                                  : "cut after entry " + number(walk.lines) +
                                                        "; the checkpoint signed " + number(checkpoint.size) +
                                                        " entries"});
    return;
  }
  const std::string at_checkpoint =
      checkpoint.size == 0 ? std::string(kGenesisHash) : walk.line_hashes[checkpoint.size - 1];
  if (at_checkpoint != checkpoint.head) {
    result.gaps.push_back({"log", "rewritten: the first " + number(checkpoint.size) +
                                      " entries are not the ones the checkpoint signed"});
  } else if (walk.lines > checkpoint.size) {
    result.gaps.push_back({"log", "entries " + number(checkpoint.size + 1) + " to " + number(walk.lines) +
                                      " are not covered by the signed checkpoint (" + number(checkpoint.size) +
                                      " entries)"});
  }
}

std::string stored_words(const VaultLogEntry& entry, std::uint64_t stored_at) {
  return entry.event == VaultEvent::kPresent && entry.sequence == stored_at
             ? "in the vault at entry " + number(stored_at) + " when the log began"
             : "stored at entry " + number(stored_at);
}

// One file the log says is there: present, unchanged, its signature sound.
void check_logged_file(const VaultPlaces& places, const Ed25519Key* key, const std::string& name,
                       const LoggedFile& logged, std::vector<VaultGap>& gaps) {
  const std::filesystem::path file = places.certificate_folder / name;
  const Result<std::string> bytes = platform::read_whole_file(file);
  if (!bytes.is_ok()) {
    const bool is_gone = bytes.status().kind() == Status::Kind::kNotFound;
    gaps.push_back({name, is_gone ? "deleted outside the program (" + stored_words(logged.last, logged.stored_at) +
                                        ", no deletion entry)"
                                  : "cannot be read (" + bytes.status().message() + ")"});
    return;
  }
  if (sha256_hex(bytes.value()) != logged.last.file_sha256) {
    gaps.push_back({name, "changed since it was stored (entry " + number(logged.stored_at) + ")"});
    return;
  }
  const Result<std::string> signature_text = platform::read_whole_file(file.string() + ".sig");
  if (!signature_text.is_ok()) {
    if (logged.last.is_signed) {
      gaps.push_back({name, "its signature file is missing (signed when stored, entry " +
                                number(logged.stored_at) + ")"});
    }
    return;
  }
  if (key == nullptr) return;  // named once for the whole vault
  const std::optional<std::string> signature = base64_decode(signature_text.value());
  if (!signature || !key->verify(bytes.value(), *signature)) {
    gaps.push_back({name, "its signature does not verify with this installation's key"});
  }
}

void check_folder(const VaultPlaces& places, const Ed25519Key* key, const ChainWalk& walk,
                  VaultVerification& result) {
  std::map<std::string, VaultGap> file_gaps;  // by name, so the answer reads in name order
  std::vector<VaultGap> gaps;
  for (const auto& [name, logged] : walk.files) {
    if (is_removal(logged.last.event)) continue;
    ++result.certificates;
    check_logged_file(places, key, name, logged, gaps);
  }
  if (const auto entries = platform::list_folder_with_write_times(places.certificate_folder); entries.is_ok()) {
    for (const platform::FolderEntry& entry : entries.value()) {
      if (!is_valid_utf8(entry.name) || !entry.name.starts_with("cert_") || !entry.name.ends_with(".json")) continue;
      const auto logged = walk.files.find(entry.name);
      if (logged == walk.files.end()) {
        gaps.push_back({entry.name, "in the vault folder but not in the log"});
      } else if (is_removal(logged->second.last.event)) {
        gaps.push_back({entry.name, "still in the vault folder although entry " +
                                        number(logged->second.last.sequence) + " records it " +
                                        std::string(vault_event_name(logged->second.last.event))});
      }
    }
  }
  for (VaultGap& gap : gaps) file_gaps.emplace(gap.subject + "\n" + gap.problem, std::move(gap));
  if (key == nullptr && result.certificates > 0) {
    result.gaps.push_back({"signatures", "cannot be checked: this installation has no signing key"});
  }
  for (auto& [order, gap] : file_gaps) result.gaps.push_back(std::move(gap));
}

}  // namespace

VaultVerification verify_vault(const VaultPlaces& places, const Ed25519Key* key) {
  VaultVerification result;
  const Result<std::string> text = platform::read_whole_file(places.log_file);
  if (!text.is_ok() && text.status().kind() != Status::Kind::kNotFound) {
    result.gaps.push_back({"log", "cannot be read (" + text.status().message() + ")"});
  }
  const ChainWalk walk = walk_chain(text.is_ok() ? std::string_view(text.value()) : std::string_view(), result.gaps);
  result.log_entries = walk.lines;
  result.log_head = walk.head;
  check_checkpoint(places, key, walk, result);
  check_folder(places, key, walk, result);
  result.is_complete = result.gaps.empty();
  return result;
}

}  // namespace vorn

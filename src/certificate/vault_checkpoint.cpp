// Writing and reading the vault log's checkpoint files.
#include "certificate/vault_checkpoint.hpp"

#include "certificate/vault_log_entry.hpp"
#include "platform/platform.hpp"
#include "platform/prepared_file.hpp"
#include "util/json_text.hpp"

namespace vorn {
namespace {

// Turns a checkpoint into one fixed line of JSON and back, and stores that line with a detached
// signature beside it. Writing signs the exact text that is stored; reading collects both files
// and parses the text but does not verify the signature, which is left to the caller.
// checkpoint_text defines the format for both directions, since the parser accepts a text only if
// rendering it again gives the same bytes.
constexpr std::string_view kFormat = "vorn-vault-checkpoint/1";

}  // namespace

std::string checkpoint_text(const VaultCheckpoint& checkpoint) {
  // Values are joined without JSON escaping, so head, time and key_fingerprint must hold no
  // quotes, backslashes or control characters.
  return "{\"format\":\"" + std::string(kFormat) + "\",\"size\":" + std::to_string(checkpoint.size) + ",\"head\":\"" +
         checkpoint.head + "\",\"time\":\"" + checkpoint.time + "\",\"key\":\"" + checkpoint.key_fingerprint +
         "\"}\n";
}

std::optional<VaultCheckpoint> parse_checkpoint_text(std::string_view text) {
  const std::optional<Json> value = parse_json_document(text);
  if (!value || !value->is_object() || value->size() != 5) return std::nullopt;
  try {
    const Json& v = *value;
    if (v.at("format") != kFormat || !v.at("size").is_number_unsigned() || !v.at("head").is_string() ||
        !v.at("time").is_string() || !v.at("key").is_string()) {
      return std::nullopt;
    }
    VaultCheckpoint checkpoint{v.at("size").get<std::uint64_t>(), v.at("head").get<std::string>(),
                               v.at("time").get<std::string>(), v.at("key").get<std::string>()};
    // Parsing alone would accept a space after a colon, another member order or a missing final
    // newline; comparing with the rendered text refuses them all.
    if (!is_sha256_hex(checkpoint.head) || checkpoint_text(checkpoint) != text) return std::nullopt;
    return checkpoint;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

std::filesystem::path checkpoint_signature_file(const std::filesystem::path& checkpoint_file) {
  return checkpoint_file.string() + ".sig";
}

Status write_checkpoint(const std::filesystem::path& checkpoint_file, const VaultCheckpoint& checkpoint,
                        const Ed25519Key& key) {
  const std::string text = checkpoint_text(checkpoint);
  const Result<std::string> signature = key.sign(text);
  if (!signature.is_ok()) return signature.status();
  // Both files are prepared before either is committed, so a failure to sign or to write returns
  // with the old pair still in place.
  Result<platform::PreparedFile> text_file = platform::PreparedFile::write(checkpoint_file, text);
  if (!text_file.is_ok()) return text_file.status();
  Result<platform::PreparedFile> signature_file =
      platform::PreparedFile::write(checkpoint_signature_file(checkpoint_file), signature.value());
  if (!signature_file.is_ok()) return signature_file.status();
  if (Status committed = text_file.value().commit(); !committed.is_ok()) return committed;
  return signature_file.value().commit();
}

StoredCheckpoint read_checkpoint(const std::filesystem::path& checkpoint_file) {
  StoredCheckpoint stored;
  Result<std::string> text = platform::read_whole_file(checkpoint_file);
  if (!text.is_ok()) return stored;
  // From here on an empty checkpoint means the text is not a valid one, while is_present left
  // false means the file could not be read.
  stored.is_present = true;
  stored.text = std::move(text).value();
  stored.checkpoint = parse_checkpoint_text(stored.text);
  if (Result<std::string> signature = platform::read_whole_file(checkpoint_signature_file(checkpoint_file));
      signature.is_ok()) {
    stored.signature = std::move(signature).value();
  }
  return stored;
}

}  // namespace vorn

// The trusted-keys folder.
#include "certificate/trusted_keys.hpp"

#include <algorithm>

#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"
#include "util/utf8_text.hpp"

namespace vorn {
namespace {

// Keeps trusted public keys as one PEM file each, named by fingerprint, with a label line in
// front. Adding parses the key, cleans the label and replaces the file in one step; loading walks
// the folder, cleans each label again and sorts by label. No list is held between calls, so the
// folder is the whole state.
constexpr std::string_view kLabelPrefix = "Label: ";
constexpr std::size_t kMaxLabel = 100;

// Whether a label would read as the name this installation's own key is shown under.
bool reads_as_own_key(std::string_view label) {
  // Spaces, quotes and dots are dropped and ASCII letters lowered before the search, so "This.
  // Installation" is caught as well. Both callers remove control characters and direction marks
  // first, which could otherwise split the words.
  std::string letters;
  for (char c : label) {
    if (c != ' ' && c != '"' && c != '\'' && c != '.') letters.push_back(ascii_lower(c));
  }
  return letters.find("thisinstallation") != std::string::npos;
}

std::string clean_label(std::string_view label) {
  if (!is_valid_utf8(label)) return "(label not valid UTF-8)";
  std::string clean = trim_unicode_white_space(without_controls_and_direction_marks(label));
  // Runs before the cut, so the check sees the full label. The replacement itself reads as the own
  // key, so a reload swaps it for the same text and the label stays stable.
  if (reads_as_own_key(clean)) clean = "(label withheld: it read as this installation's own key)";
  if (clean.size() > kMaxLabel) {
    // The limit is in bytes: 99 ASCII letters and a euro sign make 102, the cut leaves one byte of
    // the sign, and the loop drops it to leave 99.
    clean.resize(kMaxLabel);
    while (!clean.empty() && !is_valid_utf8(clean)) clean.pop_back();  // cut on a character boundary
    clean = trim_unicode_white_space(clean);  // the cut may end on a space, which a reload would trim
  }
  return clean;
}

}  // namespace

std::vector<TrustedKey> load_trusted_keys(const std::filesystem::path& folder) {
  std::vector<TrustedKey> keys;
  const auto entries = platform::list_folder_with_write_times(folder);
  if (!entries.is_ok()) return keys;
  for (const platform::FolderEntry& entry : entries.value()) {
    // The suffix is tested first, so the name has at least 4 characters when 4 are subtracted.
    if (!entry.name.ends_with(".pem") || !is_key_fingerprint(entry.name.substr(0, entry.name.size() - 4))) continue;
    const Result<std::string> text = platform::read_whole_file(folder / entry.name);
    if (!text.is_ok()) continue;
    Result<Ed25519Key> key = Ed25519Key::from_public_pem(text.value());
    if (!key.is_ok()) continue;
    std::string label;
    if (text.value().starts_with(kLabelPrefix)) {
      const std::string_view rest = std::string_view(text.value()).substr(kLabelPrefix.size());
      label = clean_label(rest.substr(0, rest.find('\n')));
    }
    std::string fingerprint = key.value().fingerprint();
    keys.push_back({std::move(label), std::move(fingerprint), std::move(key).value()});
  }
  std::sort(keys.begin(), keys.end(), [](const TrustedKey& a, const TrustedKey& b) { return a.label < b.label; });
  return keys;
}

Result<TrustedKey> add_trusted_key(const std::filesystem::path& folder, std::string_view pem, std::string_view label) {
  if (reads_as_own_key(without_controls_and_direction_marks(label))) {
    return Status::invalid("a trusted key cannot be labelled as this installation's own key; choose another label");
  }
  Result<Ed25519Key> key = Ed25519Key::from_public_pem(pem);
  if (!key.is_ok()) return key.status();
  std::string clean = clean_label(label);
  if (clean.empty()) clean = "Unnamed key";
  const std::string fingerprint = key.value().fingerprint();
  (void)platform::create_folders(folder);
  // The file is rebuilt from the parsed key, so other text around the caller's PEM is not stored.
  const Status written = platform::replace_file_atomically(
      folder / (fingerprint + ".pem"), std::string(kLabelPrefix) + clean + "\n" + key.value().public_pem());
  if (!written.is_ok()) return written;
  return TrustedKey{std::move(clean), fingerprint, std::move(key).value()};
}

bool remove_trusted_key(const std::filesystem::path& folder, std::string_view fingerprint) {
  if (!is_key_fingerprint(fingerprint)) return false;
  return platform::delete_folder_entry(folder / (std::string(fingerprint) + ".pem")).is_ok();
}

}  // namespace vorn

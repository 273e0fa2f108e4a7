// The vault log's reader on arbitrary text: never throws; the lines put back together are
// the text; a line read as an entry (or text read as a checkpoint) is exactly its
// canonical form, so no two byte strings can stand for one entry.
#include <cstddef>
#include <cstdint>
#include <string>

#include "certificate/vault_checkpoint.hpp"
#include "certificate/vault_log_entry.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string joined;
  for (const std::string_view line : vorn::split_log_lines(text)) {
    joined += line;
    if (const std::optional<vorn::VaultLogEntry> entry = vorn::parse_vault_log_line(line)) {
      std::string canonical = vorn::vault_log_line(*entry);
      if (!line.ends_with('\n')) canonical.pop_back();
      FUZZ_REQUIRE(canonical == line);
    }
  }
  FUZZ_REQUIRE(joined == text);
  if (const std::optional<vorn::VaultCheckpoint> checkpoint = vorn::parse_checkpoint_text(text)) {
    FUZZ_REQUIRE(vorn::checkpoint_text(*checkpoint) == text);
  }
  return 0;
}

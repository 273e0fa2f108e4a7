// The update check's version comparison on arbitrary text: never throws, is a strict
// order (nothing is newer than itself, never both ways, transitive).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "server/update_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string a = input.ConsumeRandomLengthString(64);
  const std::string b = input.ConsumeRandomLengthString(64);
  const std::string c = input.ConsumeRemainingBytesAsString();
  FUZZ_REQUIRE(!vorn::is_newer_version(a, a));
  const bool a_after_b = vorn::is_newer_version(a, b);
  FUZZ_REQUIRE(!(a_after_b && vorn::is_newer_version(b, a)));
  if (a_after_b && vorn::is_newer_version(b, c)) FUZZ_REQUIRE(vorn::is_newer_version(a, c));
  (void)vorn::url_host_name(c);
  if (std::optional<vorn::Json> manifest = vorn::parse_json_document(c)) {
    (void)vorn::read_update_manifest(*manifest, "https://downloads.example");
  }
  return 0;
}

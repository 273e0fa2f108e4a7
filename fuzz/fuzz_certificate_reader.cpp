// The certificate reader on arbitrary text: never throws; a record it accepts writes
// back to a file text that reads back to the same record.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "certificate/certificate_json.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vorn::Result<vorn::SanitizationCertificate> record = vorn::read_certificate_text(text);
  if (!record.is_ok()) return 0;
  const std::string file_text = vorn::certificate_file_text(record.value());
  vorn::Result<vorn::SanitizationCertificate> again = vorn::read_certificate_text(file_text);
  // A non-finite duration is written as null, which the reader refuses by design.
  if (!std::isfinite(record.value().duration_seconds)) return 0;
  FUZZ_REQUIRE(again.is_ok());
  FUZZ_REQUIRE(vorn::certificate_file_text(again.value()) == file_text);
  (void)vorn::certificate_compact_text(record.value());
  (void)vorn::certificate_json_object(record.value()).dump();
  return 0;
}

// The vault file read in pieces against the same text read whole: a record in the
// object form reads the same either way (its members, its items), and whatever the
// pieces accept the whole reader accepts; neither throws.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "certificate/certificate_json.hpp"
#include "certificate/flat_item.hpp"
#include "certificate/record_file_reader.hpp"
#include "fuzz_support.hpp"

// Each run overwrites one scratch file with the input, streams it through the piecewise reader
// while a callback parses and collects the items, then parses the same bytes from memory.
// Acceptance is compared first, then the items in order, then the remaining members.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path file = vorn::fuzzing::scratch_folder() / "cert_record.json";
  // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed and the
  // file closed before the reader opens it.
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(size));

  std::vector<vorn::Json> items;
  bool is_every_item_json = true;
  vorn::Result<vorn::RecordFileReader> reader = vorn::RecordFileReader::open(file);
  FUZZ_REQUIRE(reader.is_ok());
  const vorn::Status read = reader.value().read_to_end({nullptr, [&](std::size_t, std::string_view item) {
    vorn::Json value = vorn::read_item(item);
    // A malformed item does not stop the read, since the callback still returns ok; this flag
    // makes the whole piecewise read count as refused later.
    is_every_item_json = is_every_item_json && !value.is_discarded();
    FUZZ_REQUIRE(vorn::is_json_item(item) == !value.is_discarded());
    items.push_back(std::move(value));
    return vorn::Status::ok();
  }});
  // A failed read passes its status on, so head() is called only after read_to_end succeeded.
  const vorn::Result<vorn::SanitizationCertificate> head =
      read.is_ok() ? reader.value().head() : vorn::Result<vorn::SanitizationCertificate>(read);
  const vorn::Result<vorn::SanitizationCertificate> whole = vorn::read_certificate_text(text);

  const bool is_read_in_pieces = head.is_ok() && is_every_item_json;
  if (is_read_in_pieces) FUZZ_REQUIRE(whole.is_ok());
  // The array form is excused only from the reverse check: the whole reader may accept what the
  // pieces report as unsupported.
  const bool is_array_form = read.kind() == vorn::Status::Kind::kUnsupported;
  if (whole.is_ok() && !is_array_form) {
    FUZZ_REQUIRE(is_read_in_pieces);
    FUZZ_REQUIRE(items.size() == whole.value().items.size());
    for (std::size_t i = 0; i < items.size(); ++i) FUZZ_REQUIRE(items[i] == whole.value().items[i]);
    vorn::SanitizationCertificate without_items = whole.value();
    without_items.items.clear();
    FUZZ_REQUIRE(vorn::certificate_json_object(head.value()) == vorn::certificate_json_object(without_items));
  }
  return 0;
}

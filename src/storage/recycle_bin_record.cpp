// The Recycle Bin record's reader; see recycle_bin_record.hpp.
#include "storage/recycle_bin_record.hpp"

#include <string_view>

namespace vorn {
namespace {

constexpr std::size_t kHeaderBytes = 24;     // version, size, deletion time
constexpr std::size_t kVersion1Units = 260;  // MAX_PATH

std::uint64_t little_endian(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i > 0; --i) value = (value << 8) | bytes[i - 1];
  return value;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16LE up to the first NUL as UTF-8; nothing when a surrogate is unpaired, as the
// text would then name another entry than the one deleted.
std::optional<std::string> utf8_of_utf16(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const char32_t unit = static_cast<char32_t>(little_endian(bytes.subspan(at, 2)));
    if (unit == 0) break;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
    if (unit < 0xD800 || unit > 0xDBFF) {
      append_utf8(out, unit);
      continue;
    }
    if (at + 3 >= bytes.size()) return std::nullopt;
    const char32_t low = static_cast<char32_t>(little_endian(bytes.subspan(at + 2, 2)));
    if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
    append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    at += 2;
  }
  return out;
}

}  // namespace

std::optional<std::string> recycle_record_name(std::span<const std::uint8_t> record) {
  if (record.size() < kHeaderBytes) return std::nullopt;
  const std::uint64_t version = little_endian(record.first(8));
  std::span<const std::uint8_t> path;
  if (version == 1) {
    if (record.size() < kHeaderBytes + 2 * kVersion1Units) return std::nullopt;
    path = record.subspan(kHeaderBytes, 2 * kVersion1Units);
  } else if (version == 2) {
    if (record.size() < kHeaderBytes + 4) return std::nullopt;
    const std::uint64_t units = little_endian(record.subspan(kHeaderBytes, 4));
    const std::span<const std::uint8_t> rest = record.subspan(kHeaderBytes + 4);
    if (rest.size() % 2 != 0 || units > rest.size() / 2) return std::nullopt;
    path = rest.first(static_cast<std::size_t>(units) * 2);
  } else {
    return std::nullopt;
  }
  std::optional<std::string> text = utf8_of_utf16(path);
  if (!text) return std::nullopt;
  const std::size_t slash = text->find_last_of("\\/");
  std::string name = slash == std::string::npos ? *text : text->substr(slash + 1);
  // "C:\" alone, or a drive-relative "C:x": no name of an entry.
  if (name.empty() || name == "." || name == ".." || name.find(':') != std::string::npos) return std::nullopt;
  return name;
}

}  // namespace vorn

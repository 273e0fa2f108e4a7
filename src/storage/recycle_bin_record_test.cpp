// The Recycle Bin record's name: both versions as Windows writes them, and records cut
// short, lying about their length or holding text that is not UTF-16.
#include "storage/recycle_bin_record.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vorn {
namespace {

void put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> header(std::uint64_t version) {
  std::vector<std::uint8_t> out;
  put(out, version, 8);
  put(out, 123456, 8);                   // the entry's size
  put(out, 0x01D9'0000'0000'0000ULL, 8);  // when it was deleted
  return out;
}

void put_units(std::vector<std::uint8_t>& out, const std::u16string& units) {
  for (char16_t unit : units) put(out, unit, 2);
}

// Version 1: the path in a fixed field of 260 units, NUL-padded.
std::vector<std::uint8_t> version1(const std::u16string& path) {
  std::vector<std::uint8_t> out = header(1);
  std::u16string field = path;
  field.resize(260, u'\0');
  put_units(out, field);
  return out;
}

// Version 2: a count of units (the NUL included) and the units.
std::vector<std::uint8_t> version2(const std::u16string& path, std::optional<std::uint32_t> declared = {}) {
  std::vector<std::uint8_t> out = header(2);
  put(out, declared.value_or(static_cast<std::uint32_t>(path.size() + 1)), 4);
  put_units(out, path);
  put(out, 0, 2);
  return out;
}

TEST(RecycleBinRecord, NamesTheDeletedEntryOrNothingForAnyDamage) {
  std::vector<std::uint8_t> odd = version2(u"C:\\Users\\ann\\a.txt");
  odd.push_back(0x41);
  std::vector<std::uint8_t> short1 = version1(u"C:\\Users\\ann\\a.txt");
  short1.resize(300);
  std::vector<std::uint8_t> short2 = version2(u"C:\\Users\\ann\\a.txt");
  short2.resize(26);
  std::vector<std::uint8_t> short_header = header(2);
  short_header.resize(20);
  std::vector<std::uint8_t> version3 = version2(u"C:\\Users\\ann\\a.txt");
  version3[0] = 3;

  const struct {
    const char* what;
    std::vector<std::uint8_t> record;
    std::optional<std::string> name;
  } cases[] = {
      {"version 2", version2(u"C:\\Users\\ann\\Documents\\budget 2026.xlsx"), "budget 2026.xlsx"},
      {"version 1", version1(u"D:\\old\\notes.txt"), "notes.txt"},
      {"a name beyond the BMP", version2(u"C:\\x\\\U0001F600 \u00e9t\u00e9.txt"),
       "\xF0\x9F\x98\x80 \xC3\xA9t\xC3\xA9.txt"},
      {"a folder", version2(u"C:\\Users\\ann\\Pictures"), "Pictures"},
      {"text after a NUL", version2(std::u16string(u"C:\\a\\b.txt\0\\evil.txt", 20)), "b.txt"},
      {"nothing", {}, std::nullopt},
      {"a header cut short", short_header, std::nullopt},
      {"version 1 cut short", short1, std::nullopt},
      {"version 2 without its length", short2, std::nullopt},
      {"a length past the end", version2(u"C:\\a\\b.txt", 12), std::nullopt},
      {"a length of 4 G units", version2(u"C:\\a\\b.txt", 0xFFFFFFFFu), std::nullopt},
      {"an odd number of path bytes", odd, std::nullopt},
      {"an unknown version", version3, std::nullopt},
      {"a lone high surrogate", version2(std::u16string(u"C:\\a\\") + char16_t(0xD83D) + u"x.txt"), std::nullopt},
      {"a lone low surrogate", version2(std::u16string(u"C:\\a\\") + char16_t(0xDE00) + u".txt"), std::nullopt},
      {"a drive root", version2(u"C:\\"), std::nullopt},
      {"an empty path", version2(u""), std::nullopt},
      {"a stream name", version2(u"C:\\a\\b.txt:hidden"), std::nullopt},
      {"a parent step", version2(u"C:\\a\\.."), std::nullopt},
  };
  for (const auto& sample : cases) {
    EXPECT_EQ(recycle_record_name(sample.record), sample.name) << sample.what;
  }
}

}  // namespace
}  // namespace vorn

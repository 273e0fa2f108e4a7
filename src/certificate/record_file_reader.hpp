// A vault record's file read in pieces: its items handed over one at a time as the
// texts they are written as, every other member gathered into the record's head, which
// is then read as strictly as a whole record is (read_certificate_text). Memory holds
// one piece and one item however many items the record has, and the items array is
// walked without ever becoming one tree. Only the object form is read this way; a file
// in the array form is refused with kUnsupported, for the caller to read it whole.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "certificate/certificate_record.hpp"
#include "platform/piece_reader.hpp"
#include "util/json_text.hpp"
#include "util/status.hpp"

namespace vorn {

class RecordFileReader {
 public:
  static Result<RecordFileReader> open(const std::filesystem::path& file);

  struct Hooks {
    // Every byte of the file, in order, as it is read (before its items are handed over).
    std::function<void(std::string_view)> bytes;
    // Each element of "items" as its text stands in the file; an error stops the reading.
    std::function<Status(std::size_t index, std::string_view text)> item;
  };

  // Reads the next piece; false once the file has been read to its end.
  Result<bool> step(const Hooks& hooks);
  Status read_to_end(const Hooks& hooks);
  // Reads the same open file again from its start.
  void rewind();

  // Once read to the end: the record without its items, strictly read, and how many
  // items its file holds.
  Result<SanitizationCertificate> head() const;
  std::size_t item_count() const { return item_count_; }

 private:
  enum class At {
    kStart,
    kMemberOrEnd,
    kMember,
    kName,
    kColon,
    kValue,
    kInValue,
    kCommaOrEnd,
    kItemOrEnd,
    kItem,
    kInItem,
    kItemCommaOrEnd,
    kEnd,
  };
  // The value being read: raw text, how deep inside it, and where in a string.
  struct Value {
    std::string text;
    int depth = 0;
    int outer_depth = 0;  // containers around it in the record
    bool is_in_string = false;
    bool is_escaped = false;
    bool is_scalar = false;
  };

  explicit RecordFileReader(platform::PieceReader file) : file_(std::move(file)) {}
  Status scan(std::string_view piece, const Hooks& hooks);
  Status begin_value(char first, int outer_depth, At next);
  // Advances `p` over the value's bytes up to `end`; true when the value ended.
  Result<bool> continue_value(const char*& p, const char* end);
  Status end_value(const Hooks& hooks);

  platform::PieceReader file_;
  std::string piece_;
  std::uint64_t offset_ = 0;
  At at_ = At::kStart;
  Value value_;
  std::string name_text_;  // the member name as written, quotes and all
  std::string name_;
  std::string head_text_;  // "{" and the members but "items", as written
  bool has_items_ = false;
  bool is_done_ = false;
  std::size_t item_count_ = 0;
};

}  // namespace vorn

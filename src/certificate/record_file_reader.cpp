// The reader walks the JSON text byte by byte only as far as it must to find where
// each member and each item begins and ends (strings, escapes, nesting); the values
// themselves are read by the JSON library, each on its own, which also refuses
// whatever is not JSON inside them.
#include "certificate/record_file_reader.hpp"

#include <cstring>

#include "certificate/certificate_json.hpp"

namespace vorn {
namespace {

// Bytes asked for per step. A value may span pieces, because value_ and at_ keep the place from
// one step to the next.
constexpr std::size_t kPieceBytes = 256 * 1024;
// No member or item of a record comes near this; a file that has one is not a record
// worth holding in memory to find out.
constexpr std::size_t kLargestValue = 64 * 1024 * 1024;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

Status not_a_record(const std::string& why) { return Status::invalid("certificate: not one JSON value: " + why); }

}  // namespace

Result<RecordFileReader> RecordFileReader::open(const std::filesystem::path& file) {
  Result<platform::PieceReader> opened = platform::PieceReader::open(file);
  if (!opened.is_ok()) return opened.status();
  return RecordFileReader(std::move(opened).value());
}

// Every part of the parse state goes back with the file position. offset_ must be 0 again, since
// that is how step recognizes the first piece.
void RecordFileReader::rewind() {
  file_.rewind();
  offset_ = 0;
  at_ = At::kStart;
  value_ = Value{};
  name_text_.clear();
  name_.clear();
  head_text_.clear();
  has_items_ = false;
  is_done_ = false;
  item_count_ = 0;
}

// Reads one piece, hands it to the bytes hook, then scans it, which may call the item hook many
// times. An empty piece means the end of the file, and it is an error unless the closing brace of
// the record was seen.
Result<bool> RecordFileReader::step(const Hooks& hooks) {
  if (is_done_) return false;
  if (Status read = file_.read(piece_, kPieceBytes); !read.is_ok()) return read;
  if (piece_.empty()) {
    is_done_ = true;
    if (at_ != At::kEnd) return not_a_record("the file ends inside the record");
    return false;
  }
  if (offset_ == 0 && std::string_view(piece_).starts_with("\xEF\xBB\xBF")) {
    return Status::invalid("certificate: byte-order mark before the JSON text");
  }
  offset_ += piece_.size();
  if (hooks.bytes) hooks.bytes(piece_);
  if (Status scanned = scan(piece_, hooks); !scanned.is_ok()) return scanned;
  return true;
}

Status RecordFileReader::read_to_end(const Hooks& hooks) {
  for (;;) {
    Result<bool> more = step(hooks);
    if (!more.is_ok()) return more.status();
    if (!more.value()) return Status::ok();
  }
}

// scan never stores the record's closing brace, so it is added here to a copy and head_text_ stays
// as it was. For {"a":1,"items":[5,6]} the text read is {"a":1,"items":[]}.
Result<SanitizationCertificate> RecordFileReader::head() const {
  if (!is_done_ || at_ != At::kEnd) return Status::invalid("certificate: the file was not read to its end");
  return read_certificate_text(head_text_ + "}");
}

// Starts a value whose first character scan has already consumed, which is why that character is
// stored here. outer_depth is 1 for names and member values and 2 for items.
Status RecordFileReader::begin_value(char first, int outer_depth, At next) {
  value_.text.clear();
  value_.text.push_back(first);
  value_.outer_depth = outer_depth;
  value_.depth = 0;
  value_.is_in_string = first == '"';
  value_.is_escaped = false;
  value_.is_scalar = false;
  if (first == '{' || first == '[') {
    if (outer_depth >= kMaxJsonDepth) return Status::invalid("certificate: JSON nested too deeply");
    value_.depth = 1;
  } else if (first != '"') {
    // Only the first character of a number, true, false or null is checked here; the rest is
    // gathered up to a delimiter and left to the parser.
    if (!(first == '-' || (first >= '0' && first <= '9') || first == 't' || first == 'f' || first == 'n')) {
      return not_a_record(std::string("unexpected character '") + first + "'");
    }
    value_.is_scalar = true;
  }
  at_ = next;
  return Status::ok();
}

// Resumes from the flags in value_, so a piece may end anywhere, even between a backslash and the
// character it escapes. False means that all bytes up to `end` were taken and the value is still
// open.
Result<bool> RecordFileReader::continue_value(const char*& p, const char* end) {
  Value& v = value_;
  const char* start = p;
  bool is_ended = false;
  while (p < end && !is_ended) {
    if (v.is_in_string) {
      if (v.is_escaped) {
        v.is_escaped = false;
        ++p;
        continue;
      }
      // The runs inside strings go at the speed of a plain search.
      const auto left = static_cast<std::size_t>(end - p);
      const char* stop = static_cast<const char*>(std::memchr(p, '"', left));
      if (stop == nullptr) stop = end;
      // A backslash before the quote found wins, as that quote may be escaped. In ab\"c" the quote
      // is at 3 and the backslash at 2, so the scan stops at 2, skips the escaped quote and finds
      // the real end next time.
      if (const void* escape = std::memchr(p, '\\', static_cast<std::size_t>(stop - p))) {
        stop = static_cast<const char*>(escape);
      }
      p = stop;
      if (p == end) break;
      if (*p == '\\') {
        v.is_escaped = true;
      } else {
        v.is_in_string = false;
        // At depth 0 the string is the whole value; deeper, only a string inside a container has
        // closed.
        is_ended = v.depth == 0;
      }
      ++p;
    } else if (v.is_scalar) {
      const char c = *p;
      if (c == ',' || c == ']' || c == '}' || is_space(c)) {
        is_ended = true;  // the delimiter belongs to what follows
      } else {
        ++p;
      }
    } else {
      const char c = *p++;
      if (c == '"') {
        v.is_in_string = true;
      } else if (c == '{' || c == '[') {
        if (v.outer_depth + v.depth >= kMaxJsonDepth) return Status::invalid("certificate: JSON nested too deeply");
        ++v.depth;
      } else if (c == '}' || c == ']') {
        // Only the nesting count is kept, not whether a bracket matches its opener; that is left
        // to the parse of the text.
        is_ended = --v.depth == 0;
      }
    }
  }
  v.text.append(start, static_cast<std::size_t>(p - start));
  // Checked after each append, so the text can pass the limit by no more than one piece before it
  // is refused.
  if (v.text.size() > kLargestValue) return Status::invalid("certificate: a value of the record is far too large");
  return is_ended;
}

Status RecordFileReader::end_value(const Hooks& hooks) {
  switch (at_) {
    case At::kName: {
      const Json name = Json::parse(value_.text, nullptr, /*allow_exceptions=*/false);
      if (!name.is_string()) return not_a_record("a member name does not read");
      name_ = name.get<std::string>();
      name_text_ = value_.text;
      at_ = At::kColon;
      return Status::ok();
    }
    case At::kInValue:
      // A size of 1 is just the opening brace, so the first member gets no comma.
      head_text_ += head_text_.size() > 1 ? "," : "";
      head_text_ += name_text_;
      head_text_ += ':';
      head_text_ += value_.text;
      if (head_text_.size() > kLargestValue) return Status::invalid("certificate: the record's members are far too large");
      at_ = At::kCommaOrEnd;
      return Status::ok();
    case At::kInItem: {
      if (hooks.item) {
        // The index counts from 0. The view points into value_.text, which the next item
        // overwrites, so a hook must copy what it keeps.
        if (Status taken = hooks.item(item_count_, value_.text); !taken.is_ok()) return taken;
      }
      ++item_count_;
      at_ = At::kItemCommaOrEnd;
      return Status::ok();
    }
    default:
      return Status::ok();
  }
}

// Alternates between two modes: inside a value, continue_value takes runs of bytes; between
// values, one character at a time drives the state, with whitespace skipped.
Status RecordFileReader::scan(std::string_view piece, const Hooks& hooks) {
  const char* p = piece.data();
  const char* const end = p + piece.size();
  while (p < end) {
    if (at_ == At::kName || at_ == At::kInValue || at_ == At::kInItem) {
      Result<bool> ended = continue_value(p, end);
      if (!ended.is_ok()) return ended.status();
      if (!ended.value()) continue;  // the value goes on in the next piece
      if (Status done = end_value(hooks); !done.is_ok()) return done;
      continue;
    }
    const char c = *p;
    if (is_space(c)) {
      ++p;
      continue;
    }
    ++p;
    Status status = Status::ok();
    switch (at_) {
      case At::kStart:
        if (c == '[') {
          return Status::error(Status::Kind::kUnsupported, "certificate: the array form is read whole");
        }
        if (c != '{') return not_a_record("the record is not an object");
        head_text_.assign(1, '{');
        at_ = At::kMemberOrEnd;
        break;
      case At::kMemberOrEnd:
      case At::kMember:
        // A closing brace is accepted only straight after the opening one: {} passes, but {"a":1,}
        // is in kMember here and is refused.
        if (c == '}' && at_ == At::kMemberOrEnd) {
          at_ = At::kEnd;
        } else if (c == '"') {
          status = begin_value(c, 1, At::kName);
        } else {
          return not_a_record("a member name was expected");
        }
        break;
      case At::kColon:
        if (c != ':') return not_a_record("':' was expected after a member name");
        at_ = At::kValue;
        break;
      case At::kValue:
        if (name_ == "items") {
          if (has_items_) return Status::invalid("certificate: member 'items' occurs twice");
          has_items_ = true;
          if (c != '[') return Status::invalid("certificate: member 'items' is not an array");
          // An empty array stands in for the items at their place, so the head still shows that
          // the member was present.
          head_text_ += head_text_.size() > 1 ? ",\"items\":[]" : "\"items\":[]";
          at_ = At::kItemOrEnd;
        } else {
          status = begin_value(c, 1, At::kInValue);
        }
        break;
      case At::kCommaOrEnd:
        if (c == ',') {
          at_ = At::kMember;
        } else if (c == '}') {
          at_ = At::kEnd;
        } else {
          return not_a_record("',' or '}' was expected after a member");
        }
        break;
      case At::kItemOrEnd:
      case At::kItem:
        if (c == ']' && at_ == At::kItemOrEnd) {
          at_ = At::kCommaOrEnd;
        } else {
          // After a comma the state is kItem, so the ']' of [1,] lands here and begin_value
          // refuses it as an unexpected character.
          status = begin_value(c, 2, At::kInItem);
        }
        break;
      case At::kItemCommaOrEnd:
        if (c == ',') {
          at_ = At::kItem;
        } else if (c == ']') {
          at_ = At::kCommaOrEnd;
        } else {
          return not_a_record("',' or ']' was expected after an item");
        }
        break;
      case At::kEnd:
        return not_a_record("text after the record");
      default:
        break;
    }
    if (!status.is_ok()) return status;
  }
  return Status::ok();
}

}  // namespace vorn

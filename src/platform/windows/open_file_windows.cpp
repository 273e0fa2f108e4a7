// An open file of the shred engine on Windows: synchronous I/O on a write-through
// handle, FlushFileBuffers as the flush, and the file's alternate data streams carried
// through every pass beside its content. One object is used by one thread.
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cwctype>
#include <limits>
#include <string>
#include <vector>

#include "platform/windows/file_handles_windows.hpp"

namespace vorn::platform::windows_files {
namespace {

constexpr DWORD kMostPerCall = 1U << 30;

DWORD chunk_of(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, kMostPerCall)); }

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

// Writes every byte at `offset` (the handle is synchronous: WriteFile returns when done).
Status write_at(HANDLE handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    OVERLAPPED where = at_offset(offset);
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk_of(bytes.size()), &written, &where)) return last_error_status();
    if (written == 0) return error_status(ERROR_DISK_FULL);
    bytes = bytes.subspan(written);
    offset += written;
  }
  return Status::ok();
}

Status set_end_of_file(HANDLE handle, std::uint64_t length) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
  if (!SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end)) return last_error_status();
  return Status::ok();
}

// A named stream of the open file and how far the current pass has written it.
struct NamedStream {
  std::wstring name;  // ":name:$DATA"
  UniqueHandle handle;
  std::uint64_t size = 0;
  std::uint64_t covered = 0;
  bool was_overwritten = false;
};

// The names of the file's named data streams, asked of the handle (FileStreamInfo).
// File systems without streams (FAT) and Wine answer with an error or only the
// unnamed stream: then there is nothing more to overwrite.
std::vector<std::pair<std::wstring, std::uint64_t>> named_streams_of(HANDLE file) {
  std::vector<std::pair<std::wstring, std::uint64_t>> streams;
  std::vector<unsigned char> buffer(16 * 1024);
  for (;;) {
    if (GetFileInformationByHandleEx(file, FileStreamInfo, buffer.data(), static_cast<DWORD>(buffer.size()))) break;
    if (GetLastError() != ERROR_MORE_DATA || buffer.size() >= (16U << 20)) return streams;
    buffer.resize(buffer.size() * 4);
  }
  for (std::size_t at = 0;;) {
    if (at + sizeof(FILE_STREAM_INFO) > buffer.size()) break;
    const auto* entry = reinterpret_cast<const FILE_STREAM_INFO*>(buffer.data() + at);
    const std::wstring name(entry->StreamName, entry->StreamNameLength / sizeof(wchar_t));
    if (name != L"::$DATA" && !name.empty()) {
      streams.emplace_back(name, static_cast<std::uint64_t>(entry->StreamSize.QuadPart));
    }
    if (entry->NextEntryOffset == 0) break;
    at += entry->NextEntryOffset;
  }
  return streams;
}

// ":Zone.Identifier:$DATA" is the stream "Zone.Identifier".
std::string stream_display_name(std::wstring_view name) {
  if (name.starts_with(L":")) name.remove_prefix(1);
  if (name.ends_with(L":$DATA")) name.remove_suffix(6);
  return utf8_text(name);
}

// A file of some length with no cluster of its own keeps its content inside its MFT
// record: NTFS answers the map of its clusters with "end of file".
bool has_no_clusters(HANDLE file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || size.QuadPart == 0) return false;
  STARTING_VCN_INPUT_BUFFER start{};
  RETRIEVAL_POINTERS_BUFFER map{};
  DWORD returned = 0;
  if (DeviceIoControl(file, FSCTL_GET_RETRIEVAL_POINTERS, &start, sizeof start, &map, sizeof map, &returned,
                      nullptr)) {
    return false;
  }
  return GetLastError() == ERROR_HANDLE_EOF;
}

class WindowsOpenFile final : public OpenFile {
 public:
  WindowsOpenFile(UniqueHandle file, bool is_writable) : file_(std::move(file)) {
    if (is_writable) open_named_streams();
  }

  Status seek(std::uint64_t offset) override {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file_.get(), to, nullptr, FILE_BEGIN)) return last_error_status();
    position_ = offset;
    return Status::ok();
  }

  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    DWORD got = 0;
    if (!ReadFile(file_.get(), out.data(), chunk_of(out.size()), &got, nullptr)) return last_error_status();
    position_ += got;
    return static_cast<std::size_t>(got);
  }

  // A positioned read on a synchronous handle moves its file pointer: it is put back.
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    OVERLAPPED where = at_offset(offset);
    DWORD got = 0;
    const bool is_read = ReadFile(file_.get(), out.data(), chunk_of(out.size()), &got, &where) != 0;
    const DWORD error = GetLastError();
    if (Status back = seek(position_); !back.is_ok()) return back;
    if (!is_read && error != ERROR_HANDLE_EOF) return error_status(error);
    return static_cast<std::size_t>(is_read ? got : 0);
  }

  Status write_all(std::span<const std::uint8_t> bytes) override {
    if (!streams_failure_.is_ok()) return streams_failure_;
    if (Status written = write_at(file_.get(), position_, bytes); !written.is_ok()) return written;
    for (NamedStream& stream : streams_) {
      if (position_ >= stream.size) continue;
      const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), stream.size - position_));
      if (Status written = write_at(stream.handle.get(), position_, bytes.first(part)); !written.is_ok()) {
        return stream_status(stream, written);
      }
      stream.covered = std::max(stream.covered, position_ + part);
    }
    if (!streams_.empty()) last_written_.assign(bytes.begin(), bytes.end());
    return seek(position_ + bytes.size());
  }

  // The end of a pass: a stream longer than the file gets the rest of its length from
  // the pass's last block, then every stream and the file are flushed.
  Status flush() override {
    if (!streams_failure_.is_ok()) return streams_failure_;
    for (NamedStream& stream : streams_) {
      if (Status filled = fill_rest(stream); !filled.is_ok()) return stream_status(stream, filled);
      if (!FlushFileBuffers(stream.handle.get())) return stream_status(stream, last_error_status());
      if (stream.covered > 0) stream.was_overwritten = true;
      stream.covered = 0;
    }
    if (!FlushFileBuffers(file_.get())) return last_error_status();
    return Status::ok();
  }

  Result<FileMetadata> metadata() override { return metadata_of(file_.get()); }

  BlockFacts block_facts() override {
    BlockFacts facts;
    facts.filesystem = filesystem_name_of(file_.get());
    // ReFS writes changed blocks elsewhere (integrity streams, block clones), and an
    // NTFS-compressed file is written to newly allocated clusters: either way the old
    // clusters are only freed.
    FILE_BASIC_INFO basic{};
    const bool is_compressed = GetFileInformationByHandleEx(file_.get(), FileBasicInfo, &basic, sizeof basic) &&
                               (basic.FileAttributes & FILE_ATTRIBUTE_COMPRESSED) != 0;
    if (facts.filesystem == "refs" || is_compressed) facts.behaviour = WriteBehaviour::kCopyOnWrite;
    facts.is_in_file_record = facts.filesystem == "ntfs" && has_no_clusters(file_.get());
    return facts;
  }

  std::vector<std::string> alternate_stream_names() const override {
    std::vector<std::string> names;
    for (const NamedStream& stream : streams_) names.push_back(stream_display_name(stream.name));
    return names;
  }

  // A stream that no pass reached (a file of no length has none) gets one pass of
  // zeros before it is cut, so no stream goes with its bytes still on the device.
  Status truncate_to_zero() override {
    if (!streams_failure_.is_ok()) return streams_failure_;
    for (NamedStream& stream : streams_) {
      if (!stream.was_overwritten && stream.size > 0) {
        if (Status zeroed = zero_whole(stream); !zeroed.is_ok()) return stream_status(stream, zeroed);
      }
      if (Status cut = set_end_of_file(stream.handle.get(), 0); !cut.is_ok()) return stream_status(stream, cut);
    }
    return set_end_of_file(file_.get(), 0);
  }

  // Windows has no call that forgets one file's cached pages; the read-back may come
  // from the cache, and the engine is told so.
  Status drop_cached_pages() override {
    return Status::error(Status::Kind::kUnsupported, "Windows cannot drop one file's cached pages");
  }

 private:
  void open_named_streams() {
    for (auto& [name, size] : named_streams_of(file_.get())) {
      auto opened = open_stream(file_.get(), name, FILE_GENERIC_READ | FILE_GENERIC_WRITE);
      NamedStream stream;
      stream.name = name;
      stream.size = size;
      if (!opened.is_ok()) {
        streams_failure_ = stream_status(stream, opened.status());
        return;
      }
      stream.handle = std::move(opened).value();
      streams_.push_back(std::move(stream));
    }
  }

  Status fill_rest(NamedStream& stream) {
    if (stream.covered == 0 || stream.covered >= stream.size || last_written_.empty()) return Status::ok();
    while (stream.covered < stream.size) {
      const std::size_t part =
          static_cast<std::size_t>(std::min<std::uint64_t>(last_written_.size(), stream.size - stream.covered));
      if (Status written = write_at(stream.handle.get(), stream.covered, std::span(last_written_).first(part));
          !written.is_ok()) {
        return written;
      }
      stream.covered += part;
    }
    return Status::ok();
  }

  Status zero_whole(NamedStream& stream) {
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(std::min<std::uint64_t>(stream.size, 1U << 20)), 0);
    for (std::uint64_t at = 0; at < stream.size;) {
      const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), stream.size - at));
      if (Status written = write_at(stream.handle.get(), at, std::span(zeros).first(part)); !written.is_ok()) {
        return written;
      }
      at += part;
    }
    if (!FlushFileBuffers(stream.handle.get())) return last_error_status();
    stream.was_overwritten = true;
    return Status::ok();
  }

  static Status stream_status(const NamedStream& stream, const Status& failure) {
    return Status::error(failure.kind(), "alternate data stream " + utf8_text(stream.name) + ": " + failure.message());
  }

  UniqueHandle file_;
  std::uint64_t position_ = 0;
  std::vector<NamedStream> streams_;
  Status streams_failure_;
  std::vector<std::uint8_t> last_written_;
};

}  // namespace

std::string filesystem_name_of(HANDLE handle) {
  wchar_t name[MAX_PATH + 1] = {};
  if (!GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH + 1)) return {};
  std::wstring lower = name;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  return utf8_text(lower);
}

std::unique_ptr<OpenFile> make_open_file(UniqueHandle file, bool is_writable) {
  return std::make_unique<WindowsOpenFile>(std::move(file), is_writable);
}

}  // namespace vorn::platform::windows_files

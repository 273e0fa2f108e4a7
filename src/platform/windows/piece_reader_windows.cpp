// One CreateFileW and positioned ReadFile calls. The handle is opened sharing delete,
// so the vault may still rename a new file over the path while this one is read. It
// travels as an int: Windows keeps handle values within 32 bits (HandleToLong).
#include "platform/piece_reader.hpp"

#include <algorithm>
#include <utility>

#include "platform/windows/windows_support.hpp"

namespace vorn::platform {
namespace {

HANDLE as_handle(int descriptor) { return LongToHandle(descriptor); }

}  // namespace

Result<PieceReader> PieceReader::open(const std::filesystem::path& file) {
  const HANDLE handle = ::CreateFileW(system_path(file).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return windows_status(::GetLastError(), "open", file);
  // A pipe or device in the file's place is refused, never waited on; so is a folder.
  BY_HANDLE_FILE_INFORMATION facts{};
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &facts) ||
      (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ::CloseHandle(handle);
    return Status::invalid("not a regular file: " + file.string());
  }
  return PieceReader(HandleToLong(handle), file);
}

PieceReader::PieceReader(PieceReader&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)), offset_(other.offset_) {}

PieceReader& PieceReader::operator=(PieceReader&& other) noexcept {
  if (this != &other) {
    if (descriptor_ != -1) ::CloseHandle(as_handle(descriptor_));
    descriptor_ = std::exchange(other.descriptor_, -1);
    path_ = std::move(other.path_);
    offset_ = other.offset_;
  }
  return *this;
}

PieceReader::~PieceReader() {
  if (descriptor_ != -1) ::CloseHandle(as_handle(descriptor_));
}

Status PieceReader::read(std::string& piece, std::size_t limit) {
  const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(limit, 1u << 30));
  piece.resize(asked);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset_);
  at.OffsetHigh = static_cast<DWORD>(offset_ >> 32);
  DWORD got = 0;
  if (!::ReadFile(as_handle(descriptor_), piece.data(), asked, &got, &at)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_HANDLE_EOF) {
      piece.clear();
      return windows_status(error, "read", path_);
    }
    got = 0;
  }
  piece.resize(got);
  offset_ += got;
  return Status::ok();
}

}  // namespace vorn::platform

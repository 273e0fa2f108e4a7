// A file read front to back in pieces through one open: what is read is the file that
// was opened, whatever is renamed over its path meanwhile, and it can be read again
// from the start (a big vault record is read twice for one document).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "util/status.hpp"

namespace vorn::platform {

class PieceReader {
 public:
  // A regular file only (a pipe or device in its place is refused, never waited on).
  static Result<PieceReader> open(const std::filesystem::path& file);

  PieceReader(PieceReader&& other) noexcept;
  PieceReader& operator=(PieceReader&& other) noexcept;
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;
  ~PieceReader();

  // Replaces `piece` with the next at most `limit` bytes; an empty piece at the end.
  Status read(std::string& piece, std::size_t limit);
  // Back to the first byte.
  void rewind() { offset_ = 0; }

 private:
  PieceReader(int descriptor, std::filesystem::path path) : descriptor_(descriptor), path_(std::move(path)) {}
  int descriptor_ = -1;
  std::filesystem::path path_;
  std::uint64_t offset_ = 0;
};

}  // namespace vorn::platform

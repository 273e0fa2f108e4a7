// An unnamed file in a folder for data too big to keep in memory: it has no name from
// the start, so it is gone when closed and leaves nothing behind after a crash.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "util/status.hpp"

namespace vorn::platform {

class SpoolFile {
 public:
  // Readable and writable by the running user only.
  static Result<SpoolFile> create(const std::filesystem::path& folder);

  SpoolFile(SpoolFile&& other) noexcept;
  SpoolFile& operator=(SpoolFile&& other) noexcept;
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;
  ~SpoolFile();

  Status write_at(std::uint64_t offset, std::string_view bytes);
  // Reads exactly `length` bytes at `offset` into `out`.
  Status read_at(std::uint64_t offset, char* out, std::size_t length) const;

 private:
  explicit SpoolFile(int descriptor) : descriptor_(descriptor) {}
  int descriptor_ = -1;
};

}  // namespace vorn::platform

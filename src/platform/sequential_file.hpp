// A file written front to back (the free-space job's part files), plus removal.
// Every failure names the path and the operation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "util/status.hpp"

namespace vorn::platform {

class SequentialFile {
 public:
  // Creates the file for writing, replacing any file of that name.
  static Result<SequentialFile> create(const std::filesystem::path& path);

  SequentialFile(SequentialFile&& other) noexcept;
  SequentialFile& operator=(SequentialFile&& other) noexcept;
  SequentialFile(const SequentialFile&) = delete;
  SequentialFile& operator=(const SequentialFile&) = delete;
  ~SequentialFile();

  // Writes all of `bytes`, continuing after interrupted or short writes, and starts
  // writing them to the device without waiting for it.
  Status write_all(std::span<const std::uint8_t> bytes);
  // Flushes the file's data to the device.
  Status sync();
  void close();

 private:
  SequentialFile(int descriptor, std::filesystem::path path) : descriptor_(descriptor), path_(std::move(path)) {}
  int descriptor_ = -1;
  std::filesystem::path path_;
  std::uint64_t written_ = 0;
};

Status remove_file(const std::filesystem::path& path);

}  // namespace vorn::platform

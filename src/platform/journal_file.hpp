// A file appended to line by line while a job runs (the job journal), held under an
// exclusive lock for as long as it is open, so a second instance of the program can
// tell a live journal from one a killed run left behind. One thread per object.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/status.hpp"

namespace vorn::platform {

class JournalFile {
 public:
  // Creates (or empties) the owner-only file and locks it. Fails when another process
  // holds its lock.
  static Result<JournalFile> create(const std::filesystem::path& path);
  // Locks a journal that is already there. Nothing when it does not exist or a live
  // process holds it.
  static Result<std::optional<JournalFile>> claim_existing(const std::filesystem::path& path);

  JournalFile(JournalFile&& other) noexcept;
  JournalFile& operator=(JournalFile&& other) noexcept;
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;
  ~JournalFile();

  // Writes all of `bytes` at the end with one call where it can: after it returns
  // the text survives the process being killed (not yet a power cut; see sync).
  Status append(std::string_view bytes);
  // Makes what was appended durable (fdatasync).
  Status sync();
  Result<std::string> read_all();
  // Writes zeros over the file's bytes and flushes them, deletes the file while still
  // holding it, then closes it.
  Status remove();

 private:
  JournalFile(int descriptor, std::filesystem::path path) : descriptor_(descriptor), path_(std::move(path)) {}
  void close();
  int descriptor_ = -1;
  std::filesystem::path path_;
};

}  // namespace vorn::platform

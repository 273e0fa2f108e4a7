// A file's new content written and flushed under a temporary name beside it, put in
// place later by a rename. The slow part (writing and flushing a big file) can then run
// before a lock that only the quick part (the rename) needs.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/platform.hpp"
#include "util/status.hpp"

namespace vorn::platform {

class PreparedFile {
 public:
  // Writes and flushes `bytes` under "<file>.tmp-<random>"; nothing is left behind when
  // that fails.
  static Result<PreparedFile> write(const std::filesystem::path& file, std::string_view bytes,
                                    FileAccess access = FileAccess::kOwnerOnly);
  // The same for content made piece by piece: `make` hands each piece to its argument
  // (which fails once a write fails) and fails the whole by returning an error.
  using Pieces = std::function<Status(std::string_view)>;
  static Result<PreparedFile> write_pieces(const std::filesystem::path& file,
                                           const std::function<Status(const Pieces&)>& make,
                                           FileAccess access = FileAccess::kOwnerOnly);

  PreparedFile(PreparedFile&& other) noexcept;
  PreparedFile& operator=(PreparedFile&& other) noexcept;
  PreparedFile(const PreparedFile&) = delete;
  PreparedFile& operator=(const PreparedFile&) = delete;
  // An uncommitted file's temporary is removed.
  ~PreparedFile();

  // Stamps the file with the present time (it counts as written now, whenever it was
  // prepared), renames it over the file and flushes the folder. Ok only when the rename
  // is durable. Once only; when the rename fails the temporary stays readable
  // (read_back) until this object goes.
  Status commit();

  // Reads the prepared content back, front to back, in pieces handed to `take`.
  Status read_back(const std::function<void(std::string_view)>& take) const;

  const std::filesystem::path& file() const { return file_; }

 private:
  PreparedFile(std::filesystem::path file, std::filesystem::path temporary, int folder)
      : file_(std::move(file)), temporary_(std::move(temporary)), folder_(folder) {}
  // Removes the temporary from the folder it was written in, wherever that folder is now.
  void discard();

  std::filesystem::path file_;
  std::filesystem::path temporary_;  // its name in that folder; empty once committed or moved from
  int folder_ = -1;                  // the folder the temporary was written in
};

}  // namespace vorn::platform

// The shred engine's file system on Windows: not built yet. Traversal by handles
// (children opened relative to an open folder, reparse points never followed,
// identity by file id) comes next; until then every job item fails with this reason
// and nothing is opened, overwritten, renamed or deleted.
#include "platform/file_system.hpp"
#include "platform/windows/windows_support.hpp"

namespace vorn::platform {

namespace {

class UnfinishedFileSystem final : public FileSystem {
 public:
  Result<std::unique_ptr<Folder>> open_folder(const std::string& /*path*/) override {
    return not_supported_yet("shredding (folder traversal by handles)");
  }
  Result<FileMetadata> followed_metadata(const std::string& /*path*/) override {
    return not_supported_yet("shredding (file metadata by handle)");
  }
};

}  // namespace

FileSystem& system_file_system() {
  static UnfinishedFileSystem file_system;
  return file_system;
}

}  // namespace vorn::platform

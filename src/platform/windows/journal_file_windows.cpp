// The job journal on Windows: not built yet (a file held with no write sharing, so a
// second instance can tell a live journal, comes next). Jobs that need one fail to
// start with this reason.
#include "platform/journal_file.hpp"
#include "platform/windows/windows_support.hpp"

namespace vorn::platform {

namespace {
constexpr const char* kWhat = "the job journal";
}

Result<JournalFile> JournalFile::create(const std::filesystem::path& /*path*/) { return not_supported_yet(kWhat); }
Result<std::optional<JournalFile>> JournalFile::claim_existing(const std::filesystem::path& path) {
  // A journal left behind cannot be there: none was ever written on Windows.
  if (GetFileAttributesW(system_path(path).c_str()) == INVALID_FILE_ATTRIBUTES) return std::optional<JournalFile>();
  return not_supported_yet(kWhat);
}
JournalFile::JournalFile(JournalFile&& other) noexcept : descriptor_(other.descriptor_), path_(std::move(other.path_)) {
  other.descriptor_ = -1;
}
JournalFile& JournalFile::operator=(JournalFile&& other) noexcept {
  descriptor_ = other.descriptor_;
  path_ = std::move(other.path_);
  other.descriptor_ = -1;
  return *this;
}
JournalFile::~JournalFile() = default;
Status JournalFile::append(std::string_view /*bytes*/) { return not_supported_yet(kWhat); }
Status JournalFile::sync() { return not_supported_yet(kWhat); }
Result<std::string> JournalFile::read_all() { return not_supported_yet(kWhat); }
Status JournalFile::remove() { return not_supported_yet(kWhat); }
void JournalFile::close() {}

}  // namespace vorn::platform

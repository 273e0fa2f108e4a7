// The free-space job's part files on Windows: not built yet. Every call fails and
// touches nothing.
#include "platform/sequential_file.hpp"
#include "platform/windows/windows_support.hpp"

namespace vorn::platform {

namespace {
constexpr const char* kWhat = "the free-space wipe (part files in a held folder)";
}

SequentialFile::SequentialFile(SequentialFile&& other) noexcept
    : descriptor_(other.descriptor_), path_(std::move(other.path_)), written_(other.written_) {
  other.descriptor_ = -1;
}
SequentialFile& SequentialFile::operator=(SequentialFile&& other) noexcept {
  descriptor_ = other.descriptor_;
  path_ = std::move(other.path_);
  written_ = other.written_;
  other.descriptor_ = -1;
  return *this;
}
SequentialFile::~SequentialFile() = default;
Status SequentialFile::write_all(std::span<const std::uint8_t> /*bytes*/) { return not_supported_yet(kWhat); }
Status SequentialFile::sync() { return not_supported_yet(kWhat); }
void SequentialFile::close() {}

Result<HeldFolder> HeldFolder::open(const std::filesystem::path& /*path*/) { return not_supported_yet(kWhat); }
HeldFolder::HeldFolder(HeldFolder&& other) noexcept : descriptor_(other.descriptor_), path_(std::move(other.path_)) {
  other.descriptor_ = -1;
}
HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
  descriptor_ = other.descriptor_;
  path_ = std::move(other.path_);
  other.descriptor_ = -1;
  return *this;
}
HeldFolder::~HeldFolder() = default;
Result<SequentialFile> HeldFolder::create_file(const std::string& /*name*/) const { return not_supported_yet(kWhat); }
Status HeldFolder::remove_file(const std::string& /*name*/) const { return not_supported_yet(kWhat); }
std::uint64_t HeldFolder::block_bytes() const { return 0; }
std::optional<std::string> HeldFolder::volume_identity() const { return std::nullopt; }
Result<std::uint64_t> HeldFolder::discard_free_blocks() const { return not_supported_yet(kWhat); }

}  // namespace vorn::platform

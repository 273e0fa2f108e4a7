// The free-space fill: fills a volume's free space with zero-filled part files in a
// target folder until the volume is nearly full, then deletes them, so previously
// unallocated clusters now hold zeros. Runs on a job's worker thread; reports its
// progress; honours the cancel flag within one buffer write.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/volume_entry.hpp"
#include "util/progress_sink.hpp"
#include "util/secure_random.hpp"
#include "util/status.hpp"

namespace vorn {

struct FreeSpaceLimits {
  std::size_t buffer_bytes = 4u << 20;               // one zero-filled fill buffer
  std::uint64_t writes_per_part = 512;               // 2 GiB parts
  std::uint64_t stop_free_bytes = 15u << 20;         // stop when the volume has this little left
  std::uint64_t unknown_volume_free = 100u << 20;    // assumed free space when the volume is not listed
};

struct FreeSpaceServices {
  std::function<Result<std::vector<VolumeEntry>>()> list_volumes;
  // The canonical absolute form of an existing folder; nothing when it is not one.
  std::function<std::optional<std::string>(const std::string&)> existing_folder;
  RandomSource* random = nullptr;
  FreeSpaceLimits limits;
  // Where the mount holding a folder is mounted, whether or not it is a listed volume
  // (a tmpfs is not); may be empty.
  std::function<std::optional<std::string>(const std::string&)> mount_point_of;
  // Told the whole part list whenever it grows (before the new part is created), and
  // an empty list once the parts are deleted; may be empty. False when the list could
  // not be kept: the part is then not made.
  std::function<bool(const std::vector<std::filesystem::path>&)> part_list_changed;
  // Asked before each part is made; false stops the fill (the volume meant is no longer
  // the one mounted at the target). May be empty.
  std::function<bool()> is_target_unchanged;
  // Called once the volume is as full as the fill makes it, before the parts go; may be
  // empty. Lets a test see which blocks the fill could not reach.
  std::function<void()> before_parts_removed;
};

// What one fill did.
struct FreeSpaceFill {
  bool is_folder = false;          // the target folder existed
  bool could_not_create = false;   // not even the first part file could be made
  bool could_not_record = false;   // the fill stopped: its part files could not be listed
  bool target_changed = false;     // the fill stopped: another volume is mounted at the target now
  bool was_cancelled = false;
  std::uint64_t bytes_written = 0;
  bool left_reserved_blocks = false;  // blocks kept for the administrator stayed unwritten
  std::string device_word;  // "NVMe", "SSD", "HDD", "USB", or "" when the disk is not known
  // The volume was filled to its end: every free block was overwritten once.
  bool is_complete() const {
    return is_folder && !could_not_create && !could_not_record && !target_changed && !was_cancelled &&
           !left_reserved_blocks && bytes_written > 0;
  }
};

// How the status texts name the kind of disk behind `volume`.
std::string device_word(const std::optional<VolumeEntry>& volume);

// Fills the free space of the volume that holds `target_folder`, reporting the bytes
// written. The end of the job and its status text are the caller's.
FreeSpaceFill fill_free_space(const std::string& target_folder, ProgressSink& progress, const std::atomic<bool>& cancel,
                              const FreeSpaceServices& services);

// Marks a fill to the volume's end that could not reach the blocks ext2/3/4 keep for
// the administrator: freed blocks among them may keep their data.
void note_unreached_reserve(FreeSpaceFill& fill, const std::string& target_folder);

// The status line of a free-space job that ran `fill` on `target_folder`: "complete"
// only when the free space was really filled.
std::string free_space_end_text(const std::string& target_folder, const FreeSpaceFill& fill);

// This machine's volumes, folders and random source; the part list is kept in the
// data folder while a fill runs.
FreeSpaceServices system_free_space_services(const std::filesystem::path& app_data_folder);

}  // namespace vorn

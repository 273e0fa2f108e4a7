// Free-space wipe: part files of zeros, written sequentially in whole buffers.
#include "storage/free_space_fill.hpp"

#include <filesystem>
#include <limits>

#include "app/part_file_list.hpp"
#include "platform/path_text.hpp"
#include "platform/sequential_file.hpp"
#include "platform/user_account.hpp"
#include "platform/volumes.hpp"

namespace vorn {
namespace {

std::optional<VolumeEntry> volume_of(const FreeSpaceServices& services, const std::string& folder) {
  const Result<std::vector<VolumeEntry>> volumes = services.list_volumes();
  if (!volumes.is_ok()) return std::nullopt;
  // A network share reports no sizes (asking a vanished server can hang): treat it
  // as a volume that is not listed.
  std::vector<VolumeEntry> local;
  for (const VolumeEntry& volume : volumes.value()) {
    if (!volume.is_network) local.push_back(volume);
  }
  return find_volume(local, folder);
}

void publish_progress(ProgressSink& progress, std::uint64_t written, std::uint64_t part, std::uint64_t starting_free,
                      const std::string& word) {
  progress.filled(written, static_cast<double>(written) / static_cast<double>(starting_free) * 100.0,
                  "Wiping " + (word.empty() ? "" : word + " ") + "free space (Part " + std::to_string(part) + ")...");
}

// "SSD free disk space", "Free disk space".
std::string disk_space_words(const FreeSpaceFill& fill) {
  return fill.device_word.empty() ? "Free disk space" : fill.device_word + " free disk space";
}

enum class PartOutcome { kWritten, kCancelled, kFailed };

constexpr std::size_t kTopUpBytes = 4096;
constexpr int kTopUpRounds = 4;

// Writes one part file; the buffer stays all zeros throughout.
PartOutcome write_part(platform::SequentialFile& file, const std::vector<std::uint8_t>& zeros, ProgressSink& progress,
                       const std::atomic<bool>& cancel, const FreeSpaceLimits& limits, std::uint64_t part,
                       std::uint64_t starting_free, FreeSpaceFill& fill) {
  std::uint64_t& written = fill.bytes_written;
  PartOutcome outcome = PartOutcome::kWritten;
  for (std::uint64_t n = 0; n < limits.writes_per_part; ++n) {
    if (cancel.load()) {
      outcome = PartOutcome::kCancelled;
      break;
    }
    if (!file.write_all(zeros).is_ok()) {
      outcome = PartOutcome::kFailed;  // usually the volume is full: the point of the job
      break;
    }
    written += zeros.size();
    publish_progress(progress, written, part, starting_free, fill.device_word);
  }
  (void)file.sync();
  file.close();
  return outcome;
}

}  // namespace

// Not for a folder that is not there, one we could not write in, or a job the operator
// stopped.
std::string free_space_end_text(const std::string& target, const FreeSpaceFill& fill) {
  if (!fill.is_folder) return "Free space was not wiped: " + target + " does not exist or is not a folder.";
  if (fill.could_not_create) return "Free space was not wiped: could not create a file in " + target + ".";
  if (fill.could_not_record) {
    return std::string(fill.bytes_written == 0 ? "Free space was not wiped" : "Free space was only partly wiped") +
           ": the list of its temporary files could not be stored (the data folder and the temp folder are full "
           "or unwritable), and a file left unlisted by a crash would keep the volume full.";
  }
  if (fill.was_cancelled) {
    return disk_space_words(fill) + " sanitization cancelled; the free space was only partly overwritten.";
  }
  if (fill.bytes_written == 0) {
    return "Free space was not wiped: nothing was written to the volume of " + target +
           " (it had no free space beyond what is kept free, or took no data).";
  }
  return disk_space_words(fill) + " sanitization complete.";
}

std::string device_word(const std::optional<VolumeEntry>& volume) {
  if (!volume || volume->disk_name.empty()) return {};
  if (volume->disk_name.starts_with("nvme")) return "NVMe";
  if (volume->is_removable) return "USB";
  if (volume->media == MediaKind::kSolidState) return "SSD";
  if (volume->media == MediaKind::kRotating) return "HDD";
  return {};
}

FreeSpaceFill fill_free_space(const std::string& target_folder, ProgressSink& progress, const std::atomic<bool>& cancel,
                              const FreeSpaceServices& services) {
  const FreeSpaceLimits& limits = services.limits;
  FreeSpaceFill fill;
  std::vector<std::filesystem::path> parts;
  const std::optional<std::string> folder = services.existing_folder(target_folder);
  // Parts are made and removed through the folder's handle: a volume mounted over it
  // meanwhile is never filled, and the parts are found again to be removed.
  Result<platform::HeldFolder> held = folder ? platform::HeldFolder::open(*folder)
                                             : Result<platform::HeldFolder>(Status::invalid("no folder"));
  fill.is_folder = held.is_ok();
  if (held.is_ok()) {
    const std::optional<VolumeEntry> volume = volume_of(services, *folder);
    // A folder on a mount that is not a listed volume is matched to the volume below it:
    // its disk is not the one written to.
    const std::optional<std::string> mount = services.mount_point_of ? services.mount_point_of(*folder) : std::nullopt;
    const bool is_own_volume = volume && (!services.mount_point_of || mount == volume->mount_point);
    fill.device_word = is_own_volume ? device_word(volume) : std::string();
    const std::uint64_t starting_free =
        (volume && volume->free_bytes > 0) ? volume->free_bytes : limits.unknown_volume_free;
    const std::vector<std::uint8_t> zeros(limits.buffer_bytes, 0);
    std::uint64_t part = 0;
    // The next part file, listed before it is made; nothing when the fill must stop.
    const auto next_part = [&]() -> std::optional<platform::SequentialFile> {
      ++part;
      const std::string tag = random_text(*services.random, 8, "abcdefghijklmnopqrstuvwxyz0123456789");
      const std::string name = "_vorn_wipe_part_" + std::to_string(part) + "_" + tag + ".tmp";
      parts.push_back(held.value().path() / name);
      // A part nobody could find after a crash would keep the volume full: none is made
      // unlisted.
      if (services.part_list_changed && !services.part_list_changed(parts)) {
        parts.pop_back();
        fill.could_not_record = true;
        return std::nullopt;
      }
      Result<platform::SequentialFile> file = held.value().create_file(name);
      if (!file.is_ok()) {
        // On a full volume a later part may fail to be made: that is the end of the
        // fill. Failing on the first means nothing could be written at all.
        parts.pop_back();
        fill.could_not_create = part == 1;
        return std::nullopt;
      }
      return std::move(file).value();
    };
    bool is_full = false;
    while (!cancel.load()) {
      if (services.is_target_unchanged && !services.is_target_unchanged()) {
        fill.target_changed = true;
        break;
      }
      const std::optional<VolumeEntry> now = volume_of(services, *folder);
      if (now && now->free_bytes <= limits.stop_free_bytes) break;
      std::optional<platform::SequentialFile> file = next_part();
      if (!file) break;
      const PartOutcome outcome = write_part(*file, zeros, progress, cancel, limits, part, starting_free, fill);
      is_full = outcome == PartOutcome::kFailed;
      if (outcome != PartOutcome::kWritten) break;
    }
    // A full ext4 still holds back blocks for the writes that were in memory; once those
    // are on the device (each part is flushed) small writes reach them. Seen: 724 KiB of
    // a 64 MiB volume after the first "full", 2 KiB after the second. The writes are one
    // block each: a write over a whole page asks for all its blocks at once, so with
    // blocks smaller than a page the last few free blocks would never be taken (ext4 also
    // frees an extent-tree block when extents merge, a lone block, often still holding
    // a deleted file's content).
    const std::uint64_t block = held.value().block_bytes();
    const std::size_t unit = block > 0 && block < kTopUpBytes ? static_cast<std::size_t>(block) : kTopUpBytes;
    const std::vector<std::uint8_t> small(unit, 0);
    const FreeSpaceLimits top_up{unit, std::numeric_limits<std::uint64_t>::max(), 0, 0};
    for (int round = 0; is_full && round < kTopUpRounds && !cancel.load(); ++round) {
      if (services.is_target_unchanged && !services.is_target_unchanged()) {
        fill.target_changed = true;
        break;
      }
      std::optional<platform::SequentialFile> file = next_part();
      if (!file) break;
      const std::uint64_t before = fill.bytes_written;
      is_full = write_part(*file, small, progress, cancel, top_up, part, starting_free, fill) == PartOutcome::kFailed &&
                fill.bytes_written > before;
    }
    if (services.before_parts_removed) services.before_parts_removed();
    for (const std::filesystem::path& part : parts) (void)held.value().remove_file(part.filename().string());
  }
  if (!parts.empty() && services.part_list_changed) (void)services.part_list_changed({});
  fill.was_cancelled = cancel.load();
  return fill;
}

FreeSpaceServices system_free_space_services(const std::filesystem::path& app_data_folder) {
  FreeSpaceServices services;
  services.list_volumes = platform::list_volumes;
  services.existing_folder = [](const std::string& folder) -> std::optional<std::string> {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(platform::path_from_text(folder), error);
    if (error || !std::filesystem::is_directory(canonical, error) || error) return std::nullopt;
    return platform::path_text(canonical);
  };
  services.random = &system_random();
  services.mount_point_of = [](const std::string& folder) -> std::optional<std::string> {
    const std::optional<platform::MountFacts> facts = platform::mount_facts_at(folder);
    if (!facts) return std::nullopt;
    return facts->mount_point;
  };
  services.part_list_changed = [app_data_folder](const std::vector<std::filesystem::path>& parts) {
    return record_part_files(app_data_folder, parts);
  };
  return services;
}

void note_unreached_reserve(FreeSpaceFill& fill, const std::string& target_folder) {
  const std::optional<std::string> type = platform::filesystem_type_at(target_folder);
  if (type && type->starts_with("ext") && !platform::may_write_reserved_blocks()) fill.left_reserved_blocks = true;
}

}  // namespace vorn

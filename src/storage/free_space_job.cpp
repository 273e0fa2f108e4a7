// Free-space wipe: part files of zeros, written sequentially in whole buffers.
#include "storage/free_space_job.hpp"

#include <filesystem>
#include <mutex>

#include "app/part_file_list.hpp"
#include "platform/sequential_file.hpp"
#include "platform/thread_priority.hpp"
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

void publish_progress(JobState& state, std::uint64_t written, std::uint64_t part, std::uint64_t starting_free) {
  std::lock_guard guard(state.lock);
  state.bytes_written = written;
  state.status_text = "Wiping NVMe free space (Part " + std::to_string(part) + ")...";
  state.progress_pct = static_cast<double>(written) / static_cast<double>(starting_free) * 100.0;
}

enum class PartOutcome { kWritten, kCancelled, kFailed };

// Writes one part file; the buffer stays all zeros throughout.
PartOutcome write_part(platform::SequentialFile& file, const std::vector<std::uint8_t>& zeros, JobState& state,
                       const std::atomic<bool>& cancel, const FreeSpaceLimits& limits, std::uint64_t part,
                       std::uint64_t starting_free, std::uint64_t& written) {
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
    publish_progress(state, written, part, starting_free);
  }
  (void)file.sync();
  file.close();
  return outcome;
}

// "Complete" only when the free space was really filled: not for a folder that is not
// there, one we could not write in, or a job the operator stopped.
std::string final_status(const std::string& target, bool is_folder, bool could_not_create, bool is_cancelled) {
  if (!is_folder) return "Free space was not wiped: " + target + " does not exist or is not a folder.";
  if (could_not_create) return "Free space was not wiped: could not create a file in " + target + ".";
  if (is_cancelled) return "NVMe free disk space sanitization cancelled; the free space was only partly overwritten.";
  return "NVMe free disk space sanitization complete.";
}

}  // namespace

void run_free_space_job(const std::string& target_folder, JobState& job_state, const std::atomic<bool>& cancel,
                        const FreeSpaceServices& services) {
  const FreeSpaceLimits& limits = services.limits;
  std::vector<std::filesystem::path> parts;
  {
    std::lock_guard guard(job_state.lock);
    job_state.bytes_written = 0;
  }
  const std::optional<std::string> folder = services.existing_folder(target_folder);
  bool could_not_create = false;
  if (folder) {
    const std::optional<VolumeEntry> volume = volume_of(services, *folder);
    const std::uint64_t starting_free =
        (volume && volume->free_bytes > 0) ? volume->free_bytes : limits.unknown_volume_free;
    const std::vector<std::uint8_t> zeros(limits.buffer_bytes, 0);
    std::uint64_t written = 0;
    for (std::uint64_t part = 1; !cancel.load(); ++part) {
      const std::optional<VolumeEntry> now = volume_of(services, *folder);
      if (now && now->free_bytes <= limits.stop_free_bytes) break;
      const std::string tag = random_text(*services.random, 8, "abcdefghijklmnopqrstuvwxyz0123456789");
      const std::filesystem::path path =
          std::filesystem::path(*folder) / ("_vorn_wipe_part_" + std::to_string(part) + "_" + tag + ".tmp");
      parts.push_back(path);
      if (services.part_list_changed) services.part_list_changed(parts);
      Result<platform::SequentialFile> file = platform::SequentialFile::create(path);
      if (!file.is_ok()) {
        // On a full volume a later part may fail to be made: that is the end of the
        // fill. Failing on the first means nothing could be written at all.
        could_not_create = part == 1;
        break;
      }
      const PartOutcome outcome =
          write_part(file.value(), zeros, job_state, cancel, limits, part, starting_free, written);
      if (outcome != PartOutcome::kWritten) break;
    }
  }
  for (const std::filesystem::path& part : parts) (void)platform::remove_file(part);
  if (!parts.empty() && services.part_list_changed) services.part_list_changed({});

  std::lock_guard guard(job_state.lock);
  job_state.is_running = false;
  job_state.progress_pct = 100.0;
  job_state.status_text = final_status(target_folder, folder.has_value(), could_not_create, cancel.load());
}

void run_free_space_job(std::string target_folder, SharedJobState job_state, CancelFlag cancel,
                        std::filesystem::path app_data_folder) {
  platform::lower_this_thread_priority();
  FreeSpaceServices services;
  services.list_volumes = platform::list_volumes;
  services.existing_folder = [](const std::string& folder) -> std::optional<std::string> {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(folder, error);
    if (error || !std::filesystem::is_directory(canonical, error) || error) return std::nullopt;
    return canonical.string();
  };
  services.random = &system_random();
  services.part_list_changed = [&app_data_folder](const std::vector<std::filesystem::path>& parts) {
    record_part_files(app_data_folder, parts);
  };
  run_free_space_job(target_folder, *job_state, *cancel, services);
}

}  // namespace vorn

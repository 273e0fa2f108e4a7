// The whole-volume wipe's worker thread: judge again, shred, fill, trim, certify.
// The shred stage uses the volume's own item permission (volume_selection.hpp), never
// a weakened policy for ordinary jobs.
#include "jobs/volume_wipe_job.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "certificate/certificate_json.hpp"
#include "certificate/certificate_vault.hpp"
#include "engine/shred_services.hpp"
#include "jobs/certificate_assembly.hpp"
#include "jobs/certificate_recovery.hpp"
#include "jobs/job_journal.hpp"
#include "jobs/run_certificate.hpp"
#include "jobs/shred_job.hpp"
#include "platform/memory_release.hpp"
#include "platform/path_facts.hpp"
#include "platform/sequential_file.hpp"
#include "platform/thread_priority.hpp"
#include "platform/volumes.hpp"
#include "storage/free_space_fill.hpp"
#include "storage/storage_profile.hpp"
#include "storage/volume_selection.hpp"
#include "util/size_text.hpp"
#include "util/utf8_text.hpp"

namespace vorn {
namespace {

constexpr const char* kLostAndFound = "lost+found";
// A TRIM of a large, fragmented volume can take minutes; past this the job goes on.
constexpr std::chrono::minutes kTrimTimeLimit{30};
constexpr double kTrimStart = 99.0;

// One progress bar over the stages: each stage reports 0-100 % of its own work and
// lands in its share of the bar. The bar follows the shred's overwrite bytes when
// there are any, else its items; the byte counters stay 0 so the console uses the
// percentage (the fill reports its bytes through bytes_written).
class StagedProgress final : public ProgressSink {
 public:
  explicit StagedProgress(JobState& state) : state_(state) {}

  void enter(std::string prefix, double from, double to, const std::string& first_text) {
    prefix_ = std::move(prefix);
    from_ = from;
    to_ = to;
    has_work_ = false;
    set(0.0, &first_text);
  }

  void status(std::string text) override { set(-1.0, &text); }
  void item(std::uint64_t current, std::uint64_t total, double percent, std::string text) override {
    {
      std::lock_guard guard(state_.lock);
      state_.current_idx = current;
      state_.total_items = total;
    }
    set(has_work_ ? -1.0 : percent, &text);
  }
  void work(std::uint64_t done, std::uint64_t total) override {
    if (total == 0) return;
    has_work_ = true;
    set(static_cast<double>(done) / static_cast<double>(total) * 100.0, nullptr);
  }
  void filled(std::uint64_t written, double percent, std::string text) override {
    {
      std::lock_guard guard(state_.lock);
      state_.bytes_written = written;
    }
    set(percent, &text);
  }

 private:
  // A negative percent leaves the bar where it is.
  void set(double percent, const std::string* text) {
    std::lock_guard guard(state_.lock);
    if (percent >= 0.0) state_.progress_pct = from_ + std::clamp(percent, 0.0, 100.0) / 100.0 * (to_ - from_);
    if (text) state_.status_text = prefix_ + *text;
  }

  JobState& state_;
  std::string prefix_;
  double from_ = 0.0;
  double to_ = 0.0;
  bool has_work_ = false;
};

// The shred's share of the bar: its overwrite bytes against the fill's, which writes
// about the whole volume once the files are gone.
double shred_share(const VolumeEntry& volume, std::size_t passes) {
  const double used = static_cast<double>(volume.total_bytes - std::min(volume.free_bytes, volume.total_bytes));
  const double shred = used * static_cast<double>(std::max<std::size_t>(passes, 1));
  const double fill = static_cast<double>(std::max<std::uint64_t>(volume.total_bytes, 1));
  return std::clamp(shred / (shred + fill) * kTrimStart, 2.0, 90.0);
}

ShredServices volume_shred_services(const std::string& mount_point) {
  ShredServices services = system_shred_services();
  services.check_target = [mount_point](std::string_view path) {
    VolumeItemFacts facts;
    if (std::optional<platform::MountFacts> mount = platform::mount_facts_at(path)) facts.holding_mount = mount->mount_point;
    facts.is_link = platform::is_symbolic_link(path);
    facts.is_device = platform::is_device_node(path);
    return check_volume_item(path, mount_point, facts);
  };
  return services;
}

// The identity of the volume mounted exactly at `mount_point` now; nothing when none is.
std::optional<std::string> identity_mounted_at(const std::string& mount_point) {
  const Result<std::vector<VolumeEntry>> volumes = platform::list_volumes();
  if (!volumes.is_ok()) return std::nullopt;
  for (const VolumeEntry& volume : volumes.value()) {
    if (is_same_mount_point(volume.mount_point, mount_point)) return volume_identity(volume);
  }
  return std::nullopt;
}

FreeSpaceFill fill_volume(const std::string& mount_point, const std::string& volume_id, ProgressSink& progress,
                          const std::atomic<bool>& cancel, const DataFolders& folders) {
  FreeSpaceServices services = system_free_space_services(folders.app_data);
  // To the very end: the whole volume is being retired.
  services.limits.stop_free_bytes = 0;
  // Another volume mounted over the chosen one (umount -l, then mount) must not be
  // filled in its place: each part is made only while the chosen volume is there.
  services.is_target_unchanged = [mount_point, volume_id] { return identity_mounted_at(mount_point) == volume_id; };
  FreeSpaceFill fill = fill_free_space(mount_point, progress, cancel, services);
  note_unreached_reserve(fill, mount_point);
  return fill;
}

std::string fill_outcome(const FreeSpaceFill& fill) {
  if (fill.is_complete()) return "complete";
  if (!fill.is_folder) return "not run: the mount point is gone";
  if (fill.was_cancelled) return "cancelled: the free space was only partly overwritten";
  if (fill.could_not_create) return "failed: no file could be created on the volume";
  if (fill.could_not_record) return "incomplete: the list of its temporary files could not be stored";
  if (fill.target_changed) return "failed: another volume was mounted here during the wipe; the fill stopped";
  if (fill.left_reserved_blocks) return "incomplete: blocks reserved for the administrator were not written";
  return "incomplete: nothing was written";
}

// Through a handle on the volume's root, and only while it is the chosen volume: a
// TRIM of another volume mounted there meanwhile would be recorded as this one's.
std::string trim_volume(const std::string& mount_point, const std::string& volume_id) {
  Result<platform::HeldFolder> opened = platform::HeldFolder::open(mount_point);
  if (!opened.is_ok()) return "failed: " + opened.status().message();
  auto root = std::make_shared<platform::HeldFolder>(std::move(opened).value());
  if (root->volume_identity() != volume_id) return "not run: another volume is mounted here now";
  // A discard of a large, fragmented volume can take minutes, and a hung one must not
  // hold the job: past the limit the thread is left to finish on its own.
  auto discard = std::make_shared<std::promise<Result<std::optional<std::uint64_t>>>>();
  std::future<Result<std::optional<std::uint64_t>>> discarded = discard->get_future();
  try {
    std::thread([root, discard] { discard->set_value(root->discard_free_blocks()); }).detach();
  } catch (const std::system_error& error) {
    return std::string("failed: ") + error.what();
  }
  if (discarded.wait_for(kTrimTimeLimit) != std::future_status::ready) return "failed: TRIM did not finish in time";
  const Result<std::optional<std::uint64_t>> bytes = discarded.get();
  if (!bytes.is_ok()) return "failed: " + bytes.status().message();
  if (!bytes.value()) return "done: " + mount_point + ": free space trimmed (the system does not say how much)";
  return "done: " + mount_point + ": " + format_size(*bytes.value()) + " (" + std::to_string(*bytes.value()) +
         " bytes) trimmed";
}

VolumeWipeRecord volume_record(const VolumeChoice& choice) {
  VolumeWipeRecord record;
  record.mount_point = choice.volume.mount_point;
  record.label = choice.label;
  record.device = choice.volume.device;
  record.filesystem = ascii_upper(choice.volume.filesystem);
  record.media = choice.media;
  record.is_removable = choice.volume.is_removable;
  record.total_bytes = choice.volume.total_bytes;
  return record;
}

}  // namespace

std::string volume_changed_refusal(const std::string& mount_point) {
  return "Refused: the volume mounted at " + mount_point +
         " is not the one that was listed (it was unmounted, or another was mounted in its place); list the volumes "
         "again.";
}

namespace {

// The job's end without a certificate: the volume was refused at the last check.
void end_refused(JobState& state, const std::string& why) {
  std::lock_guard guard(state.lock);
  state.is_running = false;
  state.progress_pct = 0.0;
  state.status_text = "Volume sanitization refused: " + why;
}

// A certificate whose files all went but whose free space was not filled to the end
// does not read as a clean success.
void mark_incomplete_fill(SanitizationCertificate& certificate) {
  if (certificate.sanitization_status != "SUCCESS" || certificate.volume->free_space_outcome == "complete") return;
  // The verifier reads a status against the item counts: an empty volume's is FAILED.
  certificate.sanitization_status = certificate.successful_items > 0 ? "PARTIAL_FAILURE" : "FAILED";
  certificate.compliance_statement = "Sanitization completed with warnings: the volume's free space was not "
                                     "completely overwritten (" + certificate.volume->free_space_outcome + ").";
  certificate.integrity_seal_sha256 = integrity_seal(certificate.certificate_id, certificate.sanitization_status,
                                                     certificate.total_items, certificate.total_bytes);
}

// Certificate, store and end of job, in one locked section as for a shred job.
void finish_volume_wipe(JobState& state, ShredRunSummary& summary, const VolumeWipeParams& params,
                        const VolumeWipeRecord& record, const DataFolders& folders, JobJournal* journal) {
  const CertificateSettings settings = load_certificate_settings(folders.app_data);
  const RunnerIdentity identity = current_runner_identity();
  SanitizationCertificate head = certificate_head(summary, params.algorithm, settings, std::chrono::system_clock::now(),
                                                  system_random(), identity);
  head.volume = record;
  add_retained_copies(head, summary.mount_point, system_retained_copies_probe());
  mark_incomplete_fill(head);
  RenderedCertificate rendered =
      render_run_certificate(state, std::move(head), summary.items, settings, identity, folders.certificates);

  if (journal) journal->certificate_made(rendered.certificate.certificate_id);
  std::lock_guard guard(state.lock);
  const bool is_kept = store_certificate(state.vault, folders.certificates, std::move(rendered), settings.retention_policy,
                                         pending_copy_places(folders));
  if (journal && is_kept) journal->discard();  // before the job reads as ended, as a shred job's
  state.is_running = false;
  state.progress_pct = 100.0;
  state.elapsed_seconds = summary.duration_seconds;
  state.status_text = summary.was_cancelled ? "Volume sanitization cancelled." : "Volume sanitization complete.";
  if (settings.retention_policy != "ghost" && !state.vault.is_last_certificate_stored) {
    state.status_text += " The certificate could not be stored: download it now.";
  }
}

}  // namespace

VolumeTargets volume_wipe_targets(platform::FileSystem& file_system, const std::string& mount_point) {
  // "/x", "/mnt/usb/x", "D:/x": no separator doubled after a root's own.
  std::string base = mount_point;
  while (!base.empty() && (base.back() == '/' || base.back() == '\\')) base.pop_back();
  std::vector<TargetPin> found;
  Result<std::unique_ptr<platform::Folder>> root = file_system.open_folder(mount_point);
  if (!root.is_ok()) return {};
  // An entry that cannot be looked at keeps no identity: it is left untouched, never
  // reached by its name alone.
  const auto add = [&](const std::string& path, const Result<platform::FileMetadata>& facts) {
    found.push_back(TargetPin{path, base + "/", facts.is_ok() ? facts.value().identity : platform::FileIdentity{}});
  };
  Result<std::vector<std::string>> names = root.value()->list();
  if (!names.is_ok()) return {};
  for (const std::string& name : names.value()) {
    const std::string path = base + "/" + name;
    const Result<platform::FileMetadata> facts = root.value()->entry_metadata(name);
    if (name != kLostAndFound || !facts.is_ok() || facts.value().kind != platform::FileKind::kDirectory) {
      add(path, facts);
      continue;
    }
    Result<std::unique_ptr<platform::Folder>> lost = root.value()->open_folder(name);
    Result<std::vector<std::string>> inner = lost.is_ok() ? lost.value()->list() : Status::io_error("not opened");
    for (const std::string& entry : inner.is_ok() ? inner.value() : std::vector<std::string>{}) {
      add(path + "/" + entry, lost.value()->entry_metadata(entry));
    }
  }
  std::sort(found.begin(), found.end(), [](const TargetPin& a, const TargetPin& b) { return a.path < b.path; });
  VolumeTargets targets;
  for (TargetPin& pin : found) targets.paths.push_back(pin.path);
  targets.pins = std::move(found);
  return targets;
}

void run_volume_wipe_job(VolumeWipeParams params, SharedJobState state, DataFolders folders) {
  platform::lower_this_thread_priority();
  const auto started = std::chrono::steady_clock::now();
  const CancelFlag cancel = cancel_flag_handle(*state);

  Result<std::vector<VolumeChoice>> choices = list_volume_choices(folders.app_data);
  const std::optional<VolumeChoice> choice =
      choices.is_ok() ? find_choice(choices.value(), params.mount_point) : std::nullopt;
  if (!choice) return end_refused(*state, "no volume is mounted at " + params.mount_point + " any more.");
  if (volume_identity(choice->volume) != params.volume_id) {
    return end_refused(*state, "another volume is mounted at " + params.mount_point + " than the one chosen.");
  }
  if (!choice->is_selectable) return end_refused(*state, choice->reason);
  VolumeWipeRecord record = volume_record(*choice);
  const std::string& mount_point = params.mount_point;

  StagedProgress progress(*state);
  const double shred_end = shred_share(choice->volume, params.algorithm.passes.size());
  progress.enter("Step 1 of 3, files: ", 0.0, shred_end, "listing the volume...");
  ShredServices services = volume_shred_services(mount_point);
  VolumeTargets targets = volume_wipe_targets(*services.file_system, mount_point);
  // Listed from whatever was mounted there: only now is it known to be the chosen volume.
  // From here on each target is reached only as the entry listed.
  if (identity_mounted_at(mount_point) != params.volume_id) {
    return end_refused(*state, "another volume is mounted at " + mount_point + " than the one chosen.");
  }
  ShredJobParams shred;
  shred.algorithm = params.algorithm;
  shred.paths = std::move(targets.paths);
  shred.pins = std::move(targets.pins);
  // The volume's own TRIM follows. The follow-up wipe stays on: on a copy-on-write or
  // journalled volume it is what lets the items count as sanitized, and its fill then
  // stands for the free-space stage.
  shred.issue_trim = false;
  shred.follow_up_wipe = true;
  const std::unique_ptr<JobJournal> journal = start_job_journal(shred, folders);
  if (journal) journal->volume_wipe_started(record, params.issue_trim);
  services.spool_folder = folders.app_data;
  services.observer = journal.get();
  std::optional<FreeSpaceFill> follow_up_fill;
  services.wipe_free_space = [&](const std::string& folder, ProgressSink& sink, const std::atomic<bool>& stop) {
    // A follow-up fill of this volume is held to the volume chosen; one of another volume
    // to the volume mounted there when the fill starts.
    const std::string expected = folder == mount_point ? params.volume_id : identity_mounted_at(folder).value_or("");
    // On a copy-on-write volume this fill is the free-space stage.
    if (journal && mount_point_holds(mount_point, folder)) journal->stage_started(kFreeSpaceStage);
    FreeSpaceFill fill = fill_volume(folder, expected, sink, stop, folders);
    if (mount_point_holds(mount_point, folder)) follow_up_fill = fill;
    return fill;
  };
  ShredRunSummary summary = run_shred(shred, progress, *cancel, services);
  // The run names the volume of its first target; with no targets that would be "/".
  const StorageProfile profile = detect_storage_profile(mount_point);
  summary.storage_type = profile.storage_type;
  summary.filesystem = profile.filesystem;
  summary.mount_point = mount_point;
  record.items_shredded = summary.successful_items;
  record.items_failed = summary.failed_items;

  progress.enter("Step 2 of 3, free space: ", shred_end, kTrimStart, "starting...");
  FreeSpaceFill fill;
  fill.is_folder = true;
  if (follow_up_fill && follow_up_fill->is_complete()) {
    fill = *follow_up_fill;
  } else if (!cancel->load()) {
    if (journal) journal->stage_started(kFreeSpaceStage);
    fill = fill_volume(mount_point, params.volume_id, progress, *cancel, folders);
  } else {
    fill.was_cancelled = true;
  }
  record.free_space_bytes_filled = fill.bytes_written;
  record.free_space_outcome = fill_outcome(fill);
  if (journal) journal->stage_finished(kFreeSpaceStage, record.free_space_outcome, record.free_space_bytes_filled);

  if (!params.issue_trim) {
    record.trim_outcome = "not requested";
  } else if (cancel->load()) {
    record.trim_outcome = "not run: the job was cancelled";
  } else {
    progress.enter("Step 3 of 3, TRIM: ", kTrimStart, 100.0, "asking the drive to discard the freed blocks...");
    if (journal) journal->stage_started(kTrimStage);
    record.trim_outcome = trim_volume(mount_point, params.volume_id);
    if (journal) journal->stage_finished(kTrimStage, record.trim_outcome, 0);
  }
  if (cancel->load()) summary.was_cancelled = true;
  summary.duration_seconds =
      std::max(0.001, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());

  finish_volume_wipe(*state, summary, params, record, folders, journal.get());
  platform::release_free_memory();
}

}  // namespace vorn

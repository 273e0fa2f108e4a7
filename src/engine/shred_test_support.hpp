// Test fixtures for the shred engine: a temporary folder the test owns, fake
// policy/profile/TRIM services, and a file system wrapper that records what the
// engine does and injects faults. Test code only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/shred_services.hpp"
#include "platform/file_system.hpp"
#include "platform/path_text.hpp"
#include "util/secure_random.hpp"

namespace vorn::testing {

namespace fs = std::filesystem;

// What a run reported, as the console would see it, and its cancel flag. The run
// reports on the thread that calls run_shred; `lock` is there for tests that read
// from a callback of another thread.
struct RecordedRun final : ProgressSink {
  std::mutex lock;
  std::atomic<bool> cancel{false};
  std::string status_text = "Ready";
  double progress_pct = 0.0;
  std::uint64_t current_idx = 0;
  std::uint64_t total_items = 0;
  std::uint64_t work_bytes_done = 0;
  std::uint64_t work_bytes_total = 0;
  std::uint64_t bytes_written = 0;

  void status(std::string text) override {
    std::lock_guard hold(lock);
    status_text = std::move(text);
  }
  void item(std::uint64_t current, std::uint64_t total, double percent, std::string text) override {
    std::lock_guard hold(lock);
    current_idx = current;
    total_items = total;
    progress_pct = percent;
    status_text = std::move(text);
  }
  void work(std::uint64_t done, std::uint64_t total) override {
    std::lock_guard hold(lock);
    work_bytes_done = done;
    work_bytes_total = total;
  }
  void filled(std::uint64_t written, double percent, std::string text) override {
    std::lock_guard hold(lock);
    bytes_written = written;
    progress_pct = percent;
    status_text = std::move(text);
  }
};

inline ShredRunSummary run_shred(const ShredJobParams& params, RecordedRun& run, const ShredServices& services) {
  return vorn::run_shred(params, run, run.cancel, services);
}

// A fresh folder under the temp folder, removed with everything in it afterwards.
class TempFolder {
 public:
  TempFolder() {
    path_ = fs::temp_directory_path() / ("vorn_items_" + random_text(system_random(), 12, "abcdefghijklmnop"));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    // Read-only folders made by a test would stop remove_all as a non-root user.
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      }
    }
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Text of `size` bytes that no pass can produce by chance.
inline std::string marked_content(std::size_t size, const std::string& marker = "VORN-ITEM-CONTENT-") {
  std::string text;
  while (text.size() < size) text += marker + std::to_string(text.size()) + ";";
  text.resize(size);
  return text;
}

// Every event the engine causes on files, in order: "open r|rw|w <path>",
// "seek <offset>", "read <size>", "write <offset> <size>", "flush", "drop <path>",
// "rename <from> <to>", "remove <path>", "rmdir <path>", "sync folder <path>".
class RecordingFileSystem final : public platform::FileSystem {
 public:
  // Each hook returns a Status to fail the call with, or nothing to let it through.
  std::function<std::optional<Status>(const std::string& path, platform::OpenMode mode)> on_open;
  std::function<std::optional<Status>(int seek_number)> on_read_write_seek;  // counts from 1
  std::function<std::optional<Status>(int write_number, std::uint64_t offset)> on_write;  // counts from 1
  std::function<void(const std::string& path)> before_drop_cached_pages;
  std::function<std::optional<Status>(int flush_number)> on_flush;  // counts from 1
  std::function<std::optional<Status>(const std::string& path)> on_file_flush;  // may run on any thread
  std::function<std::optional<Status>()> on_read;                   // plain reads (the read-back)
  std::optional<platform::BlockFacts> fake_block_facts;             // what every open file reports
  std::vector<std::string> fake_stream_names;  // alternate data streams every open file reports
  std::function<std::optional<Status>(const std::string& path)> on_remove_file;
  std::function<std::optional<Status>(const std::string& folder_path)> on_folder_flush;
  bool suppress_drop_cached_pages = false;
  // Called at the seek, writeback start or flush that follows a write, with the bytes
  // the last write was handed (still owned by the engine at that moment).
  std::function<void(std::span<const std::uint8_t> last_written)> check_last_written;

  // Lets the engine hash on a reader thread beside the writer; each such read then
  // takes at least `read_ahead_delay`, so a slow reader makes the writer wait for it.
  bool concurrent_reads = false;
  std::chrono::microseconds read_ahead_delay{0};

  std::vector<std::string> events;  // appended through record(): the reader thread adds to it too
  // Atomic: a run may end one file on a thread of its own while it writes the next.
  std::atomic<int> read_write_seeks{0};
  std::atomic<int> writes{0};
  std::atomic<int> flushes{0};

  Result<std::unique_ptr<platform::Folder>> open_folder(const std::string& path) override {
    auto opened = real().open_folder(path);
    if (!opened.is_ok()) return opened.status();
    return std::unique_ptr<platform::Folder>(std::make_unique<RecordingFolder>(*this, path, std::move(opened).value()));
  }
  Result<platform::FileMetadata> followed_metadata(const std::string& path) override {
    return real().followed_metadata(path);
  }

  // Runs before every folder operation below a target with the entry's full path, so
  // a test can move things around at a chosen moment of the job.
  std::function<void(const std::string& operation, const std::string& path)> before_folder_operation;

  void record(std::string event) {
    std::lock_guard lock(events_mutex_);
    events.push_back(std::move(event));
  }

  std::vector<std::string> events_starting(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& event : events) {
      if (event.rfind(prefix, 0) == 0) found.push_back(event);
    }
    return found;
  }

 private:
  std::mutex events_mutex_;
  static platform::FileSystem& real() { return platform::system_file_system(); }
  static const char* mode_name(platform::OpenMode mode) {
    return mode == platform::OpenMode::kRead ? "r" : mode == platform::OpenMode::kWrite ? "w" : "rw";
  }

  class RecordingFolder final : public platform::Folder {
   public:
    RecordingFolder(RecordingFileSystem& owner, std::string path, std::unique_ptr<platform::Folder> inner)
        : owner_(owner), path_(std::move(path)), inner_(std::move(inner)) {}
    Result<platform::FileMetadata> metadata() override { return inner_->metadata(); }
    Result<platform::FileMetadata> entry_metadata(const std::string& name) override {
      hook("stat", name);
      return inner_->entry_metadata(name);
    }
    Result<platform::FileMetadata> followed_metadata(const std::string& name) override {
      return inner_->followed_metadata(name);
    }
    Result<std::vector<std::string>> list() override {
      hook("list", "");
      return inner_->list();
    }
    Result<std::unique_ptr<platform::Folder>> open_folder(const std::string& name) override {
      hook("opendir", name);
      auto opened = inner_->open_folder(name);
      if (!opened.is_ok()) return opened.status();
      return std::unique_ptr<platform::Folder>(
          std::make_unique<RecordingFolder>(owner_, full(name), std::move(opened).value()));
    }
    Result<std::unique_ptr<platform::OpenFile>> open_file(const std::string& name, platform::OpenMode mode) override {
      const std::string path = full(name);
      hook("open", name);
      owner_.record(std::string("open ") + mode_name(mode) + " " + path);
      if (owner_.on_open) {
        if (auto failure = owner_.on_open(path, mode)) return *failure;
      }
      auto opened = inner_->open_file(name, mode);
      if (!opened.is_ok()) return opened.status();
      return std::unique_ptr<platform::OpenFile>(
          std::make_unique<RecordingFile>(owner_, path, mode, std::move(opened).value()));
    }
    Status add_owner_write(const std::string& name) override { return inner_->add_owner_write(name); }
    Status rename(const std::string& from, const std::string& to) override {
      hook("rename", from);
      owner_.record("rename " + full(from) + " " + full(to));
      return inner_->rename(from, to);
    }
    Status remove_file(const std::string& name) override {
      hook("remove", name);
      owner_.record("remove " + full(name));
      if (owner_.on_remove_file) {
        if (auto failure = owner_.on_remove_file(full(name))) return *failure;
      }
      return inner_->remove_file(name);
    }
    Status remove_folder(const std::string& name) override {
      hook("rmdir", name);
      owner_.record("rmdir " + full(name));
      return inner_->remove_folder(name);
    }
    Status flush() override {
      owner_.record("sync folder " + path_);
      if (owner_.on_folder_flush) {
        if (auto failure = owner_.on_folder_flush(path_)) return *failure;
      }
      return inner_->flush();
    }
    Result<std::unique_ptr<platform::Folder>> reopen() override {
      auto opened = inner_->reopen();
      if (!opened.is_ok()) return opened.status();
      return std::unique_ptr<platform::Folder>(std::make_unique<RecordingFolder>(owner_, path_, std::move(opened).value()));
    }
    Status write_out_removed_entries() override {
      owner_.record("write out " + path_);
      return inner_->write_out_removed_entries();
    }

   private:
    std::string full(const std::string& name) const {
      return path_.ends_with('/') ? path_ + name : path_ + "/" + name;
    }
    void hook(const char* operation, const std::string& name) {
      if (owner_.before_folder_operation) owner_.before_folder_operation(operation, name.empty() ? path_ : full(name));
    }
    RecordingFileSystem& owner_;
    std::string path_;
    std::unique_ptr<platform::Folder> inner_;
  };

  class RecordingFile final : public platform::OpenFile {
   public:
    RecordingFile(RecordingFileSystem& owner, std::string path, platform::OpenMode mode,
                  std::unique_ptr<platform::OpenFile> inner)
        : owner_(owner), path_(std::move(path)), mode_(mode), inner_(std::move(inner)) {}
    Status seek(std::uint64_t offset) override {
      owner_.record("seek " + std::to_string(offset));
      check_written();
      if (mode_ == platform::OpenMode::kReadWrite) {
        const int number = ++owner_.read_write_seeks;
        if (owner_.on_read_write_seek) {
          if (auto failure = owner_.on_read_write_seek(number)) return *failure;
        }
      }
      position_ = offset;
      return inner_->seek(offset);
    }
    Result<std::size_t> read(std::span<std::uint8_t> out) override {
      owner_.record("read " + std::to_string(out.size()));
      if (owner_.on_read) {
        if (auto failure = owner_.on_read()) return *failure;
      }
      auto got = inner_->read(out);
      if (got.is_ok()) position_ += got.value();
      return got;
    }
    bool allows_concurrent_reads() const override { return owner_.concurrent_reads; }
    Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
      if (owner_.concurrent_reads) std::this_thread::sleep_for(owner_.read_ahead_delay);
      owner_.record("pread " + std::to_string(offset) + " " + std::to_string(out.size()));
      return inner_->read_at(offset, out);
    }
    Status write_all(std::span<const std::uint8_t> bytes) override {
      owner_.record("write " + std::to_string(position_) + " " + std::to_string(bytes.size()));
      const int number = ++owner_.writes;
      if (owner_.on_write) {
        if (auto failure = owner_.on_write(number, position_)) return *failure;
      }
      const Status written = inner_->write_all(bytes);
      position_ += bytes.size();
      last_written_ = bytes;
      return written;
    }
    Status flush() override {
      owner_.record("flush");
      check_written();
      const Status flushed = inner_->flush();
      if (owner_.on_flush) {
        if (auto failure = owner_.on_flush(++owner_.flushes)) return *failure;
      }
      if (owner_.on_file_flush) {
        if (auto failure = owner_.on_file_flush(path_)) return *failure;
      }
      return flushed;
    }
    Result<platform::FileMetadata> metadata() override { return inner_->metadata(); }
    Status start_writeback(std::uint64_t offset, std::uint64_t length) override {
      check_written();
      return inner_->start_writeback(offset, length);
    }
    void start_reading_ahead(std::uint64_t offset, std::uint64_t length) override {
      inner_->start_reading_ahead(offset, length);
    }
    platform::BlockFacts block_facts() override {
      return owner_.fake_block_facts ? *owner_.fake_block_facts : inner_->block_facts();
    }
    std::vector<std::string> alternate_stream_names() const override { return owner_.fake_stream_names; }
    Status truncate_to_zero() override { return inner_->truncate_to_zero(); }
    Status drop_cached_pages() override {
      owner_.record("drop " + path_);
      if (owner_.before_drop_cached_pages) owner_.before_drop_cached_pages(path_);
      if (owner_.suppress_drop_cached_pages) return Status::ok();
      return inner_->drop_cached_pages();
    }

   private:
    void check_written() {
      if (!last_written_.empty() && owner_.check_last_written) owner_.check_last_written(last_written_);
      last_written_ = {};
    }
    RecordingFileSystem& owner_;
    std::string path_;
    platform::OpenMode mode_;
    std::unique_ptr<platform::OpenFile> inner_;
    std::uint64_t position_ = 0;
    std::span<const std::uint8_t> last_written_;
  };
};

// Policy, profile and TRIM fakes with the real file system (or a wrapper of it).
struct FakeEnvironment {
  std::set<std::string> refused;  // paths the fake policy refuses
  std::string refusal_text = "Refused by the test policy.";
  StorageProfile profile;         // answered for every path
  std::vector<std::string> profile_requests;
  std::vector<TrimVolumeSet> trim_calls;
  std::vector<platform::FileIdentity> journal_erasures;  // the folder each erase went through
  std::function<void(std::string_view)> on_check;  // sees every policy call
  platform::FileSystem* file_system = &platform::system_file_system();

  FakeEnvironment() {
    profile.mount_point = "/mnt/fake";
    profile.filesystem = "EXT4";
    profile.storage_type = "hdd";
    profile.is_ssd = false;
    profile.is_rotational = true;
  }

  ShredServices services() {
    ShredServices services;
    services.check_target = [this](std::string_view path) {
      if (on_check) on_check(path);
      SafetyVerdict verdict;
      // Compared in the form the engine is handed (job_with), whichever form a test wrote.
      const bool is_refused = std::any_of(refused.begin(), refused.end(), [path](const std::string& entry) {
        return platform::target_path_text(entry) == path;
      });
      if (is_refused) verdict = {false, refusal_text};
      return verdict;
    };
    services.detect_storage_profile = [this](std::string_view path) {
      profile_requests.emplace_back(path);
      return profile;
    };
    services.issue_trim = [this](const TrimVolumeSet& volumes) { trim_calls.push_back(volumes); };
    services.erase_journal = [this](platform::Folder& folder) {
      journal_erasures.push_back(folder.metadata().is_ok() ? folder.metadata().value().identity : platform::FileIdentity{});
    };
    services.file_system = file_system;
    services.random = &system_random();
    services.monotonic_now = [] { return std::chrono::steady_clock::time_point{}; };
    services.utc_now = [] { return SystemTime{std::chrono::seconds{1772892309}}; };  // 07 Mar 2026 14:05:09
    return services;
  }
};

// One run through `file_system` with the fake environment's services, each file's end
// on the batch's threads (`beside`) or one step after another.
inline ShredRunSummary run_shred_through(platform::FileSystem& file_system, const ShredJobParams& params, bool beside,
                                         RunObserver* observer = nullptr) {
  FakeEnvironment environment;
  environment.file_system = &file_system;
  ShredServices services = environment.services();
  services.observer = observer;
  services.removes_beside_next_item = beside;
  RecordedRun state;
  return run_shred(params, state, services);
}

// The paths as the job's routes hand them to the engine (on Windows with '/').
inline ShredJobParams job_with(const std::string& algorithm_id, std::vector<std::string> paths) {
  ShredJobParams params;
  params.algorithm = get_algorithm(algorithm_id);
  for (std::string& path : paths) path = platform::target_path_text(path);
  params.paths = std::move(paths);
  return params;
}

}  // namespace vorn::testing

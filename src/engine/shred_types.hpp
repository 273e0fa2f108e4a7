// The plain records of one shred job: its inputs, the expanded items, the result of
// each item, and the run summary the job runner turns into a certificate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/algorithm_catalogue.hpp"
#include "platform/file_system.hpp"
#include "platform/volume_entry.hpp"
#include "storage/spooled_list.hpp"

namespace vorn {

// A target a scan found (the privacy cleaner's): it is reached from the folder that
// was scanned with no link followed below it, and only while it still is the very
// entry the scan saw.
struct TargetPin {
  std::string path;
  std::string beneath;  // the scanned folder, a proper ancestor of `path`
  platform::FileIdentity identity;
};

struct ShredJobParams {
  SanitizationAlgorithm algorithm;
  std::vector<std::string> paths;  // targets in request order
  std::vector<TargetPin> pins;     // for some of `paths`
  bool wipe_slack = true;
  bool obfuscate = true;
  bool verify = true;
  bool issue_trim = true;
  // Wipe the free space of copy-on-write and journalled volumes after the items, so
  // the blocks their overwrites left behind are overwritten too.
  bool follow_up_wipe = true;
};

// The volume whose free space must be wiped for a deleted item's old blocks to go.
struct FollowUpWipe {
  std::string mount_point;
  std::string filesystem;
  std::string folder;  // where the fill may write its part files
};

struct ShredItemResult {
  std::string path;  // UTF-8 text; a name that is not UTF-8 as utf8_escaped_path writes it
  std::string type;  // "file" or "directory"
  std::string status;  // "SUCCESS" or "FAILED"
  std::optional<std::string> pre_shred_hash;
  std::optional<std::string> error;
  std::uint64_t size_bytes = 0;
  std::uint64_t passes_completed = 0;
  bool verification_passed = false;
};

// The flat form of a result in the run's spooled result list.
struct ItemResultCodec {
  using Value = ShredItemResult;
  static void write(const ShredItemResult& result, ByteWriter& out);
  static bool read(ByteReader& in, ShredItemResult& result);
  // A result that cannot be read back reads as a failed item saying so: never as done.
  static ShredItemResult unreadable(const Status& why);
};

// The run's results in item order: in a spool file in the data folder during a job, so
// a job of a million items does not hold a million results in memory.
using ItemResultList = SpooledList<ItemResultCodec>;

struct ShredRunSummary {
  std::string timestamp_started;
  std::string storage_type;
  std::string filesystem;
  std::string mount_point;
  DiskIdentity device;  // behind mount_point
  // Whether the items were read back after their passes: nothing for a run rebuilt from
  // a journal that did not say.
  std::optional<bool> verification_requested;
  std::uint64_t file_items = 0;      // items of type "file"
  std::uint64_t verified_items = 0;  // files among them that passed (or skipped) the read-back
  ItemResultList items;
  std::uint64_t total_items = 0;
  std::uint64_t successful_items = 0;
  std::uint64_t failed_items = 0;
  std::uint64_t total_bytes = 0;
  double duration_seconds = 0.001;
  bool was_cancelled = false;  // the operator cancelled the job before it ended
  bool was_interrupted = false;  // rebuilt from the journal of a job that never ended
};

// Counts `result` among the summary's files and read-back matches.
void count_verification(const ShredItemResult& result, ShredRunSummary& summary);

}  // namespace vorn

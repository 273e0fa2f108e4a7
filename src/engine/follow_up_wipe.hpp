// The follow-up free-space wipes of a shred run: on copy-on-write, log-structured and
// data-journalled volumes the passes went to new blocks (or through a journal) and the
// original blocks were only freed, so the items there are gone only once the volume's
// free space is overwritten. The run collects those volumes and wipes each after the
// last item; an item whose wipe was declined, cancelled or cut short is reported as
// failed with a note that says so. Each wipe adds a row of its own to the summary.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/content_reach.hpp"
#include "engine/shred_services.hpp"
#include "engine/shred_types.hpp"
#include "util/progress_sink.hpp"

namespace vorn {

// "btrfs volume /mnt/x": how the notes name a wipe's volume.
std::string follow_up_volume_text(const FollowUpWipe& wipe);

// The note of an item whose old blocks may remain: `why` says what became of the wipe.
std::string follow_up_remains_note(const std::string& why);

// What became of a wipe the program never saw end (a crash, a kill or a power cut),
// started or not.
std::string follow_up_interrupted_why(const FollowUpWipe& wipe, bool was_started);

// A wipe's own row in the summary.
ShredItemResult follow_up_wipe_row(const FollowUpWipe& wipe, bool is_complete, std::uint64_t bytes, std::string note);

class FollowUpWipes {
 public:
  void add(std::size_t item_index, const FollowUpWipe& wipe);

  // Runs every wipe in the order the volumes were met. REQUIRES: summary.items holds the
  // results of the run's items, in order.
  void run(const ShredJobParams& params, const ShredServices& services, ProgressSink& progress,
           const std::atomic<bool>& cancel, ShredRunSummary& summary);

 private:
  struct Volume {
    FollowUpWipe wipe;
    std::vector<std::size_t> items;
  };
  std::vector<Volume> volumes_;
};

}  // namespace vorn

// The follow-up free-space wipes of a shred run: on copy-on-write, log-structured and
// data-journalled volumes the passes went to new blocks (or through a journal) and the
// original blocks were only freed, so the items there are gone only once the volume's
// free space is overwritten. The run collects those volumes and wipes each after the
// last item; an item whose wipe was declined, cancelled or cut short is reported as
// failed with a note that says so. Each wipe adds a row of its own to the summary.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

#include "engine/content_reach.hpp"
#include "engine/shred_services.hpp"
#include "engine/shred_types.hpp"
#include "util/progress_sink.hpp"

namespace vorn {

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

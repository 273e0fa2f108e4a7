// The shred run: classify the storage, check and expand the targets, process every
// item, publish progress, and TRIM at the end. Runs on the job's worker thread.
#pragma once

#include "app/job_state.hpp"
#include "engine/shred_types.hpp"

namespace vorn {

// Never fails as a whole: every problem becomes a failed item in the summary.
ShredRunSummary run_shred(const ShredJobParams& params, JobState& job_state);

}  // namespace vorn

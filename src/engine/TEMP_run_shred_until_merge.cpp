// TEMPORARY: stands in for the engine's run_shred so this branch links on its own.
// Delete this file when the engine branch (which defines run_shred) is merged.
#include "engine/shred_run.hpp"

namespace vorn {

ShredRunSummary run_shred(const ShredJobParams&, JobState&) { return ShredRunSummary{}; }

}  // namespace vorn

// The end of a job as the command line reports it: from the certificate the job left
// (read back through the server, its file's exact bytes hashed), one JSON document for
// programs or a short summary for people, and the exit status both lead to.
#pragma once

#include <string>

#include "cli/command_context.hpp"
#include "cli/job_watch.hpp"

namespace vorn::cli {

// Which JSON document layout this build writes (a reader checks it first).
inline constexpr int kReportFormatVersion = 1;

struct JobReport {
  int exit_code = 0;
  Json document;      // the --json form
  std::string summary;  // the form for people, several lines
};

// `verb` names the command in the document. The certificate is the one the status
// names; without one (a free-space job has none, or none could be made) the status
// text and outcome carry the report.
JobReport report_job(CommandContext& context, const std::string& verb, const WatchedJob& job);

// What a record's status and the job's end mean for the exit status.
int exit_code_for(const std::string& sanitization_status, bool was_cancelled, bool is_stored);

}  // namespace vorn::cli

// What the command line's exit status says (the man page lists the same). In the
// spirit of sysexits.h, with the first few kept small for scripts.
#pragma once

namespace vorn::cli {

inline constexpr int kExitDone = 0;          // everything asked for was destroyed / done
inline constexpr int kExitSomeFailed = 1;    // some items failed or were not reached
inline constexpr int kExitUsage = 2;         // the words could not be understood
inline constexpr int kExitRefused = 3;       // the safety policy refused; nothing was touched
inline constexpr int kExitNotStored = 4;     // done, but the certificate could not be stored
inline constexpr int kExitNotConfirmed = 5;  // the terminal's answer was not the word asked for
inline constexpr int kExitUnavailable = 69;  // no server could be reached or started
inline constexpr int kExitBusy = 75;         // another job runs; try again later
inline constexpr int kExitInterrupted = 130; // Ctrl+C (or SIGTERM): the job was cancelled

}  // namespace vorn::cli

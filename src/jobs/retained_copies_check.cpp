// The check runs on a thread of its own so a hung WMI call costs the job its time limit,
// not its certificate; what the thread finds after that is dropped with its state.
#include "jobs/retained_copies_check.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/retained_copies.hpp"

namespace vorn {
namespace {

std::string not_checked(const Status& status) {
  if (status.kind() == Status::Kind::kPermissionDenied) return "not checked: needs administrator rights";
  return "not checked: " + (status.message().empty() ? std::string("the system gave no reason") : status.message());
}

// What the check thread and the job share; the last of them to go frees it.
struct Answers {
  std::mutex lock;
  std::condition_variable changed;
  std::optional<std::string> shadow_copies;
  std::optional<std::string> change_journal;
};

}  // namespace

RetainedCopiesProbe system_retained_copies_probe() {
  RetainedCopiesProbe probe;
  probe.is_available = platform::keeps_retained_copies();
  probe.count_shadow_copies = [](const std::string& root) { return platform::count_shadow_copies(root); };
  probe.is_change_journal_active = [](const std::string& root) { return platform::is_change_journal_active(root); };
  return probe;
}

bool is_windows_volume_filesystem(std::string_view filesystem) { return filesystem == "NTFS" || filesystem == "REFS"; }

std::string shadow_copies_text(const Result<std::uint64_t>& answer, const std::string& shown_volume) {
  if (!answer.is_ok()) return not_checked(answer.status());
  const std::uint64_t count = answer.value();
  if (count == 0) return "none";
  return std::to_string(count) + (count == 1 ? " shadow copy of " : " shadow copies of ") + shown_volume +
         " may hold earlier versions of the shredded files (this program never deletes them; an administrator can, "
         "with vssadmin delete shadows)";
}

std::string change_journal_text(const Result<bool>& answer) {
  if (!answer.is_ok()) return not_checked(answer.status());
  return answer.value() ? "active: the names of shredded files stay in the change journal until it wraps" : "none";
}

std::optional<RetainedCopiesRecord> check_retained_copies(std::string_view filesystem, const std::string& volume_root,
                                                          const std::string& shown_volume,
                                                          const RetainedCopiesProbe& probe) {
  if (!is_windows_volume_filesystem(filesystem) || !probe.is_available) return std::nullopt;
  auto answers = std::make_shared<Answers>();
  // The journal first: it answers at once, WMI may not answer at all.
  std::thread([answers, probe, volume_root, shown_volume] {
    std::string journal = change_journal_text(probe.is_change_journal_active(volume_root));
    {
      std::lock_guard guard(answers->lock);
      answers->change_journal = std::move(journal);
    }
    answers->changed.notify_all();
    std::string copies = shadow_copies_text(probe.count_shadow_copies(volume_root), shown_volume);
    {
      std::lock_guard guard(answers->lock);
      answers->shadow_copies = std::move(copies);
    }
    answers->changed.notify_all();
  }).detach();
  std::unique_lock guard(answers->lock);
  answers->changed.wait_for(guard, probe.time_limit,
                            [&] { return answers->shadow_copies.has_value() && answers->change_journal.has_value(); });
  return RetainedCopiesRecord{shown_volume,
                              answers->shadow_copies.value_or(std::string(kNotAnsweredInTime)),
                              answers->change_journal.value_or(std::string(kNotAnsweredInTime))};
}

}  // namespace vorn

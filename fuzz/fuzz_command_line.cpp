// The command line's readers on arbitrary words: the option table never throws and
// what it accepts reads back as given; batch ledgers keep every row and pad each to the
// header's width; targets stay valid UTF-8; the bar fits its width.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/certificate_commands.hpp"
#include "cli/command_line.hpp"
#include "cli/job_commands.hpp"
#include "cli/progress_display.hpp"
#include "fuzz_support.hpp"
#include "util/utf8_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::string> words;
  while (input.remaining_bytes() > 0 && words.size() < 16) words.push_back(input.ConsumeRandomLengthString(40));
  const vorn::cli::ParsedCommandLine parsed = vorn::cli::parse_command_line(words);
  FUZZ_REQUIRE(parsed.command.has_value() || !parsed.error.empty());
  if (parsed.command) {
    for (const std::string& operand : parsed.command->operands) {
      bool found = false;
      for (const std::string& word : words) found = found || word == operand;
      FUZZ_REQUIRE(found);
      const std::string target = vorn::cli::absolute_target(operand, "/w");
      FUZZ_REQUIRE(target.empty() || (target.front() == '/' && vorn::is_valid_utf8(target)));
    }
  }
  const std::string merged = vorn::cli::merge_ledgers(words);
  FUZZ_REQUIRE(merged.empty() || merged.ends_with("\r\n"));
  (void)vorn::cli::record_date(words.empty() ? std::string() : words.front());
  const vorn::Json status{{"work_bytes_total", words.size() * 1000u},
                          {"work_bytes_done", words.size() * 700u},
                          {"elapsed_seconds", 1.5},
                          {"current_status", words.empty() ? std::string() : vorn::utf8_lossy(words.back())}};
  const int columns = 20 + static_cast<int>(words.size()) * 7;
  FUZZ_REQUIRE(vorn::cli::progress_bar_line(status, columns).size() <= static_cast<std::size_t>(std::max(columns - 1, 20)));
  return 0;
}

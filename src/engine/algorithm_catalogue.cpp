// The catalogue's entries, written out as data.
#include "engine/algorithm_catalogue.hpp"

#include <array>

namespace vorn {
namespace {

// Builds one pass. `fixed` matters just for Fixed passes and `pattern` for Pattern passes. A One
// pass therefore has fixed_byte 0 although its label says 0xFF, so code that writes the data must
// go by the type and not by fixed_byte.
OverwritePass pass(std::uint64_t number, PassType type, std::string label, std::uint8_t fixed = 0,
                   std::vector<std::uint8_t> pattern = {}) {
  return OverwritePass{number, type, fixed, std::move(pattern), std::move(label)};
}

// Assembles an entry from its parts. The pass count is derived from the list, so the two cannot
// disagree, and an entry without a legacy warning simply omits the last argument.
SanitizationAlgorithm entry(std::string id, std::string name, std::string standard, std::string description,
                            std::vector<OverwritePass> passes, bool requires_verification,
                            std::optional<std::string> legacy_warning = std::nullopt) {
  SanitizationAlgorithm algorithm;
  algorithm.id = std::move(id);
  algorithm.name = std::move(name);
  algorithm.standard = std::move(standard);
  algorithm.description = std::move(description);
  // Must stay ahead of the next line: once the list has been moved from, its size would no longer
  // be the number of passes.
  algorithm.total_passes = passes.size();
  algorithm.passes = std::move(passes);
  algorithm.requires_verification = requires_verification;
  algorithm.legacy_warning = std::move(legacy_warning);
  return algorithm;
}

// Gutmann's 35 passes: 4 random, the 27 published magnetic-inversion patterns in
// their published order (never shuffled), 4 random.
std::vector<OverwritePass> gutmann_passes() {
  // The 27 rows are 2 single bytes, 3 triples, the 16 bytes from 0x00 to 0xFF in steps of 0x11,
  // and 6 more triples. Within a group of three, each triple is the one before it rotated by a
  // byte. Repeated over a target, 92 49 24 gives the bits 100100100 and so on, and 6D B6 DB gives
  // 011011011. The table is built once and each pass receives its own copy of a row.
  static const std::array<std::vector<std::uint8_t>, 27> kPatterns = {{
      {0x55}, {0xAA},
      {0x92, 0x49, 0x24}, {0x49, 0x24, 0x92}, {0x24, 0x92, 0x49},
      {0x00}, {0x11}, {0x22}, {0x33}, {0x44}, {0x55}, {0x66}, {0x77},
      {0x88}, {0x99}, {0xAA}, {0xBB}, {0xCC}, {0xDD}, {0xEE}, {0xFF},
      {0x92, 0x49, 0x24}, {0x49, 0x24, 0x92}, {0x24, 0x92, 0x49},
      {0x6D, 0xB6, 0xDB}, {0xB6, 0xDB, 0x6D}, {0xDB, 0x6D, 0xB6},
  }};
  std::vector<OverwritePass> passes;
  // Appends to the list, so the calls have to be made in pass order; `n` sets the number and the
  // label but not the position.
  const auto random_pass = [&](std::uint64_t n) {
    passes.push_back(pass(n, PassType::Random, "Pass " + std::to_string(n) + ": Random"));
  };
  for (std::uint64_t n = 1; n <= 4; ++n) random_pass(n);
  for (std::uint64_t i = 0; i < kPatterns.size(); ++i) {
    // The first four passes are random, so row 0 becomes pass 5 and row 26 becomes pass 31, right
    // before the closing random passes that start at 32.
    const std::uint64_t n = 5 + i;
    passes.push_back(
        pass(n, PassType::Pattern, "Pass " + std::to_string(n) + ": Magnetic inversion pattern", 0, kPatterns[i]));
  }
  for (std::uint64_t n = 32; n <= 35; ++n) random_pass(n);
  return passes;
}

// The entry that get_algorithm falls back to. No comparison there names its id: "nist_clear"
// reaches it the same way as an unknown id.
SanitizationAlgorithm nist_clear() {
  return entry("nist_clear", "NIST SP 800-88 Rev. 2 (Clear)", "NIST SP 800-88 Rev. 2 / IEEE 2883-2022 (Clear)",
               "Official United States Federal standard for logical and physical storage media clearing.",
               {pass(1, PassType::Zero, "NIST Clear Single-Pass Overwrite (0x00)")}, true);
}

}  // namespace

// Compares the id with one entry after another and builds the match afresh, so a caller may change
// its copy freely. The lookup never fails: "Gutmann" with a capital letter yields the nist_clear
// entry. A caller that has to reject unknown ids must compare the returned id with the one it
// asked for.
SanitizationAlgorithm get_algorithm(std::string_view id) {
  if (id == "dod_3pass") {
    return entry("dod_3pass", "DoD 5220.22-M (3-Pass)", "US Department of Defense 5220.22-M",
                 "Tri-pass standard: fixed zero byte, fixed one byte (complement), and cryptographically random data.",
                 {pass(1, PassType::Zero, "Pass 1: Zero (0x00)"), pass(2, PassType::One, "Pass 2: Ones (0xFF)"),
                  pass(3, PassType::Random, "Pass 3: Cryptographic Random")},
                 false);
  }
  // In this catalogue verification is required for the two single passes of zeros, this one and
  // nist_clear; the entries that contain a random pass do not ask for it.
  if (id == "quick_zero") {
    return entry("quick_zero", "Quick Overwrite (Single Pass Zeros)", "Baseline 1-Pass Overwrite",
                 "Overwrites entire target once with 0x00 null bytes.", {pass(1, PassType::Zero, "Zero fill (0x00)")},
                 true);
  }
  if (id == "quick_random") {
    return entry("quick_random", "Quick Random (Single Pass CSPRNG)", "Baseline 1-Pass Random Overwrite",
                 "Overwrites entire target once with high-entropy cryptographic random bytes.",
                 {pass(1, PassType::Random, "Cryptographic Random")}, false);
  }
  if (id == "nist_purge") {
    // The byte of a Fixed pass is given twice, in the label for people and as the last argument
    // for the overwrite, and both must be changed together. 0x55 is 01010101 in binary, hence
    // "alternating".
    return entry("nist_purge", "NIST SP 800-88 Rev. 2 (Purge / 3-Pass)", "NIST SP 800-88 Rev. 2 (Purge Overwrite)",
                 "Multi-round cryptographic purge for non-volatile magnetic and solid-state target sectors.",
                 {pass(1, PassType::Random, "Pass 1: Random data"),
                  pass(2, PassType::Fixed, "Pass 2: Alternating 0x55", 0x55),
                  pass(3, PassType::Random, "Pass 3: Random data")},
                 false);
  }
  if (id == "dod_7pass") {
    // 0xAA in pass 2 is the bitwise complement of 0x55 in pass 1. Passes 5 and 6 are also
    // complements, but use the types Zero and One and so leave fixed_byte at 0.
    return entry("dod_7pass", "DoD 5220.22-M ECE (7-Pass)", "US Department of Defense 5220.22-M (ECE)",
                 "Seven-pass military sanitization standard with alternating fixed characters and pseudo-random "
                 "passes.",
                 {pass(1, PassType::Fixed, "Pass 1: Fixed 0x55", 0x55), pass(2, PassType::Fixed, "Pass 2: Fixed 0xAA", 0xAA),
                  pass(3, PassType::Random, "Pass 3: Random"), pass(4, PassType::Fixed, "Pass 4: Fixed 0x96", 0x96),
                  pass(5, PassType::Zero, "Pass 5: Zero (0x00)"), pass(6, PassType::One, "Pass 6: Ones (0xFF)"),
                  pass(7, PassType::Random, "Pass 7: Random")},
                 false);
  }
  // The one entry that carries a legacy warning; for the others the optional stays empty.
  if (id == "gutmann") {
    return entry("gutmann", "Peter Gutmann (35-Pass)", "Gutmann 35-Pass Data Sanitization Algorithm",
                 "Exhaustive 35-pass algorithm designed to counteract magnetic force microscopy (MFM).", gutmann_passes(),
                 false,
                 "Notice: 35-pass overwrite is designed for older MTR/PRML magnetic platters. On modern SSDs, NIST SP "
                 "800-88 Clear or ATA TRIM is recommended to prevent premature NAND wear.");
  }
  return nist_clear();
}

const std::vector<std::string>& algorithm_listing_order() {
  // This list is kept apart from the comparisons in get_algorithm, so a new algorithm needs both a
  // branch there and its id here. An id listed without a branch would show up as a second
  // nist_clear entry. The static list lives until the program ends, so the returned reference
  // stays valid.
  static const std::vector<std::string> kOrder = {"nist_clear", "dod_3pass",  "quick_zero", "quick_random",
                                                  "nist_purge", "dod_7pass", "gutmann"};
  return kOrder;
}

}  // namespace vorn

/*
 * Pins the catalogue as data: how ids are looked up, what the entries promise about themselves,
 * the exact Gutmann sequence, and the JSON made from the entries. Expected values are written out
 * here a second time instead of being taken from the catalogue, so an accidental edit on either
 * side shows up as a difference. The JSON checks go through algorithm_to_json and
 * algorithm_listing_json, which makes them sensitive to changes in that conversion as well.
 */
#include "engine/algorithm_catalogue.hpp"

#include <gtest/gtest.h>

#include "server/algorithm_json.hpp"
#include "util/json_text.hpp"

namespace vorn {
namespace {

TEST(AlgorithmCatalogue, UnknownIdsFallBackToNistClear) {
  // Near misses show that the lookup neither folds case nor trims spaces or line breaks.
  for (const char* id : {"", "unknown", "NIST_CLEAR", "Gutmann", " dod_3pass", "dod_3pass ", "dod_3pass\n"}) {
    EXPECT_EQ(get_algorithm(id).id, "nist_clear") << '"' << id << '"';
  }
  // Catches an id that is listed but has no branch in get_algorithm, because it would come back as
  // nist_clear.
  for (const std::string& id : algorithm_listing_order()) EXPECT_EQ(get_algorithm(id).id, id);
}

TEST(AlgorithmCatalogue, EntriesAreConsistent) {
  const struct {
    const char* id;
    std::uint64_t passes;
    bool verifies;
    bool warns;
  } expected[] = {
      {"nist_clear", 1, true, false}, {"dod_3pass", 3, false, false},  {"quick_zero", 1, true, false},
      {"quick_random", 1, false, false}, {"nist_purge", 3, false, false}, {"dod_7pass", 7, false, false},
      {"gutmann", 35, false, true},
  };
  // Has to be an assertion: the loop indexes the listing by the rows of this table. The rows also
  // stand in listing order, so the order is checked too.
  ASSERT_EQ(algorithm_listing_order().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& e = expected[i];
    EXPECT_EQ(algorithm_listing_order()[i], e.id);
    const SanitizationAlgorithm a = get_algorithm(e.id);
    EXPECT_EQ(a.total_passes, e.passes) << e.id;
    EXPECT_EQ(a.passes.size(), a.total_passes) << e.id;
    EXPECT_EQ(a.requires_verification, e.verifies) << e.id;
    EXPECT_EQ(a.legacy_warning.has_value(), e.warns) << e.id;
    for (std::size_t p = 0; p < a.passes.size(); ++p) {
      EXPECT_EQ(a.passes[p].pass_num, p + 1) << e.id;
      // Compares two truth values, so it fails both for a Pattern pass without bytes and for
      // another pass that has some.
      EXPECT_EQ(a.passes[p].pass_type == PassType::Pattern, !a.passes[p].pattern.empty()) << e.id << " pass " << p + 1;
    }
  }
}

TEST(AlgorithmCatalogue, GutmannFollowsThePublishedSequence) {
  const SanitizationAlgorithm g = get_algorithm("gutmann");
  // Pattern bytes of passes 5..31, as published, one string per pass.
  const char* published[] = {"55", "aa", "924924", "492492", "249249", "00", "11", "22", "33", "44", "55", "66",
                             "77", "88", "99", "aa", "bb", "cc", "dd", "ee", "ff", "924924", "492492", "249249",
                             "6db6db", "b6db6d", "db6db6"};
  // Here n is the pass number, counted from 1, so the pass itself is at index n - 1.
  for (int n = 1; n <= 35; ++n) {
    const OverwritePass& p = g.passes[n - 1];
    if (n <= 4 || n >= 32) {
      EXPECT_EQ(p.pass_type, PassType::Random) << n;
      EXPECT_EQ(p.label, "Pass " + std::to_string(n) + ": Random");
      continue;
    }
    EXPECT_EQ(p.pass_type, PassType::Pattern) << n;
    EXPECT_EQ(p.label, "Pass " + std::to_string(n) + ": Magnetic inversion pattern");
    char hex[8] = {};
    std::string text;
    // Joins the bytes as two lower-case digits each, so 0x92, 0x49, 0x24 become "924924". The
    // leading zero matters: the pattern 0x00 must give "00".
    for (std::uint8_t b : p.pattern) {
      std::snprintf(hex, sizeof hex, "%02x", b);
      text += hex;
    }
    // Pass 5 is compared with the first string and pass 31 with the last, at index 26.
    EXPECT_EQ(text, published[n - 5]) << "pass " << n;
  }
}

TEST(AlgorithmCatalogue, JsonFormMatchesTheConsoleContract) {
  // Compares the whole text, so member order and spacing count too. A Fixed pass turns its type
  // into an object with the byte in decimal (0x55 is 85), an absent pattern is an empty array, and
  // an absent warning is null.
  EXPECT_EQ(to_compact_json(algorithm_to_json(get_algorithm("nist_purge"))),
            R"j({"description":"Multi-round cryptographic purge for non-volatile magnetic and solid-state target sectors.",)j"
            R"j("id":"nist_purge","legacy_warning":null,"name":"NIST SP 800-88 Rev. 2 (Purge / 3-Pass)",)j"
            R"j("passes":[{"label":"Pass 1: Random data","pass_num":1,"pass_type":"Random","pattern":[]},)j"
            R"j({"label":"Pass 2: Alternating 0x55","pass_num":2,"pass_type":{"Fixed":85},"pattern":[]},)j"
            R"j({"label":"Pass 3: Random data","pass_num":3,"pass_type":"Random","pattern":[]}],)j"
            R"j("requires_verification":false,"standard":"NIST SP 800-88 Rev. 2 (Purge Overwrite)","total_passes":3})j");
  const Json listing = algorithm_listing_json();
  ASSERT_EQ(listing.size(), 7u);
  const Json& gutmann = listing[6];
  // A pattern of one zero byte remains a Pattern pass and is not reported as Zero, although it
  // writes the same data.
  EXPECT_EQ(gutmann["passes"][9]["pass_type"], "Pattern");  // pass 10: one-byte 00 pattern
  EXPECT_EQ(gutmann["passes"][9]["pattern"], Json::array({0}));
  // Index 6 is pass 7, the first of the three-byte patterns: 0x92, 0x49, 0x24 in decimal.
  EXPECT_EQ(gutmann["passes"][6]["pattern"], Json::array({146, 73, 36}));
  EXPECT_EQ(gutmann["legacy_warning"],
            "Notice: 35-pass overwrite is designed for older MTR/PRML magnetic platters. On modern SSDs, NIST SP "
            "800-88 Clear or ATA TRIM is recommended to prevent premature NAND wear.");
  EXPECT_EQ(listing[5]["passes"][3]["pass_type"], Json({{"Fixed", 150}}));  // dod_7pass pass 4: 0x96
}

}  // namespace
}  // namespace vorn

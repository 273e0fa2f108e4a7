// Which entries of a temp folder belong to running programs and are never offered.
#include <gtest/gtest.h>

#include <string>

#include "storage/residue_places.hpp"

namespace vorn {
namespace {

TEST(ResiduePlaces, ServiceEntriesOfTheTempFolderAreNeverResidue) {
  const struct {
    const char* name;
    bool is_service;
  } cases[] = {
      {"hsperfdata_ann", true},  {"tmux-1000", true},          {"ssh-XXXXabcd", true}, {"krb5cc_1000", true},
      {"systemd-private-1f2e", true}, {".X11-unix", true},     {".X0-lock", true},     {"VornShredder", true},
      {"report.pdf", false},     {"old-build", false},         {"hsperf.log", false},  {"sshots", false},
  };
  for (const auto& sample : cases) {
    EXPECT_EQ(is_service_entry(sample.name), sample.is_service) << sample.name;
  }
}

}  // namespace
}  // namespace vorn

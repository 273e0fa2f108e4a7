/*
 * Runs scan_privacy_residue on real files in a throwaway folder and checks what it lists and what
 * it leaves out. Each test builds a tree with write_file, sets times back with age where age
 * matters, takes a scope from the fixture and scans. The result is then compared as a whole
 * through listed, which maps kind names to relative paths, and single items are looked up with
 * find for their size, reason and companion. The scopes point at the fixture's own folders, so the
 * account's real home and /tmp are not what is scanned. Files must be written before they are
 * aged, since adding an entry renews its folder's time.
 */
#include "storage/privacy_residue.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "platform/peer_user.hpp"
#include "scratch_volume.hpp"
#include "skip_or_fail.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;

// Used as a bare number with chown, so no account of this number has to exist. The test that needs
// it runs as root, whose number is 0, so the two owners differ.
constexpr std::uint32_t kOtherUser = 54321;

// Makes the missing parent folders too. The exact size matters: tests compare the sizes the scan
// reports with the sums of what was written here.
void write_file(const fs::path& file, std::size_t size) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << std::string(size, 'r');
}

// Sets the modification time only. Call it once the tree is complete: writing a new file into an
// aged folder would make that folder recent again.
void age(const fs::path& entry, hours by) { fs::last_write_time(entry, fs::file_time_type::clock::now() - by); }

bool is_root() { return platform::this_user() == 0; }

// With -h a link itself changes hands, not its target. There is no -R, so what lies inside a
// folder keeps its owner; the ownership test relies on that.
bool give_to_other_user(const fs::path& entry) {
  return testing::run_quietly("chown -h " + std::to_string(kOtherUser) + " '" + entry.string() + "'");
}

// A fake home, data and cache folders, a fake /tmp and fake mount points, all inside a
// folder of the test's own.
class PrivacyResidueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests of this class running side by side do not
    // share a folder.
    root_ = fs::temp_directory_path() /
            ("vorn-residue-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers of an earlier run that ended before TearDown would otherwise show up as extra
    // items.
    fs::remove_all(root_);
    fs::create_directories(home());
    fs::create_directories(temp());
    // Done after the folders are made, because canonical fails on a path that does not exist. From
    // here on home(), temp() and trash() are built on a root free of links, which the exact text
    // comparisons in find and listed count on.
    root_ = fs::canonical(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path home() const { return root_ / "home"; }
  fs::path temp() const { return root_ / "tmp"; }
  // The scopes made below leave data_homes empty, so the scan has to arrive at this folder from
  // the home folder alone.
  fs::path trash() const { return home() / ".local/share/Trash"; }

  // Built by hand instead of through this_user_residue_scope, so the environment, the account and
  // the mount table have no say in the results. Mount points, kept paths and running programs stay
  // empty until a test fills them in.
  ResidueScope scope(std::vector<ResidueKind> opt_in = {}) const {
    ResidueScope scope;
    scope.user = platform::this_user();
    scope.home = home().string();
    scope.temp_folders = {temp().string()};
    scope.opt_in = std::move(opt_in);
    scope.now = std::chrono::system_clock::now();
    scope.safety = system_safety_environment();
    // The safety environment describes the real system; its home folder is replaced so that it
    // agrees with the fake one.
    scope.safety.home_folder = home().string();
    // Long enough that a cut-short scan in these tests comes from the entry or item limit, not
    // from the clock.
    scope.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    return scope;
  }

  // kind name → paths below the test's folder.
  std::map<std::string, std::set<std::string>> listed(const ResidueScan& scan) const {
    // Sets make the comparison independent of the scan's order. A kind without items gets no key,
    // so an expected map that leaves a kind out also asserts that nothing of it was found.
    std::map<std::string, std::set<std::string>> paths;
    for (const ResidueItem& item : scan.items) {
      paths[std::string(residue_kind_name(item.kind))].insert(fs::path(item.path).lexically_relative(root_).string());
    }
    return paths;
  }

  // The pointer leads into scan.items: it holds only as long as that scan is neither changed nor
  // destroyed. The path must match in full, and nullptr means the item was not listed.
  const ResidueItem* find(const ResidueScan& scan, const std::string& relative) const {
    for (const ResidueItem& item : scan.items) {
      if (item.path == (root_ / relative).string()) return &item;
    }
    return nullptr;
  }

  fs::path root_;
};

TEST_F(PrivacyResidueTest, ListsTheUsersResidueWithoutFollowingLinks) {
  // An entry under files and its .trashinfo under info form one item, with the second as
  // companion. The info file without an entry, gone.txt, is expected as an item of its own.
  write_file(trash() / "files/report.pdf", 1000);
  write_file(trash() / "info/report.pdf.trashinfo", 60);
  write_file(trash() / "files/album/a.jpg", 300);
  write_file(trash() / "files/album/deeper/b.jpg", 200);
  write_file(trash() / "info/album.trashinfo", 60);
  write_file(trash() / "info/gone.txt.trashinfo", 60);  // its entry was removed by hand
  // Links in the trash lead outside it: each is listed as the link, never what it names.
  write_file(root_ / "outside/secret.txt", 5000);
  write_file(root_ / "outside/tree/big.bin", 7000);
  fs::create_symlink(root_ / "outside/secret.txt", trash() / "files/note-link");
  fs::create_directory_symlink(root_ / "outside/tree", trash() / "files/tree-link");
  write_file(home() / ".cache/thumbnails/normal/0a1b.png", 400);
  write_file(home() / ".cache/thumbnails/large/0a1b.png", 900);
  write_file(home() / ".local/share/recently-used.xbel", 120);
  write_file(temp() / "old.log", 10);
  write_file(temp() / "new.log", 10);
  write_file(temp() / "old-tree/x/y.bin", 50);
  write_file(temp() / "mixed/old-part.bin", 20);
  write_file(temp() / "mixed/new-part.bin", 20);
  // Everything in old-tree is aged, folders included, so it can be listed as one item. In mixed,
  // new-part.bin and the folder itself stay recent, so only old-part.bin is expected, by its own
  // path. Thirty hours is past the one-day limit.
  for (const char* entry : {"old.log", "old-tree/x/y.bin", "old-tree/x", "old-tree", "mixed/old-part.bin"}) {
    age(temp() / entry, hours(30));
  }
  // Opt-in kinds are present but not asked for.
  write_file(home() / ".bash_history", 80);
  write_file(home() / ".viminfo", 80);
  write_file(home() / ".cache/chromium/Default/Cache/data_0", 500);
  // A link where a whole folder of residue is expected is not entered.
  fs::create_directories(root_ / "elsewhere/thumbs/normal");
  write_file(root_ / "elsewhere/thumbs/normal/c.png", 10);
  fs::create_directory_symlink(root_ / "elsewhere/thumbs", home() / ".thumbnails");

  const ResidueScan scan = scan_privacy_residue(platform::system_file_system(), scope());

  // Compared as a whole, so an item too many fails the test just as a missing one does. The opt-in
  // files and the linked .thumbnails folder are checked by their absence here.
  const std::map<std::string, std::set<std::string>> expected = {
      {"trash",
       {"home/.local/share/Trash/files/report.pdf", "home/.local/share/Trash/files/album",
        "home/.local/share/Trash/files/note-link", "home/.local/share/Trash/files/tree-link",
        "home/.local/share/Trash/info/gone.txt.trashinfo"}},
      {"thumbnails", {"home/.cache/thumbnails/normal", "home/.cache/thumbnails/large"}},
      {"recent_files", {"home/.local/share/recently-used.xbel"}},
      {"temp_files", {"tmp/old.log", "tmp/old-tree", "tmp/mixed/old-part.bin"}},
  };
  EXPECT_EQ(listed(scan), expected);
  EXPECT_FALSE(scan.is_cut_short);

  const ResidueItem* report = find(scan, "home/.local/share/Trash/files/report.pdf");
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->size_bytes, 1000u);
  EXPECT_EQ(report->companion_path, (trash() / "info/report.pdf.trashinfo").string());
  const ResidueItem* album = find(scan, "home/.local/share/Trash/files/album");
  ASSERT_NE(album, nullptr);
  EXPECT_TRUE(album->is_folder);
  // The folder's size is the sum over its whole depth: 300 for a.jpg and 200 for deeper/b.jpg.
  EXPECT_EQ(album->size_bytes, 500u);
  EXPECT_EQ(album->companion_path, (trash() / "info/album.trashinfo").string());
  for (const char* link : {"home/.local/share/Trash/files/note-link", "home/.local/share/Trash/files/tree-link"}) {
    const ResidueItem* item = find(scan, link);
    ASSERT_NE(item, nullptr) << link;
    EXPECT_FALSE(item->is_folder) << link;
    // The targets hold 5000 and 7000 bytes, so a size of 0 shows that they were not measured
    // through the links.
    EXPECT_EQ(item->size_bytes, 0u) << link;
    EXPECT_TRUE(item->companion_path.empty()) << link;
  }
  const ResidueItem* tree = find(scan, "tmp/old-tree");
  ASSERT_NE(tree, nullptr);
  EXPECT_TRUE(tree->is_folder);
  EXPECT_EQ(tree->size_bytes, 50u);
  for (const ResidueItem& item : scan.items) EXPECT_TRUE(item.reason.empty() && !item.is_in_use) << item.path;
  // The scan removed nothing, here or where the links lead.
  EXPECT_TRUE(fs::exists(root_ / "outside/secret.txt") && fs::exists(trash() / "files/report.pdf") &&
              fs::exists(temp() / "old.log"));
}

TEST_F(PrivacyResidueTest, PassesOverOtherUsersEntries) {
  if (!is_root()) SKIP_OR_FAIL_IN_CI() << "needs root to give files to another user";
  write_file(trash() / "files/mine.txt", 10);
  write_file(trash() / "files/theirs.txt", 10);
  write_file(trash() / "info/theirs.txt.trashinfo", 10);  // mine, but its entry is not: no orphan
  write_file(trash() / "files/shared-folder/theirs.bin", 10);
  write_file(temp() / "their-old.log", 10);
  write_file(temp() / "their-folder/mine-inside.log", 10);
  write_file(temp() / "my-folder/their-file.log", 10);
  write_file(temp() / "my-folder/my-file.log", 10);
  write_file(home() / ".cache/thumbnails/normal/t.png", 10);
  // All the temporary entries are old enough, theirs as well as mine, so only the owner can be
  // what keeps one off the list.
  for (const char* entry : {"their-old.log", "their-folder/mine-inside.log", "their-folder", "my-folder/their-file.log",
                            "my-folder/my-file.log", "my-folder"}) {
    age(temp() / entry, hours(48));
  }
  // The thumbnails folder changes hands but the normal folder and t.png in it do not. No
  // thumbnails are expected, so an owner further up the path is enough to rule out what lies
  // below.
  for (const fs::path& entry :
       {trash() / "files/theirs.txt", trash() / "files/shared-folder/theirs.bin", temp() / "their-old.log",
        temp() / "their-folder", temp() / "my-folder/their-file.log", home() / ".cache/thumbnails"}) {
    ASSERT_TRUE(give_to_other_user(entry)) << entry;
  }

  const ResidueScan scan = scan_privacy_residue(platform::system_file_system(), scope());

  const std::map<std::string, std::set<std::string>> expected = {
      {"trash", {"home/.local/share/Trash/files/mine.txt", "home/.local/share/Trash/files/shared-folder"}},
      // Their folder is not entered; in my folder only my file is listed, not the folder.
      {"temp_files", {"tmp/my-folder/my-file.log"}},
  };
  EXPECT_EQ(listed(scan), expected);
  // A folder of mine that holds their file is named, but may not be taken whole.
  const ResidueItem* shared = find(scan, "home/.local/share/Trash/files/shared-folder");
  ASSERT_NE(shared, nullptr);
  // The trash treats a mixed folder differently from the temp folder: it is listed whole with a
  // reason, not split into the files that are mine.
  EXPECT_EQ(shared->reason, "Holds files of another user.");
}

TEST_F(PrivacyResidueTest, OptInKindsOnlyWhenAskedAndRunningBrowsersHoldTheirCache) {
  write_file(home() / ".bash_history", 80);
  write_file(home() / ".local/share/fish/fish_history", 30);
  write_file(home() / ".viminfo", 90);
  write_file(home() / ".lesshst", 5);
  write_file(home() / ".cache/chromium/Default/Cache/data_0", 500);
  write_file(home() / ".cache/mozilla/firefox/abcd.default-esr/cache2/entries/E1", 700);
  write_file(home() / ".cache/mozilla/firefox/abcd.default-esr/startupCache/s", 70);

  struct Case {
    std::vector<ResidueKind> opt_in;
    std::map<std::string, std::set<std::string>> expected;
  };
  // The first case asks for nothing and expects nothing, although all the files are there. For
  // Chromium the whole cache folder is one item; for Firefox only cache2 of the profile is, and
  // startupCache beside it is left out.
  const std::vector<Case> cases = {
      {{}, {}},
      {{ResidueKind::kShellHistory},
       {{"shell_history", {"home/.bash_history", "home/.local/share/fish/fish_history"}}}},
      {{ResidueKind::kEditorHistory}, {{"editor_history", {"home/.viminfo", "home/.lesshst"}}}},
      {{ResidueKind::kBrowserCache},
       {{"browser_cache", {"home/.cache/chromium", "home/.cache/mozilla/firefox/abcd.default-esr/cache2"}}}},
  };
  for (const Case& c : cases) {
    ResidueScope asked = scope(c.opt_in);
    // Chromium is running in each of these cases, yet its cache is still expected in the list:
    // being in use marks an item and does not hide it.
    asked.running_programs = {"bash", "chromium", "Xvfb"};
    const ResidueScan scan = scan_privacy_residue(platform::system_file_system(), asked);
    EXPECT_EQ(listed(scan), c.expected) << c.opt_in.size();
  }

  ResidueScope asked = scope({ResidueKind::kBrowserCache});
  asked.running_programs = {"bash", "chromium"};
  const ResidueScan scan = scan_privacy_residue(platform::system_file_system(), asked);
  const ResidueItem* chromium = find(scan, "home/.cache/chromium");
  const ResidueItem* firefox = find(scan, "home/.cache/mozilla/firefox/abcd.default-esr/cache2");
  // Both pointers are checked before use, as a missing item would otherwise end the whole test
  // program at the first dereference.
  ASSERT_TRUE(chromium != nullptr && firefox != nullptr);
  EXPECT_TRUE(chromium->is_in_use);
  EXPECT_EQ(chromium->reason, "Chromium is running: close it to clear its cache.");
  // The size is still measured for a cache that is in use.
  EXPECT_EQ(chromium->size_bytes, 500u);
  EXPECT_FALSE(firefox->is_in_use);
  EXPECT_TRUE(firefox->reason.empty());
  EXPECT_EQ(firefox->size_bytes, 700u);
}

TEST_F(PrivacyResidueTest, VolumeTrashOnlyWhereTheTrashSpecAllowsIt) {
  const std::string uid = std::to_string(platform::this_user());
  // Each fake volume: its own .Trash-<uid>, or a shared .Trash with a folder per user.
  write_file(root_ / ("vol-own/.Trash-" + uid + "/files/a.txt"), 10);
  write_file(root_ / ("vol-own/.Trash-" + uid + "/info/a.txt.trashinfo"), 10);
  write_file(root_ / ("vol-sticky/.Trash/" + uid + "/files/b.txt"), 10);
  // The sticky bit is the only difference in mode between this .Trash and the one in vol-plain, so
  // it alone decides which of the two is listed.
  fs::permissions(root_ / "vol-sticky/.Trash", fs::perms::all | fs::perms::sticky_bit);
  write_file(root_ / ("vol-plain/.Trash/" + uid + "/files/c.txt"), 10);  // not sticky: anyone may have made it
  fs::permissions(root_ / "vol-plain/.Trash", fs::perms::all);
  write_file(root_ / ("planted/" + uid + "/files/d.txt"), 10);  // a link named .Trash
  // The folder behind the link is sticky and has a folder for this user, so it would pass but for
  // being reached through a link.
  fs::permissions(root_ / "planted", fs::perms::all | fs::perms::sticky_bit);
  fs::create_directories(root_ / "vol-link");
  fs::create_directory_symlink(root_ / "planted", root_ / "vol-link/.Trash");

  ResidueScope volumes = scope();
  // The volumes are plain folders; naming them as mount points is what makes the scan look for
  // their trash.
  for (const char* volume : {"vol-own", "vol-sticky", "vol-plain", "vol-link"}) {
    volumes.mount_points.push_back((root_ / volume).string());
  }
  const ResidueScan scan = scan_privacy_residue(platform::system_file_system(), volumes);

  const std::map<std::string, std::set<std::string>> expected = {
      {"trash", {"vol-own/.Trash-" + uid + "/files/a.txt", "vol-sticky/.Trash/" + uid + "/files/b.txt"}}};
  EXPECT_EQ(listed(scan), expected);
  const ResidueItem* own = find(scan, "vol-own/.Trash-" + uid + "/files/a.txt");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->companion_path, (root_ / ("vol-own/.Trash-" + uid + "/info/a.txt.trashinfo")).string());
}

TEST_F(PrivacyResidueTest, KeepsTheProgramsOwnFilesAndStopsAtItsBudget) {
  for (int i = 0; i < 20; ++i) {
    write_file(temp() / ("old-" + std::to_string(i) + ".log"), 10);
    age(temp() / ("old-" + std::to_string(i) + ".log"), hours(30));
  }
  // The whole of app-data is aged, so its age gives no ground to leave it out. Only the kept path
  // can, and it must also protect app-data above it, since taking that folder whole would take the
  // kept one along.
  write_file(temp() / "app-data/VornShredder/settings.json", 10);
  age(temp() / "app-data/VornShredder/settings.json", hours(30));
  age(temp() / "app-data/VornShredder", hours(30));
  age(temp() / "app-data", hours(30));

  ResidueScope kept = scope();
  kept.kept_paths = {(temp() / "app-data/VornShredder").string()};
  ResidueScan scan = scan_privacy_residue(platform::system_file_system(), kept);
  // Exactly the 20 logs, which also shows that the default limits leave room for a tree of this
  // size.
  EXPECT_EQ(scan.items.size(), 20u);
  EXPECT_FALSE(scan.is_cut_short);
  for (const ResidueItem& item : scan.items) EXPECT_EQ(item.path.find("app-data"), std::string::npos) << item.path;

  struct Budget {
    std::uint64_t max_entries;
    std::size_t max_items;
  };
  // Each budget lets one limit bite while the other is out of reach: 5 entries with room for 1000
  // items, then 1000 entries with room for 7 items. With 20 old logs waiting, both scans must stop
  // early, with at most 5 and 7 items.
  for (const Budget budget : {Budget{5, 1000}, Budget{1000, 7}}) {
    ResidueScope small = kept;
    small.max_entries = budget.max_entries;
    small.max_items = budget.max_items;
    scan = scan_privacy_residue(platform::system_file_system(), small);
    EXPECT_TRUE(scan.is_cut_short) << budget.max_entries << " " << budget.max_items;
    EXPECT_LE(scan.items.size(), std::min<std::size_t>(budget.max_entries, budget.max_items));
  }
  // A crowded temp folder spends the budget after what was asked for by name.
  write_file(home() / ".bash_history", 10);
  write_file(trash() / "files/report.pdf", 10);
  ResidueScope crowded = scope({ResidueKind::kShellHistory});
  // Six entries cannot cover the 20 logs still in the temp folder. The history and the trash are
  // found within those six only if the scan visits them before the temp folder.
  crowded.max_entries = 6;
  scan = scan_privacy_residue(platform::system_file_system(), crowded);
  EXPECT_TRUE(scan.is_cut_short);
  const std::map<std::string, std::set<std::string>> first = listed(scan);
  // at() throws when the kind is missing, which fails the test as well.
  EXPECT_EQ(first.at("shell_history"), std::set<std::string>{"home/.bash_history"});
  EXPECT_EQ(first.at("trash"), std::set<std::string>{"home/.local/share/Trash/files/report.pdf"});
}

}  // namespace
}  // namespace vorn

// The scan's Windows layout walked over a profile and a drive the test builds with the
// real file system, judged by a safety policy that reads the test's drive folder as
// C: (so the Windows rules apply to it): what is found where, the Recycle Bin refused,
// its records read for names, links and other users' entries passed over.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "platform/peer_user.hpp"
#include "scratch_volume.hpp"
#include "skip_or_fail.hpp"
#include "storage/privacy_residue.hpp"
#include "storage/residue_walk.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;

constexpr const char* kSid = "S-1-5-21-1004336348-1177238915-682003330-1001";

void write_file(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

void age(const fs::path& entry, hours by) { fs::last_write_time(entry, fs::file_time_type::clock::now() - by); }

// A version 2 record of the Recycle Bin naming `path` (ASCII here).
std::string recycle_record(const std::string& path) {
  std::string out(24, '\0');
  out[0] = 2;
  const std::uint32_t units = static_cast<std::uint32_t>(path.size() + 1);
  for (int i = 0; i < 4; ++i) out += static_cast<char>(units >> (8 * i));
  for (char c : path) out += std::string{c, '\0'};
  return out + std::string(2, '\0');
}

class WindowsResidueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("vorn-windows-residue-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "C/Users/ann");
    root_ = fs::canonical(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path drive() const { return root_ / "C"; }
  fs::path home() const { return drive() / "Users/ann"; }
  fs::path local() const { return home() / "AppData/Local"; }
  fs::path roaming() const { return home() / "AppData/Roaming"; }
  fs::path temp() const { return local() / "Temp"; }
  fs::path bin() const { return drive() / "$Recycle.Bin" / kSid; }

  // The drive folder reads as C: to the policy, as the system's resolver would name it.
  SafetyEnvironment windows_rules() const {
    SafetyEnvironment environment;
    const std::string prefix = drive().string();
    environment.resolve = [prefix](std::string_view path) -> std::optional<std::string> {
      if (!residue::holds(prefix, path)) return std::nullopt;
      const std::string rest(path.substr(prefix.size()));
      return "C:" + (rest.empty() ? std::string("/") : rest);
    };
    environment.system_drive = "C:";
    return environment;
  }

  ResidueScope scope(std::vector<ResidueKind> opt_in = {}) const {
    ResidueScope scope;
    scope.layout = ResidueLayout::kWindows;
    scope.user = platform::this_user();
    scope.home = home().string();
    // %LOCALAPPDATA% as the profile's own folder once more: walked once.
    scope.local_app_data = {local().string()};
    scope.temp_folders = {temp().string()};
    // A drive root as the Windows scope names it, with its '/'.
    scope.mount_points = {drive().string() + "/"};
    scope.user_sid = kSid;
    scope.opt_in = std::move(opt_in);
    scope.now = std::chrono::system_clock::now();
    scope.safety = windows_rules();
    scope.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    return scope;
  }

  std::map<std::string, std::set<std::string>> listed(const ResidueScan& scan) const {
    std::map<std::string, std::set<std::string>> paths;
    for (const ResidueItem& item : scan.items) {
      paths[std::string(residue_kind_name(item.kind))].insert(fs::path(item.path).lexically_relative(home()).string());
    }
    return paths;
  }

  const ResidueItem* find(const ResidueScan& scan, const fs::path& path) const {
    for (const ResidueItem& item : scan.items) {
      if (item.path == path.string()) return &item;
    }
    return nullptr;
  }

  // A profile with a piece of every kind, some look-alikes that are none, a Recycle Bin
  // with an entry and its record, an entry without one, a record without its entry, a
  // folder, and another SID's folder beside the user's.
  void build_profile() {
    const fs::path explorer = local() / "Microsoft/Windows/Explorer";
    write_file(explorer / "thumbcache_256.db", std::string(400, 't'));
    write_file(explorer / "thumbcache_idx.db", std::string(40, 't'));
    write_file(explorer / "iconcache_32.db", "i");  // icons, not thumbnails
    const fs::path recent = roaming() / "Microsoft/Windows/Recent";
    write_file(recent / "report.docx.lnk", std::string(90, 'l'));
    write_file(recent / "AutomaticDestinations/5f7b5f1e01b83767.automaticDestinations-ms", std::string(70, 'a'));
    write_file(recent / "CustomDestinations/28c8b86deab549a1.customDestinations-ms", std::string(30, 'c'));
    write_file(recent / "desktop.ini", "d");
    write_file(roaming() / "Microsoft/Windows/PowerShell/PSReadLine/ConsoleHost_history.txt", "Get-Secret");
    write_file(home() / ".bash_history", "ls");
    write_file(home() / "_viminfo", "v");
    write_file(local() / "Google/Chrome/User Data/Default/Cache/Cache_Data/f_000001", std::string(500, 'g'));
    write_file(local() / "Google/Chrome/User Data/GrShaderCache/data_0", "s");  // no profile
    write_file(local() / "Microsoft/Edge/User Data/Profile 1/Cache/Cache_Data/data_1", std::string(50, 'e'));
    write_file(local() / "Mozilla/Firefox/Profiles/abcd.default-release/cache2/entries/E1", std::string(700, 'f'));
    // Links where folders are expected lead out of the profile: never entered.
    write_file(root_ / "outside/Cache/secret", std::string(5000, 'x'));
    write_file(root_ / "outside/thumbcache_1024.db", "x");
    fs::create_directory_symlink(root_ / "outside", local() / "Google/Chrome/User Data/Profile 2");
    fs::create_directories(local() / "Vivaldi");
    fs::create_directory_symlink(root_ / "outside", local() / "Vivaldi/User Data");

    write_file(temp() / "old.log", "old");
    write_file(temp() / "fresh.log", "new");
    write_file(temp() / "old-setup/a.msi", std::string(60, 'm'));
    write_file(temp() / "VornShredder-pending/cert.json", "{}");  // the program's own
    for (const char* entry : {"old.log", "old-setup/a.msi", "old-setup", "VornShredder-pending/cert.json"}) {
      age(temp() / entry, hours(30));
    }

    write_file(bin() / "$RAB12CD.xlsx", std::string(1000, 'r'));
    write_file(bin() / "$IAB12CD.xlsx", recycle_record("C:\\Users\\ann\\Documents\\budget.xlsx"));
    write_file(bin() / "$R5Q9ZT0.txt", "no record");
    write_file(bin() / "$IORPHAN.pdf", recycle_record("C:\\Users\\ann\\Desktop\\gone.pdf"));
    write_file(bin() / "$RFOLDER/a.jpg", std::string(300, 'j'));
    write_file(bin() / "$RFOLDER/deeper/b.jpg", std::string(200, 'j'));
    write_file(bin() / "$IFOLDER", recycle_record("C:\\Users\\ann\\Pictures\\Holiday"));
    write_file(bin() / "desktop.ini", "d");
    write_file(drive() / "$Recycle.Bin/S-1-5-21-1-2-3-1002/$RTHEIRS.txt", "theirs");
  }

  fs::path root_;
};

TEST_F(WindowsResidueTest, FindsEachKindInItsPlaceAndRefusesTheRecycleBin) {
  build_profile();
  const std::vector<ResidueKind> everything = {ResidueKind::kShellHistory, ResidueKind::kEditorHistory,
                                               ResidueKind::kBrowserCache};
  ResidueScope asked = scope(everything);
  asked.kept_paths = {(temp() / "VornShredder-pending").string()};
  asked.running_programs = {"explorer", "msedge", "vorn-shredder"};
  const ResidueScan scan = scan_privacy_residue(platform::system_file_system(), asked);

  const std::map<std::string, std::set<std::string>> expected = {
      {"thumbnails",
       {"AppData/Local/Microsoft/Windows/Explorer/thumbcache_256.db",
        "AppData/Local/Microsoft/Windows/Explorer/thumbcache_idx.db"}},
      {"recent_files",
       {"AppData/Roaming/Microsoft/Windows/Recent/report.docx.lnk",
        "AppData/Roaming/Microsoft/Windows/Recent/AutomaticDestinations",
        "AppData/Roaming/Microsoft/Windows/Recent/CustomDestinations"}},
      {"temp_files", {"AppData/Local/Temp/old.log", "AppData/Local/Temp/old-setup"}},
      {"shell_history",
       {"AppData/Roaming/Microsoft/Windows/PowerShell/PSReadLine/ConsoleHost_history.txt", ".bash_history"}},
      {"editor_history", {"_viminfo"}},
      {"browser_cache",
       {"AppData/Local/Google/Chrome/User Data/Default/Cache", "AppData/Local/Microsoft/Edge/User Data/Profile 1/Cache",
        "AppData/Local/Mozilla/Firefox/Profiles/abcd.default-release/cache2"}},
  };
  EXPECT_EQ(listed(scan), expected);
  // Everything of the user's Recycle Bin folder: two entries, a folder and an orphan
  // record, refused as the protected system folder they are in.
  EXPECT_EQ(scan.refused_by_policy, 4u);
  EXPECT_FALSE(scan.is_cut_short);

  const ResidueItem* chrome = find(scan, local() / "Google/Chrome/User Data/Default/Cache");
  const ResidueItem* edge = find(scan, local() / "Microsoft/Edge/User Data/Profile 1/Cache");
  ASSERT_TRUE(chrome != nullptr && edge != nullptr);
  EXPECT_EQ(chrome->name, "Google Chrome cache (Default)");
  EXPECT_EQ(chrome->size_bytes, 500u);
  EXPECT_FALSE(chrome->is_in_use);
  EXPECT_TRUE(edge->is_in_use);
  EXPECT_EQ(edge->reason, "Microsoft Edge is running: close it to clear its cache.");
  const ResidueItem* jump_lists = find(scan, roaming() / "Microsoft/Windows/Recent/AutomaticDestinations");
  ASSERT_NE(jump_lists, nullptr);
  EXPECT_TRUE(jump_lists->is_folder);
  EXPECT_EQ(jump_lists->size_bytes, 70u);
  const ResidueItem* old = find(scan, temp() / "old.log");
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->beneath, temp().string());
  const ResidueItem* thumbnail = find(scan, local() / "Microsoft/Windows/Explorer/thumbcache_256.db");
  ASSERT_NE(thumbnail, nullptr);
  EXPECT_EQ(thumbnail->beneath, local().string());
  EXPECT_EQ(thumbnail->size_bytes, 400u);
}

TEST_F(WindowsResidueTest, RecycleBinEntriesCarryTheirRecordsAndTheNamesTheyGive) {
  build_profile();
  // Hostile records fall back to the entry's own name.
  write_file(bin() / "$RCUT.txt", "a");
  write_file(bin() / "$ICUT.txt", recycle_record("C:\\Users\\ann\\cut.txt").substr(0, 30));
  write_file(bin() / "$RLONG.txt", "b");
  std::string long_record = recycle_record("C:\\Users\\ann\\long.txt");
  long_record[24] = static_cast<char>(0xFF);  // more units than the record holds
  write_file(bin() / "$ILONG.txt", long_record);
  write_file(bin() / "$RODD.txt", "c");
  write_file(bin() / "$IODD.txt", recycle_record("C:\\Users\\ann\\odd.txt") + "x");

  // A policy without the Windows rules lets the items through, to show what they are.
  ResidueScope open = scope();
  open.safety = SafetyEnvironment{};
  const ResidueScan scan = scan_privacy_residue(platform::system_file_system(), open);

  std::map<std::string, std::string> names;    // entry name → item name
  std::map<std::string, std::string> records;  // entry name → its record's name
  for (const ResidueItem& item : scan.items) {
    if (item.kind != ResidueKind::kTrash) continue;
    const std::string entry = fs::path(item.path).filename().string();
    names[entry] = item.name;
    if (!item.companion_path.empty()) records[entry] = fs::path(item.companion_path).filename().string();
    EXPECT_EQ(fs::path(item.path).parent_path(), bin()) << item.path;
  }
  const std::map<std::string, std::string> expected_names = {
      {"$RAB12CD.xlsx", "budget.xlsx"}, {"$R5Q9ZT0.txt", "$R5Q9ZT0.txt"}, {"$IORPHAN.pdf", "gone.pdf"},
      {"$RFOLDER", "Holiday"},          {"$RCUT.txt", "$RCUT.txt"},       {"$RLONG.txt", "$RLONG.txt"},
      {"$RODD.txt", "$RODD.txt"},
  };
  EXPECT_EQ(names, expected_names);
  const std::map<std::string, std::string> expected_records = {
      {"$RAB12CD.xlsx", "$IAB12CD.xlsx"}, {"$RFOLDER", "$IFOLDER"}, {"$RCUT.txt", "$ICUT.txt"},
      {"$RLONG.txt", "$ILONG.txt"},       {"$RODD.txt", "$IODD.txt"},
  };
  EXPECT_EQ(records, expected_records);
  const ResidueItem* folder = find(scan, bin() / "$RFOLDER");
  ASSERT_NE(folder, nullptr);
  EXPECT_TRUE(folder->is_folder);
  EXPECT_EQ(folder->size_bytes, 500u);
  // The drive's root is the anchor; the Recycle Bin itself is the system's.
  EXPECT_EQ(folder->beneath, drive().string() + "/");
  EXPECT_EQ(folder->companion_identity, platform::system_file_system()
                                            .open_folder(bin().string())
                                            .value()
                                            ->entry_metadata("$IFOLDER")
                                            .value()
                                            .identity);
}

TEST_F(WindowsResidueTest, RecycleBinFolderThatIsALinkIsNotEntered) {
  write_file(root_ / "planted" / kSid / "$RPLANT.txt", "p");
  fs::create_directory_symlink(root_ / "planted", drive() / "$Recycle.Bin");
  write_file(root_ / "D/$Recycle.Bin/elsewhere/$RLINKED.txt", "l");
  fs::create_directory_symlink(root_ / "D/$Recycle.Bin/elsewhere", root_ / "D/$Recycle.Bin" / kSid);

  ResidueScope open = scope();
  open.safety = SafetyEnvironment{};
  open.mount_points.push_back((root_ / "D").string());
  const ResidueScan scan = scan_privacy_residue(platform::system_file_system(), open);
  EXPECT_EQ(listed(scan), (std::map<std::string, std::set<std::string>>{}));
  EXPECT_EQ(scan.refused_by_policy, 0u);
}

TEST_F(WindowsResidueTest, PassesOverOtherUsersEntries) {
  if (platform::this_user() != 0) SKIP_OR_FAIL_IN_CI() << "needs root to give files to another user";
  build_profile();
  write_file(temp() / "their-old.log", "t");
  age(temp() / "their-old.log", hours(30));
  write_file(roaming() / "Microsoft/Windows/Recent/theirs.lnk", "t");
  write_file(bin() / "$RTHEIRS.txt", "t");
  // On another drive, a folder named with the user's SID that someone else made.
  write_file(root_ / "E/$Recycle.Bin" / kSid / "$RMINE.txt", "m");
  for (const fs::path& entry : {temp() / "their-old.log", roaming() / "Microsoft/Windows/Recent/theirs.lnk",
                                local() / "Microsoft/Windows/Explorer/thumbcache_idx.db", bin() / "$RTHEIRS.txt",
                                local() / "Mozilla/Firefox/Profiles", root_ / "E/$Recycle.Bin" / kSid}) {
    ASSERT_TRUE(testing::run_quietly("chown -h 54321 '" + entry.string() + "'")) << entry;
  }
  ResidueScope open = scope({ResidueKind::kBrowserCache});
  open.safety = SafetyEnvironment{};
  open.mount_points.push_back((root_ / "E").string());
  const ResidueScan scan = scan_privacy_residue(platform::system_file_system(), open);
  const std::map<std::string, std::set<std::string>> found = listed(scan);
  EXPECT_EQ(found.at("thumbnails"), std::set<std::string>{"AppData/Local/Microsoft/Windows/Explorer/thumbcache_256.db"});
  EXPECT_EQ(found.at("recent_files").count("AppData/Roaming/Microsoft/Windows/Recent/theirs.lnk"), 0u);
  EXPECT_EQ(found.at("temp_files"), (std::set<std::string>{"AppData/Local/Temp/old.log", "AppData/Local/Temp/old-setup"}));
  EXPECT_EQ(found.at("browser_cache"), (std::set<std::string>{"AppData/Local/Google/Chrome/User Data/Default/Cache",
                                                               "AppData/Local/Microsoft/Edge/User Data/Profile 1/Cache"}));
  EXPECT_EQ(find(scan, bin() / "$RTHEIRS.txt"), nullptr);
  EXPECT_EQ(find(scan, root_ / "E/$Recycle.Bin" / kSid / "$RMINE.txt"), nullptr);
  EXPECT_NE(find(scan, bin() / "$RAB12CD.xlsx"), nullptr);
}

TEST(ResidueWalk, PathsJoinAndHoldOnWholeComponents) {
  const struct {
    const char* outer;
    const char* inner;
    bool holds;
  } cases[] = {
      {"C:/", "C:/Users", true},           {"C:/", "C:/", true},          {"C:/Users", "C:/Users/ann", true},
      {"C:/Users", "C:/UsersX/ann", false}, {"C:/Users/", "C:/Users", false}, {"/", "/tmp", true},
      {"/tmp", "/tmp", true},              {"/tmp", "/tmpfoo", false},     {"D:/", "C:/x", false},
  };
  for (const auto& sample : cases) {
    EXPECT_EQ(residue::holds(sample.outer, sample.inner), sample.holds) << sample.outer << " " << sample.inner;
  }
  EXPECT_EQ(residue::joined("C:/", "x"), "C:/x");
  EXPECT_EQ(residue::joined("C:/Users", "ann"), "C:/Users/ann");
  EXPECT_EQ(residue::joined("/", "tmp"), "/tmp");
}

}  // namespace
}  // namespace vorn

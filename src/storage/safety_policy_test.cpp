#include "storage/safety_policy.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "platform/platform.hpp"

namespace vorn {
namespace {

const std::string kRawDevice =
    "CRITICAL PROTECTION: Cannot shred raw volume GUID or physical drive device. Operation refused.";
const std::string kSystemRoot = "CRITICAL PROTECTION: Cannot shred system root directory (/). Operation refused.";
const std::string kUsersRoot =
    "REFUSED: Target is Windows Users directory root. Select specific files or folders inside.";
const std::string kAllowed = "";  // an empty expectation means the path is allowed

std::string boot_drive(const std::string& drive) {
  return "CRITICAL PROTECTION: Cannot shred active system boot drive (" + drive + "). Operation refused.";
}
std::string root_drive(const std::string& drive) {
  return "CRITICAL PROTECTION: Cannot shred root drive (" + drive + "). Operation refused.";
}
std::string protected_folder(const std::string& folder) {
  return "REFUSED: Path is inside protected Windows system folder '" + folder + "'. Operation refused.";
}
std::string linux_folder(const std::string& folder) {
  return "REFUSED: Path is inside protected system folder '/" + folder + "'. Operation refused.";
}
const std::string kHomeRoot =
    "REFUSED: Target is the root of the users' home folders (/home). Select specific files or folders inside.";
std::string profile_root(const std::string& display) {
  return "REFUSED: Target is user profile directory root '" + display +
         "'. Select specific files or folders inside.";
}

// A resolver that knows a fixed set of existing paths; everything else fails.
std::function<std::optional<std::string>(std::string_view)> resolver(std::map<std::string, std::string> known) {
  return [known = std::move(known)](std::string_view path) -> std::optional<std::string> {
    const auto found = known.find(std::string(path));
    if (found == known.end()) return std::nullopt;
    return found->second;
  };
}

struct Case {
  std::string path;
  std::string refusal;  // kAllowed when the path may be touched
};

void expect_verdicts(const SafetyEnvironment& environment, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const SafetyVerdict verdict = check_target(c.path, environment);
    EXPECT_EQ(verdict.allowed, c.refusal.empty()) << "path: " << c.path << "\nrefusal: " << verdict.refusal;
    EXPECT_EQ(verdict.refusal, c.refusal) << "path: " << c.path;
  }
}

// A Windows machine as the policy sees it: canonical forms carry the \\?\ prefix and
// the on-disk letter case, as the Windows resolver returns them.
SafetyEnvironment windows_machine(std::optional<std::string> system_drive) {
  SafetyEnvironment environment;
  environment.system_drive = std::move(system_drive);
  environment.resolve = resolver({
      {"C:\\", "\\\\?\\C:\\"},
      {"E:\\", "\\\\?\\E:\\"},
      {"C:\\Windows\\Temp\\a.txt", "\\\\?\\C:\\Windows\\Temp\\a.txt"},
      {"C:\\Users", "\\\\?\\C:\\Users"},
      {"C:\\Users\\Ann", "\\\\?\\C:\\Users\\Ann"},
      {"c:\\users\\ann", "\\\\?\\C:\\Users\\Ann"},
      {"C:\\Users\\Ann\\Desktop", "\\\\?\\C:\\Users\\Ann\\Desktop"},
      {"\\\\nas\\Users\\Bob", "\\\\?\\UNC\\nas\\Users\\Bob"},
  });
  return environment;
}

TEST(SafetyPolicy, WindowsTextFollowsTheStepsInOrder) {
  expect_verdicts(windows_machine("C:"), {
      // 1. white space only (ASCII, no-break space, ideographic space)
      {"", "Target path cannot be empty."},
      {"   ", "Target path cannot be empty."},
      {"\t\r\n \xC2\xA0\xE3\x80\x80", "Target path cannot be empty."},
      // 2-4. raw devices, with or without a prefix, in any case
      {"\\\\.\\PhysicalDrive0", kRawDevice},
      {"\\\\?\\Volume{3f2504e0-4f89-11d3-9a0c-0305e82c3301}\\", kRawDevice},
      {"//./physicaldrive1", kRawDevice},
      {"\\??\\Volume{0}", kRawDevice},
      {"PHYSICALDRIVE2", kRawDevice},
      {"  \\\\.\\PhysicalDrive0  ", kRawDevice},
      // 11. drive roots: the system drive, another drive, a lower-case letter
      {"C:\\", boot_drive("C:")},
      {"c:\\", boot_drive("C:")},
      {"E:\\", root_drive("E:")},
      {"\\\\?\\E:\\", root_drive("E:")},
      // 12. protected folders directly below the drive, at any depth
      {"C:\\Windows", protected_folder("windows")},
      {"C:\\Windows\\Temp\\a.txt", protected_folder("windows")},
      {"D:\\Program Files (x86)\\x", protected_folder("program files (x86)")},
      {"C:\\$Recycle.Bin\\S-1-5-21\\a.txt", protected_folder("$recycle.bin")},
      {"C:\\Data\\Windows", kAllowed},
      // 13. Users root, profile roots (display path as resolved), deeper items
      {"C:\\Users", kUsersRoot},
      {"C:\\Users\\Ann", profile_root("C:\\Users\\Ann")},
      {"c:\\users\\ann", profile_root("C:\\Users\\Ann")},
      {"C:\\Users\\Ghost", profile_root("C:\\Users\\Ghost")},  // does not exist: judged on its text
      {"C:\\Users\\Ann\\Desktop", kAllowed},
      {"C:\\Users\\Ann\\notes.txt", kAllowed},
      // 3. UNC forms: "UNC\" becomes two backslashes, the rest keeps its case
      {"\\\\?\\UNC\\Host\\Users\\Ann", profile_root("\\\\Host\\Users\\Ann")},
      {"unc/srv/Windows/x", protected_folder("windows")},
      {"\\\\fileserver\\Users", kUsersRoot},
      // a share that resolves to \\?\UNC\... counts unc, server, share: Users is third
      {"\\\\nas\\Users\\Bob", kAllowed},
  });
}

TEST(SafetyPolicy, SystemDriveComesFromTheEnvironmentWithCFallback) {
  expect_verdicts(windows_machine("d:"), {
      {"D:\\", boot_drive("D:")},
      {"C:\\", root_drive("C:")},
  });
  expect_verdicts(windows_machine(std::nullopt), {
      {"C:\\", boot_drive("C:")},
      {"D:\\", root_drive("D:")},
  });
}

// A Linux machine with a separate EFI partition, a USB stick, a stick whose label has a
// space, an NFS share, and one user whose home is outside /home.
SafetyEnvironment linux_machine() {
  SafetyEnvironment environment;
  environment.system_drive = "/";
  environment.mount_points = {"/media/ann/My Stick", "/boot/efi", "/mnt/usb", "/srv/nfs", "/"};
  environment.home_folder = "/work/carol";
  environment.user_folders = {"/home/ann", "/home/bob"};
  environment.is_device = [](std::string_view path) { return path == "/dev/sda" || path == "/tmp/disk-node"; };
  environment.resolve = resolver({
      {"/", "/"},
      {"/etc", "/etc"},
      {"/home", "/home"},
      {"/home/ann", "/home/ann"},
      {"/home/ann/docs", "/home/ann/docs"},
      {"/home/ann/docs/a.txt", "/home/ann/docs/a.txt"},
      {"/home/ann/etc-link", "/etc"},
      {"/home/ann/disk-link", "/tmp/disk-node"},
      {"/home/ann/media-link", "/mnt/usb"},
      {"/mnt/usb", "/mnt/usb"},
      {"/tmp", "/tmp"},
      {"/tmp/disk-node", "/tmp/disk-node"},
      {"/work", "/work"},
      {"/work/carol", "/work/carol"},
  });
  return environment;
}

TEST(SafetyPolicy, LinuxRootMountPointsAndDevices) {
  expect_verdicts(linux_machine(), {
      {"/", kSystemRoot},
      {"  /\t", kSystemRoot},
      {"/missing/..", boot_drive("/")},  // cannot be resolved, but names the root
      {"/mnt/usb", root_drive("/mnt/usb")},
      {"/mnt/usb/", root_drive("/mnt/usb")},
      {"/home/ann/media-link", root_drive("/mnt/usb")},  // a link to a mount point
      {"/media/ann/My Stick", root_drive("/media/ann/My Stick")},
      {"/boot/efi", root_drive("/boot/efi")},
      {"/srv/nfs", root_drive("/srv/nfs")},
      {"/mnt/usb/report.pdf", kAllowed},
      {"/mnt/usb2", kAllowed},
      {"/media/ann/My Stick/photo.jpg", kAllowed},
      {"/dev", kRawDevice},
      {"/dev/sda", kRawDevice},
      {"/dev/disk/by-id/x", kRawDevice},
      {"/tmp/disk-node", kRawDevice},  // a device node outside /dev
      {"/home/ann/disk-link", kRawDevice},
  });
}

// Found by fuzzing: "//./" and "//?/" are Windows device prefixes, but on this system
// "//./etc" is /etc. Stripping the prefix left "etc", a relative path that passed.
TEST(SafetyPolicy, WindowsDevicePrefixesSpelledAsPosixPaths) {
  expect_verdicts(linux_machine(), {
      {"//./etc//A;/l.//kA|/l.Alk", linux_folder("etc")},
      {"//./etc/passwd", linux_folder("etc")},
      {"//./home/ann", profile_root("/home/ann")},
      {"//./dev/sda", kRawDevice},
      {"//./mnt/usb", root_drive("/mnt/usb")},
      {"//./", boot_drive("/")},
      {"//.//", boot_drive("/")},
      {"//./tmp/work/file", kAllowed},
  });
}

TEST(SafetyPolicy, LinuxSystemFoldersAndUserFolders) {
  std::vector<Case> cases;
  for (const char* folder : {"bin", "boot", "etc", "lib", "lib32", "lib64", "libx32", "proc", "root", "run", "sbin",
                             "snap", "srv", "sys", "usr", "var", "opt"}) {
    cases.push_back({std::string("/") + folder, linux_folder(folder)});
    cases.push_back({std::string("/") + folder + "/deep/inside/file", linux_folder(folder)});
  }
  cases.insert(cases.end(), {
      {"/USR/x", linux_folder("usr")},
      {"/home/ann/etc-link/new.conf", linux_folder("etc")},  // missing file, parent is a link to /etc
      {"/home", kHomeRoot},
      {"/home/", kHomeRoot},
      {"/home/ann", profile_root("/home/ann")},
      {"/home/ghost", profile_root("/home/ghost")},  // no such folder: judged on its text
      {"/work/carol", profile_root("/work/carol")},  // $HOME outside /home
      {"/work/carol/notes.txt", kAllowed},
      {"/home/ann/docs", kAllowed},
      {"/home/ann/docs/a.txt", kAllowed},
      {"/tmp/work/file", kAllowed},
      {"/optional/x", kAllowed},  // whole names only
      // the rules for Windows text hold on Linux paths too
      {"/data/Windows", protected_folder("windows")},
      {"/data/users", kUsersRoot},
      {"/data/users/ann/x", kAllowed},
  });
  expect_verdicts(linux_machine(), cases);
}

#ifdef _WIN32
TEST(SafetyPolicy, ThisWindowsMachine) {
  // The real environment: %SystemDrive%, the drive's own folders and the profiles.
  const std::string drive = platform::system_drive();
  const std::vector<Case> cases = {
      {drive + "\\", "CRITICAL PROTECTION: Cannot shred active system boot drive (" + drive + "). Operation refused."},
      {drive + "\\Windows\\win.ini", protected_folder("windows")},
      {drive + "\\Program Files (x86)\\x", protected_folder("program files (x86)")},
      {drive + "\\Users", kUsersRoot},
      {drive + "\\Data\\Windows", kAllowed},
  };
  for (const Case& c : cases) EXPECT_EQ(check_target(c.path).refusal, c.refusal) << "path: " << c.path;
}
#else
TEST(SafetyPolicy, ThisMachine) {
  // The real environment: realpath, stat, the volume list, $HOME and /home.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vorn_safety_policy_test";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "file.txt") << "x";
  expect_verdicts(SafetyEnvironment{}, {});  // an empty environment must not crash
  const std::vector<Case> cases = {
      {"/", kSystemRoot},
      {"/etc/passwd", linux_folder("etc")},
      {"/dev/null", kRawDevice},
      {"/proc/self/status", linux_folder("proc")},
      {"/home", kHomeRoot},
      {(folder / "file.txt").string(), kAllowed},
      {(folder / "missing" / "file.txt").string(), kAllowed},
  };
  for (const Case& c : cases) {
    const SafetyVerdict verdict = check_target(c.path);
    EXPECT_EQ(verdict.refusal, c.refusal) << "path: " << c.path;
  }
  std::filesystem::remove_all(folder);
}
#endif

}  // namespace
}  // namespace vorn

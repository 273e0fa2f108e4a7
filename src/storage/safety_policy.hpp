// The target safety policy: whether an item of a shred job may be touched at all.
// Refuses raw devices, volume roots, the system root, top-level system folders and
// user-profile roots. Stateless; safe from any thread.
//
// The rules for Windows-style text (drives, UNC shares, \\.\ device paths) apply on
// every system; the Linux rules (mount points, /dev and device nodes, top-level system
// folders, /home and the user folders) apply to absolute POSIX paths. Everything the
// policy asks of the system comes through a SafetyEnvironment, so tests hand it a fake.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct SafetyVerdict {
  bool allowed = true;
  std::string refusal;  // the refusal text when not allowed
};

struct SafetyEnvironment {
  // Canonical absolute form of a path with links followed; nothing when it fails.
  std::function<std::optional<std::string>(std::string_view)> resolve;
  // Whether a resolved path is a block or character device.
  std::function<bool(std::string_view)> is_device;
  // The system drive ("SystemDrive"); nothing means "C:". On Linux it is "/".
  std::optional<std::string> system_drive;
  // Mount points of the mounted volumes, as the volume list spells them.
  std::vector<std::string> mount_points;
  // The running user's home folder, and other user folders (canonical forms).
  std::optional<std::string> home_folder;
  std::vector<std::string> user_folders;
};

// Checks one path (as UTF-8 text) against this machine's file system and volumes.
SafetyVerdict check_target(std::string_view path_text);

// The same check against the given environment.
SafetyVerdict check_target(std::string_view path_text, const SafetyEnvironment& environment);

// This machine's environment: realpath, stat, the volume list's mount points, $HOME
// and the folders in /home. Read afresh on every call.
SafetyEnvironment system_safety_environment();

}  // namespace vorn

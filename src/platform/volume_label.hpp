// The label a volume's file system carries ("BACKUP", "KINGSTON"), for the operator to
// recognise a drive by. Bodies in linux/volume_label_linux.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn::platform {

// The label of the file system on block device `device` ("/dev/sdb1"): udev's
// /dev/disk/by-label links when they exist, else blkid's answer (a second at most).
// Nothing when the device has no label, is not a device node or cannot be read.
std::optional<std::string> volume_label(std::string_view device);

}  // namespace vorn::platform

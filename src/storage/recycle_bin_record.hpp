// What a Windows Recycle Bin's "$I" record says about the entry its "$R" twin holds:
// the name the entry had before it was deleted. Pure parsing of bytes a user (or
// anyone who could write the record) controls; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vorn {

// Records are 544 bytes (version 1) or 28 bytes and the path (version 2, at most
// 32,767 UTF-16 units): reading more than this is never needed.
inline constexpr std::size_t kMaxRecycleRecordBytes = 28 + 2 * 32'768;

// The last name of the original path in a version 1 record (8-byte version, 8-byte
// size, 8-byte FILETIME, a 260-unit UTF-16 field ending at its first NUL) or a
// version 2 record (the same 24 bytes, a 4-byte length in units, then the units).
// Nothing for another version, a record cut short, a length past its end, an odd
// number of path bytes, a path that is not well-formed UTF-16 or has no last name.
std::optional<std::string> recycle_record_name(std::span<const std::uint8_t> record);

}  // namespace vorn

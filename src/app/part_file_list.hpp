// The list of a running free-space job's part files, kept in a small file in the data
// folder so that part files left by a job that was killed (which can fill a disk) are
// found and deleted at the next start. Any thread; one job writes the list at a time.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

namespace vorn {

inline constexpr std::string_view kPartListFileName = "free_space_parts.json";

// "_vorn_wipe_part_<number>_<8 of a-z 0-9>.tmp": the only names the list may delete.
bool is_part_file_name(std::string_view name);

// The list file's text (a JSON array of path texts) and back; reading keeps only
// absolute paths whose file name has the part-file form.
std::string part_list_text(const std::vector<std::filesystem::path>& parts);
std::vector<std::filesystem::path> read_part_list_text(std::string_view text);

// Replaces the list with `parts`; an empty list removes it. When the data folder
// cannot take it (its volume is full) the list goes to a private folder of ours in the
// temp folder instead. False when it could be kept nowhere: then no part file may be
// made, or a crash would leave it behind unlisted.
bool record_part_files(const std::filesystem::path& app_data_folder,
                       const std::vector<std::filesystem::path>& parts);

// Start-up: deletes the listed part files that still exist (the entries themselves;
// a link is removed, never followed), then any other entry of the part-file form in
// the folders that held them (made after the last list that could be written), then
// the lists. Returns how many were deleted.
std::size_t remove_interrupted_part_files(const std::filesystem::path& app_data_folder);

}  // namespace vorn

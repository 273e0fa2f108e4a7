// Start-up clean-up of what a killed run of ours leaves in the data folder: temporary
// files of interrupted atomic writes (settings, certificates, the part list) and the
// part files of an interrupted free-space job. Run once the server owns the port, so
// a second instance never removes the files of a running first one.
#pragma once

#include <cstddef>
#include <string_view>

#include "app/data_folders.hpp"

namespace vorn {

// "<settings.json | cert_*.json | the part list | an outbox record | the central
// record's password>.tmp-<12 of a-z 0-9>": the temporary names our atomic writes use,
// and nothing else.
bool is_interrupted_write_name(std::string_view name);

// Deletes those temporary files in the data, certificate and outbox folders and the listed
// part files. Returns how many entries were deleted. Failures are ignored.
std::size_t remove_leftover_files(const DataFolders& folders);

}  // namespace vorn

// The vault's index: one summary (every member but the items) for each certificate
// file, with the file's length, inode and last-write time as they were when it was
// summarised. Start-up reads the summaries of unchanged files from here instead of
// parsing every item of every file; a file that changed, or that the index does not
// know, is read again. The files stay the truth: a lost or damaged index only costs
// time, and documents are always rendered from the files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "certificate/certificate_record.hpp"
#include "platform/folder_entries.hpp"

namespace vorn {

struct VaultIndexEntry {
  std::uint64_t size_bytes = 0;
  std::uint64_t inode = 0;
  std::int64_t write_time_ns = 0;
  SanitizationCertificate summary;  // is_summary set, no items
};

// By file name ("cert_<id>.json").
using VaultIndex = std::map<std::string, VaultIndexEntry>;

// The index lives beside the vault folder, not in it: the vault folder holds only
// certificates and their signatures.

// The index as stored; empty when it is missing or cannot be read as one.
VaultIndex read_vault_index(const std::filesystem::path& index_file);

// Replaces the stored index atomically (owner-only). Failure is harmless: the next
// start reads the files.
void write_vault_index(const std::filesystem::path& index_file, const VaultIndex& index);

// Whether `entry` still describes the listed file.
bool index_matches(const VaultIndexEntry& entry, const platform::FolderEntry& file);

// The entry for a listed file and its record's summary.
VaultIndexEntry index_entry(const platform::FolderEntry& file, const SanitizationCertificate& summary);

// The record without its items and signature, marked as a summary.
SanitizationCertificate certificate_summary(const SanitizationCertificate& certificate);

}  // namespace vorn

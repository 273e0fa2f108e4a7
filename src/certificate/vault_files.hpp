// What the vault's own files share of reading the vault folder (certificate_vault.cpp
// and vault_loading.cpp); not for use elsewhere. Same thread rules as the vault.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "certificate/certificate_vault.hpp"

namespace vorn {

// A name the vault takes for one of its files: "cert_*.json", valid UTF-8.
bool is_vault_file_name(const std::string& name);

// One vault file read whole, with its signature checked by `key` (when it has a .sig).
Result<SanitizationCertificate> read_vault_file(const std::filesystem::path& folder, const std::string& name,
                                                const Ed25519Key* key);

// After the vault's files changed: the index describes the files of the history
// records as they are now. Files the history does not hold are left to the next start.
void refresh_vault_index(const CertificateVault& vault, const std::filesystem::path& folder);

// Once nothing waits: the index is written for the whole history.
void finish_indexing(CertificateVault& vault, const std::filesystem::path& folder);

// Whether the file of `id` was found at start and waits to be indexed.
bool is_waiting(const CertificateVault& vault, std::string_view id);

}  // namespace vorn

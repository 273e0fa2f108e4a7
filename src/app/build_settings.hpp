// Addresses fixed when the program is built (CMake cache variables of the same names),
// so a vendor build points at its own servers without a code change.
#pragma once

namespace vorn {

#ifndef VORN_VENDOR_SITE_URL
#define VORN_VENDOR_SITE_URL "https://www.vorntech.example"
#endif
#ifndef VORN_UPDATE_MANIFEST_URL
#define VORN_UPDATE_MANIFEST_URL "https://downloads.vorntech.example/vornshredder/latest.json"
#endif
#ifndef VORN_DOWNLOAD_PAGE_URL
#define VORN_DOWNLOAD_PAGE_URL "https://downloads.vorntech.example/vornshredder"
#endif

// The vendor's web site: its host carries the certificate verification page.
inline constexpr const char* kVendorSiteUrl = VORN_VENDOR_SITE_URL;
// The update check's manifest and the download page used when the manifest names none.
inline constexpr const char* kUpdateManifestUrl = VORN_UPDATE_MANIFEST_URL;
inline constexpr const char* kDownloadPageUrl = VORN_DOWNLOAD_PAGE_URL;

}  // namespace vorn

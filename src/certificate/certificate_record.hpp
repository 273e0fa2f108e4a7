// The sanitization certificate: a plain value built at the end of a shred job, kept
// by the vault and rendered as JSON, CSV and HTML by separate writers. Items are
// generic JSON values so a certificate read back from disk keeps them unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "certificate/certificate_item_list.hpp"

namespace vorn {

// A whole-volume wipe's volume and what each of its stages did; the "volume" member
// of the JSON form, present only on such a job's certificate.
struct VolumeWipeRecord {
  std::string mount_point;
  std::string label;  // "" when the file system has none
  std::string device;
  std::string filesystem;  // upper case, as the certificate's own "filesystem"
  std::string media;       // "ssd", "hdd", "usb" or "unknown"
  bool is_removable = false;
  std::uint64_t total_bytes = 0;
  std::uint64_t items_shredded = 0;
  std::uint64_t items_failed = 0;
  std::uint64_t free_space_bytes_filled = 0;
  std::string free_space_outcome;  // "complete", or what cut the fill short
  std::string trim_outcome;        // "not requested", or what fstrim answered
};

// What may still keep earlier copies of the shredded files, or their names, on a Windows
// volume (NTFS or ReFS), as checked when the record was made; the "retained_copies"
// member, absent from every other record. Each text is what it means to an auditor:
// "none", a count or state with what it implies, or "not checked: <why>".
struct RetainedCopiesRecord {
  std::string volume;          // the volume's root, as the record's "mount_point" names it
  std::string shadow_copies;   // Volume Shadow Copies of the volume
  std::string change_journal;  // the USN change journal
};

// What a record says of the device, the tool and the check, and the organisation's
// own sign-off. Members appended after the items; a record written before they existed
// has none of them and is read and written back without them.
struct SanitizationEvidence {
  std::string device_make;    // "unknown" when the system does not name it
  std::string device_model;
  std::string device_serial;
  std::string tool_name;
  std::string tool_version;
  std::string verification_method;
  std::string verification_result;
  std::string validated_by;  // left empty, for whoever validates the erasure
};

// The verification result of a record whose items were not read back.
inline constexpr const char* kVerificationNotPerformed = "Not performed";

// Whether the record says its items were read back after their passes.
inline bool was_read_back(const SanitizationEvidence& evidence) {
  return evidence.verification_result != kVerificationNotPerformed;
}

// A shred job's follow-up wipe of a volume's free space is kept as an item of the record
// (its members are fixed), the row's note beginning so whether it completed or not; the
// documents show it as a stage of the job, apart from the sanitized files and folders.
inline constexpr std::string_view kFollowUpWipeNote = "Follow-up free-space wipe";

inline bool is_follow_up_wipe_note(std::string_view error) { return error.starts_with(kFollowUpWipeNote); }

struct SanitizationCertificate {
  std::string certificate_id;
  std::string organization;
  std::string operator_name;  // "operator" in the JSON form
  std::string client_company;
  std::string client_address;
  std::string client_contact;
  std::string client_notes;
  std::string hostname;
  std::string timestamp_started;
  std::string timestamp_completed;
  std::string sanitization_status;
  std::string sanitization_standard;
  std::string algorithm_name;
  std::uint64_t total_passes = 0;
  std::uint64_t total_items = 0;
  std::uint64_t total_bytes = 0;
  std::string total_size_formatted;
  std::uint64_t successful_items = 0;
  std::uint64_t failed_items = 0;
  double duration_seconds = 0.0;
  std::string storage_type;
  std::string filesystem;
  std::string mount_point;
  std::string compliance_statement;
  std::string integrity_seal_sha256;
  CertificateItemList items;
  std::optional<VolumeWipeRecord> volume;
  std::optional<RetainedCopiesRecord> retained_copies;
  std::optional<SanitizationEvidence> evidence;

  // Not members of the JSON form: the signature travels beside it. Base64 of the
  // Ed25519 signature over the exact bytes of the JSON file, and the signing key's
  // fingerprint; both empty for an unsigned record.
  std::string signature;
  std::string key_fingerprint;
  // Base64 signature over the QR code's summary line; made only for a record whose
  // file signature this installation has checked.
  std::string summary_signature;
  // Held without its items and signature (the vault keeps only summaries in memory):
  // read the record from its vault file before rendering any document of it.
  bool is_summary = false;
};

}  // namespace vorn

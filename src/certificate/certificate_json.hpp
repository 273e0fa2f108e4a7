// The certificate's JSON file form (members in declared order, indented), its strict
// reader, the integrity seal and the vault file name. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "certificate/certificate_record.hpp"
#include "util/json_text.hpp"
#include "util/status.hpp"

namespace vorn {

// The vault file text: the 26 members in declared order, two spaces a level, no line
// break at the end; item members in ascending byte order.
std::string certificate_file_text(const SanitizationCertificate& certificate);

// Makes a text a piece at a time as it is asked for: each call appends the next piece
// to its argument and returns false once that was the last.
using TextPieces = std::function<bool(std::string&)>;

// The same for a text made from a file as it is read: a fault met on the way (the file
// found damaged) ends the pieces with its status.
using FilePieces = std::function<Result<bool>(std::string&)>;

// certificate_file_text in pieces of about 64 KiB, each made only when asked for: a
// slow reader of a big record costs the time it reads, and holds the record (shared),
// never its text.
TextPieces certificate_file_pieces(std::shared_ptr<const SanitizationCertificate> certificate);

// The bytes of the record in a vault file, as they stand, in pieces of about 256 KiB
// read as they are asked for: the exact bytes its signature is over (for every file the
// vault writes, certificate_file_text of the record). The file is read through once
// before, and fails here when it is not a record in the object form (kUnsupported for
// the array form); an item found not to be JSON while the pieces are read fails the
// piece that holds it.
Result<FilePieces> certificate_file_bytes_pieces(const std::filesystem::path& file);

// SHA-256 (lower-case hex) of certificate_file_text, written piece by piece so the
// largest records are never held as one text.
std::string certificate_file_digest(const SanitizationCertificate& certificate);

// certificate_file_text of `head` (its own items left aside) with the `count` items
// `item_at` makes one at a time, handed to `sink` in pieces: how a record too big to hold
// is written straight to its file.
void write_certificate_file(const SanitizationCertificate& head, std::size_t count,
                            const std::function<Json(std::size_t)>& item_at,
                            const std::function<void(std::string_view)>& sink);

// The same members in the same order, without any white space (for serving the record
// where a compact reply is wanted).
std::string certificate_compact_text(const SanitizationCertificate& certificate);

// The record as a generic object: members in ascending byte order, a non-finite
// duration written as null. The element form of the certificate list reply.
Json certificate_json_object(const SanitizationCertificate& certificate);

// to_compact_json(certificate_json_object(certificate)), written with the items as the
// texts they are kept as: a 50,000-item record never becomes a tree of values.
std::string certificate_object_text(const SanitizationCertificate& certificate);

// Reads one certificate: an object (any member order, unknown members skipped, the
// five client/host members optional, a repeated member refused) or an array of the 26
// values in declared order. White space may surround it; nothing else may follow.
Result<SanitizationCertificate> read_certificate_text(std::string_view text);

// The "volume" member of a volume wipe's record on its own, written and read as the
// record writes and reads it (the job journal keeps it in this form too).
Json volume_wipe_json(const VolumeWipeRecord& volume);
Result<VolumeWipeRecord> read_volume_wipe_json(const Json& value);

// SHA-256 (lower-case hex) of the compact object {"certificate_id","status",
// "total_items","total_bytes"} written in exactly that order, so a seal can be
// recomputed by anyone who has the record.
std::string integrity_seal(std::string_view certificate_id, std::string_view status, std::uint64_t total_items,
                           std::uint64_t total_bytes);

// "cert_<id>.json"
std::string certificate_file_name(std::string_view certificate_id);

}  // namespace vorn

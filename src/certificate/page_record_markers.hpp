// How a saved HTML certificate carries its record for verification: the JSON file's
// exact bytes in Base64 inside a data block, and the signature and key fingerprint in
// two meta elements of the head. A page too big to carry its record names the JSON
// file's SHA-256 in a third meta element instead. The page writer and the verifier
// share these.
#pragma once

#include <string_view>

namespace vorn {

inline constexpr std::string_view kRecordBlockOpen =
    "<script type=\"application/vnd.vorn.certificate-record+base64\" id=\"vs-certificate-record\">";
inline constexpr std::string_view kSignatureAttribute = "<meta name=\"vs-signature\" content=\"";
inline constexpr std::string_view kFingerprintAttribute = "<meta name=\"vs-key-fingerprint\" content=\"";
inline constexpr std::string_view kRecordDigestAttribute = "<meta name=\"vs-record-sha256\" content=\"";
// The page's own signature, by the key that signed its record, over the whole page
// with this element's content left empty: what the page shows is then checked too.
inline constexpr std::string_view kPageSignatureAttribute = "<meta name=\"vs-page-signature\" content=\"";

}  // namespace vorn

// The parts of the HTML certificate written in their own files: the style sheet and
// drawings, and the target-asset block with Annexure A. Internal to the certificate module.
#pragma once

#include <string>

#include "certificate/html_page_values.hpp"

namespace vorn::html {

std::string style_sheet();
std::string corner_flourishes();
// The gold medallion; `verdict` (HTML) is its bottom line, "AUDIT VERIFIED" only on SUCCESS.
std::string medallion_svg(const std::string& verdict);
// The red stamp; a record that is not SUCCESS gets the exceptions wording instead of
// "certified erased".
std::string stamp_svg(bool is_success);

// The "Sanitized Target Asset(s)" section in the layout for the number of items.
std::string target_asset_section(const PageValues& page);
// Annexure A in its own frame for six or more items; empty otherwise.
std::string annexure(const PageValues& page);
// A whole-volume wipe's volume and stages; empty for any other certificate.
std::string volume_section(const SanitizationCertificate& certificate);

}  // namespace vorn::html

// The HTML certificate's panel for a whole-volume wipe: which volume, and what each
// stage did. Internal to the certificate module.
#include "certificate/html_sections.hpp"
#include "util/size_text.hpp"

namespace vorn::html {
namespace {

// Builds two side-by-side panels from the record's optional volume part: one identifies the
// volume, the other gives the result of each wipe stage. Each line goes through one row helper,
// which escapes the value but inserts the label unchanged, so labels must be fixed HTML text.
std::string volume_row(const std::string& label, std::string_view value) {
  return "<div class=\"panel-row\"><span>" + label + "</span><span>" + escape(value) + "</span></div>";
}

}  // namespace

std::string volume_section(const SanitizationCertificate& certificate) {
  // Certificates without a volume part add nothing, not even an empty panel, so the caller can
  // append the result unconditionally.
  if (!certificate.volume) return {};
  const VolumeWipeRecord& volume = *certificate.volume;
  // Values are passed raw because the row helper escapes them; escaping here as well would show
  // entities. An empty label prints "(none)" so that its row is not blank.
  return "<div class=\"panels volume-panels\"><div class=\"panel\"><h3>💽 Sanitized Volume</h3>" +
         volume_row("Mount Point", volume.mount_point) +
         volume_row("Label", volume.label.empty() ? "(none)" : volume.label) + volume_row("Device", volume.device) +
         volume_row("Filesystem", volume.filesystem) + volume_row("Capacity", format_size(volume.total_bytes)) +
         volume_row("Media", volume.media + (volume.is_removable ? " (removable)" : "")) +
         "</div><div class=\"panel\"><h3>🧹 Volume Sanitization Stages</h3>" +
         volume_row("1. Files and folders shredded",
                    std::to_string(volume.items_shredded) + " destroyed, " + std::to_string(volume.items_failed) +
                        " failed") +
         volume_row("2. Free space overwritten",
                    format_size(volume.free_space_bytes_filled) + " (" + volume.free_space_outcome + ")") +
         volume_row("3. TRIM", volume.trim_outcome) + "</div></div>";
}

}  // namespace vorn::html

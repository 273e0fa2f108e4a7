// "Privacy Masking" (settings audit.mask_paths): the user-identifying folder name in a
// path becomes "***" before the certificate is built, so no stored form holds it.
// Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// Masks the component after "/home/", "/Users/" or "<drive>:\Users\" (letters in any
// case), and the last component of `home_folder` when the path is that folder or lies
// inside it ("/root/x" with home "/root" gives "/***/x"). Other paths are unchanged.
std::string mask_user_path(std::string_view path, std::optional<std::string_view> home_folder);

// `text` (an item's error message) with every mention of the unmasked folder that
// masking `path` hides replaced by its masked form.
std::string mask_user_path_in_text(std::string_view text, std::string_view path,
                                   std::optional<std::string_view> home_folder);

}  // namespace vorn

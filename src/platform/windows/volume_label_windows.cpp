// A volume's label on Windows, from its root ("D:\").
#include <windows.h>

#include "platform/volume_label.hpp"
#include "platform/windows/windows_support.hpp"

namespace vorn::platform {

std::optional<std::string> volume_label(std::string_view device) {
  std::wstring root = wide_text(device);
  if (root.empty()) return std::nullopt;
  if (root.back() != L'\\') root.push_back(L'\\');
  wchar_t label[MAX_PATH + 1] = {};
  if (!GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0)) {
    return std::nullopt;
  }
  if (label[0] == L'\0') return std::nullopt;
  return utf8_text(label);
}

}  // namespace vorn::platform

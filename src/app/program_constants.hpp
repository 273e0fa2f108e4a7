// Fixed values of the program (the port, names, window), which no option changes.
#pragma once

#include <cstdint>
#include <string>

namespace vorn {

inline constexpr const char* kProductName = "Vorn Shredder";
inline constexpr const char* kProductVersion = "2.0.0";

inline constexpr std::uint16_t kControlPort = 8899;
inline constexpr const char* kLoopbackAddress = "127.0.0.1";
inline constexpr int kServerStartDelayMs = 150;

inline constexpr const char* kWindowTitle = "Vorn Shredder - Executive Cyber Console (Native Windows Edition)";
inline constexpr int kWindowWidth = 1080;
inline constexpr int kWindowHeight = 740;

inline constexpr const char* kLaunchLine = "[Vorn Shredder Native] Windows Cyber Console launched successfully.\n";

// "127.0.0.1:8899": the bind address, also written in the start-up lines.
inline std::string address_text(std::uint16_t port) { return std::string(kLoopbackAddress) + ":" + std::to_string(port); }

// "http://127.0.0.1:8899": the console address and the only origin allowed to read replies.
inline std::string console_origin(std::uint16_t port) { return "http://" + address_text(port); }

}  // namespace vorn

// Test helpers for the certificate documents: a scratch folder, and running the real
// tools (python3, rsvg-convert, zbarimg) that read our output back.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "util/secure_random.hpp"

namespace vorn::testing {

// A fresh folder under the temp folder, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder()
      : path_(std::filesystem::temp_directory_path() / ("vorn_docs_test_" + random_upper_hex(system_random(), 12))) {
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::filesystem::path file(std::string_view name, std::string_view content) const {
    const std::filesystem::path path = path_ / name;
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    return path;
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct CommandOutput {
  int exit_code = -1;
  std::string output;  // standard output only
};

// Runs a shell command line built by the test from its own fixed text and scratch paths.
inline CommandOutput run_command(const std::string& command) {
  CommandOutput result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = pclose(pipe);
  result.exit_code = (status >= 0 && (status & 0x7f) == 0) ? (status >> 8) & 0xff : -1;
  return result;
}

inline bool has_program(const std::string& name) {
  return run_command("command -v " + name + " >/dev/null 2>&1").exit_code == 0;
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The text zbarimg reads from an SVG picture after rsvg-convert draws it: empty when
// no code is found, nothing when the tools are missing (the caller skips).
inline std::optional<std::string> decode_qr_svg(const std::string& svg) {
  if (!has_program("rsvg-convert") || !has_program("zbarimg")) return std::nullopt;
  ScratchFolder scratch;
  const auto svg_file = scratch.file("code.svg", svg);
  const auto png_file = scratch.path() / "code.png";
  run_command("rsvg-convert -z 4 -b white -o " + quoted(png_file) + " " + quoted(svg_file) + " 2>/dev/null");
  auto result = run_command("zbarimg --quiet --raw -Sdisable -Sqrcode.enable " + quoted(png_file) + " 2>/dev/null");
  if (!result.output.empty() && result.output.back() == '\n') result.output.pop_back();
  return result.output;
}

}  // namespace vorn::testing

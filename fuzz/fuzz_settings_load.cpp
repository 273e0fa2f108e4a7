// Settings load from a settings.json holding arbitrary bytes: never throws, always
// gives a document, and a document it loads saves and loads back unchanged.
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "fuzz_support.hpp"
#include "app/settings_store.hpp"
#include "util/json_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path folder = vorn::fuzzing::scratch_folder() / "settings";
  std::filesystem::create_directories(folder);
  {
    std::ofstream file(folder / "settings.json", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const vorn::Json loaded = vorn::load_settings(folder);
  const std::string compact = vorn::to_compact_json(loaded);
  FUZZ_REQUIRE(vorn::save_settings(folder, loaded));
  FUZZ_REQUIRE(vorn::to_compact_json(vorn::load_settings(folder)) == compact);
  return 0;
}

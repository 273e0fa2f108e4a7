// Shared helpers of the fuzz targets: a temporary folder that lives as long as the
// process, a certificate record built from fuzz input, and a stop that names the
// broken invariant (libFuzzer keeps the input that reached it).
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "certificate/certificate_record.hpp"

namespace vorn::fuzzing {

[[noreturn]] inline void invariant_broken(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

#define FUZZ_REQUIRE(condition) \
  do {                          \
    if (!(condition)) ::vorn::fuzzing::invariant_broken(#condition); \
  } while (0)

// A folder made once per process and removed when it ends, in memory when /dev/shm is
// there (the stores flush every write, which a disk makes slow); nothing outside it
// is written.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code error;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "vorn-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) invariant_broken("cannot make a scratch folder");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline const std::filesystem::path& scratch_folder() {
  static const ScratchFolder folder;
  return folder.path();
}

// One item value: usually an object with the members a job writes, of any type.
inline Json fuzzed_item(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 7)) {
    case 0: return Json(input.ConsumeRandomLengthString(64));
    case 1: return Json(nullptr);
    case 2: return Json::array({input.ConsumeIntegral<int>()});
    default: break;
  }
  Json item = Json::object();
  for (const char* name : {"path", "type", "status", "error", "pre_shred_hash", "size_formatted"}) {
    switch (input.ConsumeIntegralInRange(0, 5)) {
      case 0: break;  // missing
      case 1: item[name] = input.ConsumeIntegral<std::int64_t>(); break;
      case 2: item[name] = nullptr; break;
      default: item[name] = input.ConsumeRandomLengthString(96); break;
    }
  }
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0: item["size_bytes"] = input.ConsumeIntegral<std::uint64_t>(); break;
    case 1: item["size_bytes"] = input.ConsumeIntegral<std::int64_t>(); break;
    case 2: item["size_bytes"] = input.ConsumeFloatingPoint<double>(); break;
    default: item["size_bytes"] = input.ConsumeRandomLengthString(8); break;
  }
  if (input.ConsumeBool()) item["verification_passed"] = input.ConsumeBool();
  if (input.ConsumeBool()) item["passes_completed"] = input.ConsumeIntegral<std::uint64_t>();
  return item;
}

inline SanitizationCertificate fuzzed_certificate(FuzzedDataProvider& input) {
  SanitizationCertificate c;
  for (std::string* text :
       {&c.certificate_id, &c.organization, &c.operator_name, &c.client_company, &c.client_address,
        &c.client_contact, &c.client_notes, &c.hostname, &c.timestamp_started, &c.timestamp_completed,
        &c.sanitization_status, &c.sanitization_standard, &c.algorithm_name, &c.total_size_formatted,
        &c.storage_type, &c.filesystem, &c.mount_point, &c.compliance_statement, &c.integrity_seal_sha256}) {
    *text = input.ConsumeRandomLengthString(48);
  }
  c.total_passes = input.ConsumeIntegral<std::uint64_t>();
  c.total_items = input.ConsumeIntegral<std::uint64_t>();
  c.total_bytes = input.ConsumeIntegral<std::uint64_t>();
  c.successful_items = input.ConsumeIntegral<std::uint64_t>();
  c.failed_items = input.ConsumeIntegral<std::uint64_t>();
  c.duration_seconds = input.ConsumeFloatingPoint<double>();
  const int count = input.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < count; ++i) c.items.push_back(fuzzed_item(input));
  if (input.ConsumeBool()) {
    SanitizationEvidence& e = c.evidence.emplace();
    for (std::string* text : {&e.device_make, &e.device_model, &e.device_serial, &e.tool_name, &e.tool_version,
                              &e.verification_method, &e.verification_result, &e.validated_by}) {
      *text = input.ConsumeRandomLengthString(24);
    }
  }
  return c;
}

}  // namespace vorn::fuzzing

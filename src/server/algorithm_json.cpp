// JSON form of algorithm records.
#include "server/algorithm_json.hpp"

namespace vorn {
namespace {

Json pass_type_json(const OverwritePass& pass) {
  switch (pass.pass_type) {
    case PassType::Zero: return "Zero";
    case PassType::One: return "One";
    case PassType::Fixed: return Json{{"Fixed", pass.fixed_byte}};
    case PassType::Pattern: return "Pattern";
    case PassType::Random: return "Random";
  }
  return nullptr;
}

}  // namespace

Json algorithm_to_json(const SanitizationAlgorithm& algorithm) {
  Json passes = Json::array();
  for (const OverwritePass& pass : algorithm.passes) {
    Json pattern = Json::array();
    for (std::uint8_t byte : pass.pattern) pattern.push_back(byte);
    passes.push_back(Json{{"pass_num", pass.pass_num},
                          {"pass_type", pass_type_json(pass)},
                          {"pattern", std::move(pattern)},
                          {"label", pass.label}});
  }
  return Json{{"id", algorithm.id},
              {"name", algorithm.name},
              {"standard", algorithm.standard},
              {"description", algorithm.description},
              {"total_passes", algorithm.total_passes},
              {"passes", std::move(passes)},
              {"requires_verification", algorithm.requires_verification},
              {"legacy_warning", algorithm.legacy_warning ? Json(*algorithm.legacy_warning) : Json(nullptr)}};
}

Json algorithm_listing_json() {
  Json list = Json::array();
  for (const std::string& id : algorithm_listing_order()) list.push_back(algorithm_to_json(get_algorithm(id)));
  return list;
}

}  // namespace vorn

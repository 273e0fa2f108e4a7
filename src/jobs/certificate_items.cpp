// Item objects of the certificate.
#include "jobs/certificate_items.hpp"

#include "util/size_text.hpp"

namespace vorn {

Json certificate_item_object(const ShredItemResult& result) {
  Json item = Json::object();
  item["path"] = result.path;
  item["type"] = result.type;
  item["size_bytes"] = result.size_bytes;
  item["size_formatted"] = format_size(result.size_bytes);
  item["status"] = result.status;
  item["pre_shred_hash"] = result.pre_shred_hash.value_or("N/A");
  item["passes_completed"] = result.passes_completed;
  item["verification_passed"] = result.verification_passed;
  item["error"] = result.error ? Json(*result.error) : Json(nullptr);
  return item;
}

}  // namespace vorn

// The spooled form of item results.
#include "engine/shred_types.hpp"

namespace vorn {

void ItemResultCodec::write(const ShredItemResult& result, ByteWriter& out) {
  out.text(result.path);
  out.text(result.type);
  out.text(result.status);
  out.optional_text(result.pre_shred_hash);
  out.optional_text(result.error);
  out.number(result.size_bytes);
  out.number(result.passes_completed);
  out.flag(result.verification_passed);
}

bool ItemResultCodec::read(ByteReader& in, ShredItemResult& result) {
  return in.text(result.path) && in.text(result.type) && in.text(result.status) &&
         in.optional_text(result.pre_shred_hash) && in.optional_text(result.error) && in.number(result.size_bytes) &&
         in.number(result.passes_completed) && in.flag(result.verification_passed);
}

ShredItemResult ItemResultCodec::unreadable(const Status& why) {
  ShredItemResult result;
  result.path = "(unknown item)";
  result.type = "file";
  result.status = "FAILED";
  result.error = "The result of this item could not be read back from the job's spool file: " + why.message();
  return result;
}

void count_verification(const ShredItemResult& result, ShredRunSummary& summary) {
  if (result.type != "file") return;
  ++summary.file_items;
  if (result.verification_passed) ++summary.verified_items;
}

}  // namespace vorn

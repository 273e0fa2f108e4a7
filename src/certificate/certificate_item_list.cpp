// Item texts are written by the program's compact writer and read back by the library's
// parser; a value survives the round trip unchanged.
#include "certificate/certificate_item_list.hpp"

#include <stdexcept>

namespace vorn {

CertificateItemList::CertificateItemList(std::initializer_list<Json> items) {
  for (const Json& item : items) push_back(item);
}

CertificateItemList::CertificateItemList(const std::vector<Json>& items) {
  for (const Json& item : items) push_back(item);
}

std::string_view CertificateItemList::text(std::size_t index) const {
  const std::uint64_t begin = index == 0 ? 0 : buffer_->ends[index - 1];
  return std::string_view(buffer_->text).substr(begin, buffer_->ends[index] - begin);
}

Json CertificateItemList::operator[](std::size_t index) const {
  const std::string_view item = text(index);
  return Json::parse(item.begin(), item.end());
}

CertificateItemList::Buffer& CertificateItemList::writable() {
  if (!buffer_) {
    buffer_ = std::make_shared<Buffer>();
  } else if (buffer_.use_count() > 1) {
    buffer_ = std::make_shared<Buffer>(*buffer_);
  }
  return *buffer_;
}

void CertificateItemList::push_back(const Json& item) {
  Buffer& buffer = writable();
  buffer.text += to_compact_json(item);
  buffer.ends.push_back(buffer.text.size());
}

// Splices the one text in place: changing items one by one stays linear in the list.
void CertificateItemList::set(std::size_t index, const Json& item) {
  if (index >= size()) throw std::out_of_range("certificate item index");
  Buffer& buffer = writable();
  const std::uint64_t first = index == 0 ? 0 : buffer.ends[index - 1];
  const std::uint64_t length = buffer.ends[index] - first;
  const std::string replacement = to_compact_json(item);
  buffer.text.replace(first, length, replacement);
  for (std::size_t i = index; i < buffer.ends.size(); ++i) buffer.ends[i] = buffer.ends[i] - length + replacement.size();
}

void CertificateItemList::assign(std::size_t count, const Json& item) {
  clear();
  for (std::size_t i = 0; i < count; ++i) push_back(item);
}

void CertificateItemList::shrink_to_fit() {
  if (!buffer_) return;
  Buffer& buffer = writable();
  buffer.text.shrink_to_fit();
  buffer.ends.shrink_to_fit();
}

bool operator==(const CertificateItemList& a, const CertificateItemList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a.text(i) != b.text(i) && a[i] != b[i]) return false;
  }
  return true;
}

void to_json(Json& out, const CertificateItemList& items) {
  out = Json::array();
  for (std::size_t i = 0; i < items.size(); ++i) out.push_back(items[i]);
}

}  // namespace vorn

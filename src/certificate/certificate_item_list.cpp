// Item texts are written by the program's compact writer and read back by the library's
// parser; a value survives the round trip unchanged.
#include "certificate/certificate_item_list.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace vorn {

CertificateItemList::CertificateItemList(std::initializer_list<Json> items) {
  for (const Json& item : items) push_back(item);
}

CertificateItemList::CertificateItemList(const std::vector<Json>& items) {
  for (const Json& item : items) push_back(item);
}

namespace {

// Big enough that a million items make a few hundred chunks, small enough that the
// last one's spare room does not matter.
constexpr std::size_t kChunkBytes = 1 << 20;

}  // namespace

std::string_view CertificateItemList::text(std::size_t index) const {
  const Span& span = buffer_->spans[index];
  return std::string_view(buffer_->chunks[span.chunk]).substr(span.offset, span.length);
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
  const std::string text = to_compact_json(item);
  if (text.size() > UINT32_MAX) throw std::length_error("certificate item text");
  if (buffer.chunks.empty() || buffer.chunks.back().size() + text.size() > buffer.chunks.back().capacity()) {
    if (buffer.chunks.size() >= UINT32_MAX) throw std::length_error("certificate item chunks");
    buffer.chunks.emplace_back().reserve(std::max(kChunkBytes, text.size()));
  }
  std::string& chunk = buffer.chunks.back();
  buffer.spans.push_back({static_cast<std::uint32_t>(buffer.chunks.size() - 1), static_cast<std::uint32_t>(chunk.size()),
                          static_cast<std::uint32_t>(text.size())});
  chunk += text;
}

// Splices the text in place in its chunk: changing items one by one stays linear in
// the list.
void CertificateItemList::set(std::size_t index, const Json& item) {
  if (index >= size()) throw std::out_of_range("certificate item index");
  Buffer& buffer = writable();
  const std::string replacement = to_compact_json(item);
  const Span old = buffer.spans[index];
  std::string& chunk = buffer.chunks[old.chunk];
  if (chunk.size() - old.length + replacement.size() > UINT32_MAX) throw std::length_error("certificate item chunk");
  chunk.replace(old.offset, old.length, replacement);
  buffer.spans[index].length = static_cast<std::uint32_t>(replacement.size());
  for (std::size_t i = index + 1; i < buffer.spans.size() && buffer.spans[i].chunk == old.chunk; ++i) {
    buffer.spans[i].offset = static_cast<std::uint32_t>(buffer.spans[i].offset - old.length + replacement.size());
  }
}

void CertificateItemList::assign(std::size_t count, const Json& item) {
  clear();
  for (std::size_t i = 0; i < count; ++i) push_back(item);
}

void CertificateItemList::shrink_to_fit() {
  if (!buffer_) return;
  Buffer& buffer = writable();
  if (!buffer.chunks.empty()) buffer.chunks.back().shrink_to_fit();
  buffer.spans.shrink_to_fit();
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

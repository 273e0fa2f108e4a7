// The items of a certificate, kept as their compact JSON texts in a few large chunks
// instead of a tree of nodes per item: a 10,000-item record takes a few MiB instead of
// tens. Chunks of fixed size, not one growing text: growing a 300 MB text by doubling
// held it twice while it was copied, and so did trimming its spare room.
// Copies share the buffer (the last certificate, the history record and the records
// handed to replies are one buffer); a change to a shared list copies it first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/json_text.hpp"

namespace vorn {

class CertificateItemList {
 public:
  // Yields each item as a freshly parsed value.
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Json;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Json;

    const_iterator(const CertificateItemList* list, std::size_t index) : list_(list), index_(index) {}
    Json operator*() const { return (*list_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }

   private:
    const CertificateItemList* list_;
    std::size_t index_;
  };

  CertificateItemList() = default;
  CertificateItemList(std::initializer_list<Json> items);
  CertificateItemList(const std::vector<Json>& items);  // NOLINT: a list reads as its items

  std::size_t size() const { return buffer_ ? buffer_->spans.size() : 0; }
  bool empty() const { return size() == 0; }
  // The compact JSON text of item `index`. REQUIRES: index < size().
  std::string_view text(std::size_t index) const;
  // Item `index` parsed. REQUIRES: index < size().
  Json operator[](std::size_t index) const;
  Json front() const { return (*this)[0]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  void push_back(const Json& item);
  void set(std::size_t index, const Json& item);
  void assign(std::size_t count, const Json& item);
  void clear() { buffer_.reset(); }
  // Gives back the spare room left by growing.
  void shrink_to_fit();

  friend bool operator==(const CertificateItemList& a, const CertificateItemList& b);

 private:
  // Where an item's text lies. Items fill the chunks in order, so the items of one
  // chunk are a run of consecutive indexes.
  struct Span {
    std::uint32_t chunk;
    std::uint32_t offset;
    std::uint32_t length;
  };
  struct Buffer {
    std::vector<std::string> chunks;  // the items' texts one after another
    std::vector<Span> spans;          // one per item
  };
  Buffer& writable();

  std::shared_ptr<Buffer> buffer_;
};

// The list as a JSON array (for the generic record object).
void to_json(Json& out, const CertificateItemList& items);

}  // namespace vorn

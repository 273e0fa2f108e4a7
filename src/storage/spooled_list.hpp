// A list of plain records kept in a RecordSpool: in a spool file when given a folder,
// so it costs 12 bytes an element in memory, else in memory. Elements are read back as
// fresh values. `Codec` gives:
//   using Value = ...;
//   static void write(const Value&, ByteWriter&);
//   static bool read(ByteReader&, Value&);        // false for a damaged record
//   static Value unreadable(const Status& why);   // the stand-in for one not read back
#pragma once

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>

#include "storage/record_spool.hpp"
#include "util/byte_record.hpp"

namespace vorn {

template <typename Codec>
class SpooledList {
 public:
  using value_type = typename Codec::Value;

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = typename Codec::Value;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    const_iterator() = default;
    const_iterator(const SpooledList* list, std::size_t index) : list_(list), index_(index) {}
    const value_type operator*() const { return (*list_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }

   private:
    const SpooledList* list_ = nullptr;
    std::size_t index_ = 0;
  };

  SpooledList() = default;
  explicit SpooledList(const std::filesystem::path& folder) : spool_(folder) {}
  SpooledList(std::initializer_list<value_type> values) {
    for (const value_type& value : values) push_back(value);
  }

  std::size_t size() const { return spool_.size(); }
  bool empty() const { return size() == 0; }
  void reserve(std::size_t) {}  // records are appended, never moved

  void push_back(const value_type& value) { spool_.push_back(encoded(value)); }
  void set(std::size_t index, const value_type& value) { spool_.replace(index, encoded(value)); }

  // REQUIRES: index < size().
  Result<value_type> get(std::size_t index) const {
    Result<std::string> record = spool_.at(index);
    if (!record.is_ok()) return record.status();
    value_type value{};
    ByteReader reader(record.value());
    if (!Codec::read(reader, value) || !reader.at_end()) {
      return Status::io_error("the record read back from the spool is damaged");
    }
    return value;
  }
  // Const, so a change made to the copy by mistake does not compile: use set().
  const value_type operator[](std::size_t index) const {
    Result<value_type> value = get(index);
    return value.is_ok() ? std::move(value).value() : Codec::unreadable(value.status());
  }
  const value_type at(std::size_t index) const {
    if (index >= size()) throw std::out_of_range("spooled list index out of range");
    return (*this)[index];
  }
  const value_type front() const { return (*this)[0]; }
  const value_type back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  void clear() { spool_.clear(); }
  bool is_spooled() const { return spool_.is_spooled(); }

 private:
  static std::string encoded(const value_type& value) {
    std::string record;
    ByteWriter writer(record);
    Codec::write(value, writer);
    return record;
  }

  RecordSpool spool_;
};

}  // namespace vorn

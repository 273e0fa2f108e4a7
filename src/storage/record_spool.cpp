// Record spool: a file part, then a memory part (the pending write, or fixed chunks once
// the file is given up), addressed by one running byte position.
#include "storage/record_spool.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vorn {
namespace {

constexpr std::size_t kFlushBytes = 256 * 1024;
constexpr std::size_t kChunkBytes = 1 << 20;
// Records are mostly read in order: one read fills a window many records long, as a
// read per record costs a system call each (dear on a virtual machine).
constexpr std::size_t kWindowBytes = 256 * 1024;

}  // namespace

RecordSpool::RecordSpool(const std::filesystem::path& folder) {
  // No key, no file: the records are never written as they are.
  cipher_ = OffsetCipher::create();
  if (!cipher_) return;
  Result<platform::SpoolFile> file = platform::SpoolFile::create(folder);
  if (file.is_ok()) {
    file_.emplace(std::move(file).value());
    is_file_healthy_ = true;
  }
}

RecordSpool::RecordSpool(const RecordSpool& other) { *this = other; }

RecordSpool& RecordSpool::operator=(const RecordSpool& other) {
  if (this == &other) return *this;
  // The copy has no folder, so it fills memory chunks. A record that cannot be read back becomes
  // an empty one, which keeps the indexes after it in step with the source.
  RecordSpool copy;
  for (std::size_t i = 0; i < other.size(); ++i) {
    Result<std::string> record = other.at(i);
    copy.push_back(record.is_ok() ? std::string_view(record.value()) : std::string_view());
  }
  // The move picks the defaulted move assignment; a plain copy would call this operator again
  // without end.
  return *this = std::move(copy);
}

void RecordSpool::flush_pending() {
  if (pending_.empty()) return;
  std::string sealed = pending_;
  cipher_->apply(file_end_, sealed.data(), sealed.size());
  if (file_->write_at(file_end_, sealed).is_ok()) {
    file_end_ += pending_.size();
    pending_.clear();
    return;
  }
  // The disk is full or failing: what is written stays readable, the rest lives here.
  is_file_healthy_ = false;
  std::string held;
  held.swap(pending_);
  end_ = file_end_;
  (void)append(held);
}

std::uint64_t RecordSpool::append(std::string_view record) {
  const std::uint64_t position = end_;
  if (is_file_healthy_) {
    pending_ += record;
    end_ += record.size();
    if (pending_.size() >= kFlushBytes) flush_pending();
    return position;
  }
  end_ += record.size();
  while (!record.empty()) {
    // A chunk is filled to the last byte before the next is begun, as copy_from_memory finds a
    // chunk by division alone. Byte 1500000 of the memory part is byte 451424 of chunk 1.
    if (chunks_.empty() || chunks_.back().size() == kChunkBytes) {
      chunks_.emplace_back();
      chunks_.back().reserve(kChunkBytes);
    }
    const std::size_t room = kChunkBytes - chunks_.back().size();
    chunks_.back() += record.substr(0, room);
    record.remove_prefix(std::min(room, record.size()));
  }
  return position;
}

void RecordSpool::push_back(std::string_view record) {
  const std::uint64_t position = append(record);
  offsets_.push_back(position);
  // REQUIRES: a record shorter than 4 GiB, as its length is kept in 32 bits.
  lengths_.push_back(static_cast<std::uint32_t>(record.size()));
}

void RecordSpool::replace(std::size_t index, std::string_view record) {
  const std::uint64_t position = append(record);
  offsets_[index] = position;
  lengths_[index] = static_cast<std::uint32_t>(record.size());
}

void RecordSpool::copy_from_memory(std::uint64_t position, char* out, std::size_t length) const {
  std::uint64_t at = position - file_end_;
  if (is_file_healthy_) {
    std::memcpy(out, pending_.data() + at, length);
    return;
  }
  while (length > 0) {
    const std::string& chunk = chunks_[at / kChunkBytes];
    const std::size_t within = at % kChunkBytes;
    const std::size_t part = std::min(length, chunk.size() - within);
    std::memcpy(out, chunk.data() + within, part);
    out += part;
    length -= part;
    at += part;
  }
}

Result<std::string> RecordSpool::at(std::size_t index) const {
  std::string record(lengths_[index], '\0');
  const std::uint64_t position = offsets_[index];
  if (position < file_end_) {
    const bool is_in_window = position >= window_start_ && position + record.size() <= window_start_ + window_.size();
    if (!is_in_window && record.size() > kWindowBytes) {
      if (Status read = file_->read_at(position, record.data(), record.size()); !read.is_ok()) return read;
      cipher_->apply(position, record.data(), record.size());
      return record;
    }
    if (!is_in_window) {
      window_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindowBytes, file_end_ - position)));
      window_start_ = position;
      if (Status read = file_->read_at(position, window_.data(), window_.size()); !read.is_ok()) {
        window_.clear();
        return read;
      }
      cipher_->apply(window_start_, window_.data(), window_.size());
    }
    std::memcpy(record.data(), window_.data() + (position - window_start_), record.size());
  } else {
    copy_from_memory(position, record.data(), record.size());
  }
  return record;
}

// The new spool has no folder, so records added after this stay in memory.
void RecordSpool::clear() { *this = RecordSpool(); }

}  // namespace vorn

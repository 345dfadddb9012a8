/*
 * Stores each row as a count of values followed by each value after its length, appended to
 * reserved string blocks. rows_ keeps the block index and offset where each row starts. Row and
 * its iterators decode these numbers as they go, so size(), operator[] and stepping all read from
 * the row's start. push_back measures a row before writing it, so the chosen block never outgrows
 * its reservation and views taken earlier stay valid.
 */
#include "engine/row_list.h"

#include <algorithm>

#include "platform/heap.h"

namespace tavimo {
namespace {

// Blocks start small (most sets are a few rows) and double up to a quarter
// megabyte; a set past that is large and takes blocks large enough to hold
// whole large pages of memory (see PreferLargePages).
constexpr size_t kFirstBlock = 4 * 1024;
constexpr size_t kLastSmallBlock = 256 * 1024;
constexpr size_t kLargeBlock = 8 * 1024 * 1024;

// Sizes run 4 KiB, 8 KiB and so on by doubling; once the last capacity reaches 256 KiB, every
// later block is 8 MiB, or larger when one row needs more.
size_t NextBlock(size_t last) { return last >= kLastSmallBlock ? kLargeBlock : 2 * last; }

// Lengths and counts are written seven bits to a byte, low bits first, the
// high bit set on every byte but the last.
void PutNumber(std::string& out, size_t n) {
  // For example, 300 is written as 0xAC (its low seven bits 0x2C with the high bit set) and then
  // 0x02.
  while (n >= 0x80) {
    out.push_back(static_cast<char>((n & 0x7F) | 0x80));
    n >>= 7;
  }
  out.push_back(static_cast<char>(n));
}

// Counts the bytes PutNumber writes for n, so push_back can ask for exact room: 127 takes 1 byte
// and 300 takes 2.
size_t NumberSize(size_t n) {
  size_t size = 1;
  for (; n >= 0x80; n >>= 7) ++size;
  return size;
}

// Leaves `at` just past the last byte read; it stops at the first byte whose high bit is clear.
size_t GetNumber(const char*& at) {
  size_t n = 0;
  for (int shift = 0;; shift += 7) {
    auto byte = static_cast<unsigned char>(*at++);
    n |= static_cast<size_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return n;
  }
}

template <typename Values>
bool SameValues(const RowList::Row& row, const Values& values) {
  return row.size() == values.size() && std::equal(row.begin(), row.end(), values.begin());
}

template <typename Rows>
bool SameRows(const RowList& list, const Rows& rows) {
  if (list.size() != rows.size()) return false;
  auto other = rows.begin();
  for (RowList::Row row : list) {
    if (!(row == *other++)) return false;
  }
  return true;
}

}  // namespace

std::string_view RowList::Row::const_iterator::operator*() const {
  const char* at = at_;
  size_t length = GetNumber(at);
  return std::string_view(at, length);
}

RowList::Row::const_iterator& RowList::Row::const_iterator::operator++() {
  // Skips the length and the value it names; when left_ reaches 0 the iterator equals end(), since
  // equality compares left_ only.
  size_t length = GetNumber(at_);
  at_ += length;
  --left_;
  return *this;
}

RowList::Row::const_iterator RowList::Row::const_iterator::operator++(int) {
  const_iterator before = *this;
  ++*this;
  return before;
}

size_t RowList::Row::size() const {
  const char* at = at_;
  return GetNumber(at);
}

std::string_view RowList::Row::operator[](size_t n) const {
  const_iterator value = begin();
  for (; n > 0; --n) ++value;
  return *value;
}

RowList::Row::const_iterator RowList::Row::begin() const {
  const char* at = at_;
  size_t count = GetNumber(at);
  // A row with no values starts at the default iterator, which equals end(), so loops over it do
  // nothing.
  return count == 0 ? const_iterator() : const_iterator(at, count);
}

bool RowList::Row::operator==(const Row& other) const { return SameValues(*this, other); }

bool RowList::Row::operator==(const std::vector<std::string>& values) const {
  return SameValues(*this, values);
}

RowList::RowList(std::initializer_list<std::vector<std::string>> rows) {
  for (const std::vector<std::string>& row : rows) push_back(row);
}

RowList::RowList(const std::vector<std::vector<std::string>>& rows) {
  for (const std::vector<std::string>& row : rows) push_back(row);
}

std::string& RowList::BlockWithRoom(size_t bytes) {
  if (!blocks_.empty()) {
    std::string& last = blocks_.back();
    // Offsets of rows are kept in 32 bits.
    if (last.capacity() - last.size() >= bytes && last.size() <= UINT32_MAX) return last;
  }
  size_t size = blocks_.empty() ? kFirstBlock : NextBlock(blocks_.back().capacity());
  std::string& block = blocks_.emplace_back();
  // Reserving at least `bytes` keeps a whole row in a single block, however long the row is.
  block.reserve(std::max(size, bytes));
  PreferLargePages(block.data(), block.capacity());
  return block;
}

void RowList::push_back(const std::vector<std::string>& values) {
  size_t bytes = NumberSize(values.size());
  for (const std::string& value : values) bytes += NumberSize(value.size()) + value.size();
  std::string& block = BlockWithRoom(bytes);
  // The place is taken before writing, so its offset is where the row's count goes.
  rows_.push_back(
      Place{static_cast<uint32_t>(blocks_.size() - 1), static_cast<uint32_t>(block.size())});
  PutNumber(block, values.size());
  for (const std::string& value : values) {
    PutNumber(block, value.size());
    block.append(value);
  }
}

void RowList::clear() {
  blocks_.clear();
  rows_.clear();
}

RowList::Row RowList::operator[](size_t i) const {
  const Place& place = rows_[i];
  return Row(blocks_[place.block].data() + place.offset);
}

bool RowList::operator==(const RowList& other) const { return SameRows(*this, other); }

bool RowList::operator==(const std::vector<std::vector<std::string>>& rows) const {
  return SameRows(*this, rows);
}

}  // namespace tavimo

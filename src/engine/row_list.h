// The rows of a result set, held compactly: each row's values back to back
// in large blocks of text, every value after its length, so that a large
// result costs little more than the bytes of its values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace tavimo {

class RowList {
 public:
  // One row: its values in order, as views into the list, valid while the
  // list is neither changed nor destroyed.
  class Row {
   public:
    class const_iterator {
     public:
      using iterator_category = std::input_iterator_tag;
      using value_type = std::string_view;
      using difference_type = std::ptrdiff_t;
      using pointer = const std::string_view*;
      using reference = std::string_view;

      const_iterator() = default;
      std::string_view operator*() const;
      const_iterator& operator++();
      const_iterator operator++(int);
      bool operator==(const const_iterator& other) const { return left_ == other.left_; }

     private:
      friend class Row;
      const_iterator(const char* at, size_t left) : at_(at), left_(left) {}
      const char* at_ = nullptr;  // the length of the current value
      size_t left_ = 0;           // values from the current one to the end
    };
    using iterator = const_iterator;
    using value_type = std::string_view;

    size_t size() const;
    bool empty() const { return size() == 0; }
    // Value n (from 0); n must be below size().
    std::string_view operator[](size_t n) const;
    const_iterator begin() const;
    const_iterator end() const { return const_iterator(); }

    bool operator==(const Row& other) const;
    bool operator==(const std::vector<std::string>& values) const;

   private:
    friend class RowList;
    explicit Row(const char* at) : at_(at) {}
    const char* at_;  // the row's count of values
  };

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Row;
    using difference_type = std::ptrdiff_t;
    using pointer = const Row*;
    using reference = Row;

    const_iterator() = default;
    Row operator*() const { return (*list_)[index_]; }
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
    friend class RowList;
    const_iterator(const RowList* list, size_t index) : list_(list), index_(index) {}
    const RowList* list_ = nullptr;
    size_t index_ = 0;
  };
  using iterator = const_iterator;
  using value_type = Row;

  RowList() = default;
  RowList(std::initializer_list<std::vector<std::string>> rows);
  // Lists convert from rows of strings, as tests and callers write them.
  RowList(const std::vector<std::vector<std::string>>& rows);

  // Appends a row of the given values. (Named as the standard containers
  // are, as are size, empty and clear, since it stands in for one.)
  void push_back(const std::vector<std::string>& values);
  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  void clear();

  Row operator[](size_t i) const;
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, rows_.size()); }

  bool operator==(const RowList& other) const;
  bool operator==(const std::vector<std::vector<std::string>>& rows) const;

 private:
  struct Place {
    uint32_t block;
    uint32_t offset;
  };
  // A block with room for `bytes` more at its end.
  std::string& BlockWithRoom(size_t bytes);

  std::vector<std::string> blocks_;  // never grown past their capacity
  std::vector<Place> rows_;
};

}  // namespace tavimo

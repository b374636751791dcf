// The program-wide tables, indexed by the signed 32-bit numbers that the
// formats count in (map slots, chunks, pages, sprites), so that no index needs
// a cast. Table<T> holds as many entries as its stage gives it, FixedTable<T, N>
// always N. Like the containers they extend, neither checks an index; `holds`
// tells whether one lies in the table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace unpack {

template <typename T>
class Table : public std::vector<T> {
 public:
  using std::vector<T>::vector;

  T& operator[](int32_t i) { return std::vector<T>::operator[](static_cast<std::size_t>(i)); }
  const T& operator[](int32_t i) const {
    return std::vector<T>::operator[](static_cast<std::size_t>(i));
  }
  int32_t count() const { return static_cast<int32_t>(this->size()); }
  bool holds(int32_t i) const { return i >= 0 && i < count(); }

  // `count` value-initialised entries, or `count` copies of `value`; none for
  // a count of 0 or less.
  void Reset(int32_t count) {
    this->clear();
    this->resize(Size(count));
  }
  void Reset(int32_t count, const T& value) { this->assign(Size(count), value); }

 private:
  static std::size_t Size(int32_t count) { return count > 0 ? static_cast<std::size_t>(count) : 0; }
};

template <typename T, int32_t N>
struct FixedTable : std::array<T, static_cast<std::size_t>(N)> {
  using Base = std::array<T, static_cast<std::size_t>(N)>;

  T& operator[](int32_t i) { return Base::operator[](static_cast<std::size_t>(i)); }
  const T& operator[](int32_t i) const { return Base::operator[](static_cast<std::size_t>(i)); }
  static constexpr int32_t count() { return N; }
  static constexpr bool holds(int32_t i) { return i >= 0 && i < N; }
};

}  // namespace unpack

// Path scheme: every file name is a literal prefix (directory, base name and a
// dot) followed by the variant's EXTENSION, built in an 80-byte buffer.
// Inputs lie under "data/original/", outputs under "romfiles/", both relative
// to the directory the conversion runs in.
#pragma once

#include <array>
#include <cstring>

#include "base/variants.hpp"

namespace unpack {

struct Path {
  std::array<char, 80> text{};
  const char* c_str() const { return text.data(); }
};

// Copies the prefix with its terminator, then EXTENSION over the terminator.
inline Path BuildPath(const char* prefix, const Variant& variant) {
  Path path;
  const std::size_t length = std::strlen(prefix);
  if (length + 4 > path.text.size()) return path;  // never for the program's prefixes
  std::memcpy(path.text.data(), prefix, length + 1);
  std::memcpy(path.text.data() + length, variant.EXTENSION, 4);
  return path;
}

}  // namespace unpack

#include "inspect/formats/digest.hpp"

#include <xxhash.h>

#include <cstdio>

namespace unpack::inspect {

uint64_t Xxh64(std::span<const uint8_t> bytes) {
  return XXH64(bytes.data(), bytes.size(), 0);
}

std::string DigestText(std::span<const uint8_t> bytes) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(Xxh64(bytes)));
  return text;
}

}  // namespace unpack::inspect

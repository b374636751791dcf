// The digest of an exported file: XXH64 (seed 0) of its bytes, by libxxhash,
// written as 16 lower-case hexadecimal digits, the form xxhsum -H1 prints. A
// fast hash that tells an edited file from the one export wrote; it is no
// protection against a file made to match.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace unpack::inspect {

uint64_t Xxh64(std::span<const uint8_t> bytes);
std::string DigestText(std::span<const uint8_t> bytes);  // "ef46db3751d8e999" for no bytes

// The same digest of bytes given a part at a time.
class Digester {
 public:
  Digester();
  ~Digester();
  Digester(const Digester&) = delete;
  Digester& operator=(const Digester&) = delete;
  void Add(std::span<const uint8_t> bytes);
  std::string Text() const;

 private:
  void* state_;  // XXH64_state_t
};

}  // namespace unpack::inspect

#include "tools/inspect/formats/digest.hpp"

#include <bit>
#include <cstdio>

#include "fileio/byte_order.hpp"

namespace unpack::inspect {
namespace {

// Format notes: XXH64 reads the bytes as little-endian 64-bit words, 32 bytes
// a stripe in four lanes, then the words, the 32-bit word and the bytes that
// are left, and mixes the result (the avalanche).
constexpr uint64_t kP1 = 11400714785074694791u;
constexpr uint64_t kP2 = 14029467366897019727u;
constexpr uint64_t kP3 = 1609587929392839161u;
constexpr uint64_t kP4 = 9650029242287828579u;
constexpr uint64_t kP5 = 2870177450012600261u;

uint64_t Round(uint64_t lane, uint64_t word) {
  return std::rotl(lane + word * kP2, 31) * kP1;
}

uint64_t Merge(uint64_t hash, uint64_t lane) {
  return (hash ^ Round(0, lane)) * kP1 + kP4;
}

}  // namespace

uint64_t Xxh64(std::span<const uint8_t> bytes) {
  const std::size_t size = bytes.size();
  std::size_t at = 0;
  uint64_t hash = kP5;
  if (size >= 32) {
    uint64_t lanes[4] = {kP1 + kP2, kP2, 0, 0 - kP1};
    for (; at + 32 <= size; at += 32) {
      for (std::size_t l = 0; l < 4; ++l) lanes[l] = Round(lanes[l], LoadLe64(bytes, at + 8 * l));
    }
    hash = std::rotl(lanes[0], 1) + std::rotl(lanes[1], 7) + std::rotl(lanes[2], 12) +
           std::rotl(lanes[3], 18);
    for (const uint64_t lane : lanes) hash = Merge(hash, lane);
  }
  hash += size;
  for (; at + 8 <= size; at += 8)
    hash = std::rotl(hash ^ Round(0, LoadLe64(bytes, at)), 27) * kP1 + kP4;
  if (at + 4 <= size) {
    hash = std::rotl(hash ^ uint64_t{LoadLe32(bytes, at)} * kP1, 23) * kP2 + kP3;
    at += 4;
  }
  for (; at < size; ++at) hash = std::rotl(hash ^ bytes[at] * kP5, 11) * kP1;
  hash ^= hash >> 33;
  hash *= kP2;
  hash ^= hash >> 29;
  hash *= kP3;
  return hash ^ (hash >> 32);
}

std::string DigestText(std::span<const uint8_t> bytes) {
  // Sixteen digits plus the terminating NUL; zero padding keeps small hashes full length.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(Xxh64(bytes)));
  return text;
}

}  // namespace unpack::inspect

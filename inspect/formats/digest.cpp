/*
 * Wraps libxxhash so that a whole buffer and a Digester fed in parts, both with seed 0, give the
 * same text for the same bytes.
 */
#include "inspect/formats/digest.hpp"

#include <xxhash.h>

#include <cstdio>
#include <new>

namespace unpack::inspect {
namespace {

std::string Hex(uint64_t value) {
  // Sixteen digits and the terminating null; %016llx keeps leading zeros.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

XXH64_state_t* State(void* state) {
  return static_cast<XXH64_state_t*>(state);
}

}  // namespace

uint64_t Xxh64(std::span<const uint8_t> bytes) {
  return XXH64(bytes.data(), bytes.size(), 0);
}

std::string DigestText(std::span<const uint8_t> bytes) {
  return Hex(Xxh64(bytes));
}

Digester::Digester() : state_(XXH64_createState()) {
  if (state_ == nullptr) throw std::bad_alloc();
  XXH64_reset(State(state_), 0);
}

Digester::~Digester() {
  XXH64_freeState(State(state_));
}

void Digester::Add(std::span<const uint8_t> bytes) {
  XXH64_update(State(state_), bytes.data(), bytes.size());
}

std::string Digester::Text() const {
  // Reading the digest leaves the state unchanged, so more bytes may be added afterwards.
  return Hex(XXH64_digest(State(state_)));
}

}  // namespace unpack::inspect

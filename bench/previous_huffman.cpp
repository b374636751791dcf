// The table decoder the programs used before the 12-bit one, kept unchanged
// so that unpack-bench measures the new decoder against it in the same run.
// It looks up 10 bits at a time, at most 4 codes an entry, and walks every
// code longer than the window bit by bit.
#include "bench/previous_huffman.hpp"

#include <cstring>

#include "fileio/byte_order.hpp"

namespace unpack::bench {
namespace {

constexpr uint32_t kWindowMask = (1u << kTenBitLookupBits) - 1;
constexpr uint8_t kMostBytesPerEntry = kTenBitMostBytes;

// What a child names, read through its low 16 bits.
struct Child {
  uint32_t value;
  bool leaf() const { return value < 256; }
  bool inside() const { return value - 256 < kHuffNodes; }  // a branch to a node of the table
};

Child Take(const HuffNode& node, bool one) {
  return {static_cast<uint16_t>(one ? node.child1 : node.child0)};
}

TenBitLookup WalkWindow(std::span<const HuffNode, kHuffNodes> dictionary, uint32_t window) {
  TenBitLookup entry;
  uint32_t node = kHuffHead;
  for (uint8_t bit = 0; bit < kTenBitLookupBits; ++bit) {
    const Child child = Take(dictionary[node], ((window >> bit) & 1) != 0);
    if (child.leaf()) {
      entry.bytes[entry.count] = static_cast<uint8_t>(child.value);
      entry.bits = static_cast<uint8_t>(bit + 1);
      node = kHuffHead;
      if (++entry.count == kMostBytesPerEntry) return entry;
    } else if (child.inside()) {
      node = child.value - 256;
    } else {
      // With codes decoded before it, the entry ends after them and the next
      // lookup meets the bad branch first.
      if (entry.count == 0) {
        entry.bits = static_cast<uint8_t>(bit + 1);
        entry.node = static_cast<uint16_t>(child.value - 256);
      }
      return entry;
    }
  }
  if (entry.count == 0) {
    entry.bits = kTenBitLookupBits;
    entry.node = static_cast<uint16_t>(node);
  }
  return entry;
}

uint64_t LoadLittleEndian64(const uint8_t* bytes) {
  return LoadLe64({bytes, 8});
}

// The compressed bytes as a stream of bits addressed by their position; bits
// past the end read as 0 (callers check positions against `size_bits`).
class BitSource {
 public:
  explicit BitSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint64_t size_bits() const { return uint64_t{bytes_.size()} * 8; }

  bool bit(uint64_t position) const { return ((bytes_[position >> 3] >> (position & 7)) & 1) != 0; }

  // The kTenBitLookupBits bits from `position`, the first in bit 0.
  uint32_t window(uint64_t position) const {
    const std::size_t first = static_cast<std::size_t>(position >> 3);
    uint64_t word = 0;
    if (bytes_.size() - first >= sizeof word) {
      word = LoadLittleEndian64(bytes_.data() + first);
    } else {
      uint8_t tail[sizeof word] = {};  // the bytes left, then zeros
      std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(first), bytes_.end(), tail);
      word = LoadLe64(tail);
    }
    return static_cast<uint32_t>(word >> (position & 7)) & kWindowMask;
  }

 private:
  std::span<const uint8_t> bytes_;
};

// Decodes whole entries from bit `position` on, four between two refills of a
// 64-bit bit buffer, while the next 8-byte load lies inside the source and
// four entries fit in the output; stops before the first entry that does not
// complete a code. Each refill tops the buffer up to 56 bits or more; the bits
// above those counted are the next bits of the stream already, so topping up
// again sets them to what they hold.
void DecodeWhileFar(std::span<const uint8_t> source, std::span<uint8_t> out,
                    const TenBitLookup* lookup, uint64_t& position, std::size_t& produced) {
  constexpr std::size_t kEntriesPerRefill = 4;
  constexpr std::size_t kLoadBytes = 8;
  std::size_t next = static_cast<std::size_t>(position >> 3);  // the byte the next load starts at
  if (source.size() < kLoadBytes || next > source.size() - kLoadBytes) return;
  uint64_t buffer = 0;
  uint32_t available = 0;  // bits of `buffer` counted, from bit 0 up
  const auto refill = [&] {
    buffer |= LoadLittleEndian64(source.data() + next) << available;
    next += (63 - available) >> 3;
    available |= 56;
  };
  refill();
  buffer >>= position & 7;
  available -= static_cast<uint32_t>(position & 7);

  bool whole = true;
  while (whole && out.size() - produced >= kEntriesPerRefill * kMostBytesPerEntry &&
         source.size() - next >= kLoadBytes) {
    refill();
    for (std::size_t k = 0; k < kEntriesPerRefill; ++k) {
      const TenBitLookup& entry = lookup[buffer & kWindowMask];
      if (entry.count == 0) {
        whole = false;
        break;
      }
      std::memcpy(out.data() + produced, entry.bytes, kMostBytesPerEntry);
      produced += entry.count;
      buffer >>= entry.bits;
      available -= entry.bits;
    }
  }
  position = uint64_t{next} * 8 - available;
}

}  // namespace

TenBitTable BuildTenBitTable(std::span<const HuffNode, kHuffNodes> dictionary) {
  TenBitTable table;
  std::copy(dictionary.begin(), dictionary.end(), table.dictionary.begin());
  table.lookup.resize(std::size_t{1} << kTenBitLookupBits);
  for (uint32_t window = 0; window <= kWindowMask; ++window) {
    table.lookup[window] = WalkWindow(dictionary, window);
  }
  return table;
}

HuffResult HuffExpandTenBit(std::span<const uint8_t> source, std::span<uint8_t> dest,
                            int32_t length, const TenBitTable& table) {
  if (table.lookup.empty() || length < 0 || static_cast<std::size_t>(length) > dest.size()) {
    return CAL_HuffExpandBitwise(source, dest, length, table.dictionary);
  }
  const std::span<uint8_t> out = dest.first(static_cast<std::size_t>(length));
  const BitSource bits(source);
  const uint64_t end = bits.size_bits();
  const std::size_t wanted = out.size();
  std::size_t produced = 0;
  uint64_t position = 0;
  HuffResult result;

  while (produced < wanted) {
    DecodeWhileFar(source, out, table.lookup.data(), position, produced);
    if (produced == wanted) break;
    // Near either end, or at a code that the table does not complete: one
    // entry checked against the end of the stream, or one code bit by bit.
    uint32_t node = kHuffHead;
    {
      const TenBitLookup& entry = table.lookup[bits.window(position)];
      if (entry.bits <= end - position && entry.count <= wanted - produced) {
        if (entry.count > 0) {
          std::copy_n(entry.bytes, entry.count,
                      out.begin() + static_cast<std::ptrdiff_t>(produced));
          produced += entry.count;
          position += entry.bits;
          continue;
        }
        if (entry.node >= 256) {
          result.fault = HuffFault::kBadBranch;
          result.bad_node = entry.node;
          break;
        }
        node = entry.node;  // a long code: walk on from where the window left it
        position += entry.bits;
      }
    }
    // One code (or the rest of one) a bit at a time.
    for (;;) {
      if (position >= end) {
        result.fault = HuffFault::kSourceEnded;
        break;
      }
      const Child child = Take(table.dictionary[node], bits.bit(position++));
      if (child.leaf()) {
        out[produced++] = static_cast<uint8_t>(child.value);
        break;
      }
      if (!child.inside()) {
        result.fault = HuffFault::kBadBranch;
        result.bad_node = static_cast<int32_t>(child.value - 256);
        break;
      }
      node = child.value - 256;
    }
    if (result.fault != HuffFault::kNone) break;
  }

  std::fill(out.begin() + static_cast<std::ptrdiff_t>(produced), out.end(), uint8_t{0});
  result.produced = static_cast<int32_t>(produced);
  return result;
}

}  // namespace unpack::bench

// The two in-memory transforms of a graphics chunk: the Huffman decoder and
// the planar-to-linear picture reorder. Both work on buffers of stated size
// and never touch a byte outside them; they print nothing. Each tells what went
// wrong by a fault, whose text for a report is given beside it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace unpack {

// One node of the Huffman dictionary. A child is read through its low 16 bits
// as an unsigned value v: 0 to 255 is a leaf holding the byte v, 256 and above
// a branch to node v - 256.
struct HuffNode {
  int32_t child0 = 0;  // taken on a 0 bit
  int32_t child1 = 0;  // taken on a 1 bit
  bool operator==(const HuffNode&) const = default;
};

inline constexpr int kHuffNodes = 256;
inline constexpr int kHuffHead = 254;  // every code starts here (not at 255)
using HuffDictionary = std::array<HuffNode, kHuffNodes>;

enum class HuffFault {
  kNone,
  kSourceEnded,  // the compressed bytes ran out before `length` bytes came out
  kBadBranch,    // a child named a node above 255
  kBadLength,    // length negative or larger than the destination
};

struct [[nodiscard]] HuffResult {
  int32_t produced = 0;  // bytes written before decoding stopped
  HuffFault fault = HuffFault::kNone;
  int32_t bad_node = 0;  // for kBadBranch: the node the child named
  bool ok() const { return fault == HuffFault::kNone; }
};

// What went wrong in decoding `length` bytes, for a report; empty when nothing.
std::string HuffFaultText(const HuffResult& result, int64_t length);

// Decodes exactly `length` bytes into dest[0 .. length - 1]. When decoding
// stops early (see HuffFault) the bytes not produced are 0. A length of 0
// produces nothing and reads nothing. This is the reference decoder: it walks
// the dictionary one bit at a time, exactly as the format is defined.
[[nodiscard]] HuffResult CAL_HuffExpandBitwise(std::span<const uint8_t> source,
                                               std::span<uint8_t> dest, int32_t length,
                                               std::span<const HuffNode, kHuffNodes> dictionary);

// The fast decoder looks up the next kHuffLookupBits bits of the stream at a
// time in a table built from the dictionary. An entry holds the codes that
// those bits complete, walking from the head (at most 4), or, when the first
// code is longer than the window, the node it has reached; codes past the
// window and the last bits of the stream go through the bit walk.
inline constexpr int kHuffLookupBits = 10;
inline constexpr int kHuffMostBytesPerLookup = 4;

struct HuffLookup {
  uint8_t bytes[kHuffMostBytesPerLookup] = {};  // the decoded bytes, in order
  uint8_t count = 0;  // bytes decoded; 0: the first code does not end in the window
  uint8_t bits = 0;   // bits the decoded bytes take (count 0: see `node`)
  // For count 0: below 256, the node reached after all kHuffLookupBits bits;
  // 256 or more, the node named by a branch outside the dictionary, reached
  // after `bits` bits.
  uint16_t node = 0;
};

struct HuffTable {
  HuffDictionary dictionary{};     // the dictionary the lookup was built from
  std::vector<HuffLookup> lookup;  // 1 << kHuffLookupBits entries; empty: not built

  bool BuiltFrom(std::span<const HuffNode, kHuffNodes> nodes) const {
    return !lookup.empty() && std::equal(nodes.begin(), nodes.end(), dictionary.begin());
  }
};

// Costs some thousand steps of the bit walk: build it once per dictionary.
HuffTable BuildHuffTable(std::span<const HuffNode, kHuffNodes> dictionary);

// The same result as CAL_HuffExpandBitwise with table.dictionary, for every
// input (the same bytes, count, fault and bad node), several times faster.
[[nodiscard]] HuffResult CAL_HuffExpand(std::span<const uint8_t> source, std::span<uint8_t> dest,
                                        int32_t length, const HuffTable& table);

enum class DeplanarFault {
  kNone,             // reordered, or nothing to do for a width or height of 0
  kNotDivisibleBy4,  // width not a multiple of 4: left as is
  kDoesNotFit,       // width x height is more than the buffer (or negative): left as is
};

struct [[nodiscard]] DeplanarResult {
  DeplanarFault fault = DeplanarFault::kNone;
  bool ok() const { return fault == DeplanarFault::kNone; }
};

// The text of a fault of reordering a width x height picture in `bytes`
// bytes: for kNotDivisibleBy4 the log's own "Not divisible by 4?", for
// kDoesNotFit a report; empty for kNone.
std::string DeplanarFaultText(DeplanarFault fault, int32_t width, int32_t height, int64_t bytes);

// Reorders the first width x height bytes of `buffer` in place from four
// interleaved planes to row-major pixels. Bytes after them are not touched.
// The reorder goes through a scratch area: `scratch` when given (grown as
// needed and kept for the next call, which saves fresh memory per picture),
// otherwise one made for the call.
DeplanarResult VL_DeModeXize(std::span<uint8_t> buffer, int32_t width, int32_t height,
                             std::vector<uint8_t>* scratch = nullptr);

}  // namespace unpack

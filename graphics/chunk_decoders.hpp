// The two in-memory transforms of a graphics chunk: the Huffman decoder and
// the planar-to-linear picture reorder. Both work on buffers of stated size
// and never touch a byte outside them; they print nothing. Each tells what went
// wrong by a fault, whose text for a report is given beside it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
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
// The dictionary file: each node's two children, 16 bits each.
inline constexpr int32_t kHuffDictionaryBytes = 4 * kHuffNodes;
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
// time in a table built from the dictionary: an entry holds the codes that
// those bits complete, walking from the head (at most kHuffMostBytesPerLookup).
// A code longer than the window goes on kHuffStepBits bits at a time through a
// second table, the steps from every node; the last bits of the stream and the
// last bytes of the output take checked steps. Both tables are packed as
// huffman_table.cpp describes.
inline constexpr int kHuffLookupBits = 12;
inline constexpr int kHuffMostBytesPerLookup = 6;
inline constexpr int kHuffStepBits = 8;

struct HuffTable {
  HuffDictionary dictionary{};   // the dictionary the tables were built from
  std::vector<uint64_t> lookup;  // 1 << kHuffLookupBits entries; empty: not built
  std::vector<uint32_t> steps;   // step tables of 1 << kHuffStepBits entries, one after another
  // Whether the decoder may take loops built for instructions that the host
  // has beyond its baseline (BMI2 on x86-64); when false, or on a host without
  // them, it takes the loops built for every host. The result is the same.
  bool host_instructions = true;

  bool BuiltFrom(std::span<const HuffNode, kHuffNodes> nodes) const {
    // The nodes compare as their bytes: they hold no padding.
    static_assert(std::has_unique_object_representations_v<HuffNode>);
    return !lookup.empty() && std::memcmp(nodes.data(), dictionary.data(), sizeof dictionary) == 0;
  }
};

// Costs some ten thousand steps of the bit walk: build it once per dictionary.
HuffTable BuildHuffTable(std::span<const HuffNode, kHuffNodes> dictionary);

// The same result as CAL_HuffExpandBitwise with table.dictionary, for every
// input (the same bytes, count, fault and bad node), many times faster. It
// writes only inside dest[0 .. length - 1].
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

// Whether a width x height picture can be reordered in `bytes` bytes, and if
// not, why (the checks of VL_DeModeXize).
DeplanarFault DeplanarCheck(int32_t width, int32_t height, std::size_t bytes);

// Writes `planar` into `linear`, which must be of the same size: the first
// width x height bytes reordered from four interleaved planes to row-major
// pixels, the bytes after them as they are. The picture must pass
// DeplanarCheck for that size.
void DeplanariseInto(std::span<const uint8_t> planar, std::span<uint8_t> linear, int32_t width,
                     int32_t height);

// Reorders the first width x height bytes of `buffer` in place from four
// interleaved planes to row-major pixels. Bytes after them are not touched.
// The reorder goes through a scratch area: `scratch` when given (grown as
// needed and kept for the next call, which saves fresh memory per picture),
// otherwise one made for the call.
DeplanarResult VL_DeModeXize(std::span<uint8_t> buffer, int32_t width, int32_t height,
                             std::vector<uint8_t>* scratch = nullptr);

}  // namespace unpack

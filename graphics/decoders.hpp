// The two in-memory transforms of a graphics chunk: the Huffman decoder and
// the planar-to-linear picture reorder. Both work on buffers of stated size
// and never touch a byte outside them.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace unpack {

class Log;

// One node of the Huffman dictionary. A child is read through its low 16 bits
// as an unsigned value v: 0 to 255 is a leaf holding the byte v, 256 and above
// a branch to node v - 256.
struct HuffNode {
  int32_t child0 = 0;  // taken on a 0 bit
  int32_t child1 = 0;  // taken on a 1 bit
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

struct HuffResult {
  int32_t produced = 0;  // bytes written before decoding stopped
  HuffFault fault = HuffFault::kNone;
  int32_t bad_node = 0;  // for kBadBranch: the node the child named
};

// Decodes exactly `length` bytes into dest[0 .. length - 1]. When decoding
// stops early (see HuffFault) the bytes not produced are 0. A length of 0
// produces nothing and reads nothing.
[[nodiscard]] HuffResult CAL_HuffExpand(std::span<const uint8_t> source, std::span<uint8_t> dest,
                                        int32_t length,
                                        std::span<const HuffNode, kHuffNodes> dictionary);

enum class DeplanarResult {
  kDone,             // reordered, or nothing to do for a width or height of 0
  kNotDivisibleBy4,  // width not a multiple of 4: "Not divisible by 4?" printed, left as is
  kDoesNotFit,       // width x height is more than the buffer (or negative): left as is
};

// Reorders the first width x height bytes of `buffer` in place from four
// interleaved planes to row-major pixels. Bytes after them are not touched.
[[nodiscard]] DeplanarResult VL_DeModeXize(std::span<uint8_t> buffer, int32_t width, int32_t height,
                                           Log& log);

}  // namespace unpack

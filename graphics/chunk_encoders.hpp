// The inverses of the two chunk transforms (chunk_decoders.hpp): a Huffman
// code built from byte counts and laid out as the dictionary stores it, the
// encoder of bytes with that code, and the linear-to-planar picture reorder.
//
// Format notes: what the encoders choose where the formats leave a choice
//
//   Huffman: an optimal code for the counts. Leaves and nodes are merged
//   lightest first, the earlier made first among equal weights, so that the
//   same counts always give the same dictionary; the n - 1 nodes of n leaves
//   are numbered upwards to the head, node 254, and the nodes below them stay
//   zero. A byte of count 0 gets no code, but a code has two leaves at least:
//   with fewer bytes counted, the lowest byte values not counted fill in. The
//   coded bits fill each byte from its lowest bit, the last byte padded with
//   0 bits.
//
//   Planar: plane p holds the pixels of every column x with x mod 4 = p, row
//   after row; bytes after the picture's width x height are copied as they
//   are. A tile block is a run of 8 x 8 pictures, 64 bytes each.
//
// Each encoder reads only its input and writes only inside its output; it
// prints nothing and throws nothing. Each tells what went wrong by a fault,
// whose text for a report is given beside it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "graphics/chunk_decoders.hpp"

namespace unpack {

// How often each byte value occurs.
using HuffCounts = std::array<uint64_t, 256>;

HuffCounts CountBytes(std::span<const uint8_t> bytes);

struct HuffmanTree {
  HuffDictionary nodes{};                    // head at node kHuffHead
  std::array<std::vector<bool>, 256> codes;  // bits in reading order; empty: byte not coded
};

HuffmanTree BuildHuffmanTree(std::span<const uint64_t, 256> counts);

// The bytes HuffmanEncode writes for data of these counts: every code's bits,
// rounded up to whole bytes. A byte without a code counts nothing.
std::size_t HuffCodedBytes(std::span<const uint64_t, 256> counts, const HuffmanTree& tree);

enum class HuffEncodeFault {
  kNone,
  kNoCode,          // a byte of the data has no code in the tree
  kOutputTooSmall,  // the destination cannot hold the coded bits
};

struct [[nodiscard]] HuffEncodeResult {
  std::size_t bytes = 0;  // written from the start of the destination
  HuffEncodeFault fault = HuffEncodeFault::kNone;
  uint8_t byte = 0;  // for kNoCode: the byte without a code
  bool ok() const { return fault == HuffEncodeFault::kNone; }
};

// What went wrong, for a report; empty when nothing.
std::string HuffEncodeFaultText(const HuffEncodeResult& result);

// The codes of `data` into `dest`, which HuffCodedBytes(CountBytes(data)) bytes
// suffice for. Bytes of `dest` after the ones counted may be overwritten.
HuffEncodeResult HuffmanEncode(std::span<const uint8_t> data, const HuffmanTree& tree,
                               std::span<uint8_t> dest);

enum class PlanarFault {
  kNone,             // reordered, or nothing to do for a width or height of 0
  kNotDivisibleBy4,  // width not a multiple of 4
  kDoesNotFit,       // width x height is more than the buffer (or negative)
  kSizesDiffer,      // the planar buffer is not of the linear one's size
};

struct [[nodiscard]] PlanarResult {
  PlanarFault fault = PlanarFault::kNone;
  bool ok() const { return fault == PlanarFault::kNone; }
};

// The text of a fault of reordering a width x height picture of `bytes`
// bytes; empty for kNone.
std::string PlanarFaultText(PlanarFault fault, int32_t width, int32_t height, std::size_t bytes);

// Writes `linear` into `planar`, of the same size: the first width x height
// bytes reordered into four interleaved planes, the rest as they are. Writes
// nothing on a fault.
PlanarResult Planarise(std::span<const uint8_t> linear, std::span<uint8_t> planar, int32_t width,
                       int32_t height);

// The same for a tile block: every whole 64-byte tile reordered as an 8 x 8
// picture of its own, bytes after the last whole tile as they are.
PlanarResult PlanariseTiles(std::span<const uint8_t> linear, std::span<uint8_t> planar);

}  // namespace unpack

#include "graphics/chunk_encoders.hpp"

#include <algorithm>
#include <functional>
#include <queue>
#include <tuple>

#include "fileio/byte_order.hpp"

namespace unpack {
namespace {

constexpr int32_t kLeafLimit = 256;  // child values below this are leaves
constexpr std::size_t kTileBytes = 64;
constexpr int32_t kTileSide = 8;
// Codes up to this long are written a word at a time (see HuffmanEncode).
constexpr std::size_t kWordCodeBits = 56;

// The codes of every leaf under the head, by walking the tree from node 254.
void AssignCodes(HuffmanTree& tree) {
  struct Visit {
    int32_t child;
    std::vector<bool> path;
  };
  std::vector<Visit> pending;
  const HuffNode& head = tree.nodes[kHuffHead];
  pending.push_back({head.child1, {true}});
  pending.push_back({head.child0, {false}});
  while (!pending.empty()) {
    Visit visit = std::move(pending.back());
    pending.pop_back();
    if (visit.child < kLeafLimit) {
      tree.codes[static_cast<std::size_t>(visit.child)] = std::move(visit.path);
      continue;
    }
    const HuffNode& node = tree.nodes[static_cast<std::size_t>(visit.child - kLeafLimit)];
    std::vector<bool> one = visit.path;
    one.push_back(true);
    visit.path.push_back(false);
    pending.push_back({node.child1, std::move(one)});
    pending.push_back({node.child0, std::move(visit.path)});
  }
}

// Bit by bit, for codes of any length.
HuffEncodeResult EncodeBits(std::span<const uint8_t> data, const HuffmanTree& tree,
                            std::span<uint8_t> dest) {
  std::size_t out = 0;
  int bit = 8;
  for (const uint8_t byte : data) {
    const std::vector<bool>& code = tree.codes[byte];
    if (code.empty()) return {out, HuffEncodeFault::kNoCode, byte};
    for (const bool one : code) {
      if (bit == 8) {
        if (out == dest.size()) return {out, HuffEncodeFault::kOutputTooSmall};
        dest[out++] = 0;
        bit = 0;
      }
      if (one) dest[out - 1] = static_cast<uint8_t>(dest[out - 1] | 1u << bit);
      ++bit;
    }
  }
  return {out};
}

void PlanariseInto(std::span<const uint8_t> linear, std::span<uint8_t> planar, std::size_t width,
                   std::size_t height) {
  std::size_t at = 0;
  for (std::size_t p = 0; p < 4; ++p) {
    for (std::size_t y = 0; y < height; ++y) {
      for (std::size_t x = p; x < width; x += 4) planar[at++] = linear[y * width + x];
    }
  }
  std::copy(linear.begin() + static_cast<std::ptrdiff_t>(at), linear.end(),
            planar.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

HuffCounts CountBytes(std::span<const uint8_t> bytes) {
  // Four counts a byte value, taken in turn, so that a run of one value does
  // not wait on its own count.
  std::array<HuffCounts, 4> counts{};
  std::size_t i = 0;
  for (; i + 4 <= bytes.size(); i += 4) {
    for (std::size_t k = 0; k < 4; ++k) ++counts[k][bytes[i + k]];
  }
  for (; i < bytes.size(); ++i) ++counts[0][bytes[i]];
  HuffCounts total{};
  for (std::size_t b = 0; b < 256; ++b)
    total[b] = counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b];
  return total;
}

HuffmanTree BuildHuffmanTree(std::span<const uint64_t, 256> counts) {
  // (weight, order of creation, child value): the order breaks ties so that the
  // same counts always give the same tree.
  using Item = std::tuple<uint64_t, int32_t, int32_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
  int32_t order = 0;
  for (int32_t byte = 0; byte < 256; ++byte) {
    if (counts[static_cast<std::size_t>(byte)] > 0) {
      queue.emplace(counts[static_cast<std::size_t>(byte)], order++, byte);
    }
  }
  for (int32_t byte = 0; queue.size() < 2; ++byte) {
    if (counts[static_cast<std::size_t>(byte)] == 0) queue.emplace(0, order++, byte);
  }

  // n leaves take n - 1 nodes, numbered upwards so that the last, the head, is
  // node 254.
  HuffmanTree tree;
  int32_t next_node = kHuffHead + 1 - static_cast<int32_t>(queue.size() - 1);
  while (queue.size() > 1) {
    const auto [weight0, order0, child0] = queue.top();
    queue.pop();
    const auto [weight1, order1, child1] = queue.top();
    queue.pop();
    (void)order0;
    (void)order1;
    tree.nodes[static_cast<std::size_t>(next_node)] = {child0, child1};
    queue.emplace(weight0 + weight1, order++, kLeafLimit + next_node);
    ++next_node;
  }
  AssignCodes(tree);
  return tree;
}

std::size_t HuffCodedBytes(std::span<const uint64_t, 256> counts, const HuffmanTree& tree) {
  uint64_t bits = 0;
  for (std::size_t b = 0; b < 256; ++b) bits += counts[b] * tree.codes[b].size();
  return static_cast<std::size_t>((bits + 7) / 8);
}

std::string HuffEncodeFaultText(const HuffEncodeResult& result) {
  switch (result.fault) {
    case HuffEncodeFault::kNone:
      break;
    case HuffEncodeFault::kNoCode:
      return "the byte " + std::to_string(result.byte) + " has no Huffman code";
    case HuffEncodeFault::kOutputTooSmall:
      return "Huffman-coded data does not fit its buffer";
  }
  return {};
}

HuffEncodeResult HuffmanEncode(std::span<const uint8_t> data, const HuffmanTree& tree,
                               std::span<uint8_t> dest) {
  // Each code as a word of bits, the first bit lowest, while every code fits
  // in 56 bits; each goes into a 64-bit accumulator, which is stored as eight
  // bytes where eight are left and byte by byte at the end of `dest`, and
  // moves on by the whole bytes it holds.
  std::array<uint64_t, 256> word{};
  std::array<unsigned, 256> length{};
  for (std::size_t b = 0; b < 256; ++b) {
    const std::vector<bool>& code = tree.codes[b];
    if (code.size() > kWordCodeBits) return EncodeBits(data, tree, dest);
    length[b] = static_cast<unsigned>(code.size());
    for (std::size_t i = 0; i < code.size(); ++i) word[b] |= uint64_t{code[i]} << i;
  }
  uint64_t pending = 0;  // the bits not yet whole bytes, fewer than 8 before a code is added
  unsigned bits = 0;
  std::size_t at = 0;
  for (const uint8_t byte : data) {
    if (length[byte] == 0) return {at, HuffEncodeFault::kNoCode, byte};
    pending |= word[byte] << bits;
    bits += length[byte];
    if (dest.size() - at >= 8) {
      StoreLe64(dest, at, pending);
    } else {
      const std::size_t touched = (bits + 7) / 8;
      if (dest.size() - at < touched) return {at, HuffEncodeFault::kOutputTooSmall};
      uint8_t last[8];
      StoreLe64(last, 0, pending);
      std::copy_n(last, touched, dest.begin() + static_cast<std::ptrdiff_t>(at));
    }
    at += bits / 8;
    pending >>= bits & ~7u;
    bits %= 8;
  }
  return {at + (bits > 0 ? 1 : 0)};
}

std::string PlanarFaultText(PlanarFault fault, int32_t width, int32_t height, std::size_t bytes) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  switch (fault) {
    case PlanarFault::kNone:
      break;
    case PlanarFault::kNotDivisibleBy4:
      return "picture of " + size + " pixels: the width is not a multiple of 4";
    case PlanarFault::kDoesNotFit:
      return "picture of " + size + " pixels is larger than its " + std::to_string(bytes) +
             " bytes";
    case PlanarFault::kSizesDiffer:
      return "planar buffer of another size than the picture's " + std::to_string(bytes) + " bytes";
  }
  return {};
}

PlanarResult Planarise(std::span<const uint8_t> linear, std::span<uint8_t> planar, int32_t width,
                       int32_t height) {
  if (planar.size() != linear.size()) return {PlanarFault::kSizesDiffer};
  switch (DeplanarCheck(width, height, linear.size())) {
    case DeplanarFault::kNone:
      break;
    case DeplanarFault::kNotDivisibleBy4:
      return {PlanarFault::kNotDivisibleBy4};
    case DeplanarFault::kDoesNotFit:
      return {PlanarFault::kDoesNotFit};
  }
  PlanariseInto(linear, planar, static_cast<std::size_t>(width), static_cast<std::size_t>(height));
  return {};
}

PlanarResult PlanariseTiles(std::span<const uint8_t> linear, std::span<uint8_t> planar) {
  if (planar.size() != linear.size()) return {PlanarFault::kSizesDiffer};
  std::size_t at = 0;
  for (; linear.size() - at >= kTileBytes; at += kTileBytes) {
    PlanariseInto(linear.subspan(at, kTileBytes), planar.subspan(at, kTileBytes), kTileSide,
                  kTileSide);
  }
  std::copy(linear.begin() + static_cast<std::ptrdiff_t>(at), linear.end(),
            planar.begin() + static_cast<std::ptrdiff_t>(at));
  return {};
}

}  // namespace unpack

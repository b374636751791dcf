#include "graphics/chunk_encoders.hpp"

#include <algorithm>
#include <functional>
#include <optional>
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

// The length a byte without a code is given in CodeWords: longer than any
// group of codes (kWordCodeBits) may be, so a group that holds it is coded
// one code at a time, where it is found.
constexpr unsigned kNoCodeLength = 64;
// Codes taken together in one step of HuffmanEncode, while they come to at
// most kWordCodeBits.
constexpr std::size_t kGroupCodes = 4;

// Each code as a word of bits, the first bit lowest, and its length.
struct CodeWords {
  std::array<uint64_t, 256> word{};
  std::array<unsigned, 256> length{};
};

// The codes as words, or nothing when one is longer than kWordCodeBits.
std::optional<CodeWords> WordsOf(const HuffmanTree& tree) {
  CodeWords words;
  for (std::size_t b = 0; b < 256; ++b) {
    const std::vector<bool>& code = tree.codes[b];
    if (code.size() > kWordCodeBits) return std::nullopt;
    words.length[b] = code.empty() ? kNoCodeLength : static_cast<unsigned>(code.size());
    for (std::size_t i = 0; i < code.size(); ++i) words.word[b] |= uint64_t{code[i]} << i;
  }
  return words;
}

// The coded bits not yet stored as whole bytes, and where the next byte goes.
struct BitOutput {
  std::span<uint8_t> dest;
  uint64_t pending = 0;  // fewer than 8 bits between steps
  unsigned bits = 0;
  std::size_t at = 0;

  // Adds `count` bits (bits + count < 64) and stores them as eight
  // bytes, which needs eight bytes of room; moves on by the whole bytes.
  void Put(uint64_t word, unsigned count) {
    pending |= word << bits;
    bits += count;
    StoreLe64(dest, at, pending);
    at += bits / 8;
    pending >>= bits & ~7u;
    bits %= 8;
  }

  // One code, wherever `dest` ends; false with `fault` set when it cannot.
  bool PutChecked(const CodeWords& words, uint8_t byte, HuffEncodeResult* fault) {
    const unsigned count = words.length[byte];
    if (count == kNoCodeLength) {
      *fault = {at, HuffEncodeFault::kNoCode, byte};
      return false;
    }
    if (dest.size() - at >= 8) {
      Put(words.word[byte], count);
      return true;
    }
    pending |= words.word[byte] << bits;
    bits += count;
    const std::size_t touched = (bits + 7) / 8;
    if (dest.size() - at < touched) {
      *fault = {at, HuffEncodeFault::kOutputTooSmall};
      return false;
    }
    uint8_t last[8];
    StoreLe64(last, 0, pending);
    std::copy_n(last, touched, dest.begin() + static_cast<std::ptrdiff_t>(at));
    at += bits / 8;
    pending >>= bits & ~7u;
    bits %= 8;
    return true;
  }
};

void PlanariseInto(std::span<const uint8_t> linear, std::span<uint8_t> planar, std::size_t width,
                   std::size_t height) {
  // Row by row, each four pixels split across the four planes (the width is
  // a multiple of 4).
  const std::size_t quarter = width / 4;
  const std::size_t plane = quarter * height;
  for (std::size_t y = 0; y < height; ++y) {
    const uint8_t* row = linear.data() + y * width;
    uint8_t* p0 = planar.data() + y * quarter;
    uint8_t* p1 = p0 + plane;
    uint8_t* p2 = p1 + plane;
    uint8_t* p3 = p2 + plane;
    for (std::size_t x = 0; x < quarter; ++x) {
      p0[x] = row[4 * x];
      p1[x] = row[4 * x + 1];
      p2[x] = row[4 * x + 2];
      p3[x] = row[4 * x + 3];
    }
  }
  const std::size_t at = 4 * plane;
  std::copy(linear.begin() + static_cast<std::ptrdiff_t>(at), linear.end(),
            planar.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

HuffCounts CountBytes(std::span<const uint8_t> bytes) {
  // Sixteen counts a byte value, taken in turn, so that a run of one value
  // does not wait on its own count: 32-bit counts, 16 KB in all, added up
  // after every block of 2 GiB, before any can overflow.
  constexpr std::size_t kTables = 16;
  constexpr std::size_t kBlockBytes = std::size_t{1} << 31;
  HuffCounts total{};
  for (std::size_t start = 0; start < bytes.size(); start += kBlockBytes) {
    const std::span<const uint8_t> block =
        bytes.subspan(start, std::min(kBlockBytes, bytes.size() - start));
    std::array<std::array<uint32_t, 256>, kTables> counts{};
    std::size_t i = 0;
    for (; block.size() - i >= kTables; i += kTables) {
      for (std::size_t k = 0; k < kTables; ++k) ++counts[k][block[i + k]];
    }
    for (; i < block.size(); ++i) ++counts[0][block[i]];
    for (std::size_t b = 0; b < 256; ++b) {
      for (std::size_t k = 0; k < kTables; ++k) total[b] += counts[k][b];
    }
  }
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
  // While every code fits in kWordCodeBits, the codes go into a 64-bit
  // accumulator, kGroupCodes at a time where they come to kWordCodeBits or
  // fewer and there are eight bytes of room, one by one, checked, otherwise.
  const std::optional<CodeWords> words = WordsOf(tree);
  if (!words) return EncodeBits(data, tree, dest);
  BitOutput out{dest};
  HuffEncodeResult fault;
  std::size_t i = 0;
  while (i < data.size()) {
    if (data.size() - i >= kGroupCodes && dest.size() - out.at >= 8) {
      const uint8_t* next = data.data() + i;
      const unsigned a = words->length[next[0]];
      const unsigned ab = a + words->length[next[1]];
      const unsigned abc = ab + words->length[next[2]];
      const unsigned abcd = abc + words->length[next[3]];
      if (abcd <= kWordCodeBits) {
        out.Put(words->word[next[0]] | words->word[next[1]] << a | words->word[next[2]] << ab |
                    words->word[next[3]] << abc,
                abcd);
        i += kGroupCodes;
        continue;
      }
    }
    if (!out.PutChecked(*words, data[i], &fault)) return fault;
    ++i;
  }
  return {out.at + (out.bits > 0 ? 1 : 0)};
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

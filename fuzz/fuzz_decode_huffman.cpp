// The Huffman decoder on its own, with a fuzzed dictionary.
//
// Input: integers (from the end) capacity in bytes [0, 16383] and the length
// argument [-2, 17000]; then, from the front, the dictionary (1024 bytes: 256
// nodes of two signed 16-bit little-endian children, zeros where the input is
// shorter); the rest is the Huffman data.
//
// Properties, for the bit-at-a-time decoder and the table-driven one (with the
// loops for the host's instructions and with those for every host): a
// length that does not fit is refused with every byte 0; else exactly `length`
// bytes are written, those not produced are 0, and nothing after them is
// touched. The bytes produced, the count and the fault agree with a plain walk
// of the tree one bit at a time written here. The Huffman data taken as
// content, coded by our encoder's tree into the bytes its counts take, decodes
// back to exactly that content.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "fileio/byte_order.hpp"
#include "fuzz/harness.hpp"
#include "graphics/chunk_decoders.hpp"
#include "graphics/chunk_encoders.hpp"

namespace {

using unpack::HuffDictionary;
using unpack::HuffFault;
using unpack::HuffResult;

constexpr uint8_t kUntouched = 0xA5;
constexpr std::size_t kGuardBytes = 16;
constexpr std::size_t kRoundTripBytes = 4096;

// The tree walked bit by bit, least significant bit of each byte first.
HuffResult WalkTree(std::span<const uint8_t> source, std::vector<uint8_t>& out, int32_t length,
                    const HuffDictionary& tree) {
  HuffResult result;
  std::size_t bit = 0;
  while (result.produced < length) {
    int32_t node = unpack::kHuffHead;
    for (;;) {
      if (bit == 8 * source.size()) {
        result.fault = HuffFault::kSourceEnded;
        return result;
      }
      const bool one = (source[bit / 8] >> (bit % 8) & 1) != 0;
      ++bit;
      const auto& n = tree[static_cast<std::size_t>(node)];
      const uint32_t child = static_cast<uint16_t>(one ? n.child1 : n.child0);
      if (child < 256) {
        out.push_back(static_cast<uint8_t>(child));
        ++result.produced;
        break;
      }
      if (child - 256 >= 256) {
        result.fault = HuffFault::kBadBranch;
        result.bad_node = static_cast<int32_t>(child - 256);
        return result;
      }
      node = static_cast<int32_t>(child - 256);
    }
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto capacity = input.ConsumeIntegralInRange<std::size_t>(0, 16383);
  const auto length = input.ConsumeIntegralInRange<int32_t>(-2, 17000);
  std::vector<uint8_t> dictionary_bytes = input.ConsumeBytes<uint8_t>(4 * unpack::kHuffNodes);
  dictionary_bytes.resize(4 * unpack::kHuffNodes, 0);
  const std::vector<uint8_t> source = input.ConsumeRemainingBytes<uint8_t>();
  HuffDictionary tree;
  for (std::size_t n = 0; n < tree.size(); ++n) {
    const auto child = [&](std::size_t at) {
      return int32_t{static_cast<int16_t>(unpack::LoadLe16(dictionary_bytes, at))};
    };
    tree[n] = {child(4 * n), child(4 * n + 2)};
  }

  std::vector<uint8_t> walked;
  const HuffResult expected = WalkTree(source, walked, std::max(length, 0), tree);
  unpack::HuffTable table = unpack::BuildHuffTable(tree);
  enum Decoder { kBitWalk, kTable, kTableAnyHost };
  for (const Decoder decoder : {kBitWalk, kTable, kTableAnyHost}) {
    std::vector<uint8_t> dest(capacity + kGuardBytes, kUntouched);
    const std::span<uint8_t> out = std::span(dest).first(capacity);
    table.host_instructions = decoder == kTable;
    const HuffResult result = decoder == kBitWalk
                                  ? unpack::CAL_HuffExpandBitwise(source, out, length, tree)
                                  : unpack::CAL_HuffExpand(source, out, length, table);
    if (length < 0 || static_cast<std::size_t>(length) > capacity) {
      FUZZ_CHECK(result.fault == HuffFault::kBadLength && result.produced == 0);
      for (std::size_t i = 0; i < capacity; ++i) FUZZ_CHECK(dest[i] == 0);
    } else {
      FUZZ_CHECK(result.fault == expected.fault && result.produced == expected.produced);
      if (expected.fault == HuffFault::kBadBranch) FUZZ_CHECK(result.bad_node == expected.bad_node);
      FUZZ_CHECK(std::equal(walked.begin(), walked.end(), dest.begin()));
      for (std::size_t i = walked.size(); i < static_cast<std::size_t>(length); ++i) {
        FUZZ_CHECK(dest[i] == 0);
      }
    }
    for (std::size_t i = capacity; i < dest.size(); ++i) FUZZ_CHECK(dest[i] == kUntouched);
  }

  const std::vector<uint8_t> content(source.begin(),
                                     source.begin() + std::min(source.size(), kRoundTripBytes));
  const unpack::HuffCounts counts = unpack::CountBytes(content);
  const unpack::HuffmanTree code = unpack::BuildHuffmanTree(counts);
  std::vector<uint8_t> coded(unpack::HuffCodedBytes(counts, code));
  const unpack::HuffEncodeResult encoded = unpack::HuffmanEncode(content, code, coded);
  FUZZ_CHECK(encoded.ok() && encoded.bytes == coded.size());
  std::vector<uint8_t> decoded(content.size() + kGuardBytes, kUntouched);
  const HuffResult round_trip = unpack::CAL_HuffExpand(
      coded, std::span(decoded).first(content.size()), static_cast<int32_t>(content.size()),
      unpack::BuildHuffTable(code.nodes));
  FUZZ_CHECK(round_trip.fault == HuffFault::kNone &&
             round_trip.produced == static_cast<int32_t>(content.size()));
  FUZZ_CHECK(std::equal(content.begin(), content.end(), decoded.begin()));
  FUZZ_CHECK(decoded[content.size()] == kUntouched);
  return 0;
}

// The graphics decoders on their own: the Huffman decoder and the planar to
// linear reorder, against worked examples and against the encoders.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "base/log.hpp"
#include "graphics/chunk_decoders.hpp"
#include "graphics/chunk_encoders.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tools/sampledata/encoded.hpp"

namespace unpack {
namespace {

using test::Bytes;

// Node 254 {0x41, node 253}, node 253 {0x42, 0x43}: the codes are 0 for 0x41,
// 1 0 for 0x42 and 1 1 for 0x43, in reading order.
HuffDictionary ThreeByteDictionary() {
  // Child values below 256 are leaf bytes and larger ones name node value - 256, so 509 is node
  // 253. The braces zero the other nodes, which makes both of their children the leaf 0.
  HuffDictionary d{};
  d[254] = {0x41, 509};
  d[253] = {0x42, 0x43};
  return d;
}

// Every Huffman test runs both decoders: the bit walk and the table-driven one
// that the graphics stage uses.
HuffResult TableDriven(std::span<const uint8_t> source, std::span<uint8_t> dest, int32_t length,
                       const HuffDictionary& dictionary) {
  // The table is built afresh on each call from the same dictionary the bit walk gets, which gives
  // both decoders one signature and lets kDecoders hold them side by side.
  return CAL_HuffExpand(source, dest, length, BuildHuffTable(dictionary));
}
HuffResult Bitwise(std::span<const uint8_t> source, std::span<uint8_t> dest, int32_t length,
                   const HuffDictionary& dictionary) {
  return CAL_HuffExpandBitwise(source, dest, length, dictionary);
}
using Decoder = HuffResult (*)(std::span<const uint8_t>, std::span<uint8_t>, int32_t,
                               const HuffDictionary&);
constexpr Decoder kDecoders[] = {Bitwise, TableDriven};

TEST(HuffExpand, WorkedExamples) {
  HuffDictionary high_bits = ThreeByteDictionary();
  high_bits[254].child0 = 0x7FFF0041;  // only the low 16 bits count: still the leaf 0x41
  HuffDictionary sign_extended = ThreeByteDictionary();
  // 509 - 65536 is -65027, whose low 16 bits are 0x01FD, again 509.
  sign_extended[254].child1 = 509 - 65536;  // a sign-extended 509 names node 253 all the same
  struct Case {
    const char* what;
    HuffDictionary dictionary;
    Bytes source;
    int32_t length;
    Bytes expected;
  };
  // Bits are taken from the lowest of each byte up. 0x1A is 00011010, read as 0, 1 0, 1 1, 0, and
  // the last two bits stay unused once four bytes are out. FF 03 holds ten 1 bits: four codes in
  // the first byte and the fifth in the second.
  const Case cases[] = {
      {"0x1A: codes 0, 1 0, 1 1, 0", ThreeByteDictionary(), {0x1A}, 4, {0x41, 0x42, 0x43, 0x41}},
      {"FF 03: five codes 1 1", ThreeByteDictionary(), {0xFF, 0x03}, 5, Bytes(5, 0x43)},
      {"a leaf at the head: one bit a byte", ThreeByteDictionary(), {0, 0}, 16, Bytes(16, 0x41)},
      {"high bits of a child ignored", high_bits, {0x1A}, 4, {0x41, 0x42, 0x43, 0x41}},
      {"sign-extended branch", sign_extended, {0xFF, 0x03}, 5, Bytes(5, 0x43)},
      {"length 0 reads nothing", ThreeByteDictionary(), {}, 0, {}},
  };
  for (const Decoder decode : kDecoders) {
    for (const Case& c : cases) {
      // The destination is exactly as long as the output, and the 0xCC fill occurs in no expected
      // result, so a byte the decoder skipped shows up in the comparison.
      Bytes dest(c.expected.size(), 0xCC);
      const HuffResult result = decode(c.source, dest, c.length, c.dictionary);
      EXPECT_EQ(result.fault, HuffFault::kNone) << c.what;
      EXPECT_EQ(result.produced, c.length) << c.what;
      EXPECT_EQ(dest, c.expected) << c.what;
    }
  }
}

// Each fault must report how many bytes were decoded before it and leave the rest of the
// destination zeroed, in both decoders alike.
TEST(HuffExpand, StopsInsideItsBuffersWhateverTheData) {
  HuffDictionary outside = ThreeByteDictionary();
  outside[253].child1 = 256 + 300;  // the code 1 1 names node 300
  HuffDictionary minus_one = ThreeByteDictionary();
  // The low 16 bits of -1 are 65535, and 65535 - 256 gives the node 65279 that the result must
  // report.
  minus_one[253].child0 = -1;  // stored FF FF: node 65279
  struct Case {
    const char* what;
    HuffDictionary dictionary;
    Bytes source;
    int32_t length;
    std::size_t dest_size;
    // In order: bytes produced, fault, bad node. The bad node stays 0 unless the fault is
    // kBadBranch.
    HuffResult expected;
    Bytes output;
  };
  // The source 0x06 reads 0, 1 1: one byte 0x41, then the branch to node 300, hence a count of 1.
  // The source 0x01 reads 1 0 and meets the bad child before any byte is out. A bad length is
  // refused before decoding: {0} has bits for several bytes, yet the count is 0 and the whole
  // destination is zeroed.
  const Case cases[] = {
      {"source ends inside a code",
       ThreeByteDictionary(),
       {0xFF},
       5,
       5,
       {4, HuffFault::kSourceEnded, 0},
       {0x43, 0x43, 0x43, 0x43, 0}},
      {"empty source", ThreeByteDictionary(), {}, 3, 3, {0, HuffFault::kSourceEnded, 0}, {0, 0, 0}},
      {"branch to node 300", outside, {0x06}, 3, 3, {1, HuffFault::kBadBranch, 300}, {0x41, 0, 0}},
      {"branch through -1", minus_one, {0x01}, 2, 2, {0, HuffFault::kBadBranch, 65279}, {0, 0}},
      {"length past the destination",
       ThreeByteDictionary(),
       {0},
       9,
       4,
       {0, HuffFault::kBadLength, 0},
       {0, 0, 0, 0}},
      {"negative length", ThreeByteDictionary(), {0}, -1, 2, {0, HuffFault::kBadLength, 0}, {0, 0}},
  };
  for (const Decoder decode : kDecoders) {
    // The source ends where its span ends, whatever memory follows it.
    const Bytes memory = {0xFF, 0xFF};
    Bytes dest(5, 0xCC);
    // Eight 1 bits make four codes 1 1. The second 0xFF would supply a fifth, so a decoder that
    // read past the span would produce 5 bytes instead of 4.
    const HuffResult first_byte_only =
        decode(std::span(memory).first(1), dest, 5, ThreeByteDictionary());
    EXPECT_EQ(first_byte_only.produced, 4);
    EXPECT_EQ(dest, (Bytes{0x43, 0x43, 0x43, 0x43, 0}));

    for (const Case& c : cases) {
      // Filled with 0xCC so that the zeros expected after a fault can only come from the decoder.
      Bytes dest(c.dest_size, 0xCC);
      const HuffResult result = decode(c.source, dest, c.length, c.dictionary);
      EXPECT_EQ(result.fault, c.expected.fault) << c.what;
      EXPECT_EQ(result.produced, c.expected.produced) << c.what;
      EXPECT_EQ(result.bad_node, c.expected.bad_node) << c.what;
      EXPECT_EQ(dest, c.output) << c.what;
    }
  }
}

// Bytes coded by the encoder's tree come back exactly, using the coded
// bytes and nothing after them.
void ExpectRoundTrip(const Bytes& data, const HuffmanTree& tree, const char* what) {
  const Bytes coded = sample::Huffman(data, tree);
  for (const Decoder decode : kDecoders) {
    Bytes decoded(data.size(), 0xCC);
    const HuffResult result = decode(coded, decoded, static_cast<int32_t>(data.size()), tree.nodes);
    EXPECT_EQ(result.fault, HuffFault::kNone) << what;
    EXPECT_EQ(decoded, data) << what;
  }
}

void ExpectRoundTrip(const Bytes& data, const char* what) {
  ExpectRoundTrip(data, BuildHuffmanTree(CountBytes(data)), what);
}

TEST(HuffExpand, DecodesWhatTheEncoderWrote) {
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937_64 random(7);
  for (const std::size_t size : {1u, 2u, 17u, 1000u, 70000u}) {
    Bytes uniform(size);
    for (uint8_t& b : uniform) b = static_cast<uint8_t>(random());
    ExpectRoundTrip(uniform, "uniform random bytes");
    Bytes skewed(size);
    // The smaller of two draws from 0 to 63 favours low values: 0 comes up 127 times in 4096 and
    // 63 once, which gives codes of differing lengths.
    for (uint8_t& b : skewed)
      b = static_cast<uint8_t>(std::min<uint64_t>(random() % 64, random() % 64));
    ExpectRoundTrip(skewed, "skewed random bytes");
  }
  ExpectRoundTrip(Bytes(300, 0x7E), "a single distinct byte");
  // Byte 0 has its own case because it is also the filler in the tree of a single byte 9, checked
  // in HasItsHeadAtNode254.
  ExpectRoundTrip(Bytes(300, 0x00), "a single distinct byte 0");
  ExpectRoundTrip({0xFF, 0x00, 0xFF}, "two distinct bytes");
  Bytes all(256);
  std::iota(all.begin(), all.end(), 0);
  ExpectRoundTrip(all, "every byte value once");

  // Fibonacci frequencies give the deepest tree: codes of up to 39 bits.
  std::array<uint64_t, 256> fibonacci{};
  Bytes deep;
  uint64_t a = 1, b = 1;
  // The symbols are 0, 5, ... 195, which all fit a byte. Each goes into the data three times
  // whatever its frequency, so the longest codes are really used.
  for (int symbol = 0; symbol < 40; ++symbol) {
    fibonacci[std::size_t(symbol * 5)] = a;
    // The sum is formed before either variable changes, and exchange hands back the old b: (1, 1)
    // becomes (1, 2), then (2, 3), then (3, 5).
    a = std::exchange(b, a + b);
    deep.insert(deep.end(), 3, static_cast<uint8_t>(symbol * 5));
  }
  std::shuffle(deep.begin(), deep.end(), random);
  // Built from the frequencies and not from the data, whose counts are all 3 and would give a
  // nearly flat tree with short codes.
  const HuffmanTree deep_tree = BuildHuffmanTree(fibonacci);
  // Each merge joins the subtree so far with the next symbol, so 40 symbols make a chain of 39
  // merges with byte 0, one of the two rarest, at its bottom.
  EXPECT_EQ(deep_tree.codes[0].size(), 39u);
  ExpectRoundTrip(deep, deep_tree, "codes longer than 32 bits");
}

TEST(HuffmanTree, HasItsHeadAtNode254) {
  std::array<uint64_t, 256> one{};
  one[9] = 5;
  const HuffmanTree single = BuildHuffmanTree(one);
  EXPECT_EQ(single.codes[9].size(), 1u);  // a head of two leaves: 9 and a filler
  EXPECT_LT(single.nodes[254].child0, 256);
  EXPECT_LT(single.nodes[254].child1, 256);
  // The sum accepts the two leaves in either order.
  EXPECT_EQ(single.nodes[254].child0 + single.nodes[254].child1, 9);  // the filler is byte 0

  std::array<uint64_t, 256> every{};
  every.fill(1);
  const HuffmanTree full = BuildHuffmanTree(every);
  EXPECT_EQ(full.nodes[255].child0, 0);  // 255 internal nodes: 0 .. 254, node 255 unused
  EXPECT_EQ(full.nodes[255].child1, 0);
  // With equal counts the 256 = 2^8 leaves all lie at depth 8.
  for (const std::vector<bool>& code : full.codes) EXPECT_EQ(code.size(), 8u);
}

TEST(DeModeXize, WorkedExamples) {
  // Each byte equals its own offset, so an expected output reads as the list of input positions
  // its bytes came from.
  auto ramp = [](std::size_t n) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), 0);
    return b;
  };
  struct Case {
    const char* what;
    int32_t width;
    int32_t height;
    Bytes input;
    Bytes expected;
    DeplanarFault fault;
  };
  // A plane holds every fourth pixel of each row, so 8 x 2 has planes of 4 bytes, and pixel x of
  // row y comes from offset 4 * (x % 4) + 2 * y + x / 4. Pixel 5 of row 1 is thus input byte 4 + 2
  // + 1 = 7. The faulty cases expect their input back unchanged, and a zero width or height is no
  // fault.
  const Case cases[] = {
      {"8 x 2",
       8,
       2,
       ramp(16),
       {0x0, 0x4, 0x8, 0xC, 0x1, 0x5, 0x9, 0xD, 0x2, 0x6, 0xA, 0xE, 0x3, 0x7, 0xB, 0xF},
       DeplanarFault::kNone},
      {"4 x 2: one column a plane", 4, 2, ramp(8), {0, 2, 4, 6, 1, 3, 5, 7}, DeplanarFault::kNone},
      {"bytes after the picture untouched",
       4,
       1,
       {9, 8, 7, 6, 0xAA, 0xBB},
       {9, 8, 7, 6, 0xAA, 0xBB},
       DeplanarFault::kNone},
      {"width 6", 6, 2, ramp(12), ramp(12), DeplanarFault::kNotDivisibleBy4},
      {"width 0", 0, 5, ramp(4), ramp(4), DeplanarFault::kNone},
      {"height 0", 8, 0, ramp(4), ramp(4), DeplanarFault::kNone},
      {"larger than the buffer", 8, 8, ramp(63), ramp(63), DeplanarFault::kDoesNotFit},
      {"negative height", 4, -2, ramp(8), ramp(8), DeplanarFault::kDoesNotFit},
  };
  for (const Case& c : cases) {
    // The reorder works in place, so each case decodes a copy of its input.
    Bytes buffer = c.input;
    EXPECT_EQ(VL_DeModeXize(buffer, c.width, c.height).fault, c.fault) << c.what;
    EXPECT_EQ(buffer, c.expected) << c.what;
  }
}

TEST(DeModeXize, UndoesThePlanarisingEncoder) {
  std::mt19937_64 random(3);
  // Rows of 16 bytes a plane and more go sixteen at a time, with the rest
  // one by one: 148 is 2 x 16 + 5 bytes a plane.
  const std::pair<int32_t, int32_t> sizes[] = {{4, 1},     {8, 8},  {12, 3},
                                               {320, 200}, {64, 1}, {148, 5}};
  // A plane's row is width / 4 bytes: 1 to 3 for the small sizes, exactly 16 for width 64 and 80 =
  // 5 x 16 for width 320, which leaves no rest.
  for (const auto& [width, height] : sizes) {
    Bytes linear(static_cast<std::size_t>(width * height));
    for (uint8_t& b : linear) b = static_cast<uint8_t>(random());
    Bytes buffer = sample::Planar(linear, width, height);
    EXPECT_TRUE(VL_DeModeXize(buffer, width, height).ok());
    EXPECT_EQ(buffer, linear) << width << " x " << height;
  }

  Bytes tiles(35 * 64);
  for (uint8_t& b : tiles) b = static_cast<uint8_t>(random());
  Bytes block = sample::PlanarTiles(tiles);
  // Must hold before the loop, whose subspans reach up to byte 35 x 64 = 2240 of the block.
  ASSERT_EQ(block.size(), tiles.size());
  // Each tile is a picture of its own with planes of 16 bytes. One call over the block as 8 x 280
  // would take planes of 560 bytes and mix pixels of different tiles.
  for (std::size_t t = 0; t < 35; ++t) {
    EXPECT_TRUE(VL_DeModeXize(std::span(block).subspan(64 * t, 64), 8, 8).ok());
  }
  EXPECT_EQ(block, tiles);
}

}  // namespace
}  // namespace unpack

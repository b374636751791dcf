// The graphics encoders on their own: the Huffman encoder's bits and faults on
// both of its paths, the planar reorder's cases, and the chunks the graphics
// files cannot hold. Round trips through the decoders over larger data are in
// graphics_decoders_test.cpp and graphics_cache_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "fileio/byte_order.hpp"
#include "graphics/chunk_decoders.hpp"
#include "graphics/chunk_encoders.hpp"
#include "graphics/vgagraph_writer.hpp"

namespace unpack {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kGuard = 0xEE;
constexpr std::size_t kGuardBytes = 16;

HuffmanTree TreeOf(std::span<const uint8_t> bytes) {
  return BuildHuffmanTree(CountBytes(bytes));
}

// Counts 1, 1, 2, 3, 5, ... over bytes 0, 1, 2, ...: byte 0 gets a code of
// `symbols - 1` bits.
HuffmanTree Deep(int symbols) {
  HuffCounts counts{};
  uint64_t a = 1, b = 1;
  for (int s = 0; s < symbols; ++s) {
    counts[static_cast<std::size_t>(s)] = a;
    a = std::exchange(b, a + b);
  }
  return BuildHuffmanTree(counts);
}

struct Encoded {
  Bytes bytes;  // the destination's bytes, guards excluded
  HuffEncodeResult result;
  bool guards_kept;
};

Encoded Encode(const Bytes& data, const HuffmanTree& tree, std::size_t capacity) {
  Bytes dest(capacity + kGuardBytes, kGuard);
  Encoded out{{}, HuffmanEncode(data, tree, std::span(dest).first(capacity)), true};
  out.guards_kept = std::all_of(dest.begin() + static_cast<std::ptrdiff_t>(capacity), dest.end(),
                                [](uint8_t b) { return b == kGuard; });
  dest.resize(std::min(capacity, out.result.bytes));
  out.bytes = dest;
  return out;
}

TEST(HuffmanEncode, WritesTheCodesLowBitFirstAndStopsAtEachFault) {
  const Bytes ab = {'a', 'b'};  // a tree of two one-bit codes: a 0, b 1
  const HuffmanTree two = TreeOf(ab);
  const HuffmanTree deep = Deep(60);  // codes of up to 59 bits, coded bit by bit
  ASSERT_EQ(deep.codes[0].size(), 59u);
  const Bytes deep_data(9, 0);  // 531 bits: 67 bytes
  struct Case {
    const char* what;
    Bytes data;
    const HuffmanTree* tree;
    std::size_t capacity;
    HuffEncodeFault fault;
    std::size_t bytes;
    Bytes coded;  // the first bytes written; empty: not compared
  };
  const Case cases[] = {
      {"bits from the lowest up",
       {'a', 'b', 'b', 'a', 'b'},
       &two,
       1,
       HuffEncodeFault::kNone,
       1,
       {0x16}},
      {"nine codes spill into a second byte",
       Bytes(9, 'b'),
       &two,
       2,
       HuffEncodeFault::kNone,
       2,
       {0xFF, 0x01}},
      {"no data", {}, &two, 0, HuffEncodeFault::kNone, 0, {}},
      {"a byte without a code", {'a', 'c', 'b'}, &two, 1, HuffEncodeFault::kNoCode, 0, {}},
      {"one byte short", Bytes(9, 'b'), &two, 1, HuffEncodeFault::kOutputTooSmall, 1, {0xFF}},
      {"long codes", deep_data, &deep, 67, HuffEncodeFault::kNone, 67, {}},
      {"long codes one byte short", deep_data, &deep, 66, HuffEncodeFault::kOutputTooSmall, 66, {}},
      {"long codes, a byte without a code", {0, 200}, &deep, 67, HuffEncodeFault::kNoCode, 8, {}},
  };
  for (const Case& c : cases) {
    const Encoded run = Encode(c.data, *c.tree, c.capacity);
    EXPECT_EQ(run.result.fault, c.fault) << c.what;
    EXPECT_EQ(run.result.bytes, c.bytes) << c.what;
    EXPECT_TRUE(run.guards_kept) << c.what;
    if (!c.coded.empty()) {
      EXPECT_EQ(run.bytes, c.coded) << c.what;
    }
    if (c.fault == HuffEncodeFault::kNone) {
      EXPECT_EQ(c.bytes, HuffCodedBytes(CountBytes(c.data), *c.tree)) << c.what;
    }
  }
  EXPECT_EQ(HuffEncodeFaultText(Encode({'a', 'c'}, two, 1).result),
            "the byte 99 has no Huffman code");
}

// Into a destination of exactly HuffCodedBytes, the eight-byte stores of the
// word path give way to single bytes at its end, and the decoders read the
// codes back.
TEST(HuffmanEncode, ExactRoomForEveryLengthDecodesBack) {
  std::mt19937_64 random(5);
  Bytes data(300);
  for (uint8_t& b : data) b = static_cast<uint8_t>(std::min(random() % 40, random() % 40));
  const HuffmanTree tree = TreeOf(data);
  const HuffTable table = BuildHuffTable(tree.nodes);
  for (std::size_t length = 0; length <= data.size(); ++length) {
    const Bytes part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
    const std::size_t room = HuffCodedBytes(CountBytes(part), tree);
    const Encoded run = Encode(part, tree, room);
    ASSERT_TRUE(run.result.ok() && run.guards_kept) << length;
    ASSERT_EQ(run.result.bytes, room) << length;
    Bytes decoded(length);
    ASSERT_TRUE(CAL_HuffExpand(run.bytes, decoded, static_cast<int32_t>(length), table).ok());
    ASSERT_EQ(decoded, part) << length;
  }
}

// The word path takes four codes at a time while they fit in a word and one
// at a time otherwise: codes of up to 23 bits, where four may come to more
// than a word, and of up to 56 bits, the longest the word path takes, read
// back through the decoders; and its faults after whole groups of codes.
TEST(HuffmanEncode, GroupsOfCodesDecodeBackAndStopAtEachFault) {
  std::mt19937_64 random(7);
  for (const int symbols : {24, 57}) {
    const HuffmanTree tree = Deep(symbols);
    ASSERT_EQ(tree.codes[0].size(), static_cast<std::size_t>(symbols - 1));
    const HuffTable table = BuildHuffTable(tree.nodes);
    for (const std::size_t length :
         {std::size_t{3}, std::size_t{4}, std::size_t{61}, std::size_t{1000}}) {
      Bytes data(length);
      for (uint8_t& b : data) b = static_cast<uint8_t>(random() % static_cast<unsigned>(symbols));
      const std::size_t room = HuffCodedBytes(CountBytes(data), tree);
      const Encoded run = Encode(data, tree, room);
      ASSERT_TRUE(run.result.ok() && run.guards_kept) << symbols << ", " << length;
      ASSERT_EQ(run.result.bytes, room) << symbols << ", " << length;
      Bytes decoded(length);
      ASSERT_TRUE(CAL_HuffExpand(run.bytes, decoded, static_cast<int32_t>(length), table).ok());
      ASSERT_EQ(decoded, data) << symbols << ", " << length;
    }
  }

  const Bytes ab = {'a', 'b'};
  const HuffmanTree two = TreeOf(ab);
  Bytes no_code(20, 'b');  // five groups of four one-bit codes, then 'c'
  no_code.push_back('c');
  no_code.push_back('a');
  const Encoded missing = Encode(no_code, two, 8);
  EXPECT_EQ(missing.result.fault, HuffEncodeFault::kNoCode);
  EXPECT_EQ(missing.result.byte, 'c');
  EXPECT_EQ(missing.result.bytes, 2u);
  EXPECT_EQ(missing.bytes, Bytes({0xFF, 0xFF}));
  const Encoded short_room = Encode(Bytes(100, 'b'), two, 12);  // 100 bits: 13 bytes
  EXPECT_EQ(short_room.result.fault, HuffEncodeFault::kOutputTooSmall);
  EXPECT_EQ(short_room.result.bytes, 12u);
  EXPECT_EQ(short_room.bytes, Bytes(12, 0xFF));
  EXPECT_TRUE(short_room.guards_kept);
}

TEST(Planarise, WorkedExamplesAndFaults) {
  auto ramp = [](std::size_t n) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), 0);
    return b;
  };
  struct Case {
    const char* what;
    int32_t width;
    int32_t height;
    Bytes linear;
    std::size_t capacity;
    Bytes planar;  // the destination afterwards
    PlanarFault fault;
  };
  using F = PlanarFault;
  const Case cases[] = {
      {"8 x 2",
       8,
       2,
       ramp(16),
       16,
       {0x0, 0x4, 0x8, 0xC, 0x1, 0x5, 0x9, 0xD, 0x2, 0x6, 0xA, 0xE, 0x3, 0x7, 0xB, 0xF},
       F::kNone},
      {"bytes after the picture copied", 4, 1, {0, 1, 2, 3, 9, 8}, 6, {0, 1, 2, 3, 9, 8}, F::kNone},
      {"width 0 copies all", 0, 3, ramp(5), 5, ramp(5), F::kNone},
      {"width 6", 6, 2, ramp(12), 12, Bytes(12, kGuard), F::kNotDivisibleBy4},
      {"larger than the buffer", 8, 2, ramp(15), 15, Bytes(15, kGuard), F::kDoesNotFit},
      {"negative height", 4, -1, ramp(8), 8, Bytes(8, kGuard), F::kDoesNotFit},
      {"destination of another size", 4, 2, ramp(8), 9, Bytes(9, kGuard), F::kSizesDiffer},
  };
  for (const Case& c : cases) {
    Bytes planar(c.capacity, kGuard);
    EXPECT_EQ(Planarise(c.linear, planar, c.width, c.height).fault, c.fault) << c.what;
    EXPECT_EQ(planar, c.planar) << c.what;
  }
  EXPECT_EQ(PlanarFaultText(F::kDoesNotFit, 8, 2, 15),
            "picture of 8 x 2 pixels is larger than its 15 bytes");

  // A tile block: each whole tile an 8 x 8 picture of its own, the rest copied.
  const Bytes tiles = ramp(2 * 64 + 3);
  Bytes block(tiles.size());
  ASSERT_TRUE(PlanariseTiles(tiles, block).ok());
  for (std::size_t t = 0; t < 2; ++t) {
    EXPECT_EQ(block[64 * t + 1], tiles[64 * t + 4]);   // plane 0, row 0, x 4
    EXPECT_EQ(block[64 * t + 16], tiles[64 * t + 1]);  // plane 1 starts at x 1
  }
  EXPECT_EQ(Bytes(block.end() - 3, block.end()), Bytes(tiles.end() - 3, tiles.end()));
  Bytes shorter(tiles.size() - 1);
  EXPECT_EQ(PlanariseTiles(tiles, shorter).fault, F::kSizesDiffer);
}

// A variant of 8 chunks: 0 sizes, 1 and 2 other data, 3 and 4 pictures, 5 the
// tile block of 35 tiles, 6 and 7 other data.
constexpr Variant kSmall{"kra", "kra", 8, 2, 3, 5, 35, 437};

std::vector<Bytes> SmallChunks() {
  std::vector<Bytes> chunks(8, Bytes{1, 2, 3});
  chunks[0] = {8, 0, 2, 0, 6, 0, 1, 0};  // 8 x 2, and 6 x 1 which stays linear
  chunks[3] = Bytes(16, 7);
  chunks[5] = Bytes(35 * 64, 5);
  return chunks;
}

TEST(EncodeGraphics, ChunksTheFilesCannotHoldAreFaults) {
  std::vector<Bytes> too_many = SmallChunks();
  too_many.emplace_back();
  std::vector<Bytes> short_tiles = SmallChunks();
  short_tiles[5].resize(35 * 64 - 1);
  // 17 MiB of random bytes code to about as many: past 3-byte offsets.
  std::vector<Bytes> past = SmallChunks();
  std::mt19937_64 random(3);
  past[1].resize(17 << 20);
  for (uint8_t& b : past[1]) b = static_cast<uint8_t>(random());
  struct Case {
    const char* what;
    const std::vector<Bytes>* chunks;
    GraphicsFault fault;
    std::string text;
  };
  const Case cases[] = {
      {"not GRCHUNK_TOTAL chunks", &too_many, GraphicsFault::kChunkCount,
       "9 chunks, not the 8 graphics chunks of the variant"},
      {"a tile block a byte short", &short_tiles, GraphicsFault::kTileBlockSize,
       "tile block of 2239 bytes, expected 35 x 64 = 2240"},
      {"coded data past 16777215", &past, GraphicsFault::kPastOffsets,
       "the coded graphics data comes to 17828096 bytes from chunk 1 on, past the 16777215 "
       "that the graphics header's 3-byte offsets reach"},
  };
  for (const Case& c : cases) {
    const GraphicsResult result = EncodeGraphics(*c.chunks, kSmall);
    EXPECT_EQ(result.fault, c.fault) << c.what;
    EXPECT_EQ(GraphicsFaultText(result, kSmall), c.text) << c.what;
    EXPECT_TRUE(result.files.vgagraph.empty() && result.files.vgahead.empty()) << c.what;
  }
}

// The data file holds each chunk's length and code where the header says,
// the pictures planar when their sizes allow and the tile block tile by tile.
TEST(EncodeGraphics, StoresEachChunkWhereTheHeaderSays) {
  std::vector<Bytes> chunks = SmallChunks();
  std::iota(chunks[3].begin(), chunks[3].end(), 0);
  std::iota(chunks[4].begin(), chunks[4].end(), 0);
  const GraphicsResult result = EncodeGraphics(chunks, kSmall);
  ASSERT_TRUE(result.ok());
  const GraphicsFiles& files = result.files;
  ASSERT_EQ(files.starts.size(), 9u);
  EXPECT_EQ(files.vgahead, EncodeGraphicsHeader(files.starts));
  EXPECT_EQ(files.vgadict, EncodeDictionary(files.tree.nodes));
  EXPECT_EQ(files.starts.back(), files.vgagraph.size());
  const HuffTable table = BuildHuffTable(files.tree.nodes);
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const bool tiles = i == 5;
    const std::span<const uint8_t> stored = std::span(files.vgagraph)
                                                .first(files.starts[i + 1])
                                                .subspan(files.starts[i] + (tiles ? 0 : 4));
    if (!tiles) {
      EXPECT_EQ(LoadLe32(files.vgagraph, files.starts[i]), chunks[i].size()) << i;
    }
    Bytes decoded(chunks[i].size());
    ASSERT_TRUE(CAL_HuffExpand(stored, decoded, static_cast<int32_t>(decoded.size()), table).ok())
        << i;
    if (i == 3) {
      ASSERT_TRUE(VL_DeModeXize(decoded, 8, 2).ok());
    } else if (tiles) {
      for (std::size_t t = 0; t < 35; ++t)
        ASSERT_TRUE(VL_DeModeXize(std::span(decoded).subspan(64 * t, 64), 8, 8).ok());
    }
    EXPECT_EQ(decoded, chunks[i]) << "chunk " << i;  // chunk 4, 6 wide, stays linear
  }
}

}  // namespace
}  // namespace unpack

// The table-driven Huffman decoder against the bit walk: for random
// dictionaries of every shape (well-formed trees, branches outside the table,
// cycles, leaves only, codes longer than the lookup window) and random streams,
// damaged ones included, short ones and ones long enough to be decoded in two
// halves at once, both give the same bytes, count, fault and bad node, with
// the loops for the host's instructions and with those for every host.
// And the graphics stage decodes each chunk with its current dictionary.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "base/conversion.hpp"
#include "graphics/chunk_cache.hpp"
#include "graphics/chunk_decoders.hpp"
#include "graphics/chunk_encoders.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tools/sampledata/byte_builder.hpp"
#include "tools/sampledata/encoded.hpp"

namespace unpack {
namespace {

using test::Bytes;
using Random = std::mt19937_64;

int32_t Pick(Random& random, int32_t low, int32_t high) {
  return std::uniform_int_distribution<int32_t>(low, high)(random);
}

// A child value of one kind: a leaf, a branch into the table, a branch outside
// it (also as stored sign-extended), or a value whose high bits do not count.
int32_t Leaf(Random& random) {
  return Pick(random, 0, 255);
}
int32_t Branch(Random& random, int32_t low = 0, int32_t high = 255) {
  return 256 + Pick(random, low, high);
}
int32_t AnyChild(Random& random) {
  switch (Pick(random, 0, 9)) {
    case 0:
      return Pick(random, 512, 65535);  // outside the table
    case 1:
      return Pick(random, -32768, -1);  // sign-extended: outside, or a leaf or branch from -65536
    case 2:
      return Leaf(random) + (Pick(random, 1, 0x7FFF) << 16);
    case 3:
    case 4:
    case 5:
      return Leaf(random);
    default:
      return Branch(random);
  }
}

// A dictionary, and the codes of its bytes when it is a well-formed tree.
using Dictionary = HuffmanTree;

Dictionary Fill(Random& random, const std::function<int32_t(Random&)>& child) {
  Dictionary d;
  for (HuffNode& node : d.nodes) node = {child(random), child(random)};
  return d;
}

// A well-formed tree for random byte frequencies, from flat to very skewed
// (codes longer than the lookup window).
Dictionary EncoderTree(Random& random) {
  std::array<uint64_t, 256> frequencies{};
  const int32_t used = Pick(random, 1, 256);
  const int32_t skew = Pick(random, 1, 40);
  for (int32_t i = 0; i < used; ++i) {
    frequencies[static_cast<std::size_t>(Pick(random, 0, 255))] +=
        1 + (random() >> Pick(random, 64 - skew, 63));
  }
  return BuildHuffmanTree(frequencies);
}

struct DictionaryKind {
  const char* what;
  std::function<Dictionary(Random&)> make;
};

const DictionaryKind kKinds[] = {
    {"well-formed tree", EncoderTree},
    {"any children", [](Random& r) { return Fill(r, AnyChild); }},
    {"leaves only", [](Random& r) { return Fill(r, [](Random& q) { return Leaf(q); }); }},
    {"cycles among nodes 250 to 255, no leaves",
     [](Random& r) { return Fill(r, [](Random& q) { return Branch(q, 250, 255); }); }},
    {"long codes: one leaf in 16",
     [](Random& r) {
       return Fill(r, [](Random& q) { return Pick(q, 0, 15) == 0 ? Leaf(q) : Branch(q); });
     }},
    {"long codes and rare branches outside",
     [](Random& r) {
       return Fill(r, [](Random& q) {
         const int32_t roll = Pick(q, 0, 99);
         return roll == 0 ? Pick(q, 512, 65535) : roll < 8 ? Leaf(q) : Branch(q);
       });
     }},
};

struct Input {
  Bytes source;
  int32_t length;
};

// For a tree: the codes of random bytes it codes, often cut short, asked for
// the bytes coded or a few more or fewer. Some are long enough for the decoder
// to split, and some code far more bytes a bit in one half than in the other
// (the shortest codes, then the longest, or the other way round).
Input Encoded(Random& random, const Dictionary& tree) {
  Bytes coded_bytes;
  for (int32_t byte = 0; byte < 256; ++byte) {
    if (!tree.codes[static_cast<std::size_t>(byte)].empty()) coded_bytes.push_back(uint8_t(byte));
  }
  std::sort(coded_bytes.begin(), coded_bytes.end(),
            [&tree](uint8_t a, uint8_t b) { return tree.codes[a].size() < tree.codes[b].size(); });
  const bool long_input = Pick(random, 0, 3) == 0;
  Bytes plain(
      static_cast<std::size_t>(long_input ? Pick(random, 3000, 30000) : Pick(random, 0, 3000)));
  const int32_t halves = Pick(random, 0, 2);  // 0: alike; 1: short codes first; 2: long codes first
  const std::size_t part = std::max<std::size_t>(1, coded_bytes.size() / 4);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const bool first_half = i < plain.size() / 2;
    const std::size_t pick = random() % (halves == 0 ? coded_bytes.size() : part);
    const bool shortest = halves == 1 ? first_half : !first_half;
    plain[i] =
        halves == 0 || shortest ? coded_bytes[pick] : coded_bytes[coded_bytes.size() - 1 - pick];
  }
  Bytes coded = sample::Huffman(plain, tree);
  if (Pick(random, 0, 1) == 0)
    coded.resize(static_cast<std::size_t>(random() % (coded.size() + 1)));
  return {coded, static_cast<int32_t>(plain.size()) + Pick(random, -3, 3)};
}

// Random bytes, all zeros or all ones (one path repeated), asked for about as
// many bytes as they can give.
Input Arbitrary(Random& random) {
  const int32_t kind = Pick(random, 0, 3);
  const std::size_t size = static_cast<std::size_t>(kind < 2    ? Pick(random, 0, 16)
                                                    : kind == 2 ? Pick(random, 0, 600)
                                                                : Pick(random, 600, 6000));
  Bytes bytes(size);
  const int32_t fill = Pick(random, 0, 5);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(fill == 0 ? 0 : fill == 1 ? 0xFF : random());
  return {bytes, Pick(random, 0, static_cast<int32_t>(8 * size) + 8)};
}

TEST(HuffExpandDifferential, TableDrivenDecoderGivesExactlyTheBitWalk) {
  Random random(2024);
  for (const DictionaryKind& kind : kKinds) {
    for (int round = 0; round < 300; ++round) {
      Dictionary dictionary = kind.make(random);
      const bool tree = std::any_of(dictionary.codes.begin(), dictionary.codes.end(),
                                    [](const std::vector<bool>& code) { return !code.empty(); });
      const Dictionary coding = dictionary;
      // Now and then a tree with one child sent outside the dictionary: its
      // codes then meet a bad branch wherever they first occur.
      if (tree && Pick(random, 0, 3) == 0) {
        HuffNode& node = dictionary.nodes[static_cast<std::size_t>(Pick(random, 0, 255))];
        (Pick(random, 0, 1) ? node.child0 : node.child1) = Pick(random, 512, 65535);
      }
      const HuffTable table = BuildHuffTable(dictionary.nodes);
      const HuffTable any_host_table = [&table] {  // the loops for every host, also on x86-64
        HuffTable t = table;
        t.host_instructions = false;
        return t;
      }();
      for (int stream = 0; stream < 6; ++stream) {
        Input input = tree && stream % 2 == 0 ? Encoded(random, coding) : Arbitrary(random);
        // Sometimes a negative length, or a destination that is larger or too
        // small for the length.
        if (Pick(random, 0, 40) == 0) input.length = -Pick(random, 1, 100);
        std::size_t dest_size = static_cast<std::size_t>(std::max(input.length, 0));
        if (Pick(random, 0, 5) == 0) dest_size += static_cast<std::size_t>(Pick(random, 1, 9));
        if (Pick(random, 0, 40) == 0 && dest_size > 0) dest_size -= 1;

        Bytes walked(dest_size, 0xCC);
        const HuffResult expected =
            CAL_HuffExpandBitwise(input.source, walked, input.length, dictionary.nodes);
        for (const HuffTable* t : {&table, &any_host_table}) {
          Bytes looked_up(dest_size, 0xCC);
          const HuffResult result = CAL_HuffExpand(input.source, looked_up, input.length, *t);
          const std::string where = std::string(kind.what) + ", round " + std::to_string(round) +
                                    (t->host_instructions ? "" : ", loops for every host");
          ASSERT_EQ(result.produced, expected.produced) << where;
          ASSERT_EQ(result.fault, expected.fault) << where;
          ASSERT_EQ(result.bad_node, expected.bad_node) << where;
          ASSERT_EQ(looked_up, walked) << where;
        }
      }
    }
  }
}

// The stage builds its table from the dictionary that decodes the chunk, also
// when the dictionary changes between chunks.
TEST(HuffExpandDifferential, StageDecodesWithTheCurrentDictionary) {
  std::string log_text;
  Log log(&log_text);
  Conversion c(variants::kra, log);
  GraphicsTables g;
  g.grsegs.assign(149, std::nullopt);
  g.csize.assign(149, 0);
  g.pictable.assign(132, PicSize{});
  g.grfile_length = 1000;
  sample::ByteBuilder chunk;
  chunk.le32(8).u8(0x00);  // eight 0 bits

  g.grhuffman[254] = {0x41, 0x42};
  CAL_ExpandGrChunk(c, g, InputFile(), 140, chunk.data());
  g.grhuffman[254] = {0x43, 0x44};
  CAL_ExpandGrChunk(c, g, InputFile(), 141, chunk.data());
  EXPECT_EQ(Bytes(g.grsegs[140]->begin(), g.grsegs[140]->end()), Bytes(8, 0x41));
  EXPECT_EQ(Bytes(g.grsegs[141]->begin(), g.grsegs[141]->end()), Bytes(8, 0x43));
}

}  // namespace
}  // namespace unpack

// The graphics chunk cache and the graphics stages run in this process: the
// header offsets, the dictionary, caching one chunk, and damaged files of every
// kind, with the whole log and both converted files checked.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <numeric>

#include "base/conversion.hpp"
#include "fileio/byte_order.hpp"
#include "fileio/byte_stream.hpp"
#include "graphics/chunk_cache.hpp"
#include "graphics/graphics.hpp"
#include "tests/support/run_stages.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tools/sampledata/byte_builder.hpp"
#include "tools/sampledata/encoded.hpp"
#include "tools/sampledata/sample_graphics.hpp"

namespace unpack {
namespace {

using test::Bytes;
using test::ScratchDir;

// A scratch directory and a conversion of `variant` in it, logging to a string,
// for calling the cache's operations one at a time.
struct InDir {
  // Members are built in declaration order: `log` writes to `log_text`, and `c` takes `log` and
  // the directory's descriptor, so all three must stay declared above `c`. The layout is made in
  // the body, once `dir` exists, and before a test writes an input file.
  explicit InDir(const Variant& variant) : c(variant, log, dir.fd()) { dir.MakeLayout(); }
  ScratchDir dir;
  std::string log_text;
  Log log{&log_text};
  Conversion c;
  GraphicsTables g;
};

const Variant& kra = variants::kra;

TEST(GraphicsHeader, OffsetsAreThreeBytesLittleEndian) {
  InDir run(kra);
  sample::ByteBuilder header;
  // Three offsets of three bytes: 10 20 30 reads as 0x302010 because the low byte comes first. The
  // fourth byte of the 32-bit result must stay 0, so FF FF FF is expected as 0xFFFFFF and not as
  // -1.
  header.u8(0x10).u8(0x20).u8(0x30).u8(0xFF).u8(0xFF).u8(0xFF).le24(0x000102);
  header.zeros(3 * 150 - header.size());
  test::WriteBytes(run.dir.Input("vgahead", kra), header.data());
  process_vgahead(run.c, run.g);
  const std::vector<int32_t>& grstarts = run.g.grstarts;
  ASSERT_EQ(grstarts.size(), 150u);
  EXPECT_EQ(grstarts[0], 0x302010);
  EXPECT_EQ(grstarts[1], 0xFFFFFF);  // all 24 bits set: an ordinary offset
  EXPECT_EQ(grstarts[2], 0x000102);
  EXPECT_EQ(run.log_text, "");
}

// A header shorter than the variant's own 3 x (GRCHUNK_TOTAL + 1) bytes, or of
// exactly another variant's size, is reported in one line; bytes after the
// offsets are otherwise ignored. Every header is read as before: its first 150
// offsets, missing ones 0.
TEST(GraphicsHeader, AShortHeaderOrOneOfAnotherVariantsSizeIsReportedAndReadAsBefore) {
  const std::string line = "data/original/vgahead.kra: header: holds ";
  // Each case pairs a header size with the whole log expected. 450 is 150 offsets of 3 bytes; 451,
  // 459 and 600 are longer but match no other variant's size, so they stay silent. 510 and 471 are
  // long enough yet still reported, 402 is both short and another variant's size, and 449 is one
  // byte short and matches none.
  const std::vector<std::pair<std::size_t, std::string>> cases = {
      {450, ""},
      {451, ""},
      {459, ""},
      {600, ""},  // the size of a converted kra header: an input may be of any length
      {510, line + "510 bytes, the size of a gpx graphics header; unpack-files-kra reads 450; "
                   "convert these files with unpack-files-gpx\n"},
      {471, line + "471 bytes, the size of a krb graphics header; unpack-files-kra reads 450; "
                   "convert these files with unpack-files-krb\n"},
      {402, line + "402 bytes, the size of a gpy graphics header; unpack-files-kra reads 450 and "
                   "takes the missing ones as 0; convert these files with unpack-files-gpy\n"},
      {449, line + "449 bytes (149 offsets of 3 bytes); unpack-files-kra reads 150 (450 bytes) and "
                   "takes the missing ones as 0; files of another variant? romfiles-inspect "
                   "identify tells\n"},
  };
  for (const auto& [size, expected] : cases) {
    InDir run(kra);
    Bytes header(size);
    // Offset k gets the value k in its low byte and 0 in the other two. The largest case has 200
    // offsets, so k fits in one byte.
    for (std::size_t i = 0; i < size; ++i) header[i] = static_cast<uint8_t>(i % 3 == 0 ? i / 3 : 0);
    test::WriteBytes(run.dir.Input("vgahead", kra), header);
    process_vgahead(run.c, run.g);
    EXPECT_EQ(run.log_text, expected) << size;
    ASSERT_EQ(run.g.grstarts.size(), 150u);
    for (int32_t i = 0; i < 150; ++i) {
      // An offset counts as present once its low byte is in the file. With 449 bytes, offset 149
      // starts at 447 and lacks just its high byte, which was 0, so 149 is still expected. With
      // 402 bytes, offset 133 starts at 399 and is read, while offset 134 would start at 402 and
      // gives 0.
      EXPECT_EQ(run.g.grstarts[i], 3 * i < static_cast<int32_t>(size) ? i : 0) << size << " " << i;
    }
  }
}

TEST(GraphicsHeader, ShortOrMissingHeader) {
  InDir short_header(kra);
  // Seven bytes make two whole offsets and the low byte of a third. The log counts the 2 whole
  // ones, yet the third is still read as 3 with its missing bytes taken as 0.
  test::WriteBytes(short_header.dir.Input("vgahead", kra), {1, 0, 0, 2, 0, 0, 3});
  process_vgahead(short_header.c, short_header.g);
  const std::vector<int32_t> expected = [] {
    std::vector<int32_t> v(150, 0);
    v[0] = 1;
    v[1] = 2;
    v[2] = 3;
    return v;
  }();
  EXPECT_EQ(short_header.g.grstarts, expected);
  EXPECT_EQ(short_header.log_text,
            "data/original/vgahead.kra: header: holds 7 bytes (2 offsets of 3 bytes); "
            "unpack-files-kra reads 150 (450 bytes) and takes the missing ones as 0; files of "
            "another variant? romfiles-inspect identify tells\n");

  InDir missing(kra);
  // A header that can't be opened leaves the table empty, unlike a short one, which still yields
  // all 150 entries.
  process_vgahead(missing.c, missing.g);
  EXPECT_TRUE(missing.g.grstarts.empty());
  EXPECT_EQ(missing.log_text, "Couldn't open data/original/vgahead.kra to read\n");
}

TEST(GraphicsDictionary, ChildrenAreSignExtended) {
  InDir run(kra);
  sample::ByteBuilder dict;
  // Each node is two little-endian signed 16-bit children: FF FF is -1, FE 01 is 510, 00 80 is
  // -32768 and 41 00 is 0x41.
  dict.u8(0xFF).u8(0xFF).u8(0xFE).u8(0x01).u8(0x00).u8(0x80).u8(0x41).u8(0x00);
  // 256 nodes of 4 bytes fill 1024 bytes. The two extra bytes must neither reach the last node nor
  // cause a log line.
  dict.zeros(1024 - dict.size()).le16(0x1234);  // bytes after the 256 nodes are ignored
  test::WriteBytes(run.dir.Input("vgadict", kra), dict.data());
  ASSERT_TRUE(CAL_LoadGrDictionary(run.c, run.g));
  const HuffDictionary& d = run.g.grhuffman;
  EXPECT_EQ(d[0].child0, -1);
  EXPECT_EQ(d[0].child1, 510);
  EXPECT_EQ(d[1].child0, -32768);
  EXPECT_EQ(d[1].child1, 0x41);
  EXPECT_EQ(d[255].child1, 0);
  EXPECT_EQ(run.log_text, "");
}

TEST(GraphicsDictionary, ShortOrMissingDictionary) {
  InDir short_dict(kra);
  sample::ByteBuilder dict;
  // Five bytes: node 0 complete (7 and 8), then only the low byte of node 1's first child.
  dict.le16(7).le16(8).u8(9);
  test::WriteBytes(short_dict.dir.Input("vgadict", kra), dict.data());
  ASSERT_TRUE(CAL_LoadGrDictionary(short_dict.c, short_dict.g));
  EXPECT_EQ(short_dict.g.grhuffman[0].child0, 7);
  EXPECT_EQ(short_dict.g.grhuffman[0].child1, 8);
  EXPECT_EQ(short_dict.g.grhuffman[1].child0, 9);  // its missing high byte reads as 0
  EXPECT_EQ(short_dict.g.grhuffman[1].child1, 0);
  EXPECT_EQ(short_dict.log_text,
            "data/original/vgadict.kra: dictionary: holds 5 bytes, too few for 256 nodes of 4 "
            "bytes; the rest are 0\n");

  InDir missing(kra);
  // Only the file that can't be opened makes the load return false; the short dictionary above is
  // reported but still returns true, with the rest of its nodes 0.
  EXPECT_FALSE(CAL_LoadGrDictionary(missing.c, missing.g));
  EXPECT_EQ(missing.log_text, "Couldn't open data/original/vgadict.kra to read\n");
}

// Chunk 5 of kra stored at offset 700: a prefix of 640 and 196 bytes of zero
// bits, which the dictionary's head leaf 0x41 decodes one bit a byte.
TEST(ChunkCache, CachesAChunkOnceAndOnlyWithAnOpenInput) {
  InDir run(kra);
  GraphicsTables& g = run.g;
  sample::ByteBuilder data;
  // 700 filler bytes, a 4-byte prefix and 196 data bytes make a file of 900 bytes. The 196 bytes
  // hold 1568 zero bits, more than the 640 that the prefix asks for, so decoding has to stop at
  // the prefix and not at the end of the data.
  data.zeros(700).le32(640).zeros(196);
  test::WriteBytes(run.dir.Input("vgagraph", kra), data.data());
  // The tables are filled by hand because no stage runs here to load them. With all other offsets
  // at 900, chunk 5 spans 700 to 900, which is the 200 stored bytes in the log line.
  g.grstarts.assign(150, 900);
  g.grstarts[5] = 700;
  // Decoding starts at node 254. Children below 256 are leaves, so a single 0 bit gives the byte
  // 0x41.
  g.grhuffman[254] = {0x41, 0x42};
  g.grsegs.assign(149, std::nullopt);
  g.csize.assign(149, 0);
  g.pictable.assign(132, PicSize{});

  // A default-constructed input has no file open. The call must then return without filling the
  // chunk or logging, so that the later call can still cache it.
  InputFile closed;
  CA_CacheGrChunk(run.c, run.g, closed, 5);  // no input open
  EXPECT_FALSE(g.grsegs[5].has_value());
  EXPECT_EQ(run.log_text, "");

  InputFile in = InputFile::OpenRead(run.dir.fd(), "data/original/vgagraph.kra");
  // The length of the file written above, set here because the cache is called directly.
  g.grfile_length = 900;
  CA_CacheGrChunk(run.c, run.g, in, 5);
  EXPECT_EQ(run.log_text, "Chunk 5 expanded 700 from 200 to 640\n");
  ASSERT_TRUE(g.grsegs[5].has_value());
  EXPECT_EQ(Bytes(g.grsegs[5]->begin(), g.grsegs[5]->end()), Bytes(640, 0x41));
  EXPECT_EQ(g.csize[5], 640);

  // The log accumulates over the calls, so finding the same single line again shows that the
  // second call printed nothing.
  CA_CacheGrChunk(run.c, run.g, in, 5);  // cached already: nothing read, nothing printed
  EXPECT_EQ(run.log_text, "Chunk 5 expanded 700 from 200 to 640\n");
}

// ---- Damaged files -----------------------------------------------------------
//
// A variant of 8 chunks keeps every fixture small: chunk 0 the picture size
// table, 1 and 2 other data, 3 and 4 pictures, 5 the tile block, 6 and 7 other
// data. Only chunk 7 holds the byte 0xEE, first at position 123.
constexpr Variant kSmall{"kra", "kra", 8, 2, 3, 5, 35, 437};
// Where decoding of chunk 7 must stop once the leaf 0xEE is damaged: the 123 bytes before it, at
// positions 0 to 122, still decode.
constexpr std::size_t kFirstEE = 123;

std::vector<Bytes> SmallChunks() {
  std::vector<Bytes> chunks(8);
  // The sizes match the data of the two pictures: 8 x 4 is the 32 bytes of chunk 3, and 12 x 2 the
  // 24 bytes of chunk 4. Changing one without the other would bring in the log line for a picture
  // larger than its data.
  const sample::PictureSize sizes[] = {{8, 4}, {12, 2}};
  chunks[0] = sample::EncodePictureSizes(sizes);
  for (int i = 0; i < 200; ++i) chunks[1].push_back(uint8_t(i % 7 == 0 ? 0x0F : 0));
  for (int i = 0; i < 100; ++i) chunks[2].push_back(uint8_t('a' + i % 26));
  for (int i = 0; i < 32; ++i) chunks[3].push_back(uint8_t(i * 3));
  for (int i = 0; i < 24; ++i) chunks[4].push_back(uint8_t(0x60 + i % 5));
  // 2240 bytes are 35 tiles of 64. Each tile is filled with its own index, plus 1 on its diagonal,
  // so tiles that are swapped or shifted show up in the comparison.
  for (int i = 0; i < 2240; ++i) chunks[5].push_back(uint8_t((i / 64) + (i % 8 == i / 8 % 8)));
  for (int i = 0; i < 768; ++i) chunks[6].push_back(uint8_t(i / 12));
  // From position 123 on, the bytes alternate between 0xEE and 0xED.
  for (std::size_t i = 0; i < 300; ++i)
    chunks[7].push_back(uint8_t(i < kFirstEE ? 0x30 + i % 9 : 0xEE - (i - kFirstEE) % 2));
  return chunks;
}

// Filled by position in the tests, and all three members have the same type, so a change of their
// order would compile and swap the files.
struct Files {
  Bytes vgahead, vgadict, vgagraph;
};

struct Converted {
  std::string log;
  Bytes head;
  Bytes data;
};

// Each call gets its own scratch directory, so one damage case can't see the files of another.
// Only the graphics stages run, which keeps other stages' lines out of the log that is compared.
Converted ConvertGraphics(const Files& files) {
  ScratchDir dir;
  dir.MakeLayout();
  test::WriteBytes(dir.Input("vgahead", kSmall), files.vgahead);
  test::WriteBytes(dir.Input("vgadict", kSmall), files.vgadict);
  test::WriteBytes(dir.Input("vgagraph", kSmall), files.vgagraph);
  const std::string log = test::RunStages(kSmall, dir, test::Stages::kGraphics).log;
  return {log, test::ReadFileBytes(dir.Output("vgahead", kSmall)),
          test::ReadFileBytes(dir.Output("vgagraph", kSmall))};
}

// `offset` and `stored` are signed because damaged headers give negative stored lengths, which the
// log prints as they are, such as "from -10 to 0".
std::string ChunkLine(std::size_t index, int64_t offset, int64_t stored, std::size_t expanded) {
  return "Chunk " + std::to_string(index) + " expanded " + std::to_string(offset) + " from " +
         std::to_string(stored) + " to " + std::to_string(expanded) + "\n";
}

// Builds the converted header: big-endian 32-bit running totals of the expanded sizes, with one
// more entry than there are chunks, the last being the total length. The small set gives 0, 8,
// 208, 308, 340, 364, 2604, 3372, 3672. An empty chunk repeats the offset before it.
Bytes HeaderFor(const std::vector<Bytes>& chunks) {
  Bytes head;
  uint32_t total = 0;
  for (std::size_t i = 0; i <= chunks.size(); ++i) {
    test::AppendBe32(head, total);
    if (i < chunks.size()) total += static_cast<uint32_t>(chunks[i].size());
  }
  return head;
}

// The bytes of `chunk` whose codes lie wholly inside the first `stored_bits`.
std::size_t WholeCodes(const Bytes& chunk, const HuffmanTree& tree, std::size_t stored_bits) {
  std::size_t bits = 0;
  std::size_t count = 0;
  for (const uint8_t byte : chunk) {
    bits += tree.codes[byte].size();
    // Leaves before counting a code that crosses the limit; one that ends exactly on it still
    // counts. With codes of 3 bits and 8 bits stored, the sums are 3, 6 and 9, so 2 bytes are
    // whole.
    if (bits > stored_bits) break;
    ++count;
  }
  return count;
}

// Keeps the chunk's full length and zeroes what follows the first `decoded` bytes, as the
// converter does when decoding stops early. `decoded` must not exceed the chunk's size.
Bytes DecodedPrefix(const Bytes& chunk, std::size_t decoded) {
  Bytes out(chunk.size(), 0);
  std::copy_n(chunk.begin(), decoded, out.begin());
  return out;
}

const std::string kData = "data/original/vgagraph.kra: ";

TEST(GraphicsStages, WellFormedSmallSetConvertsExactly) {
  const std::vector<Bytes> chunks = SmallChunks();
  const GraphicsFiles files = sample::Graphics(chunks, kSmall);
  const Converted out = ConvertGraphics({files.vgahead, files.vgadict, files.vgagraph});
  std::string log;
  for (std::size_t i = 0; i < 8; ++i) {
    // The stored length is the distance to the next chunk's offset, which is why `starts` holds
    // nine entries for eight chunks.
    log += ChunkLine(i, files.starts[i], files.starts[i + 1] - files.starts[i], chunks[i].size());
  }
  EXPECT_EQ(out.log, log);
  EXPECT_EQ(out.head, HeaderFor(chunks));
  EXPECT_EQ(out.data,
            std::accumulate(chunks.begin(), chunks.end(), Bytes(), [](Bytes a, const Bytes& b) {
              a.insert(a.end(), b.begin(), b.end());
              return a;
            }));
}

// Each case damages the well-formed small set; `expect` states what the damaged
// chunks convert to and the lines that replace their log lines. All other
// chunks must convert exactly as in the well-formed set.
struct Damage {
  // Added to each failed expectation, since all cases run in one loop of one test.
  const char* what;
  // Damages the encoded files; the offsets are those of the well-formed header.
  std::function<void(Files&, std::vector<uint32_t>& starts, const GraphicsFiles& good)> damage;
  // Fills in the expected chunks and log lines (one entry per chunk, plus any
  // lines before them) from the well-formed ones.
  std::function<void(std::vector<Bytes>& chunks, std::vector<std::string>& lines,
                     std::string& before, const GraphicsFiles& good)>
      expect;
};

void Patch32(Bytes& bytes, std::size_t at, uint32_t value) {
  (void)bytes.at(at + 3);  // throws when the value does not lie in the bytes
  StoreLe32(bytes, at, value);
}

TEST(GraphicsStages, DamagedFilesAreReportedAndStayConsistent) {
  const std::vector<Bytes> content = SmallChunks();
  const GraphicsFiles good = sample::Graphics(content, kSmall);
  // Widened to 64 bits before subtracting, so the difference is signed.
  auto stored = [&good](std::size_t i) { return int64_t{good.starts[i + 1]} - good.starts[i]; };
  // Bits of Huffman data in chunk i. The tile block, chunk 5, has no 4-byte length prefix; the
  // others do. As a code takes at least one bit, this is also the largest number of bytes the data
  // can expand to.
  auto huffman_bits = [&](std::size_t i) { return 8 * std::size_t(stored(i) - (i == 5 ? 0 : 4)); };

  const Damage cases[] = {
      {"decreasing offsets",
       [](Files&, std::vector<uint32_t>& starts, const auto&) { starts[2] = starts[3] + 10; },
       [&](auto& chunks, auto& lines, auto&, const auto& g) {
         // Moving offset 2 also moves the end of chunk 1. It has more stored bytes to read but
         // still expands to the same content, because its length prefix decides where it stops.
         lines[1] = ChunkLine(1, g.starts[1], g.starts[3] + 10 - g.starts[1], chunks[1].size());
         chunks[2].clear();
         // Chunk 2 now starts 10 bytes after its unchanged end, hence a stored length of -10 and
         // no output.
         lines[2] = ChunkLine(2, g.starts[3] + 10, -10, 0) + kData +
                    "chunk 2: offsets decrease: the chunk ends at " + std::to_string(g.starts[3]) +
                    ", before its start\n";
       }},
      {"last chunk cut short by the end of the file",
       [&](Files& f, auto&, const auto& g) {
         // Keeps the length prefix and half of the Huffman data. If the chunk had 104 stored
         // bytes, 4 + 50 = 54 would remain.
         f.vgagraph.resize(g.starts[7] + 4 + (stored(7) - 4) / 2);
       },
       [&](auto& chunks, auto& lines, auto&, const auto& g) {
         const int64_t present = 4 + (stored(7) - 4) / 2;
         const std::size_t decoded = WholeCodes(chunks[7], g.tree, 8 * std::size_t(present - 4));
         // Appended to the usual line, not replacing it: the line gives the stored length from the
         // header and the expanded length from the prefix, and the cut changes neither.
         lines[7] += kData +
                     "chunk 7: reaches past the end of the file: " + std::to_string(present) +
                     " of its " + std::to_string(stored(7)) + " stored bytes are there\n" + kData +
                     "chunk 7: Huffman data runs out after " + std::to_string(decoded) +
                     " of 300 bytes; the rest is 0\n";
         chunks[7] = DecodedPrefix(chunks[7], decoded);
       }},
      {"last chunk past the end of the file",
       [](Files& f, auto&, const auto& g) { f.vgagraph.resize(g.starts[7]); },
       [&](auto& chunks, auto& lines, auto&, const auto& g) {
         // With the prefix itself gone, the expanded length is unknown, so the chunk becomes empty
         // instead of 300 zeros.
         chunks[7].clear();
         lines[7] = ChunkLine(7, g.starts[7], stored(7), 0) + kData +
                    "chunk 7: reaches past the end of the file: 0 of its " +
                    std::to_string(stored(7)) + " stored bytes are there\n" + kData +
                    "chunk 7: the 0 stored bytes are too short for the 4-byte length prefix\n";
       }},
      {"negative length prefix",
       [](Files& f, auto&, const auto& g) { Patch32(f.vgagraph, g.starts[1], 0xFFFFFFF0); },
       [&](auto& chunks, auto& lines, auto&, const auto& g) {
         chunks[1].clear();
         lines[1] = ChunkLine(1, g.starts[1], stored(1), 0) + kData +
                    "chunk 1: length prefix -16 is negative\n";
       }},
      {"length prefix beyond 8 bytes a stored byte",
       [&](Files& f, auto&, const auto& g) {
         // One more than the data can hold at one bit a byte: 50 bytes of data could give at most
         // 400, so 401 would be refused and the chunk left empty.
         Patch32(f.vgagraph, g.starts[2], uint32_t(huffman_bits(2) + 1));
       },
       [&](auto& chunks, auto& lines, auto&, const auto& g) {
         chunks[2].clear();
         lines[2] = ChunkLine(2, g.starts[2], stored(2), 0) + kData + "chunk 2: length prefix " +
                    std::to_string(huffman_bits(2) + 1) + " is more than its " +
                    std::to_string(stored(2) - 4) + " bytes of Huffman data can hold\n";
       }},
      {"length prefix of exactly 8 bytes a stored byte: believed, the rest 0",
       [&](Files& f, auto&, const auto& g) {
         Patch32(f.vgagraph, g.starts[2], uint32_t(huffman_bits(2)));
       },
       [&](auto& chunks, auto& lines, auto&, const auto& g) {
         // The 0 bits that pad the last stored byte decode as the byte whose
         // code is all 0 bits.
         std::size_t depth = 0;
         // A child of 256 or more stands for node child - 256, so 256 + 254 is the head. Following
         // `child0` down to a leaf finds the byte whose code is all 0 bits, and `depth` ends as
         // the length of that code.
         int32_t child = 256 + 254;
         while (child >= 256) {
           child = g.tree.nodes[std::size_t(child - 256)].child0;
           ++depth;
         }
         std::size_t code_bits = 0;
         for (const uint8_t b : chunks[2]) code_bits += g.tree.codes[b].size();
         // The chunk's own 100 bytes, then one more for each whole all-zero code that fits in the
         // padding. With 5 padding bits and a depth of 2, that makes 102.
         const std::size_t decoded = 100 + (huffman_bits(2) - code_bits) / depth;
         const std::size_t length = huffman_bits(2);
         // The order matters: the first resize adds the bytes decoded from the padding, the second
         // adds only the zeros after them. `resize` leaves existing bytes as they are.
         chunks[2].resize(decoded, uint8_t(child));
         chunks[2].resize(length, 0);
         lines[2] = ChunkLine(2, g.starts[2], stored(2), length) + kData +
                    "chunk 2: Huffman data runs out after " + std::to_string(decoded) + " of " +
                    std::to_string(length) + " bytes; the rest is 0\n";
       }},
      {"Huffman code branching outside the dictionary",
       [](Files& f, auto&, const auto& g) {
         // The leaf 0xEE becomes the stored child FF FF.
         for (std::size_t at = 0; at < 1024; at += 2) {
           // Steps by two so that only whole children are compared, low byte first. No other chunk
           // contains 0xEE, so only chunk 7 meets the damaged branch.
           if (f.vgadict[at] == 0xEE && f.vgadict[at + 1] == 0)
             f.vgadict[at] = f.vgadict[at + 1] = 0xFF;
         }
         (void)g;
       },
       [&](auto& chunks, auto& lines, auto&, const auto&) {
         chunks[7] = DecodedPrefix(chunks[7], kFirstEE);
         // The node number in the message comes from FF FF taken as unsigned: 65535 - 256 = 65279.
         lines[7] +=
             kData +
             "chunk 7: Huffman code branches to node 65279, outside the dictionary, after " +
             std::to_string(kFirstEE) + " of 300 bytes; the rest is 0\n";
       }},
      {"tile block without Huffman data",
       [](Files&, std::vector<uint32_t>& starts, const auto&) { starts[5] = starts[6]; },
       [&](auto& chunks, auto& lines, auto&, const auto& g) {
         // Chunk 4 now runs on over the tile block's data, which lengthens its stored size but not
         // its output, as its prefix still ends it.
         lines[4] = ChunkLine(4, g.starts[4], g.starts[6] - g.starts[4], chunks[4].size());
         // The tile block has no prefix; its size is fixed at 35 x 64 = 2240 bytes. With no stored
         // data it therefore becomes zeros of full length, where another chunk would become empty.
         chunks[5].assign(2240, 0);
         lines[5] = ChunkLine(5, g.starts[6], 0, 2240) + kData +
                    "chunk 5: Huffman data runs out after 0 of 2240 bytes; the rest is 0\n";
       }},
      {"short header", [](Files& f, auto&, const auto&) { f.vgahead.resize(3 * 5); },
       [&](auto& chunks, auto& lines, auto& before, const auto& g) {
         before =
             "data/original/vgahead.kra: header: holds 15 bytes (5 offsets of 3 bytes); "
             "unpack-files-kra reads 9 (27 bytes) and takes the missing ones as 0; files of "
             "another variant? romfiles-inspect identify tells\n";
         // Offsets 0 to 4 survive and 5 to 8 read as 0. Chunk 4 thus ends at 0, before its start,
         // and the chunks after it span 0 to 0.
         chunks[4].clear();
         lines[4] = ChunkLine(4, g.starts[4], -int64_t{g.starts[4]}, 0) + kData +
                    "chunk 4: offsets decrease: the chunk ends at 0, before its start\n";
         chunks[5].assign(2240, 0);
         lines[5] = ChunkLine(5, 0, 0, 2240) + kData +
                    "chunk 5: Huffman data runs out after 0 of 2240 bytes; the rest is 0\n";
         // Like the tile block these have no stored bytes, but they need a prefix to know their
         // length, so they come out empty.
         for (std::size_t i : {6u, 7u}) {
           chunks[i].clear();
           lines[i] = ChunkLine(i, 0, 0, 0) + kData + "chunk " + std::to_string(i) +
                      ": the 0 stored bytes are too short for the 4-byte length prefix\n";
         }
       }},
      {"short dictionary: the missing nodes, the head among them, are 0",
       [](Files& f, auto&, const auto&) { f.vgadict.resize(1000); },
       [&](auto& chunks, auto&, auto& before, const auto&) {
         before =
             "data/original/vgadict.kra: dictionary: holds 1000 bytes, too few for 256 nodes of 4 "
             "bytes; the rest are 0\n";
         // 1000 bytes hold nodes 0 to 249, so the head, node 254, has two leaves of byte 0 and
         // each bit decodes to 0. Lengths come from the prefixes and the fixed tile size, so sizes
         // and chunk lines stay the same. The picture size table turns to zeros as well, and no
         // line is expected for that.
         for (Bytes& chunk : chunks) std::fill(chunk.begin(), chunk.end(), 0);
       }},
      {"chunks that overlap expand past 8 times the file",
       [](Files& f, std::vector<uint32_t>& starts, const auto&) {
         // Every other chunk is the same 400 bytes: 3168 bytes of zeros.
         const HuffDictionary zeros{};  // the head's two leaves are both byte 0
         f.vgadict = EncodeDictionary(zeros);
         sample::ByteBuilder data;
         // The prefix asks for exactly 8 bytes per data byte, 3168, the most that is believed, so
         // this chunk passes the check on its own prefix.
         data.le32(8 * 396).zeros(396);
         f.vgagraph = data.take();
         // Even chunks span 0 to 400 and odd ones 400 to 0.
         starts = {0, 400, 0, 400, 0, 400, 0, 400, 0};
       },
       [&](auto& chunks, auto& lines, auto&, const auto&) {
         // The file is 400 bytes, so all chunks together may expand to 3200. Chunk 0 takes 3168,
         // and another 3168 would make 6336, so chunks 2, 4 and 6 are refused. The odd chunks have
         // decreasing offsets; chunk 5 is one of them and comes out empty despite its fixed tile
         // size.
         for (std::size_t i = 0; i < 8; ++i) {
           chunks[i].clear();
           lines[i] = i % 2 ? ChunkLine(i, 400, -400, 0) + kData + "chunk " + std::to_string(i) +
                                  ": offsets decrease: the chunk ends at 0, before its start\n"
                            : ChunkLine(i, 0, 400, 0) + kData + "chunk " + std::to_string(i) +
                                  ": expanding 3168 bytes would take all chunks past 8 times the "
                                  "size of the file\n";
         }
         chunks[0].assign(3168, 0);
         lines[0] = ChunkLine(0, 0, 400, 3168);
       }},
  };

  for (const Damage& c : cases) {
    Files files{good.vgahead, good.vgadict, good.vgagraph};
    std::vector<uint32_t> starts = good.starts;
    c.damage(files, starts, good);
    // The header is encoded again only if a case changed the offsets. Doing it each time would
    // undo the case that shortens `vgahead` itself.
    if (starts != good.starts) files.vgahead = EncodeGraphicsHeader(starts);

    // Starts from the well-formed result, so `expect` has to touch only what the damage changes,
    // and any effect on another chunk fails the comparison.
    std::vector<Bytes> chunks = content;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < 8; ++i)
      lines.push_back(ChunkLine(i, good.starts[i], stored(i), chunks[i].size()));
    std::string before;
    c.expect(chunks, lines, before, good);

    const Converted out = ConvertGraphics(files);
    // `before` is the starting value of the sum, which puts the lines about the header or
    // dictionary ahead of those for the chunks.
    EXPECT_EQ(out.log, std::accumulate(lines.begin(), lines.end(), before)) << c.what;
    // Computed from the expected chunks, so the converted offsets must agree with the data
    // actually written, including emptied and zero-filled chunks.
    EXPECT_EQ(out.head, HeaderFor(chunks)) << c.what;
    Bytes data;
    for (const Bytes& chunk : chunks) data.insert(data.end(), chunk.begin(), chunk.end());
    EXPECT_EQ(out.data, data) << c.what;
  }
}

// A picture size table with one entry for two pictures, and a picture larger
// than its data: both pictures are left exactly as decoded.
TEST(GraphicsStages, PicturesThatCannotBeReorderedAreLeftAsDecoded) {
  std::vector<Bytes> chunks = SmallChunks();
  chunks[0].resize(4);  // 8 x 4 for chunk 3; nothing for chunk 4
  // Fewer than the 8 x 4 = 32 bytes that the size table gives for this picture.
  chunks[3].resize(20);
  const GraphicsFiles files = sample::Graphics(chunks, kSmall);
  const Converted out = ConvertGraphics({files.vgahead, files.vgadict, files.vgagraph});
  std::string log;
  for (std::size_t i = 0; i < 8; ++i) {
    log += ChunkLine(i, files.starts[i], files.starts[i + 1] - files.starts[i], chunks[i].size());
    // The table is reported right after chunk 0's line, before chunk 1 is expanded. Chunk 4, whose
    // entry is missing, gets no further line of its own.
    if (i == 0)
      log += kData + "chunk 0: picture size table holds 4 bytes, too few for 2 pictures\n";
    if (i == 3)
      log += kData +
             "chunk 3: picture of 8 x 4 pixels is larger than its 20 expanded bytes; left as "
             "decoded\n";
  }
  EXPECT_EQ(out.log, log);
  Bytes data;
  for (const Bytes& chunk : chunks) data.insert(data.end(), chunk.begin(), chunk.end());
  // The pictures must come out byte for byte as they were encoded, in the same order.
  EXPECT_EQ(out.data, data);
  EXPECT_EQ(out.head, HeaderFor(chunks));
}

}  // namespace
}  // namespace unpack

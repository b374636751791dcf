// romfiles-inspect: the structural checker on a consistent converted set and on
// sets damaged in each structural way, the contact sheets read back from their
// PNG files, the palettes, and the program's command line.
//
// The converted sets are written here by a small writer of the converted
// formats from stated content (the conversion's own encoders are not needed:
// these tests are about reading converted files).
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "fileio/byte_order.hpp"
#include "inspect/formats/palette.hpp"
#include "inspect/formats/png_io.hpp"
#include "inspect/operations/identify.hpp"
#include "inspect/operations/render.hpp"
#include "inspect/set/check.hpp"
#include "tests/support/inspect_run.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace unpack::inspect {
namespace {

using test::ScratchDir;

// ---- a writer of the converted formats ----
//
// Integers go in big-endian through the stores of fileio/byte_order.hpp; the
// layout is written down here as the format states it, not taken from the
// converter or the reader.

using test::AppendBe16;
using test::AppendBe32;

// A map as the writer lays it out. The planes hold 4096 words whatever width and height say, since
// those two only go into the header: the 32 x 16 map below still has 64 x 64 words. The name must
// fit the header's 16 bytes.
struct MapContent {
  int slot;
  int32_t width, height;
  std::string name;
  std::array<std::vector<uint16_t>, 2> planes;  // 4096 words each, row after row
};

// The kind is not written to the page file. There a page's kind follows from its number against
// sprite_start and sound_start, so whoever fills a SetContent must keep the two in agreement.
struct PageContent {
  PageKind kind;
  Bytes data;  // empty: the page has no data
};

// What a converted set says, before it is laid out as bytes. Tests change a copy of this and
// encode it again when offsets should follow the change, and change the encoded bytes when they
// should not.
struct SetContent {
  std::vector<uint32_t> audio_words;
  std::vector<MapContent> maps;  // in slot order
  std::vector<Bytes> chunks;     // GRCHUNK_TOTAL expanded chunks
  int32_t sprite_start = 0, sound_start = 0;
  std::vector<PageContent> pages;
};

// The file is its words and nothing else, with no count or header, so its length must be a
// multiple of 4.
Bytes EncodeAudio(const SetContent& set) {
  Bytes out;
  for (uint32_t word : set.audio_words) AppendBe32(out, word);
  return out;
}

// One entry per slot, 60 in all and so 240 bytes: 0 for a slot without a map, otherwise where the
// map's header starts. With maps in slots 0 and 5 the entries are 4 and 52.
Bytes EncodeMaphead(const SetContent& set) {
  Bytes out;
  uint32_t k = 0;
  for (int slot = 0; slot < MAP_TOTAL; ++slot) {
    const bool present = std::any_of(set.maps.begin(), set.maps.end(),
                                     [&](const MapContent& m) { return m.slot == slot; });
    // k goes up only when a map is present, so it counts the present slots before this one.
    // EncodeGamemaps writes headers in the order of set.maps, which is why that order must be slot
    // order.
    AppendBe32(out, present ? 4 + 48 * k++ : 0);
  }
  return out;
}

// The magic, then all headers of 48 bytes, then two planes of 8192 bytes for each map. The stated
// set's two maps come to 4 + 2 x (48 + 16384) = 32868 bytes.
Bytes EncodeGamemaps(const SetContent& set) {
  const auto n = static_cast<uint32_t>(set.maps.size());
  Bytes out;
  AppendBe32(out, 0x12345678);
  for (uint32_t k = 0; k < n; ++k) {
    const MapContent& map = set.maps[k];
    // Planes start after the last header. For the second of two maps that is 4 + 96 + 16384 =
    // 16484, and its plane 1 follows 8192 bytes on, at 24676.
    const uint32_t plane0 = 4 + 48 * n + 16384 * k;
    // Three plane offsets, then three plane lengths. The third plane has neither, so both its
    // fields are 0. Counted from the header's start, plane 1's offset is at byte 4 and plane 2's
    // length at byte 20, which the damage cases use.
    for (uint32_t field : {plane0, plane0 + 8192, 0u, 8192u, 8192u, 0u}) AppendBe32(out, field);
    AppendBe32(out, static_cast<uint32_t>(map.width));
    AppendBe32(out, static_cast<uint32_t>(map.height));
    // The name is padded with zeroes to 16 bytes, which together with six plane fields and two
    // sizes makes the header's 48. A longer name would run past this buffer.
    Bytes name(16, 0);
    std::copy(map.name.begin(), map.name.end(), name.begin());
    out.insert(out.end(), name.begin(), name.end());
  }
  for (const MapContent& map : set.maps) {
    for (const auto& plane : map.planes) {
      for (uint16_t word : plane) AppendBe16(out, word);
    }
  }
  return out;
}

// Where each chunk starts, and after the last one the length of the data, so chunk i runs from
// entry i to entry i + 1. That makes GRCHUNK_TOTAL + 1 entries: 600 bytes for kra's 149 chunks.
Bytes EncodeVgahead(const SetContent& set) {
  Bytes out;
  uint32_t offset = 0;
  for (const Bytes& chunk : set.chunks) {
    AppendBe32(out, offset);
    offset += static_cast<uint32_t>(chunk.size());
  }
  AppendBe32(out, offset);
  return out;
}

// The chunks lie end to end without padding, in the order whose lengths EncodeVgahead adds up. The
// two files must be encoded from the same content or the offsets no longer fit.
Bytes EncodeVgagraph(const SetContent& set) {
  Bytes out;
  for (const Bytes& chunk : set.chunks) out.insert(out.end(), chunk.begin(), chunk.end());
  return out;
}

// Three header words, one offset per page, then the data. With five pages the data starts at 12 +
// 4 x 5 = 32.
Bytes EncodeVswap(const SetContent& set) {
  Bytes out;
  const auto n = static_cast<uint32_t>(set.pages.size());
  AppendBe32(out, n);
  AppendBe32(out, static_cast<uint32_t>(set.sprite_start));
  AppendBe32(out, static_cast<uint32_t>(set.sound_start));
  uint32_t offset = 12 + 4 * n;
  for (const PageContent& page : set.pages) {
    // A page without data is marked by offset 0 and adds nothing to the running offset, so the
    // next page with data follows the last one directly.
    AppendBe32(out, page.data.empty() ? 0 : offset);
    offset += static_cast<uint32_t>(page.data.size());
  }
  for (const PageContent& page : set.pages)
    out.insert(out.end(), page.data.begin(), page.data.end());
  return out;
}

// The picture size table of `count` pictures, picture i of size_of(i): a
// little-endian width and height each.
template <typename SizeOf>
Bytes SizeTable(int count, SizeOf size_of) {
  Bytes table(4 * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Sizes are cut to 16 bits on the way in. This table is little-endian, unlike the integers the
    // encoders above append.
    const auto [width, height] = size_of(i);
    StoreLe16(table, 4 * static_cast<std::size_t>(i), static_cast<uint16_t>(width));
    StoreLe16(table, 4 * static_cast<std::size_t>(i) + 2, static_cast<uint16_t>(height));
  }
  return table;
}

// The order here is the member order of ConvertedFiles. Each member is an optional, and all six
// are set; tests that want a file missing reset one afterwards.
ConvertedFiles Encode(const SetContent& set) {
  return {EncodeAudio(set),   EncodeMaphead(set),  EncodeGamemaps(set),
          EncodeVgahead(set), EncodeVgagraph(set), EncodeVswap(set)};
}

// Writes the files that are present and leaves those that are not alone: a file already in the
// folder from an earlier call is not removed. A test that wants a file gone has to delete it
// first.
void WriteSet(const ConvertedFiles& files, const Variant& v, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  // The order must match kFileBases, as the same index picks both the contents and the name.
  const std::optional<Bytes>* all[] = {&files.audiohed, &files.maphead,  &files.gamemaps,
                                       &files.vgahead,  &files.vgagraph, &files.vswap};
  for (std::size_t i = 0; i < std::size(all); ++i) {
    if (*all[i]) test::WriteBytes(dir / (std::string(kFileBases[i]) + "." + v.EXTENSION), **all[i]);
  }
}

// Stated content of the sets below:
//  - audio: four words;
//  - map slots 0 "Alpha" (64 x 64; plane 0 all 1 but 0x1234 at x 20, y 10; plane 1
//    all 0 but 7 at x 63, y 63) and 5 "Beta" (32 x 16; plane 0 all 2, plane 1 all 3);
//  - picture 0 (chunk PIC_FIRST) 16 x 8, bytes 100 + (x + y) % 8, but 40 at its top
//    left corner and 15 at its bottom right; every other picture 2 x 1; chunks 1
//    and 2 three and one bytes; tile t of the tile block all t but 44 at x 1, y 2
//    of tile 3; chunks after it two bytes each;
//  - pages: 0 a texture, byte 64 x + y = 60 + (x + y) % 7, but 32 at x 2, y 5 and
//    40 at x 5, y 2; 1 a texture without data; 2 a sprite, all 0xFF but 12 in
//    rows 20 to 29 of column 10; 3 a sprite without data; 4 a sound of 8 bytes.
constexpr int kPictureWidth = 16, kPictureHeight = 8;

// Many expected texts below are worked out from these sizes and places: a map file of 32868 bytes,
// a page file of 8232 bytes with data at 32, 4128 and 8224, and a last chunk of two bytes. A
// change here has to be carried through to them.
SetContent StatedSet(const Variant& v) {
  SetContent set;
  set.audio_words = {1, 0x80000000, 0xDEADBEEF, 4};

  MapContent alpha{0, 64, 64, "Alpha", {}};
  alpha.planes[0].assign(4096, 1);
  // Row 10, column 20. The place is off the diagonal, so a reader that swapped x and y would find
  // 1 here.
  alpha.planes[0][10 * 64 + 20] = 0x1234;
  alpha.planes[1].assign(4096, 0);
  // The very last word of the plane, which is lost first if a plane is read short.
  alpha.planes[1][63 * 64 + 63] = 7;
  MapContent beta{5, 32, 16, "Beta", {}};
  beta.planes[0].assign(4096, 2);
  beta.planes[1].assign(4096, 3);
  set.maps = {alpha, beta};

  // Every chunk first gets two bytes, and those with a stated content are replaced below. What
  // keeps them are the chunks after the tile block.
  set.chunks.assign(v.GRCHUNK_TOTAL, Bytes{9, 9});
  const auto size_of = [](int i) {
    return i == 0 ? std::pair{kPictureWidth, kPictureHeight} : std::pair{2, 1};
  };
  // Each picture's bytes are filled with its picture number, in a chunk exactly as long as its
  // size asks for.
  for (int i = 0; i < v.PIC_TOTAL; ++i) {
    const auto [w, h] = size_of(i);
    set.chunks[v.PIC_FIRST + i] = Bytes(static_cast<std::size_t>(w * h), static_cast<uint8_t>(i));
  }
  // Built from the same size_of as the chunks above, so the table and the chunk lengths agree.
  set.chunks[0] = SizeTable(v.PIC_TOTAL, size_of);
  set.chunks[1] = {1, 2, 3};
  set.chunks[2] = {4};
  Bytes& picture = set.chunks[v.PIC_FIRST];
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      // Eight values from 100 to 107 running diagonally, so neighbouring pixels differ and a
      // picture read one pixel off shows it.
      picture[y * kPictureWidth + x] = static_cast<uint8_t>(100 + (x + y) % 8);
    }
  }
  picture.front() = 40;
  picture.back() = 15;
  // Each tile is 64 bytes and the whole block one chunk, so i / 64 is the tile a byte belongs to.
  Bytes tiles(64 * static_cast<std::size_t>(v.TILE8_TOTAL));
  for (std::size_t i = 0; i < tiles.size(); ++i) tiles[i] = static_cast<uint8_t>(i / 64);
  // Byte 209 of the block: 192 to reach tile 3, two rows of 8, and one pixel.
  tiles[3 * 64 + 2 * 8 + 1] = 44;
  set.chunks[v.TILE8_CHUNK] = tiles;

  Bytes texture(4096);
  // Stored column after column: i / 64 is x and i % 64 is y. The values are 60 to 66, so the marks
  // 32 and 40 below stand out.
  for (int i = 0; i < 4096; ++i) texture[i] = static_cast<uint8_t>(60 + (i / 64 + i % 64) % 7);
  // The two marks lie at (2, 5) and (5, 2), mirrored across the diagonal. Reading the texture row
  // after row would exchange them, so both colours are checked by the render test.
  texture[64 * 2 + 5] = 32;
  texture[64 * 5 + 2] = 40;
  Bytes sprite(4096, 0xFF);
  // Starts at 64 x 10 + 20 = 660 and covers ten bytes, rows 20 to 29 of column 10. The rest stays
  // 0xFF, which is drawn transparent.
  std::fill_n(sprite.begin() + 64 * 10 + 20, 10, 12);
  // Pages 0 and 1 are textures, 2 and 3 sprites, 4 a sound. One page of each of the first two
  // kinds has no data, so counts of pages and of pages with data differ.
  set.sprite_start = 2;
  set.sound_start = 4;
  set.pages = {{PageKind::kTexture, texture},
               {PageKind::kTexture, {}},
               {PageKind::kSprite, sprite},
               {PageKind::kSprite, {}},
               {PageKind::kSound, {1, 2, 3, 4, 5, 0, 0, 0}}};
  return set;
}

// Turns problems into the text a user reads, in the order they were found. Comparing whole lists
// checks the order and also catches extra problems.
std::vector<std::string> Lines(const std::vector<Problem>& problems) {
  std::vector<std::string> lines;
  for (const Problem& p : problems) lines.push_back(FormatProblem(p));
  return lines;
}

// ---- the reader ----

// The views give the stated content at the places the layout puts it.
TEST(Reader, ViewsGiveTheStatedContent) {
  const Variant& v = variants::gpx;
  const SetContent set = StatedSet(v);
  const ConvertedFiles files = Encode(set);

  EXPECT_EQ(AudioView(*files.audiohed).Words(), set.audio_words);
  const MapheadView table(*files.maphead);
  EXPECT_EQ(table.slots(), MAP_TOTAL);
  // Slot 5 is the second map present: 4 + 48 x 1.
  EXPECT_EQ(*table.Entry(5), 52u);

  const GamemapsView maps(*files.gamemaps);
  EXPECT_EQ(*maps.Magic(), 0x12345678u);
  const auto beta = maps.Header(52);
  ASSERT_TRUE(beta.ok());
  EXPECT_EQ(beta->PlaneField(1), 4u + 96 + 16384 + 8192);
  EXPECT_EQ(beta->width(), 32);
  // All 16 bytes of the field are compared. The length is passed because the text holds zero
  // bytes, at which a plain literal would end.
  EXPECT_EQ(std::string(beta->name().begin(), beta->name().end()),
            std::string("Beta\0\0\0\0\0\0\0\0\0\0\0\0", 16));
  // 100 is where Alpha's plane 0 starts, right after the magic and two headers: 4 + 2 x 48.
  const auto alpha = maps.Plane(100);
  ASSERT_TRUE(alpha.ok());
  EXPECT_EQ(alpha->Words(), set.maps[0].planes[0]);

  const GraphicsView graphics = GraphicsViewOf(files);
  // One more than there are chunks, as the last entry is the end of the data.
  EXPECT_EQ(graphics.entries(), static_cast<std::size_t>(v.GRCHUNK_TOTAL + 1));
  const auto picture = graphics.Chunk(static_cast<std::size_t>(v.PIC_FIRST));
  ASSERT_TRUE(picture.ok());
  EXPECT_EQ(Bytes(picture->begin(), picture->end()), set.chunks[v.PIC_FIRST]);
  const PictureSizesView sizes = graphics.PictureSizes();
  EXPECT_EQ(sizes.count(), static_cast<std::size_t>(v.PIC_TOTAL));
  EXPECT_EQ(sizes.At(0)->width, kPictureWidth);
  EXPECT_EQ(sizes.At(0)->height, kPictureHeight);
  EXPECT_EQ(PicturePixels(*picture, *sizes.At(0))->size(), 16u * 8);
  const auto tiles = graphics.Chunk(static_cast<std::size_t>(v.TILE8_CHUNK));
  EXPECT_EQ((*TileBytes(*tiles, 3))[2 * 8 + 1], 44);

  const PageFileView pages(*files.vswap);
  EXPECT_EQ(pages.Header()->sound_start, 4);
  const auto offsets = pages.Offsets(5);
  ASSERT_TRUE(offsets.ok());
  // Page 1 has no data, so the sprite on page 2 follows the texture directly: 32 + 4096.
  EXPECT_EQ((*offsets)[2], 32u + 4096);
  EXPECT_EQ((*offsets)[3], 0u);
  // The last page with data has no next offset to end at. An end past the file is cut to the
  // file's length, so the largest value means "to the end".
  EXPECT_EQ(Bytes(pages.Data((*offsets)[4], UINT64_MAX)->begin(),
                  pages.Data((*offsets)[4], UINT64_MAX)->end()),
            set.pages[4].data);
}

// What a read gives: its fault, the line that says it, and the bytes it holds.
struct Outcome {
  ViewFault fault;
  std::string text;
  std::size_t bytes;
  // EXPECT_EQ on whole outcomes uses this, so fault, text and length are compared at once.
  bool operator==(const Outcome&) const = default;
  // googletest finds this operator and prints a failed outcome in words and not as raw bytes.
  friend std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "fault " << static_cast<int>(o.fault) << " \"" << o.text << "\" " << o.bytes
               << " bytes";
  }
};
template <typename T>
Outcome OutcomeOf(const Read<T>& read, std::size_t bytes = 0) {
  // A successful read has no text. For reads that give no byte span the length stays 0, so only
  // the fault and its text count.
  return {read.fault, read.ok() ? "" : ViewFaultText(read), bytes};
}
Outcome OutcomeOf(const Read<std::span<const uint8_t>>& read) {
  // The template argument is spelled out so that the call reaches the template above and not this
  // overload again. The size is taken from failed reads too, and the cases expect 0 there: a fault
  // must leave an empty span.
  return OutcomeOf<std::span<const uint8_t>>(read, read->size());
}

// An item that does not lie whole in its file is not read, whatever the
// offsets say (the files are exactly their size, so that AddressSanitizer
// sees any byte read past them); one that does gives exactly its bytes.
TEST(Reader, ItemsOutsideTheirFileAreNotRead) {
  using Kind = ViewFault;
  const Bytes three(3, 1), hundred(100, 1), twenty(20, 1);
  Bytes head(12);  // chunk 0 from 0 to 10, chunk 1 from 10 back to 5
  // Entry 0 stays 0 from the vector's own initialisation, so the three entries read 0, 10, 5.
  StoreBe32(head, 4, 10);
  StoreBe32(head, 8, 5);
  const GraphicsView graphics(head, twenty);
  Bytes long_chunk(8);  // one chunk from 0 to 30 of a 20-byte data file
  StoreBe32(long_chunk, 4, 30);
  // Each case pairs a read at or past a limit with the exact outcome. The offsets include ones
  // whose end does not fit the integer type: 18446744073709551614 plus 4 must be told as ending at
  // 18446744073709551615 and not wrap to a small number that looks inside the file.
  const struct {
    const char* what;
    std::function<Outcome()> read;
    Outcome expected;
  } cases[] = {
      {"magic of a short map file",
       [&] { return OutcomeOf(GamemapsView(three).Magic()); },
       {Kind::kBeforeMagic, "length 3, shorter than the 4-byte magic", 0}},
      {"map header at the end",
       [&] { return OutcomeOf(GamemapsView(hundred).Header(60)); },
       {Kind::kHeaderPastEnd, "header at 60 reaches past the end of the file (100 bytes)", 0}},
      {"map header that just fits",
       [&] { return OutcomeOf(GamemapsView(hundred).Header(52)); },
       {Kind::kNone, "", 0}},
      {"plane far out",
       [&] { return OutcomeOf(GamemapsView(hundred).Plane(0xFFFFFFFF)); },
       {Kind::kPastEnd, "bytes 4294967295 to 4294975487 reach past the end of the file (100 bytes)",
        0}},
      {"bytes whose end passes 64 bits",
       [&] { return OutcomeOf(ByteView(hundred).Bytes(UINT64_MAX - 1, 4)); },
       {Kind::kPastEnd,
        "bytes 18446744073709551614 to 18446744073709551615 reach past the end of the file (100 "
        "bytes)",
        0}},
      {"map table entry past its slots",
       [&] { return OutcomeOf(MapheadView(three).Entry(0)); },
       {Kind::kPastEnd, "bytes 0 to 4 reach past the end of the file (3 bytes)", 0}},
      {"chunk within the data",
       [&] { return OutcomeOf(graphics.Chunk(0)); },
       {Kind::kNone, "", 10}},
      {"chunk ending before it starts",
       [&] { return OutcomeOf(graphics.Chunk(1)); },
       {Kind::kNotAfterStart, "ends at 5, not after its start at 10", 0}},
      {"chunk without its end in the header",
       [&] { return OutcomeOf(graphics.Chunk(2)); },
       {Kind::kPastEnd, "bytes 12 to 16 reach past the end of the file (12 bytes)", 0}},
      {"chunk past the data",
       [&] { return OutcomeOf(GraphicsView(long_chunk, twenty).Chunk(0)); },
       {Kind::kPastEnd, "bytes 0 to 30 reach past the end of the file (20 bytes)", 0}},
      {"picture size half in its table",
       [&] { return OutcomeOf(PictureSizesView(std::span(twenty).first(6)).At(1)); },
       {Kind::kPastEnd, "bytes 4 to 8 reach past the end of the file (6 bytes)", 0}},
      {"picture larger than its chunk",
       [&] {
         // 65535 x 65535 is 4294836225, too large for a signed 32-bit product, and the expected
         // text shows it uncut.
         return OutcomeOf(PicturePixels(twenty, {65535, 65535}));
       },
       {Kind::kPastEnd, "bytes 0 to 4294836225 reach past the end of the file (20 bytes)", 0}},
      {"picture filling its chunk",
       [&] {
         // 5 x 4 is just the 20 bytes there are, the largest picture this chunk can hold.
         return OutcomeOf(PicturePixels(twenty, {5, 4}));
       },
       {Kind::kNone, "", 20}},
      {"tile past its block",
       [&] { return OutcomeOf(TileBytes(hundred, 1)); },
       {Kind::kPastEnd, "bytes 64 to 128 reach past the end of the file (100 bytes)", 0}},
      {"page header of a short file",
       [&] { return OutcomeOf(PageFileView(three).Header()); },
       {Kind::kBeforeHeader, "length 3, shorter than the 12-byte header", 0}},
      {"offset table of too many pages",
       [&] { return OutcomeOf(PageFileView(twenty).Offsets(INT32_MAX)); },
       {Kind::kTablePastEnd,
        "offset table of 2147483647 pages ends at 8589934600, past the end of the file (20 "
        "bytes)",
        0}},
      {"page data before its start",
       [&] { return OutcomeOf(PageFileView(twenty).Data(16, 8)); },
       {Kind::kNotAfterStart, "ends at 8, not after its start at 16", 0}},
      {"page data at the end of the file",
       [&] { return OutcomeOf(PageFileView(twenty).Data(20, 30)); },
       {Kind::kPastEnd, "bytes 20 to 30 reach past the end of the file (20 bytes)", 0}},
      {"page data running past the end, clipped",
       [&] { return OutcomeOf(PageFileView(twenty).Data(8, 100)); },
       {Kind::kNone, "", 12}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(), c.expected) << c.what;
}

// ---- the checker ----

TEST(Check, PassesAConsistentSetAndSummarisesIt) {
  for (const Variant* v : variants::kAll) {
    const ConvertedFiles files = Encode(StatedSet(*v));
    const CheckResult result = CheckConvertedFiles(files, *v);
    // The lines themselves are compared with an empty list, so a failure shows which problems were
    // reported and not only that there were some.
    EXPECT_EQ(Lines(result.problems), std::vector<std::string>{}) << v->name;
    const SetSummary& s = result.summary;

    ASSERT_EQ(s.files.size(), 6u);
    // The summary lists files in the order of the set: index 2 is the map file and index 5 the
    // page file.
    EXPECT_EQ(s.files[2].name, std::string("gamemaps.") + v->EXTENSION);
    EXPECT_EQ(s.files[2].bytes, 4u + 2 * (48 + 16384));
    // Header, offset table, texture, sprite and sound; the two pages without data add only their
    // table entries. The sum is 8232.
    EXPECT_EQ(s.files[5].bytes, 12u + 4 * 5 + 4096 + 4096 + 8);
    EXPECT_EQ(s.audio_words, 4u);

    ASSERT_EQ(s.maps.size(), 2u);
    EXPECT_EQ(s.maps[1].slot, 5);
    EXPECT_EQ(s.maps[1].name, "Beta");
    EXPECT_EQ(s.maps[1].width, 32);
    EXPECT_EQ(s.maps[1].height, 16);
    EXPECT_EQ(s.maps[1].header_offset, 52u);
    // 24676: past the magic, both headers, all of Alpha's planes and Beta's plane 0.
    EXPECT_EQ(s.maps[1].plane_offset[1], 4u + 96 + 16384 + 8192);

    ASSERT_TRUE(s.graphics);
    EXPECT_EQ(s.graphics->chunk_count, v->GRCHUNK_TOTAL);
    ASSERT_EQ(s.graphics->pictures.size(), static_cast<std::size_t>(v->PIC_TOTAL));
    EXPECT_EQ(s.graphics->pictures[0].chunk, v->PIC_FIRST);
    EXPECT_EQ(s.graphics->pictures[0].width, kPictureWidth);
    EXPECT_EQ(s.graphics->pictures[0].height, kPictureHeight);
    EXPECT_TRUE(s.graphics->tiles_drawable);
    EXPECT_EQ(s.graphics->notes, std::vector<std::string>{});

    ASSERT_TRUE(s.pages);
    EXPECT_EQ(s.pages->page_count, 5);
    // Counted by kind in the order texture, sprite, sound. The summary holds plain arrays of
    // three, copied into vectors here so that a mismatch prints the numbers.
    EXPECT_EQ(std::vector<int>(s.pages->total, s.pages->total + 3), (std::vector<int>{2, 2, 1}));
    EXPECT_EQ(std::vector<int>(s.pages->present, s.pages->present + 3),
              (std::vector<int>{1, 1, 1}));
  }
}

// A partial set must pass without complaints about what it lacks. The graphics header comes
// without its data, so the comparison of its last entry with the data length has to be skipped.
TEST(Check, ChecksOnlyTheFilesPresent) {
  const Variant& v = variants::kra;
  ConvertedFiles files;
  files.vswap = EncodeVswap(StatedSet(v));
  files.vgahead = EncodeVgahead(StatedSet(v));  // without its data: no length to compare
  const CheckResult result = CheckConvertedFiles(files, v);
  EXPECT_EQ(Lines(result.problems), std::vector<std::string>{});
  EXPECT_FALSE(result.summary.has_maps);
  EXPECT_FALSE(result.summary.audio_words);
  EXPECT_EQ(result.summary.files.size(), 2u);
}

// Each case damages one file of the stated set (kra: 149 chunks) and names the
// lines the checker must report; every line reported must be about that file.
struct Damage {
  const char* name;
  const char* file;
  // Gets the encoded files to damage and also the content they came from, for cases that need to
  // encode an altered set.
  std::function<void(ConvertedFiles&, const SetContent&)> apply;
  std::vector<std::string> expected;  // after "romfiles/<file>.kra: "
};

TEST(Check, NamesEachKindOfStructuralDamage) {
  const Variant& v = variants::kra;
  const SetContent stated = StatedSet(v);
  // Used by the cases that damage the graphics header. The last chunk is two bytes long, so a
  // header cut by one entry ends with data_length - 2.
  const uint32_t data_length = static_cast<uint32_t>(EncodeVgagraph(stated).size());
  // Where chunk 9 starts: the lengths of chunks 0 to 8 added up. One less than this, stored as
  // chunk 10's start, is the smallest step backwards.
  const uint32_t chunk9 = [&] {
    uint32_t at = 0;
    for (int i = 0; i < 9; ++i) at += static_cast<uint32_t>(stated.chunks[i].size());
    return at;
  }();
  // The page file: offsets 32 (texture), 4128 (sprite 0), 8224 (sound); 8232 bytes.
  const std::vector<Damage> cases = {
      {"audio header not whole words",
       "audiohed",
       [](ConvertedFiles& f, const SetContent&) { f.audiohed->resize(10); },
       {"header: length 10 is not a multiple of 4"}},
      {"map table short",
       "maphead",
       [](ConvertedFiles& f, const SetContent&) { f.maphead->resize(236); },
       {"header: length 236, expected 240 (60 slots of 4 bytes)"}},
      {"map table entry not 4 + 48 k",
       "maphead",
       [](ConvertedFiles& f, const SetContent&) { StoreBe32(*f.maphead, 4 * 5, 100); },
       {"map 5: entry 100, expected 52 (4 + 48 x the 1 present slots before it)"}},
      {"map file shorter than its magic",
       "gamemaps",
       [](ConvertedFiles& f, const SetContent&) { f.gamemaps->resize(2); },
       {"header: length 2, shorter than the 4-byte magic"}},
      {"map file magic",
       "gamemaps",
       [](ConvertedFiles& f, const SetContent&) { StoreBe32(*f.gamemaps, 0, 0x78563412); },
       {"header: magic 0x78563412, expected 0x12345678"}},
      {"map file length against the table",
       "gamemaps",
       [](ConvertedFiles& f, const SetContent&) { f.gamemaps->resize(f.gamemaps->size() - 2); },
       {"header: length 32866, expected 32868 = 4 + (48 + 16384) x 2 maps of the map header "
        "table"}},
      {"map file length without a table",
       "gamemaps",
       [](ConvertedFiles& f, const SetContent&) {
         // With the map table gone there is no number of maps to compare with. A single extra byte
         // then fits no number of maps, which is the fallback check wanted here.
         f.maphead.reset();
         f.gamemaps->push_back(0);
       },
       {"header: length 32869 is not 4 + (48 + 16384) x N for any number of maps N"}},
      {"map plane offset",
       "gamemaps",
       [](ConvertedFiles& f, const SetContent&) { StoreBe32(*f.gamemaps, 52 + 4, 24680); },
       {"map 5: plane 1 offset 24680, expected 24676"}},
      {"map plane 2 length",
       "gamemaps",
       [](ConvertedFiles& f, const SetContent&) { StoreBe32(*f.gamemaps, 52 + 20, 8192); },
       {"map 5: plane 2 length 8192, expected 0"}},
      {"graphics header short",
       "vgahead",
       [](ConvertedFiles& f, const SetContent&) { f.vgahead->resize(596); },
       {"header: length 596, expected 600 (150 offsets of 4 bytes)",
        "header: last entry " + std::to_string(data_length - 2) + ", expected the data length " +
            std::to_string(data_length)}},
      {"graphics first entry",
       "vgahead",
       [](ConvertedFiles& f, const SetContent&) { StoreBe32(*f.vgahead, 0, 4); },
       {"chunk 0: starts at 4, expected 0"}},
      {"graphics offsets decrease",
       "vgahead",
       [&](ConvertedFiles& f, const SetContent&) { StoreBe32(*f.vgahead, 4 * 10, chunk9 - 1); },
       {"chunk 10: starts at " + std::to_string(chunk9 - 1) + ", before chunk 9 at " +
        std::to_string(chunk9)}},
      {"graphics last entry against the data",
       "vgahead",
       [](ConvertedFiles& f, const SetContent&) { f.vgagraph->push_back(0); },
       {"header: last entry " + std::to_string(data_length) + ", expected the data length " +
        std::to_string(data_length + 1)}},
      {"graphics offset past the data",
       "vgahead",
       [&](ConvertedFiles& f, const SetContent&) {
         // One bad offset breaks two rules, so two lines are expected: the end entry now lies
         // before chunk 148's start, and that start is past the data.
         StoreBe32(*f.vgahead, 4 * 148, data_length + 10);
       },
       {"header: end of the data " + std::to_string(data_length) + ", before chunk 148 at " +
            std::to_string(data_length + 10),
        "chunk 148: starts at " + std::to_string(data_length + 10) +
            ", past the end of the data (" + std::to_string(data_length) + " bytes)"}},
      {"page file shorter than its header",
       "vswap",
       [](ConvertedFiles& f, const SetContent&) { f.vswap->resize(10); },
       {"header: length 10, shorter than the 12-byte header"}},
      {"page count negative",
       "vswap",
       [](ConvertedFiles& f, const SetContent&) { StoreBe32(*f.vswap, 0, 0xFFFFFFFF); },
       {"header: page count -1 is negative"}},
      {"offset table past the end",
       "vswap",
       [](ConvertedFiles& f, const SetContent&) { StoreBe32(*f.vswap, 0, 5000); },
       {"header: offset table of 5000 pages ends at 20012, past the end of the file (8232 "
        "bytes)"}},
      {"page kinds out of order",
       "vswap",
       [](ConvertedFiles& f, const SetContent&) {
         // Both values lie within 0 to 5; what is wrong is only that sounds would start before
         // sprites.
         StoreBe32(*f.vswap, 4, 4);
         StoreBe32(*f.vswap, 8, 2);
       },
       {"header: sprite start 4 and sound start 2 are not in order within 0 .. 5"}},
      {"first data not after the table",
       "vswap",
       [](ConvertedFiles& f, const SetContent&) { StoreBe32(*f.vswap, 12, 36); },
       {"page 0: first data at 36, expected 32 (right after the offset table)"}},
      {"offset not aligned",
       "vswap",
       [](ConvertedFiles& f, const SetContent&) { StoreBe32(*f.vswap, 12 + 4 * 4, 8226); },
       {"page 4: offset 8226 is not a multiple of 4",
        "sprite 0: data of 4098 bytes (page 2), expected 4096",
        "page 4: data of 6 bytes up to the end of the file, not a multiple of 4"}},
      {"offsets out of order",
       "vswap",
       [](ConvertedFiles& f, const SetContent&) { StoreBe32(*f.vswap, 12 + 4 * 4, 32); },
       {"page 4: offset 32 is not after page 2 at 4128"}},
      {"two pages at one offset",
       "vswap",
       [](ConvertedFiles& f, const SetContent&) { StoreBe32(*f.vswap, 12 + 4 * 4, 4128); },
       {"page 4: offset 4128 is not after page 2 at 4128"}},
      {"file cut where its last page starts",
       "vswap",
       [](ConvertedFiles& f, const SetContent&) { f.vswap->resize(8224); },
       {"page 4: offset 8224 is past the end of the file (8224 bytes)"}},
      {"offset past the end",
       "vswap",
       [](ConvertedFiles& f, const SetContent&) { StoreBe32(*f.vswap, 12 + 4 * 4, 9000); },
       {"page 4: offset 9000 is past the end of the file (8232 bytes)",
        "sprite 0: data of 4872 bytes (page 2), expected 4096"}},
      {"sprite not a whole bitmap",
       "vswap",
       [](ConvertedFiles& f, const SetContent& set) {
         // The sprite is shortened before encoding, so the sound's offset moves with it and every
         // other rule still holds. Only the sprite's length is left to report.
         SetContent shorter = set;
         shorter.pages[2].data.resize(4092);
         f.vswap = EncodeVswap(shorter);
       },
       {"sprite 0: data of 4092 bytes (page 2), expected 4096"}},
      {"sprite as the last data, file runs on",
       "vswap",
       [](ConvertedFiles& f, const SetContent& set) {
         // Without data on page 4 the sprite is the last data in the file. It then has no next
         // offset, and its length is measured to the end of the file: 4096 plus the four bytes
         // added.
         SetContent last = set;
         last.pages[4].data.clear();
         f.vswap = EncodeVswap(last);
         f.vswap->resize(f.vswap->size() + 4);
       },
       {"sprite 0: data of 4100 bytes up to the end of the file (page 2), expected 4096"}},
      {"file ends inside a word",
       "vswap",
       [](ConvertedFiles& f, const SetContent&) { f.vswap->resize(f.vswap->size() + 2); },
       {"page 4: data of 10 bytes up to the end of the file, not a multiple of 4"}},
      {"bytes after a table without data",
       "vswap",
       [](ConvertedFiles& f, const SetContent&) {
         // With all five offsets at 0 nothing accounts for the bytes after the table, which ends
         // at 32: 8232 - 32 = 8200.
         for (int i = 0; i < 5; ++i) StoreBe32(*f.vswap, 12 + 4 * i, 0);
       },
       {"header: no page has data, yet the file runs on 8200 bytes past the offset table"}},
  };
  for (const Damage& c : cases) {
    // Encoded anew for each case, so one case's damage does not carry over into the next.
    ConvertedFiles files = Encode(stated);
    c.apply(files, stated);
    const std::string prefix = std::string("romfiles/") + c.file + ".kra: ";
    const std::vector<std::string> lines = Lines(CheckConvertedFiles(files, v).problems);
    std::vector<std::string> expected;
    // The prefix names the damaged file, and the whole list is compared, so a problem reported
    // against another file fails the case as well.
    for (const std::string& line : c.expected) expected.push_back(prefix + line);
    EXPECT_EQ(lines, expected) << c.name;
  }
}

// A picture size table of exactly another variant's pictures is that
// variant's files converted by this variant's program: one problem naming it.
// A table longer by any other number of bytes is as good as the variant's own.
TEST(Check, NamesAnotherVariantsPictureTableOnly) {
  for (const Variant* v : variants::kAll) {
    const SetContent stated = StatedSet(*v);
    std::vector<std::pair<std::size_t, std::string>> cases;  // chunk 0's length, the problem
    // Four and eight extra bytes are whole entries, yet no problem is expected for them: only the
    // exact size for another variant's picture count is telling.
    for (const std::size_t extra : {0u, 1u, 3u, 4u, 8u}) {
      cases.emplace_back(4 * static_cast<std::size_t>(v->PIC_TOTAL) + extra, "");
    }
    for (const Variant* other : variants::kAll) {
      if (other == v) continue;
      const std::string pictures = std::to_string(other->PIC_TOTAL);
      // For example, a gpx set with a table of 500 bytes is told as "the 125 pictures of gpy (gpx
      // has 147)". Both shorter and longer tables come up as the loops pair every two variants.
      cases.emplace_back(
          4 * static_cast<std::size_t>(other->PIC_TOTAL),
          std::string("romfiles/vgagraph.") + v->EXTENSION + ": chunk 0: picture size table of " +
              std::to_string(4 * other->PIC_TOTAL) + " bytes, the " + pictures + " pictures of " +
              other->name + " (" + v->name + " has " + std::to_string(v->PIC_TOTAL) +
              "): " + other->name + " files converted by unpack-files-" + v->name +
              "? convert them with unpack-files-" + other->name);
    }
    for (const auto& [length, problem] : cases) {
      SetContent set = stated;
      // Cuts the table or fills it up with zeroes. The set is encoded after this, so the offsets
      // fit the new length and the length of chunk 0 is the only thing left to notice. A short
      // table must give this one line and not one per picture without a size.
      set.chunks[0].resize(length, 0);
      const std::vector<std::string> lines = Lines(CheckConvertedFiles(Encode(set), *v).problems);
      EXPECT_EQ(lines,
                problem.empty() ? std::vector<std::string>{} : std::vector<std::string>{problem})
          << v->name << ", chunk 0 of " << length << " bytes";
    }
  }
}

TEST(Check, ReportsANameThatIsNotAFile) {
  ScratchDir dir;
  const Variant& v = variants::gpx;
  WriteSet(Encode(StatedSet(v)), v, dir.path());
  // The file has to go first, since a directory cannot be made under a name that is taken.
  std::filesystem::remove(dir.path() / "vswap.gpx");
  std::filesystem::create_directory(dir.path() / "vswap.gpx");
  const CheckResult result = CheckConvertedSet(dir.path(), v);
  // The problem names the path as it was passed in, and the summary then has no page part at all.
  EXPECT_EQ(Lines(result.problems),
            std::vector<std::string>{(dir.path() / "vswap.gpx").string() +
                                     ": header: not a regular file, cannot be read"});
  EXPECT_FALSE(result.summary.pages);
}

// ---- palettes ----

TEST(Palette, DefaultHasTheStandardStructure) {
  const Palette p = DefaultPalette();
  // These are 6-bit levels scaled by 255 / 63 and rounded to the nearest: 42 gives 170, 21 gives
  // 85, and 16 gives 64.8 and so 65. A scale that shifts bits or cuts the fraction would miss
  // several of them.
  const std::map<int, Rgb> known = {
      {0, {0, 0, 0}},       {1, {0, 0, 170}},      {6, {170, 85, 0}},     {7, {170, 170, 170}},
      {8, {85, 85, 85}},    {12, {255, 85, 85}},   {15, {255, 255, 255}}, {16, {0, 0, 0}},
      {23, {97, 97, 97}},   {31, {255, 255, 255}}, {32, {0, 0, 255}},     {36, {255, 0, 255}},
      {40, {255, 0, 0}},    {44, {255, 255, 0}},   {48, {0, 255, 0}},     {52, {0, 255, 255}},
      {55, {0, 65, 255}},   {56, {125, 125, 255}}, {80, {182, 182, 255}}, {104, {0, 0, 113}},
      {128, {57, 57, 113}}, {176, {0, 0, 65}},     {247, {45, 49, 65}},   {248, {0, 0, 0}},
      {255, {0, 0, 0}}};
  for (const auto& [index, colour] : known) {
    EXPECT_EQ(p[index], colour) << "entry " << index;
  }
}

TEST(Palette, ReadsRawAndJascFiles) {
  // 256 entries of three bytes. Byte 3 is the red of entry 1 and byte 767 the blue of entry 255,
  // so the first test covers both ends. 63 scales to 255 and 21 to 85.
  Bytes six_bit(768, 0);
  six_bit[3] = 63;  // entry 1 red at full 6-bit value
  six_bit[767] = 21;
  std::string error;
  auto p = ParsePalette(six_bit, &error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ((*p)[1], (Rgb{255, 0, 0}));
  EXPECT_EQ((*p)[255], (Rgb{0, 0, 85}));

  Bytes eight_bit = six_bit;
  // The choice is made for the whole file: this one value also makes the 63 beside it count as 63
  // and no longer as full red.
  eight_bit[4] = 64;  // one value above 63: all are taken as 8-bit
  p = ParsePalette(eight_bit, &error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ((*p)[1], (Rgb{63, 64, 0}));

  // The file states three colours. Entries past that count are expected to be black, as the last
  // check shows for entry 3.
  const std::string jasc = "JASC-PAL\r\n0100\r\n3\r\n1 2 3\r\n255 0 128\r\n4 5 6\r\n";
  p = ParsePalette(Bytes(jasc.begin(), jasc.end()), &error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ((*p)[1], (Rgb{255, 0, 128}));
  EXPECT_EQ((*p)[2], (Rgb{4, 5, 6}));
  EXPECT_EQ((*p)[3], (Rgb{0, 0, 0}));
}

TEST(Palette, RejectsBadFiles) {
  // Each text breaks one rule and is paired with the complete message. Strings with zero bytes are
  // built with an explicit length. The last case is the size of an ACT file, and its count bytes
  // 01 01 make 257, one more than a palette holds.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string(767, '\0'),
       "palette of 767 bytes is none of: 768 bytes of RGB, a 772-byte ACT file, a JASC-PAL or a "
       "GIMP palette file"},
      {"JASC-PAL\n0200\n1\n0 0 0\n",
       "not a JASC-PAL file (expected the lines JASC-PAL, 0100 and a colour count)"},
      {"JASC-PAL\n0100\n300\n", "JASC-PAL colour count 300 is not 1 to 256"},
      {"JASC-PAL\n0100\n2\n0 0 0\n0 256 0\n", "JASC-PAL colour 1 is not three values 0 to 255"},
      {"JASC-PAL\n0100\n2\n0 0 0\n", "JASC-PAL colour 1 is not three values 0 to 255"},
      {"JASC-PAL\n0100\n1\n0 0 0\n9 9 9\n", "JASC-PAL file holds more than its 1 colours"},
      {"GIMP Palette\nName: x\n# c\n1 2 3 one\n4 5\n",
       "GIMP palette line 5 is not three values 0 to 255"},
      {"GIMP Palette\n# nothing\n", "GIMP palette holds no colours"},
      {"GIMP Palette\n" +
           [] {
             std::string lines;
             // 257 lines, one colour too many.
             for (int i = 0; i < 257; ++i) lines += "1 1 1\n";
             return lines;
           }(),
       "GIMP palette holds more than 256 colours"},
      {std::string(768, '\0') + std::string("\x01\x01\xff\xff", 4),
       "ACT colour count 257 is not 1 to 256"},
  };
  for (const auto& [text, message] : cases) {
    // Declared inside the loop, so a message left from the case before cannot pass for this one.
    std::string error;
    EXPECT_FALSE(ParsePalette(Bytes(text.begin(), text.end()), &error)) << message;
    EXPECT_EQ(error, message);
  }
}

TEST(Palette, ReadsGimpAndActFilesAndTakesRawValuesAsTold) {
  std::string error, note;
  const std::string gimp =
      "GIMP Palette\r\nName: game\r\nColumns: 16\r\n#\r\n  0   0   0\tblack\r\n"
      "255 128 7 warm\r\n";
  // `note` receives how the file was understood, which is what the program prints about a palette.
  auto p = ParsePalette(Bytes(gimp.begin(), gimp.end()), &error, PaletteBits::kGuess, &note);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ((*p)[1], (Rgb{255, 128, 7}));
  EXPECT_EQ((*p)[2], (Rgb{0, 0, 0}));
  EXPECT_EQ(note, "GIMP palette file");

  Bytes act(772, 0);  // 8-bit values, 2 colours used, transparent index 0xFFFF
  // act[6] is the red of entry 2. With a count of 2 only entries 0 and 1 are in use, so this 99
  // must not show up.
  act[3] = 10, act[4] = 20, act[5] = 30, act[6] = 99;
  // The count is two bytes with the high one first; byte 768 stays 0, so the count is 2. The last
  // two bytes are the transparent index.
  act[769] = 2, act[770] = 0xFF, act[771] = 0xFF;
  p = ParsePalette(act, &error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ((*p)[1], (Rgb{10, 20, 30}));
  EXPECT_EQ((*p)[2], (Rgb{0, 0, 0}));  // past the count

  // Raw values at most 63: a guess (said so) or what the option says.
  Bytes raw(768, 0);
  // No value is above 63, so the bytes alone do not tell 6-bit from 8-bit. The same data is read
  // twice below: 63 and 21 become 255 and 85 by the guess, and stay 63 and 21 when told to be
  // 8-bit.
  raw[3] = 63;
  raw[4] = 21;
  p = ParsePalette(raw, &error, PaletteBits::kGuess, &note);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ((*p)[1], (Rgb{255, 85, 0}));
  EXPECT_NE(note.find("taken as 6-bit (--palette-bits 8 takes them as 8-bit)"), std::string::npos)
      << note;
  p = ParsePalette(raw, &error, PaletteBits::kEight, &note);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ((*p)[1], (Rgb{63, 21, 0}));
  EXPECT_EQ(note, "768 bytes of raw RGB, 8-bit values");

  // Told to be 6-bit, a palette with a value of 64 must be refused, where the guess would have
  // switched to 8-bit.
  raw[5] = 64;
  EXPECT_FALSE(ParsePalette(raw, &error, PaletteBits::kSix));
  EXPECT_EQ(error, "value 64 at byte 5 is above 63: not a 6-bit palette");
  // An ACT file has a value width of its own, so the option is refused and not silently ignored.
  EXPECT_FALSE(ParsePalette(act, &error, PaletteBits::kSix));
  EXPECT_EQ(error,
            "--palette-bits applies to raw 768-byte palettes, not to this ACT file (its values "
            "are 8-bit)");
}

// ---- contact sheets ----

struct Png {
  // Pixels are stored row after row, width to a row, as red, green, blue and alpha.
  int width = 0, height = 0;
  std::vector<Rgba> pixels;
  // Without a bounds check: an x at or past the width lands in the next row, so callers must stay
  // inside the sheet.
  Rgba at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Reads through libpng's simplified interface, apart from the project's own decoder, so a mistake
// shared by that decoder and the writer would show. On failure it records the reason and returns
// what it has, an empty image if the header could not be read.
Png ReadPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Png png;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    ADD_FAILURE() << path << ": " << image.message;
    return png;
  }
  // Set between the two libpng calls: it asks for RGBA whatever the file stores, so sheets with a
  // palette and sheets without compare alike. PNG_IMAGE_SIZE below depends on it.
  image.format = PNG_FORMAT_RGBA;
  png.width = static_cast<int>(image.width);
  png.height = static_cast<int>(image.height);
  // PNG_IMAGE_SIZE counts bytes, and an Rgba is four of them. The buffer has to be this large
  // before libpng writes into it.
  png.pixels.resize(PNG_IMAGE_SIZE(image) / 4);
  if (png_image_finish_read(&image, nullptr, png.pixels.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << path << ": " << image.message;
  }
  return png;
}

// Pixel (x, y) of the image in `cell`, read from the sheet.
Rgba ImagePixel(const Png& png, const Cell& cell, int x, int y) {
  // An image pixel is drawn as a block of scale x scale sheet pixels, and this reads the block's
  // top left one. At scale 2, pixel (15, 7) is at (30, 14) from the cell's corner.
  return png.at(cell.x + x * cell.scale, cell.y + y * cell.scale);
}

// The colour a byte is drawn in where it is not transparent: the palette entry with full alpha.
Rgba Opaque(const Palette& palette, int index) {
  return {palette[index].r, palette[index].g, palette[index].b, 255};
}

// Gives a pointer into the sheet's own cells, valid while the sheet lives. A missing image is
// recorded as a failure and gives null, so callers assert the pointer before using it.
const Cell* FindCell(const SheetFile& sheet, int index) {
  for (const Cell& cell : sheet.cells) {
    if (cell.index == index) return &cell;
  }
  ADD_FAILURE() << sheet.path << " has no image " << index;
  return nullptr;
}

TEST(Render, SheetsShowTheStatedContent) {
  const Variant& v = variants::krb;
  ScratchDir dir;
  WriteSet(Encode(StatedSet(v)), v, dir.path() / "romfiles");
  const Palette palette = DefaultPalette();
  const RenderResult result =
      RenderConvertedSet(dir.path() / "romfiles", v, dir.path() / "sheets", palette);
  EXPECT_TRUE(result.check.ok());
  EXPECT_EQ(result.errors, std::vector<std::string>{});
  // The map holds pointers to the elements of result.written, so that list must stay as it is
  // while they are used.
  std::map<std::string, const SheetFile*> by_name;
  std::vector<std::string> names;
  for (const SheetFile& sheet : result.written) {
    names.push_back(sheet.path.filename().string());
    by_name[names.back()] = &sheet;
    EXPECT_EQ(sheet.path.parent_path(), dir.path() / "sheets");
  }
  // Checks the names and their order. It stops the test when one is missing, which the lookups
  // below need: by_name[] on an unknown name would give a null pointer.
  ASSERT_EQ(names, (std::vector<std::string>{"pictures.png", "tiles.png", "textures.png",
                                             "sprites.png", "map-plane0.png", "map-plane1.png"}));

  const SheetFile& pictures = *by_name["pictures.png"];
  EXPECT_EQ(pictures.cells.size(), static_cast<std::size_t>(v.PIC_TOTAL));
  const Png picture_png = ReadPng(pictures.path);
  EXPECT_EQ(picture_png.width, pictures.width);
  // Pictures are labelled and found by chunk number, so picture 0 is looked up as PIC_FIRST.
  const Cell* first = FindCell(pictures, v.PIC_FIRST);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width, kPictureWidth);
  EXPECT_EQ(first->height, kPictureHeight);
  EXPECT_EQ(ImagePixel(picture_png, *first, 0, 0), Opaque(palette, 40));
  EXPECT_EQ(ImagePixel(picture_png, *first, 15, 7), Opaque(palette, 15));
  // By the formula 100 + (1 + 0) % 8.
  EXPECT_EQ(ImagePixel(picture_png, *first, 1, 0), Opaque(palette, 101));

  const SheetFile& tiles = *by_name["tiles.png"];
  const Png tile_png = ReadPng(tiles.path);
  const Cell* tile3 = FindCell(tiles, 3);
  ASSERT_TRUE(tile3);
  EXPECT_EQ(ImagePixel(tile_png, *tile3, 1, 2), Opaque(palette, 44));
  // The mirrored place of the mark holds the plain tile value 3, so exchanged rows and columns
  // would fail one of the two lines.
  EXPECT_EQ(ImagePixel(tile_png, *tile3, 2, 1), Opaque(palette, 3));

  // Stored column after column: byte 64 x + y is pixel (x, y).
  const SheetFile& textures = *by_name["textures.png"];
  const Png texture_png = ReadPng(textures.path);
  // Only one of the two texture pages has data, and a page without data gets no cell.
  ASSERT_EQ(textures.cells.size(), 1u);
  EXPECT_EQ(textures.cells[0].index, 0);
  EXPECT_EQ(ImagePixel(texture_png, textures.cells[0], 2, 5), Opaque(palette, 32));
  EXPECT_EQ(ImagePixel(texture_png, textures.cells[0], 5, 2), Opaque(palette, 40));

  const SheetFile& sprites = *by_name["sprites.png"];
  const Png sprite_png = ReadPng(sprites.path);
  ASSERT_EQ(sprites.cells.size(), 1u);
  const Cell& sprite = sprites.cells[0];
  // The sprite is on page 2 but its index is 0: sprites count from the first sprite page.
  EXPECT_EQ(sprite.index, 0);
  EXPECT_EQ(ImagePixel(sprite_png, sprite, 0, 0).a, 0);
  // Rows 19 and 30 are the neighbours of the drawn run, so this and the next three lines pin both
  // of its ends.
  EXPECT_EQ(ImagePixel(sprite_png, sprite, 10, 19).a, 0);
  EXPECT_EQ(ImagePixel(sprite_png, sprite, 10, 20), Opaque(palette, 12));
  EXPECT_EQ(ImagePixel(sprite_png, sprite, 10, 29), Opaque(palette, 12));
  EXPECT_EQ(ImagePixel(sprite_png, sprite, 10, 30).a, 0);

  const SheetFile& plane0 = *by_name["map-plane0.png"];
  const Png plane0_png = ReadPng(plane0.path);
  ASSERT_EQ(plane0.cells.size(), 2u);
  EXPECT_EQ(plane0.cells[0].index, 0);
  EXPECT_EQ(plane0.cells[1].index, 5);
  EXPECT_EQ(ImagePixel(plane0_png, plane0.cells[0], 20, 10), MapValueColour(0x1234));
  EXPECT_EQ(ImagePixel(plane0_png, plane0.cells[0], 10, 20), MapValueColour(1));
  // Without this the two checks above would prove nothing, as they would also pass if every value
  // had the same colour.
  EXPECT_NE(MapValueColour(1), MapValueColour(0x1234));
  // Beta's header says 32 x 16, yet the pixel at (63, 63) is read: a plane is drawn with all its
  // 64 x 64 words.
  EXPECT_EQ(ImagePixel(plane0_png, plane0.cells[1], 63, 63), MapValueColour(2));
  const SheetFile& plane1 = *by_name["map-plane1.png"];
  const Png plane1_png = ReadPng(plane1.path);
  EXPECT_EQ(ImagePixel(plane1_png, plane1.cells[0], 63, 63), MapValueColour(7));
  EXPECT_EQ(ImagePixel(plane1_png, plane1.cells[0], 62, 63), MapValueColour(0));

  // Labels are the numbers of the export names, drawn above each image: map
  // slot 5 is "05 Beta", tile 1 is "01". The top bar of a 5 is inked across,
  // the top row of a 1 only in its middle, that of a B on its left two thirds.
  const Rgba ink{230, 230, 230, 255};
  EXPECT_EQ(plane0.cells[1].label, "05 Beta");
  EXPECT_EQ(tiles.cells[1].label, "01");
  EXPECT_EQ(pictures.cells[0].label, "003");
  EXPECT_EQ(textures.cells[0].label, "0000");
  EXPECT_EQ(sprite.label, "000");
  // The label's top pixel row lies 13 pixels above the image.
  const int label_top = plane0.cells[1].y - 13;
  // Characters are 8 pixels apart. In "05 Beta" the 5 is character 1 and the B character 3, hence
  // 8 and 24.
  const int five = plane0.cells[1].x + 8, b = plane0.cells[1].x + 24;
  // Read at the left end and five pixels on: the 5 has ink at both, the B only at the first. That
  // tells the two glyphs apart by their top row.
  EXPECT_EQ(plane0_png.at(five, label_top), ink);
  EXPECT_EQ(plane0_png.at(five + 5, label_top), ink);
  EXPECT_EQ(plane0_png.at(b, label_top), ink);
  EXPECT_NE(plane0_png.at(b + 5, label_top), ink);
  const Cell* tile1 = FindCell(tiles, 1);
  ASSERT_TRUE(tile1);
  // In "01" the 1 starts at pixel 8, where its top row is empty, and has ink two pixels further
  // on.
  EXPECT_NE(tile_png.at(tile1->x + 8, tile1->y - 13), ink);
  EXPECT_EQ(tile_png.at(tile1->x + 10, tile1->y - 13), ink);

  // Small pictures are drawn at 2 x 2.
  EXPECT_EQ(first->scale, 2);
  // The right and lower pixel of the last 2 x 2 block, at 31 and 15, must equal the one ImagePixel
  // reads at 30 and 14.
  EXPECT_EQ(ImagePixel(picture_png, *first, 15, 7), picture_png.at(first->x + 31, first->y + 15));
}

// Sheets are colour-mapped where they show at most 256 colours and RGBA
// beyond: each file, read back by libpng, holds the pixels drawn from the set,
// and --jobs changes no byte. The second set's picture 0 shows all 256 entries
// of a palette of distinct colours, which with the background and the ink
// makes 258 colours: its sheet is RGBA, the others stay colour-mapped.
TEST(Render, SheetFilesHoldTheDrawnPixelsWhateverTheJobs) {
  const Variant& v = variants::gpx;
  Palette distinct{};
  for (int i = 0; i < 256; ++i) {
    // The red value alone already differs for each index, so no two entries are equal.
    distinct[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                   static_cast<uint8_t>(i / 2 + 64)};
  }
  SetContent all_colours = StatedSet(v);
  all_colours.chunks[0] = SizeTable(v.PIC_TOTAL, [](int i) {
    return i == 0 ? std::pair{16, 16} : std::pair{2, 1};
  });
  // 16 x 16 is 256 pixels, one for each palette entry. The chunk grows with the new size in the
  // table, or the picture would no longer fit it.
  all_colours.chunks[v.PIC_FIRST].resize(256);
  for (int i = 0; i < 256; ++i) all_colours.chunks[v.PIC_FIRST][i] = static_cast<uint8_t>(i);
  // A picture of 1024 x 1024 makes a sheet of over a million pixels, many
  // IDAT chunks long: the four jobs take it first and the small sheets beside it.
  SetContent large = StatedSet(v);
  large.chunks[0] = SizeTable(v.PIC_TOTAL, [](int i) {
    return i == 0 ? std::pair{1024, 1024} : std::pair{2, 1};
  });
  large.chunks[v.PIC_FIRST].resize(1024 * 1024);
  // The value rises down the rows and across in steps of 64 columns, so the large picture has
  // structure in both directions and a row put in the wrong place is noticed.
  for (std::size_t i = 0; i < 1024 * 1024; ++i)
    large.chunks[v.PIC_FIRST][i] = static_cast<uint8_t>(i * 7 / 1024 + i % 1024 / 64);
  // Each case carries its own palette and names the sheet expected without a colour map. An empty
  // name equals no sheet's name, so then all must be colour-mapped.
  const struct {
    const char* name;
    SetContent set;
    Palette palette;
    const char* rgba_sheet;  // the sheet that is RGBA, or none
    int64_t picture_pixels;  // on the pictures sheet, at least
  } cases[] = {{"stated set", StatedSet(v), DefaultPalette(), "", 0},
               {"256 colours", all_colours, distinct, "pictures.png", 0},
               {"a large sheet", large, DefaultPalette(), "", 1024 * 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const ConvertedFiles files = Encode(c.set);
    WriteSet(files, v, dir.path() / "romfiles");
    const CheckResult check = CheckConvertedFiles(files, v);
    ASSERT_TRUE(check.ok());
    // The sheets drawn in memory serve as the reference for the files written below.
    const std::vector<Sheet> drawn = DrawSheets(files, check.summary, v, c.palette);
    const RenderResult one =
        RenderConvertedSet(dir.path() / "romfiles", v, dir.path() / "one", c.palette, false, 1);
    const RenderResult four =
        RenderConvertedSet(dir.path() / "romfiles", v, dir.path() / "four", c.palette, false, 4);
    ASSERT_EQ(one.errors, std::vector<std::string>{});
    ASSERT_EQ(one.written.size(), drawn.size());
    ASSERT_EQ(four.written.size(), drawn.size());
    // Widened before multiplying. It makes sure that the third case really draws its large picture
    // and does not leave it out for its size.
    EXPECT_GE(int64_t{drawn[0].width} * drawn[0].height, c.picture_pixels);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      const Sheet& sheet = drawn[i];
      SCOPED_TRACE(sheet.name);
      const Bytes bytes = test::ReadFileBytes(one.written[i].path);
      // Whole files are compared, so even a different split of the compressed data between one job
      // and four would fail.
      EXPECT_EQ(test::ReadFileBytes(four.written[i].path), bytes);
      std::string error;
      // The project's decoder keeps whether a file is colour-mapped, which ReadPng above hides by
      // converting to RGBA.
      const std::optional<PngImage> image = DecodePng(bytes, &error);
      ASSERT_TRUE(image) << error;
      EXPECT_EQ(image->indexed, sheet.name != c.rgba_sheet);
      const Png png = ReadPng(one.written[i].path);
      ASSERT_EQ(png.width, sheet.width);
      ASSERT_EQ(png.height, sheet.height);
      EXPECT_TRUE(png.pixels == sheet.pixels);
      EXPECT_EQ(png.at(0, 0), (Rgba{40, 40, 48, 255}));  // the background
    }
    // Every pixel of picture 0, at every one of its scale x scale sheet pixels.
    const Png pictures = ReadPng(one.written[0].path);
    const Cell& cell = one.written[0].cells[0];
    const Bytes& picture = c.set.chunks[v.PIC_FIRST];
    // Goes over sheet pixels and not image pixels, so that all of an enlarged block is checked and
    // not just its corner.
    for (int y = 0; y < cell.height * cell.scale; ++y) {
      for (int x = 0; x < cell.width * cell.scale; ++x) {
        // Dividing by the scale first gives the image pixel. With width 16 and scale 2, sheet
        // pixel (31, 15) is row 7, column 15, byte 127, the picture's last.
        const std::size_t at =
            static_cast<std::size_t>(y / cell.scale * cell.width + x / cell.scale);
        // ASSERT stops at the first wrong pixel; otherwise the large picture could report a
        // million failures.
        ASSERT_EQ(pictures.at(cell.x + x, cell.y + y), Opaque(c.palette, picture[at]))
            << x << "," << y;
      }
    }
  }
}

TEST(Render, DistinctColourForEveryMapWord) {
  std::vector<uint32_t> seen;
  for (uint32_t value = 0; value <= 0xFFFF; ++value) {
    const Rgba c = MapValueColour(static_cast<uint16_t>(value));
    // Packed into 24 bits without the alpha, so the colours have to differ in what is visible.
    seen.push_back(uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b);
  }
  // Sorting brings equal colours next to each other, so adjacent_find reaches the end only if all
  // 65536 differ.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST(Render, DrawsWhatLiesInsideADamagedSet) {
  const Variant& v = variants::kra;
  SetContent set = StatedSet(v);
  ConvertedFiles files = Encode(set);
  // The last 8192 bytes of the file are plane 1 of the second map; its plane 0 is still whole.
  files.gamemaps->resize(files.gamemaps->size() - 8192);  // map 5 loses plane 1
  StoreBe32(*files.vswap, 12 + 4 * 2, 9000);              // sprite 0 points past the end
  files.vgagraph->resize(10);                             // no chunk but the first few
  // The summary of a failed check is still handed to the drawing, which has to decide item by item
  // what lies inside its file.
  const CheckResult check = CheckConvertedFiles(files, v);
  EXPECT_FALSE(check.ok());
  const std::vector<Sheet> sheets = DrawSheets(files, check.summary, v, DefaultPalette());
  std::vector<std::string> names;
  for (const Sheet& sheet : sheets)
    names.push_back(sheet.name + " " + std::to_string(sheet.cells.size()));
  // Both maps keep plane 0 and one keeps plane 1. The only sprite with data points outside, so
  // there is no sprite sheet, and the cut graphics data leaves neither a pictures nor a tiles
  // sheet.
  EXPECT_EQ(names,
            (std::vector<std::string>{"textures.png 1", "map-plane0.png 2", "map-plane1.png 1"}));
}

TEST(Render, SheetSizeStaysBoundedWhateverThePictureSizes) {
  const Variant& v = variants::gpy;
  SetContent set = StatedSet(v);
  // Twenty pictures of 1024 x 1024, one to a row of the sheet: 16 M pixels hold 15.
  set.chunks[0] = SizeTable(v.PIC_TOTAL, [](int i) {
    return i < 20 ? std::pair{1024, 1024} : std::pair{2, 1};
  });
  // Each chunk is as long as its size in the table asks, so the check passes and only the limit on
  // the sheet decides what is drawn.
  for (int i = 0; i < 20; ++i) set.chunks[v.PIC_FIRST + i].assign(1024 * 1024, 7);
  const ConvertedFiles files = Encode(set);
  const CheckResult check = CheckConvertedFiles(files, v);
  ASSERT_TRUE(check.ok());
  const std::vector<Sheet> sheets = DrawSheets(files, check.summary, v, DefaultPalette());
  ASSERT_FALSE(sheets.empty());
  const Sheet& pictures = sheets[0];
  EXPECT_EQ(pictures.name, "pictures.png");
  // Sixteen bare pictures of 2^20 pixels would fill 2^24 exactly; the labels and the space around
  // the pictures take room too, so 15 fit.
  EXPECT_EQ(pictures.cells.size(), 15u);
  // The small pictures after the fifteenth are left out as well, though they would have fitted.
  // For gpy that is 125 - 15 = 110.
  EXPECT_EQ(pictures.left_out, v.PIC_TOTAL - 15);
  EXPECT_LE(int64_t{pictures.width} * pictures.height, int64_t{1} << 24);

  // Asked for all, the pictures go over two sheets, and none is left out.
  const std::vector<Sheet> all = DrawSheets(files, check.summary, v, DefaultPalette(), true);
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[0].name, "pictures-1.png");
  EXPECT_EQ(all[1].name, "pictures-2.png");
  EXPECT_EQ(all[0].cells.size(), 15u);
  EXPECT_EQ(all[1].cells.size(), static_cast<std::size_t>(v.PIC_TOTAL - 15));
  // The second sheet goes on where the first one stopped, with nothing drawn twice or skipped.
  EXPECT_EQ(all[1].cells.front().index, v.PIC_FIRST + 15);
  EXPECT_EQ(all[0].left_out + all[1].left_out, 0);
  EXPECT_LE(int64_t{all[1].width} * all[1].height, int64_t{1} << 24);
}

// ---- the program ----

using InspectRun = test::CommandRun;
using test::Inspect;
using test::ShellQuote;

// By default the summary gives each kind's count and sizes; --items lists
// every map, picture and page kind's line as well.
TEST(Program, CheckSummarisesAndPassesAConsistentSet) {
  ScratchDir dir;
  WriteSet(Encode(StatedSet(variants::gpy)), variants::gpy, dir.path() / "romfiles");
  // Looked for anywhere in the output and not as one block, so other lines may stand between them.
  const std::vector<const char*> summary = {
      "       240  maphead.gpy\n", "maps: 2 (1 of 32x16, 1 of 64x64)\n",
      "graphics: 133 chunks; pictures: 125 (124 of 2x1, 1 of 16x8), 35 tiles of 8x8\n",
      "pages: 5 (sprites from 2, sounds from 4)\n", "  sprite       2 pages,     1 with data\n"};
  const std::vector<const char*> items = {"  map  5  32x16  \"Beta\"\n",
                                          "  chunk   3  picture   0  16x8\n"};
  // The summary lines must be there both times, the item lines only with --items.
  for (const bool listed : {false, true}) {
    std::vector<std::string> args = {"check"};  // romfiles/ and the variant from the extension
    if (listed) args.push_back("--items");
    const InspectRun run = Inspect(dir, args);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("converted set in romfiles/, variant gpy\n", 0), 0u) << run.out;
    for (const char* line : summary) {
      EXPECT_NE(run.out.find(line), std::string::npos) << line << "in\n" << run.out;
    }
    for (const char* line : items) {
      // Compares "found" with "wanted", so an item line that turns up in the short form fails just
      // as a missing one does.
      EXPECT_EQ(run.out.find(line) != std::string::npos, listed) << line << "in\n" << run.out;
    }
    EXPECT_TRUE(run.out.ends_with("\ncheck: no problems\n")) << run.out;
  }
}

TEST(Program, CheckFailsWithALinePerProblem) {
  ScratchDir dir;
  ConvertedFiles files = Encode(StatedSet(variants::kra));
  // The page file is damaged first, yet the map file's problem is expected first: problems come in
  // the order of the files, not of the damage.
  StoreBe32(*files.vswap, 12, 36);
  StoreBe32(*files.gamemaps, 0, 0);
  WriteSet(files, variants::kra, dir.path() / "set");
  // The folder is not called romfiles here, and the problem lines must carry the name given on the
  // command line.
  const InspectRun run = Inspect(dir, {"check", "set", "--variant", "kra"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.ends_with(
      "set/gamemaps.kra: header: magic 0x00000000, expected 0x12345678\n"
      "set/vswap.kra: page 0: first data at 36, expected 32 (right after the offset table)\n"
      "check: 2 problems\n"))
      << run.out;
}

TEST(Program, RenderWritesSheetsWithTheGivenPalette) {
  ScratchDir dir;
  WriteSet(Encode(StatedSet(variants::kra)), variants::kra, dir.path() / "romfiles");
  // With values above 63 the file is read as 8-bit without a guess to report, so the entry comes
  // out just as it is written here.
  Bytes palette(768, 200);  // 8-bit values; entry 40 a dark teal
  palette[3 * 40] = 0;
  palette[3 * 40 + 1] = 100;
  palette[3 * 40 + 2] = 120;
  test::WriteBytes(dir.path() / "game.pal", palette);
  const InspectRun run = Inspect(dir, {"render", "--out", "out", "--palette", "game.pal"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The first line tells how the palette was understood, so a user can see if its values were
  // taken the wrong way.
  EXPECT_EQ(run.out.rfind("palette game.pal: 768 bytes of raw RGB, values above 63: taken as "
                          "8-bit\n",
                          0),
            0u)
      << run.out;
  EXPECT_NE(run.out.find("wrote out/pictures.png ("), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("wrote out/map-plane1.png ("), std::string::npos) << run.out;
  // The first picture is the first image on its sheet.
  const RenderResult layout = RenderConvertedSet(dir.path() / "romfiles", variants::kra,
                                                 dir.path() / "again", DefaultPalette());
  ASSERT_FALSE(layout.written.empty());
  const Png png = ReadPng(dir.path() / "out" / "pictures.png");
  // Picture 0 has the value 40 in its top left corner, the one entry that was set apart.
  EXPECT_EQ(ImagePixel(png, layout.written[0].cells[0], 0, 0), (Rgba{0, 100, 120, 255}));
}

// Threads that cannot start (each asks for a 1 GiB stack, in 4 GiB of address
// space) leave the sheets to those that did: the same files, nothing on
// standard error, never an abort.
TEST(Program, RenderRunsOnTheThreadsThatCouldStart) {
  if (test::kSanitized || test::RunsUnderEmulator())
    GTEST_SKIP() << "the sanitizer runtime or the emulator reserves more than the address space "
                    "limit";
  ScratchDir dir;
  WriteSet(Encode(StatedSet(variants::kra)), variants::kra, dir.path() / "romfiles");
  // The files of a single job without limits are what the limited runs are compared with.
  ASSERT_EQ(Inspect(dir, {"render", "--out", "plain", "--jobs", "1"}).status, 0);
  for (const char* jobs : {"6", "1024"}) {
    SCOPED_TRACE(jobs);
    const std::string out = std::string("limited-") + jobs;
    // ulimit counts in KiB: 1048576 is a 1 GiB stack and 4194304 is 4 GiB of address space. New
    // threads take the stack limit as their default size, so neither 6 nor 1024 of them can all
    // start. exec then replaces the shell with the program, which keeps the limits.
    const InspectRun run =
        test::RunCommand(dir.path(), "bash",
                         {"-c", "ulimit -s 1048576 && ulimit -v 4194304 && exec \"$0\" \"$@\"",
                          ROMFILES_INSPECT, "render", "--out", out, "--jobs", jobs});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    int sheets = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "plain")) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".png")) {
        ++sheets;
        EXPECT_EQ(test::ReadFileBytes(dir.path() / out / name), test::ReadFileBytes(entry.path()))
            << name;
      }
    }
    // Guards the loop above, which would compare nothing if the plain run had left no sheets.
    EXPECT_GT(sheets, 1);
  }
}

TEST(Program, ClearErrorsForBadArguments) {
  ScratchDir dir;
  WriteSet(Encode(StatedSet(variants::kra)), variants::kra, dir.path() / "romfiles");
  std::filesystem::create_directories(dir.path() / "two");
  // Empty files are enough, as the variants found in a folder are told from the extensions alone.
  test::WriteBytes(dir.path() / "two" / "audiohed.kra", {});
  test::WriteBytes(dir.path() / "two" / "vswap.gpx", {});
  std::filesystem::create_directories(dir.path() / "empty");
  test::WriteBytes(dir.path() / "short.pal", Bytes(10));
  test::WriteBytes(dir.path() / "game8.pal", Bytes(768, 200));
  ASSERT_EQ(mkfifo((dir.path() / "pipe.pal").c_str(), 0600), 0);  // opening it must not wait
  // Things named on the command line that cannot be used: one line, the reason.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"check", "nowhere"}, "romfiles-inspect: nowhere: No such file or directory\n"},
      {{"render", "nowhere", "--out", "x"},
       "romfiles-inspect: nowhere: No such file or directory\n"},
      {{"check", "romfiles/vswap.kra"},
       "romfiles-inspect: romfiles/vswap.kra: Not a directory (give the folder that holds the "
       "files)\n"},
      {{"check", "--variant", "krc"},
       "romfiles-inspect: unknown variant 'krc' (known: kra, krb, gpx, gpy)\n"},
      {{"check", "two"},
       "romfiles-inspect: two holds files of several variants (kra, gpx); choose one with "
       "--variant\n"},
      {{"check", "empty"},
       "romfiles-inspect: no converted files in empty (looked for audiohed, maphead, gamemaps, "
       "vgahead, vgagraph, vswap with extension kra, krb, gpx or gpy)\n"},
      {{"render", "--out", "x", "--palette", "short.pal"},
       "romfiles-inspect: palette short.pal: palette of 10 bytes is none of: 768 bytes of RGB, a "
       "772-byte ACT file, a JASC-PAL or a GIMP palette file\n"},
      {{"render", "--out", "x", "--palette", "missing.pal"},
       "romfiles-inspect: palette missing.pal: No such file or directory\n"},
      {{"render", "--out", "x", "--palette", "empty"},
       "romfiles-inspect: palette empty: Is a directory\n"},
      {{"render", "--out", "x", "--palette", "pipe.pal"},
       "romfiles-inspect: palette pipe.pal: not a regular file\n"},
      {{"render", "--out", "x", "--palette", "game8.pal", "--palette-bits", "6"},
       "romfiles-inspect: palette game8.pal: value 200 at byte 0 is above 63: not a 6-bit "
       "palette\n"},
      {{"render", "--out", "x", "--palette-bits", "8"},
       "romfiles-inspect: --palette-bits needs --palette FILE\n"},
  };
  for (const auto& [args, message] : cases) {
    const InspectRun run = Inspect(dir, args);
    EXPECT_EQ(run.status, 2) << message;
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run.out, "");
  }
  // Usage errors: the reason, then the command's usage, whatever else was asked.
  const std::vector<std::tuple<std::vector<std::string>, std::string, std::string>> usage = {
      {{"render"}, "render needs --out OUTDIR", "render"},
      {{"check", "--palette", "x"}, "unknown option --palette", "check"},
      {{"check", "--bogus", "--help"}, "unknown option --bogus", "check"},
      {{"check", "--help", "--bogus=1"}, "unknown option --bogus", "check"},
      {{"check", "--variant"}, "--variant needs a value", "check"},
      {{"check", "a", "b"}, "more than one folder given (a, b)", "check"},
      {{"check", "--json", "-q"}, "--json and -q exclude each other", "check"},
      {{"render", "-o", "x", "--palette-bits", "7"},
       "--palette-bits takes 6 or 8, not '7'",
       "render"},
      {{"identify", "-z"}, "unknown option -z", "identify"},
      {{"sort"}, "unknown command 'sort'", "identify"},
      {{"--help", "--bogus"}, "unknown option --bogus", "identify"},
      {{"--bogus", "--help"}, "unknown option --bogus", "identify"},
      {{}, "no command given", "identify"},
  };
  for (const auto& [args, message, command] : usage) {
    const InspectRun run = Inspect(dir, args);
    EXPECT_EQ(run.status, 2) << message;
    // Only the start is compared: the reason, then the first words of the usage.
    EXPECT_EQ(
        run.err.rfind("romfiles-inspect: " + message + "\nusage: romfiles-inspect " + command, 0),
        0u)
        << run.err;
    EXPECT_EQ(run.out, "");
  }
  // Several of the failed calls named x as their output folder, and none of them may have created
  // it.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
}

TEST(Program, OptionsHelpAndVersionFollowTheCommonConventions) {
  ScratchDir dir;
  WriteSet(Encode(StatedSet(variants::kra)), variants::kra, dir.path() / "set");
  // Three ways to write the same call: a value joined with "=", "--" before the folder, and
  // options placed after the folder or before it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"check", "--variant=kra", "--", "set"},
        {"check", "set", "--variant", "kra", "--quiet"},
        {"check", "--partial", "-q", "set"}}) {
    const InspectRun run = Inspect(dir, args);
    EXPECT_EQ(run.status, 0) << args[1] << "\n" << run.out << run.err;
  }
  const std::string version = std::string("romfiles-inspect ") + ROMFILES_INSPECT_VERSION + "\n";
  // The version is also given after a command, and no folder needs to exist for it: the set in
  // this test is not in romfiles/.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"check", "--version"}, {"identify", "--version"}}) {
    const InspectRun run = Inspect(dir, args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, version);
  }
  for (const auto& [command, first_line] : std::vector<std::pair<std::string, std::string>>{
           {"identify", "usage: romfiles-inspect identify [DIR]\n"},
           {"check",
            "usage: romfiles-inspect check [DIR] [--variant V] [--partial] [--items] [--json] "
            "[-q]\n"},
           {"render",
            "usage: romfiles-inspect render [DIR] --out OUTDIR [--variant V] [--palette "
            "FILE]\n"},
           {"export",
            "usage: romfiles-inspect export [DIR] --out OUTDIR [--variant V] [--palette "
            "FILE]\n"},
           {"import", "usage: romfiles-inspect import EXPORTDIR --out DIR [--variant V]\n"}}) {
    const InspectRun run = Inspect(dir, {command, "--help"});
    EXPECT_EQ(run.status, 0);
    // Only the first line of the help is fixed here, so its further text may change without
    // touching this test.
    EXPECT_EQ(run.out.rfind(first_line, 0), 0u) << run.out;
  }
  const InspectRun run = Inspect(dir, {"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("usage: romfiles-inspect identify", 0), 0u);
}

TEST(Program, CheckFailsForAMissingFileUnlessPartial) {
  ScratchDir dir;
  WriteSet(Encode(StatedSet(variants::krb)), variants::krb, dir.path() / "romfiles");
  // Two files are removed, so the count and the order of the lines are tested along with their
  // wording.
  std::filesystem::remove(dir.path() / "romfiles" / "gamemaps.krb");
  std::filesystem::remove(dir.path() / "romfiles" / "vswap.krb");
  InspectRun run = Inspect(dir, {"check"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.ends_with(
      "romfiles/gamemaps.krb: file: missing (--partial checks only the files present)\n"
      "romfiles/vswap.krb: file: missing (--partial checks only the files present)\n"
      "check: 2 problems\n"))
      << run.out;
  // The same folder passes with --partial, which shows that the missing files were its only
  // problems.
  run = Inspect(dir, {"check", "--partial"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(run.out.ends_with("check: no problems\n")) << run.out;
}

TEST(Program, CheckTellsAFolderThatIsNoConvertedSetInOneLine) {
  ScratchDir dir;
  WriteSet(Encode(StatedSet(variants::kra)), variants::kra, dir.path() / "romfiles");
  // The same folder now also holds an input set of gpy in data/original, beside the converted kra
  // files in romfiles.
  sample::WriteSampleSet(sample::MakeSampleSet(variants::gpy), variants::gpy, dir.path());
  // The sizes follow from the entry widths: gpy has 134 graphics offsets, 402 bytes at three bytes
  // each in an input set and 536 at four bytes each in a converted one.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"check", "--variant", "gpx"},
       "romfiles/: set: holds no converted file of gpx (it holds files of kra)\n"},
      {{"check", "data/original", "--partial"},
       "data/original/: set: an input set, not a converted one: vgadict.gpy (the graphics "
       "dictionary) is present; maphead.gpy holds 242 bytes (converted: 240); vgahead.gpy holds "
       "402 bytes (converted: 536); convert it with unpack-files-gpy and check romfiles/\n"},
  };
  for (const auto& [args, line] : cases) {
    const InspectRun run = Inspect(dir, args);
    EXPECT_EQ(run.status, 1) << line;
    // The whole output is this one line: no summary, and no verdict after it.
    EXPECT_EQ(run.out, line);
  }
  // Render must refuse the input set with the same line as check, and before it makes its output
  // folder.
  const InspectRun run = Inspect(dir, {"render", "data/original", "-o", "sheets"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, cases[1].second);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "sheets"));
}

// The sample set of each variant, converted by its own program, passes; the
// files of another variant converted by this one are caught by the size of
// their picture size table, whether it is longer or shorter than the own.
TEST(Program, CheckCatchesFilesConvertedByAnotherVariantsProgram) {
  // The first of each pair is the program that converts, the second the variant the files were
  // made for. Of the mixed pairs one brings a longer table and one a shorter.
  const std::pair<const Variant*, const Variant*> cases[] = {
      {&variants::kra, &variants::kra}, {&variants::krb, &variants::krb},
      {&variants::gpx, &variants::gpx}, {&variants::gpy, &variants::gpy},
      {&variants::kra, &variants::gpx}, {&variants::gpx, &variants::gpy},
  };
  for (const auto& [program, made] : cases) {
    SCOPED_TRACE(std::string(made->name) + " files converted by unpack-files-" + program->name);
    ScratchDir dir;
    dir.MakeLayout();
    for (const sample::EncodedFile& file :
         sample::EncodeSampleSet(sample::MakeSampleSet(*made), *made)) {
      // The content is that of `made`, but the name carries the extension of `program`, as after a
      // wrong rename.
      test::WriteBytes(dir.Input(file.base_name, *program), file.bytes);
    }
    // The wrong program still ends with status 0, so the mix-up has to be found by checking its
    // output.
    ASSERT_EQ(test::RunProgram(*program, dir.path()).exit_status, 0);
    const InspectRun run = Inspect(dir, {"check", "-q"});
    if (program == made) {
      EXPECT_EQ(run.status, 0) << run.out;
      // With -q a set without problems prints nothing, not even the verdict.
      EXPECT_EQ(run.out, "");
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, std::string("romfiles/vgagraph.") + program->EXTENSION +
                           ": chunk 0: picture size table of " +
                           std::to_string(4 * made->PIC_TOTAL) + " bytes, the " +
                           std::to_string(made->PIC_TOTAL) + " pictures of " + made->name + " (" +
                           program->name + " has " + std::to_string(program->PIC_TOTAL) +
                           "): " + made->name + " files converted by unpack-files-" +
                           program->name + "? convert them with unpack-files-" + made->name + "\n");
  }
}

// 149 chunk offsets that each run backwards: more problems than are listed by default.
ConvertedFiles ManyProblems(const Variant& v) {
  // Entry i is set to 10000 - i, so from chunk 2 on every chunk starts before the one ahead of it.
  // Entry 0 and the closing entry are left alone.
  ConvertedFiles files = Encode(StatedSet(v));
  for (int i = 1; i < v.GRCHUNK_TOTAL; ++i) {
    StoreBe32(*files.vgahead, 4 * static_cast<std::size_t>(i), 10000 - static_cast<uint32_t>(i));
  }
  return files;
}

// Check's text is at most 25 lines by default, the problems filling what the
// summary leaves; with -q or --items the first hundred problems, and with
// --all every one.
TEST(Program, CheckListsAHundredProblemsUnlessAllAndQuietPrintsOnlyThem) {
  ScratchDir dir;
  const Variant& v = variants::kra;
  const ConvertedFiles files = ManyProblems(v);
  WriteSet(files, v, dir.path() / "romfiles");
  // The full list is taken from the library, and each call of the program is then held against the
  // start of it.
  const std::vector<std::string> lines = Lines(CheckConvertedFiles(files, v).problems);
  ASSERT_GT(lines.size(), 100u);
  // The first n problem lines as the program prints them, or all of them if there are fewer.
  const auto first = [&](std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n && i < lines.size(); ++i) text += lines[i] + "\n";
    return text;
  };
  const std::string every = first(lines.size());
  const std::string verdict = "check: " + std::to_string(lines.size()) + " problems\n";
  // The line that stands for what was held back; with 100 shown it counts the problems beyond the
  // first hundred.
  const auto more = [&](std::size_t shown) {
    return "… " + std::to_string(lines.size() - shown) + " more (--all lists them)\n";
  };

  InspectRun run = Inspect(dir, {"check"});
  EXPECT_EQ(run.status, 1);
  const std::size_t printed =
      static_cast<std::size_t>(std::count(run.out.begin(), run.out.end(), '\n'));
  EXPECT_EQ(printed, 25u) << run.out;
  // The first problem line marks the end of the summary, whose length this test leaves open.
  const std::size_t summary = run.out.find(lines[0] + "\n");
  ASSERT_NE(summary, std::string::npos) << run.out;
  const std::size_t summary_lines =
      static_cast<std::size_t>(std::count(run.out.begin(), run.out.begin() + summary, '\n'));
  // What is left of the 25 lines. After a summary of 12 lines, for example, 11 problems are shown.
  const std::size_t shown = 25 - summary_lines - 2;  // the "more" line and the verdict
  EXPECT_EQ(run.out.substr(summary), first(shown) + more(shown) + verdict);

  run = Inspect(dir, {"check", "-q"});
  EXPECT_EQ(run.status, 1);
  // -q drops the summary and the verdict but keeps the line that says more were found.
  EXPECT_EQ(run.out, first(100) + more(100));
  run = Inspect(dir, {"check", "--items"});
  EXPECT_TRUE(run.out.ends_with(first(100) + more(100) + verdict)) << run.out;
  run = Inspect(dir, {"check", "-q", "--all"});
  EXPECT_EQ(run.out, every);
  run = Inspect(dir, {"check", "--all"});
  // The verdict follows the problems without a "more" line between them.
  EXPECT_TRUE(run.out.ends_with(every + verdict));
}

// Runs python3 with `script` on the file `json` in `dir`; gives what it printed.
std::string Python(const ScratchDir& dir, const std::string& script, const std::string& json) {
  test::WriteBytes(dir.path() / "read.py", Bytes(script.begin(), script.end()));
  // Paths are quoted for the shell. Standard error goes into the same file as the output, so a
  // Python traceback shows up in the comparison.
  const std::string command = "cd " + ShellQuote(dir.path().string()) + " && " +
                              ShellQuote(PYTHON3) + " read.py " + ShellQuote(json) +
                              " > read.out 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  const Bytes out = test::ReadFileBytes(dir.path() / "read.out");
  return std::string(out.begin(), out.end());
}

TEST(Program, CheckJsonReadsBackWithEverySummaryItemAndProblem) {
  ScratchDir dir;
  const Variant& v = variants::gpx;
  ConvertedFiles files = Encode(StatedSet(v));
  StoreBe32(*files.vswap, 12, 36);
  // Map 5's header starts at 52 and its name 32 bytes into that, after six plane fields and two
  // sizes. The next line puts a quote into the name, which the JSON text has to escape.
  files.gamemaps->at(52 + 32) = 0xE9;  // map 5 "\xE9eta": not UTF-8, shown as "\\xe9"
  files.gamemaps->at(52 + 33) = '"';
  WriteSet(files, v, dir.path() / "romfiles");
  const InspectRun run = Inspect(dir, {"check", "--json"});
  EXPECT_EQ(run.status, 1);
  test::WriteBytes(dir.path() / "out.json", Bytes(run.out.begin(), run.out.end()));
  // Python's own JSON parser reads the output, so the text is tested against a reader that shares
  // no code with the program. The script prints one line for each part of the summary and one for
  // each problem.
  const std::string read = Python(dir, R"(import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
print(d["folder"], d["variant"], d["audio_words"])
print(" ".join("%s=%d" % (f["name"], f["bytes"]) for f in d["files"]))
print(" ".join("%d:%dx%d:%s" % (m["slot"], m["width"], m["height"], m["name"]) for m in d["maps"]))
g = d["graphics"]
print(len(g["chunks"]), g["chunks"][1], len(g["pictures"]), g["pictures"][0], g["tiles_whole"])
p = d["pages"]
print(p["count"], p["sprite_start"], p["sound_start"], p["texture"], p["sprite"], p["sound"])
for problem in d["problems"]: print(problem["file"], "|", problem["item"], "|", problem["what"])
)",
                                  "out.json");
  const std::size_t chunk1 = StatedSet(v).chunks[0].size();  // chunk 1 starts after chunk 0
  // The header's 680 bytes are 170 offsets of four bytes for 169 chunks. The odd name byte must
  // come out as the four characters \xe9, and the quote as itself.
  EXPECT_EQ(read,
            "romfiles/ gpx 4\n"
            "audiohed.gpx=16 maphead.gpx=240 gamemaps.gpx=32868 vgahead.gpx=680 vgagraph.gpx=" +
                std::to_string(files.vgagraph->size()) +
                " vswap.gpx=8232\n"
                "0:64x64:Alpha 5:32x16:\\xe9\"ta\n"
                "169 {'index': 1, 'offset': " +
                std::to_string(chunk1) +
                ", 'length': 3, 'inside': True} 147 {'chunk': 3, 'width': 16, 'height': 8} True\n"
                "5 2 4 {'pages': 2, 'with_data': 1} {'pages': 2, 'with_data': 1} {'pages': 1, "
                "'with_data': 1}\n"
                "romfiles/vswap.gpx | page 0 | first data at 36, expected 32 (right after the "
                "offset table)\n")
      << run.out;
}

TEST(Program, RenderFailsOnProblemsAndLeavesNoSheetOfAnEarlierRun) {
  ScratchDir dir;
  const Variant& v = variants::kra;
  WriteSet(Encode(StatedSet(v)), v, dir.path() / "romfiles");
  // The first run leaves all six sheets in out, so the second has some to clear away.
  ASSERT_EQ(Inspect(dir, {"render", "-o", "out"}).status, 0);
  test::WriteBytes(dir.path() / "out" / "notes.txt", {1});
  // A user's own files stay, even one named like a sheet that no run wrote.
  test::WriteBytes(dir.path() / "out" / "sprites-2.png", {1});
  test::WriteBytes(dir.path() / "out" / "sprites-2b.png", {1});
  // The same folder again, now without a page file and with a damaged map file.
  ConvertedFiles files = Encode(StatedSet(v));
  StoreBe32(*files.gamemaps, 0, 0);
  // The folder is emptied first because WriteSet does not delete: the old page file would
  // otherwise still be there.
  std::filesystem::remove_all(dir.path() / "romfiles");
  files.vswap.reset();
  WriteSet(files, v, dir.path() / "romfiles");
  const InspectRun run = Inspect(dir, {"render", "--out=out"});
  // The status comes from the damaged magic alone. The absent page file is not counted, as the
  // closing line with its 1 problem shows.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("romfiles/gamemaps.kra: header: magic 0x00000000, expected 0x12345678\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("removed out/textures.png, a sheet of an earlier run: this set has "
                         "nothing to draw on it\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(run.out.ends_with("render: 1 problem in the set\n")) << run.out;
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "out")) {
    left.push_back(entry.path().filename().string());
  }
  // A directory is listed in no fixed order, so the names are sorted before the comparison.
  std::sort(left.begin(), left.end());
  // textures.png and sprites.png are gone, as nothing is left to draw on them. The map sheets were
  // drawn again in spite of the wrong magic, and the three files this test wrote are all still
  // there.
  EXPECT_EQ(left, (std::vector<std::string>{".romfiles-sheets", "map-plane0.png", "map-plane1.png",
                                            "notes.txt", "pictures.png", "sprites-2.png",
                                            "sprites-2b.png", "tiles.png"}));
}

// The whole chain on the sample data set: encoded by the sample-data tool,
// converted by the real program, drawn, and read back from the PNG files. Every
// drawn pixel must be the content the tool encoded.
TEST(Render, SampleSetSheetsShowWhatWasEncoded) {
  const Variant& v = variants::kra;
  const sample::SampleSet set = sample::MakeSampleSet(v);
  ScratchDir dir;
  sample::WriteSampleSet(set, v, dir.path());
  // The variant's real program does the conversion, so unlike the tests above this one does not
  // rest on the small writer of this file.
  ASSERT_EQ(test::RunProgram(v, dir.path()).exit_status, 0);
  const Palette palette = DefaultPalette();
  const RenderResult result =
      RenderConvertedSet(dir.path() / "romfiles", v, dir.path() / "sheets", palette);
  ASSERT_TRUE(result.check.ok());
  std::map<std::string, const SheetFile*> sheets;
  for (const SheetFile& sheet : result.written) sheets[sheet.path.filename().string()] = &sheet;
  // Makes sure that every name looked up below is present, as sheets[] on an unknown name would
  // give a null pointer.
  ASSERT_EQ(sheets.size(), 6u);

  // Pictures, row after row; the label is the chunk number.
  const Png pictures = ReadPng(sheets["pictures.png"]->path);
  int pictures_seen = 0;
  for (const Cell& cell : sheets["pictures.png"]->cells) {
    // A picture cell's index is its chunk number, so it leads straight to the content that was
    // encoded.
    const std::vector<uint8_t>& chunk =
        set.graphics_chunks.at(static_cast<std::size_t>(cell.index));
    // Three corners: the first byte, the end of the first row, and the last byte at width x height
    // - 1. A wrong width would move the second, and a wrong height the third.
    for (const auto& [x, y] :
         {std::pair{0, 0}, {cell.width - 1, 0}, {cell.width - 1, cell.height - 1}}) {
      EXPECT_EQ(ImagePixel(pictures, cell, x, y),
                Opaque(palette, chunk[static_cast<std::size_t>(y * cell.width + x)]))
          << "picture chunk " << cell.index << " at " << x << "," << y;
    }
    ++pictures_seen;
  }
  // Keeps the loop from passing on a sheet that holds only a few pictures.
  EXPECT_GT(pictures_seen, v.PIC_TOTAL / 2);

  // Sprites, column after column: 0xFF is transparent, every other byte opaque.
  const Png sprites = ReadPng(sheets["sprites.png"]->path);
  ASSERT_FALSE(sheets["sprites.png"]->cells.empty());
  for (const Cell& cell : sheets["sprites.png"]->cells) {
    const auto& bitmap = set.pages.sprites.at(static_cast<std::size_t>(cell.index));
    ASSERT_TRUE(bitmap.has_value()) << "sprite " << cell.index;
    int transparent = 0;
    for (int x = 0; x < 64; ++x) {
      for (int y = 0; y < 64; ++y) {
        // Byte 64 x + y of the bitmap is pixel (x, y), the opposite order to the pictures above.
        const uint8_t byte = (*bitmap)[static_cast<std::size_t>(64 * x + y)];
        const Rgba pixel = ImagePixel(sprites, cell, x, y);
        if (byte == 0xFF) {
          ++transparent;
          EXPECT_EQ(pixel.a, 0) << "sprite " << cell.index << " at " << x << "," << y;
        } else {
          EXPECT_EQ(pixel, Opaque(palette, byte)) << "sprite " << cell.index;
        }
      }
    }
    // A sprite without a single 0xFF would leave the transparent branch untested.
    EXPECT_GT(transparent, 0) << "sprite " << cell.index << " has no background";
  }

  // Map planes, row after row, a colour per word; the label is the slot.
  for (int plane = 0; plane < 2; ++plane) {
    const std::string name = "map-plane" + std::to_string(plane) + ".png";
    const Png png = ReadPng(sheets[name]->path);
    ASSERT_FALSE(sheets[name]->cells.empty());
    for (const Cell& cell : sheets[name]->cells) {
      const auto& map = set.maps.slots.at(static_cast<std::size_t>(cell.index));
      ASSERT_TRUE(map.has_value()) << "slot " << cell.index;
      // 67 is 64 + 3, so each step goes one row down and three columns on: words 0, 67 and 134 are
      // (0, 0), (3, 1) and (6, 2). That samples 62 words spread over the plane.
      for (int j = 0; j < 4096; j += 67) {
        EXPECT_EQ(ImagePixel(png, cell, j % 64, j / 64),
                  MapValueColour(map->planes[plane][static_cast<std::size_t>(j)]))
            << name << " slot " << cell.index << " word " << j;
      }
    }
  }
}

// ---- identify: an input set before conversion ----

// Runs, in `dir`, the command lines that `out` prints (lines "  mv ...", "  cp ...",
// "  mkdir ...", "  cd ...", "  unpack-files-...", "  romfiles-inspect ..."),
// with the build's programs first on the path; gives the exit status.
int RunPrintedCommands(const ScratchDir& dir, const std::string& out) {
  // Stops the script at the first command that fails, so its exit status tells of any failure. All
  // the lines run in one shell, which lets a printed "cd" apply to those after it.
  std::string script = "set -e\n";
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    // npos is handled apart, since npos + 1 would wrap to 0 and start over.
    at = end == std::string::npos ? out.size() : end + 1;
    for (const char* word :
         {"  mv ", "  cp ", "  mkdir ", "  cd ", "  unpack-files-", "  romfiles-inspect "}) {
      // Takes off the two-space indent and sends the output to a file. A line with a redirection
      // of its own, such as "> conversion.log", still creates that file, but the later redirection
      // wins and the text goes to commands.out.
      if (line.rfind(word, 0) == 0) script += line.substr(2) + " >>commands.out\n";
    }
  }
  test::WriteBytes(dir.path() / "commands.sh", Bytes(script.begin(), script.end()));
  const std::string bin = std::filesystem::path(ROMFILES_INSPECT).parent_path().string();
  const std::string command = "cd " + ShellQuote(dir.path().string()) +
                              " && PATH=" + ShellQuote(bin) +
                              ":\"$PATH\" sh commands.sh >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // system gives a wait status and not an exit code; a shell ended by a signal counts as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Identify, ConfirmsEachVariantAndItsCommandsConvertTheSet) {
  for (const Variant* v : variants::kAll) {
    ScratchDir dir;
    sample::WriteSampleSet(sample::MakeSampleSet(*v), *v, dir.path() / "game");
    // The sample set comes with an empty romfiles folder. It is removed so that the printed mkdir
    // has something to do; remove takes a directory only if it is empty.
    std::filesystem::remove(dir.path() / "game" / "romfiles");
    const InspectRun run = Inspect(dir, {"identify", "game/data/original"});
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string ext = v->EXTENSION;
    // The chunk count plus the closing entry. In an input set each entry has three bytes, so gpx
    // with 169 chunks has 170 entries in 510 bytes.
    const uint32_t entries = static_cast<uint32_t>(v->GRCHUNK_TOTAL) + 1;
    EXPECT_NE(run.out.find("  vgahead." + ext + "   " + std::to_string(3 * entries) + " bytes\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(
        run.out.find("variant " + ext + ": the extension, confirmed by the graphics header (" +
                     std::to_string(3 * entries) + " bytes, " + std::to_string(entries) +
                     " entries) and the map header table (242 bytes, 60 slots)\n"),
        std::string::npos)
        << run.out;
    // The set lies in game/, so the commands must begin by changing there. Check, run last and
    // without arguments, then finds romfiles/ by itself.
    EXPECT_TRUE(run.out.ends_with("next:\n  cd game\n  mkdir -p romfiles\n  unpack-files-" + ext +
                                  " > conversion.log\n  romfiles-inspect check\n"))
        << run.out;
    EXPECT_EQ(RunPrintedCommands(dir, run.out), 0) << ext;
    // The log is in game/, which shows that the printed "cd" took effect.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "game" / "conversion.log"));
  }
}

TEST(Identify, TellsWhatDoesNotFit) {
  struct Case {
    const char* name;
    const Variant* made;                                       // the set written
    std::function<void(const std::filesystem::path&)> change;  // in data/original/
    std::string line;
  };
  // Gives a function that renames all input files from one extension to another. The inner lambda
  // copies both names, as it is run only after this call has returned and its arguments are gone.
  const auto rename_all = [](const std::string& from, const std::string& to) {
    return [=](const std::filesystem::path& in) {
      for (std::string_view base : kInputBases) {
        std::filesystem::rename(in / (std::string(base) + "." + from),
                                in / (std::string(base) + "." + to));
      }
    };
  };
  const std::vector<Case> cases = {
      {"a gpx set named kra", &variants::gpx, rename_all("gpx", "kra"),
       "data/original/vgahead.kra holds 170 entries; unpack-files-kra reads 150; the files look "
       "like gpx (rename them to .gpx and convert them with unpack-files-gpx)\n"},
      {"a file missing", &variants::krb,
       [](const std::filesystem::path& in) { std::filesystem::remove(in / "vgadict.krb"); },
       "data/original/vgadict.krb is missing; unpack-files-krb reads all seven files\n"},
      {"a graphics header of no variant's size", &variants::gpy,
       [](const std::filesystem::path& in) {
         // 400 is neither gpy's own 402 nor three times a whole number, so no variant can be
         // named.
         std::filesystem::resize_file(in / "vgahead.gpy", 400);
       },
       "data/original/vgahead.gpy holds 400 bytes; unpack-files-gpy reads 134 entries of 3 bytes "
       "(402 bytes); no variant has a graphics header of this size\n"},
      {"a converted map table", &variants::kra,
       [](const std::filesystem::path& in) {
         // Cut to 60 slots of four bytes, the size the table has after conversion.
         std::filesystem::resize_file(in / "maphead.kra", 240);
       },
       "data/original/maphead.kra holds 240 bytes, the size of a converted map header table: this "
       "looks like a converted set (romfiles-inspect check reads those)\n"},
      {"another extension", &variants::kra, rename_all("kra", "abc"),
       "the extension .abc is none of the variants' (kra, krb, gpx, gpy); no program converts "
       "these files\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    sample::WriteSampleSet(sample::MakeSampleSet(*c.made), *c.made, dir.path());
    c.change(dir.path() / "data" / "original");
    const InspectRun run = Inspect(dir, {"identify"});
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_NE(run.out.find(c.line), std::string::npos) << c.name << ":\n" << run.out;
    // No commands to convert may be printed for a set that does not fit.
    EXPECT_EQ(run.out.find("next:"), std::string::npos) << c.name;
  }
}

// The programs read the graphics header's offsets and ignore any bytes after
// them: such bytes are a note, and the set fits. A header of exactly another
// variant's size, longer or shorter, names that variant, and the set does not
// fit.
TEST(Identify, BytesAfterTheHeaderOffsetsAreANoteUnlessOfAnotherVariantsSize) {
  for (const Variant* v : variants::kAll) {
    ScratchDir dir;
    sample::WriteSampleSet(sample::MakeSampleSet(*v), *v, dir.path());
    const std::string ext = v->EXTENSION;
    const std::filesystem::path header = dir.path() / "data" / "original" / ("vgahead." + ext);
    // Read from the file the sample tool wrote, before any resizing; it is the size the program
    // expects.
    const uint64_t own = std::filesystem::file_size(header);
    const std::string reads = std::to_string(own);
    std::vector<std::tuple<uint64_t, int, std::string>> cases;  // size, status, line
    // One to nine bytes include 3, 6 and 9, which are whole further entries and still only a note.
    // A single byte needs the singular wording.
    for (uint64_t extra = 1; extra <= 9; ++extra) {
      cases.emplace_back(own + extra, 0,
                         "note: data/original/vgahead." + ext + ": " + std::to_string(extra) +
                             (extra == 1 ? " byte" : " bytes") + " after the " + reads +
                             " that unpack-files-" + v->name + " reads; " +
                             (extra == 1 ? "it is" : "they are") + " ignored\n");
    }
    for (const Variant* other : variants::kAll) {
      if (other == v) continue;
      const uint64_t entries = static_cast<uint64_t>(other->GRCHUNK_TOTAL) + 1;
      // Named the other way round: a gpx header cut to 402 bytes is told as 134 entries where
      // unpack-files-gpx reads 170, and the files as looking like gpy.
      cases.emplace_back(3 * entries, 1,
                         "data/original/vgahead." + ext + " holds " + std::to_string(entries) +
                             " entries; unpack-files-" + v->name + " reads " +
                             std::to_string(own / 3) + "; the files look like " + other->name +
                             " (rename them to ." + other->EXTENSION +
                             " and convert them with unpack-files-" + other->name + ")\n");
    }
    for (const auto& [size, status, line] : cases) {
      SCOPED_TRACE(ext + ", a header of " + std::to_string(size) + " bytes");
      // The same file is resized again and again. The cases that must fit come first and only make
      // it longer, so the header's own offsets are still whole in them.
      std::filesystem::resize_file(header, size);
      const InspectRun run = Inspect(dir, {"identify"});
      EXPECT_EQ(run.status, status) << run.out;
      EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
      // The line that confirms the variant has to appear exactly when the status is 0.
      EXPECT_EQ(run.out.find("variant " + ext + ": the extension, confirmed") != std::string::npos,
                status == 0)
          << run.out;
    }
  }
}

// A converted set is told in one line, and none of its files is to be moved
// into data/original/.
TEST(Identify, TellsAConvertedSetInOneLine) {
  ScratchDir dir;
  WriteSet(Encode(StatedSet(variants::krb)), variants::krb, dir.path() / "romfiles");
  const InspectRun run = Inspect(dir, {"identify", "romfiles"});
  EXPECT_EQ(run.status, 1);
  // The sizes for krb: 157 offsets make 628 bytes at four bytes each and 471 at three. The map
  // table differs by the two bytes that only the input form has.
  EXPECT_EQ(run.out,
            "romfiles/: a converted set, not an input set: vgadict.krb (the graphics dictionary) "
            "is missing; maphead.krb holds 240 bytes (input: 242); vgahead.krb holds 628 bytes "
            "(input: 471); romfiles-inspect check romfiles/ checks it\n");
}

TEST(Identify, UpperCaseNamesGetTheirMvLines) {
  ScratchDir dir;
  const Variant& v = variants::gpx;
  sample::WriteSampleSet(sample::MakeSampleSet(v), v, dir.path());
  const std::filesystem::path in = dir.path() / "data" / "original";
  for (std::string_view base : kInputBases) {
    std::string upper(base);
    // Moves a letter from a to z to its capital. This holds only while the base names are made of
    // lower-case letters.
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    std::filesystem::rename(in / (std::string(base) + ".gpx"), in / (upper + ".GPX"));
  }
  InspectRun run = Inspect(dir, {"identify"});
  // Files in capitals are found and listed, but status 1 tells that the set cannot be converted as
  // it is.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("  vswap.gpx     "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("(named VSWAP.GPX)\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("rename (the programs open lower-case names only):\n"
                         "  mv data/original/AUDIOHED.GPX data/original/audiohed.gpx\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  mv data/original/VSWAP.GPX data/original/vswap.gpx\n"
                         "then:\n  mkdir -p romfiles\n"),
            std::string::npos)
      << run.out;
  // Running the printed lines renames the files, makes romfiles and converts, so the second
  // identify finds a set that fits.
  ASSERT_EQ(RunPrintedCommands(dir, run.out), 0);
  run = Inspect(dir, {"identify"});
  EXPECT_EQ(run.status, 0) << run.out;
}

// Files in a folder of the user's own, named or the current one, are copied
// into data/original/, never moved out of it; the set converts after the
// printed commands, and the user's folder still holds every file.
TEST(Identify, FilesElsewhereAreCopiedIntoTheLayoutAndTheSetConvertsAfterIt) {
  struct Case {
    const char* folder;  // where the files lie, "" for the current folder
    std::vector<std::string> args;
    const char* first_line;  // "" to skip
    const char* copy;
  };
  // The second folder has a space in its name, so its paths must be printed in quotes to work when
  // pasted into a shell.
  const Case cases[] = {
      {"",
       {"identify"},
       "no folder data/original/; the input files lie in the current folder\n",
       "  mkdir -p data/original romfiles\n  cp audiohed.kra data/original/audiohed.kra\n"},
      {"my files",
       {"identify", "my files"},
       "",
       "  mkdir -p data/original romfiles\n  cp 'my files/audiohed.kra' "
       "data/original/audiohed.kra\n"},
  };
  const Variant& v = variants::kra;
  for (const Case& c : cases) {
    ScratchDir dir;
    sample::WriteSampleSet(sample::MakeSampleSet(v), v, dir.path() / "unpacked");
    // An empty folder name gives the scratch folder itself.
    const std::filesystem::path folder = dir.path() / c.folder;
    std::filesystem::create_directories(folder);
    for (const auto& entry :
         std::filesystem::directory_iterator(dir.path() / "unpacked" / "data" / "original")) {
      std::filesystem::rename(entry.path(), folder / entry.path().filename());
    }
    InspectRun run = Inspect(dir, c.args);
    EXPECT_EQ(run.status, 1) << c.folder;
    // An empty first_line matches any output, so that case leaves the first line unchecked.
    EXPECT_EQ(run.out.rfind(c.first_line, 0), 0u) << run.out;
    EXPECT_NE(run.out.find("copy them where the programs read them, data/original/ of the folder "
                           "they run in:\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(c.copy), std::string::npos) << run.out;
    // A single "mv" would take a file out of the user's folder, so none may be printed at all.
    EXPECT_EQ(run.out.find("  mv "), std::string::npos) << run.out;
    ASSERT_EQ(RunPrintedCommands(dir, run.out), 0) << run.out;
    for (std::string_view base : kInputBases) {
      EXPECT_TRUE(std::filesystem::exists(folder / (std::string(base) + ".kra"))) << base;
    }
    // Run without a folder, check finds romfiles/ where the printed commands made it.
    run = Inspect(dir, {"check"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(run.out.ends_with("check: no problems\n")) << run.out;
  }
}

}  // namespace
}  // namespace unpack::inspect

namespace unpack::inspect {
namespace {

// make-sample-data, the tool the README and the benchmarks run, by its
// command lines: every form it takes, options in any order, and bad ones. A
// folder named .../data/original stands for the folder the set goes in, and
// the tool says where it wrote.
TEST(SampleDataTool, TakesEachOfItsCommandLines) {
  // The tool is built into the same folder as romfiles-inspect, so its path is found from that
  // program's.
  const std::string tool =
      (std::filesystem::path(ROMFILES_INSPECT).parent_path() / "make-sample-data").string();
  // For calls that fail only the status counts: `written` is null, and an empty `said` is the
  // start of any output. Where `said` is null the message is not looked at.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* written;  // a file the command writes, or nullptr
    const char* said;     // the first line on standard output
  } cases[] = {
      {{"kra", "set"},
       0,
       "set/data/original/vswap.kra",
       "make-sample-data: wrote the kra sample set, 7 files, to set/data/original/ and made "
       "set/romfiles/\n"},
      {{"kra", "data/original"},
       0,
       "data/original/vswap.kra",
       "make-sample-data: wrote the kra sample set, 7 files, to ./data/original/ and made "
       "./romfiles/\n"},
      {{"krb", "my set/data/original/"},
       0,
       "my set/data/original/vswap.krb",
       "make-sample-data: wrote the krb sample set, 7 files, to my set/data/original/ and made "
       "my set/romfiles/\n"},
      {{"gpx", "set", "--big", "--shuffled-pages"}, 0, "set/data/original/vswap.gpx", nullptr},
      {{"krb", "set", "--shuffled-pages", "--seed", "3", "--big"},
       0,
       "set/data/original/vgagraph.krb",
       nullptr},
      {{"gpy", "set", "--shuffled-maps", "--shuffled-pages"},
       0,
       "set/data/original/gamemaps.gpy",
       nullptr},
      {{"--hostile", "sprite-bomb", "gpy", "set"},
       0,
       "set/data/original/vswap.gpy",
       "make-sample-data: wrote the hostile page file, 1 file, to set/data/original/ and made "
       "set/romfiles/\n"},
      {{"--fuzz-seeds", "seeds"}, 0, "seeds/stage_pages", nullptr},
      {{"--help"}, 0, nullptr, "usage: make-sample-data kra|krb|gpx|gpy DIR"},
      {{"zzz", "set"}, 2, nullptr, ""},
      {{"kra", "set", "--colour"}, 2, nullptr, ""},
      {{"kra", "set", "--seed"}, 2, nullptr, ""},
      {{"--hostile", "sprite-bomb", "kra"}, 2, nullptr, ""},
      {{"--hostile", "no-such-file", "kra", "set"}, 2, nullptr, ""},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    std::string shown;
    // The arguments joined for the failure messages, so that a failure tells which call it was.
    for (const std::string& arg : c.args) shown += arg + " ";
    const test::CommandRun run = test::RunCommand(dir.path(), tool, c.args);
    EXPECT_EQ(run.status, c.status) << shown << run.err;
    if (c.written != nullptr) {
      EXPECT_TRUE(std::filesystem::exists(dir.path() / c.written)) << shown;
    }
    if (c.said != nullptr) {
      EXPECT_TRUE(run.out.starts_with(c.said)) << shown << run.out;
    }
    // When the folder given is itself named data/original, the set must go into it and not into
    // another data/original inside it.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data" / "original" / "data")) << shown;
  }
}

}  // namespace
}  // namespace unpack::inspect

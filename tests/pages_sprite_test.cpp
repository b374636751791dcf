// Drawing compiled sprite shapes: the rules of the shape format case by case,
// damaged shapes, and bitmaps sent through the sprite compiler and back.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fileio/byte_order.hpp"
#include "fuzz/sprite_reference.hpp"
#include "pages/sprite_compiler.hpp"
#include "pages/sprite_shape.hpp"
#include "tools/sampledata/encoded.hpp"
#include "tools/sampledata/shape_layout.hpp"

namespace unpack {
namespace {

using Bytes = std::vector<uint8_t>;
using sample::LayOutShape;
using sample::PostFields;

// A bitmap pixel that must hold the page byte at `page_offset`.
struct Copied {
  int column;
  int row;
  std::size_t page_offset;
};

SpriteBitmap Background() {
  SpriteBitmap bitmap;
  bitmap.fill(0xFF);
  return bitmap;
}

// A bitmap that holds something else before the drawing, which writes every
// pixel.
SpriteBitmap Stale() {
  // 0x5A differs from the background, so a pixel the drawing leaves alone shows up as a mismatch
  // against Expected.
  SpriteBitmap bitmap;
  bitmap.fill(0x5A);
  return bitmap;
}

// Starts from the background, so a pixel without an entry must be 0xFF. The entry {2, 2, 66} sets
// element 64 * 2 + 2 = 130 to page[66]. Both at() calls throw when a case names a pixel or byte
// that does not exist.
SpriteBitmap Expected(const Bytes& page, const std::vector<Copied>& copies) {
  SpriteBitmap bitmap = Background();
  for (const Copied& c : copies) bitmap.at(64 * c.column + c.row) = page.at(c.page_offset);
  return bitmap;
}

// Where post k of the first column lies in a page made by LayOutShape with
// `columns` columns.
std::size_t PostAt(std::size_t columns, std::size_t k) {
  // Four header bytes, two offset bytes a column and six bytes a post: with one column, posts 0
  // and 1 start at 6 and 12; with three, at 10 and 16.
  return 4 + 2 * columns + 6 * k;
}

struct DrawCase {
  const char* what;
  Bytes page;
  std::vector<Copied> copies;
};

Bytes WithBytes(Bytes page, std::size_t offset, const Bytes& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) page.at(offset + i) = bytes[i];
  return page;
}

// A post {end2, sourcebase, start2} covers rows start2 / 2 up to but not including end2 / 2,
// halves rounded down, and row r takes page byte sourcebase + r. For {9, 64, 3} that is rows 1 to
// 3 from bytes 65 to 67. An end2 of 0 closes a column's list.
TEST(SpriteShape, DrawsByTheFormatRules) {
  const PostFields row0{2, 64, 0};
  const DrawCase cases[] = {
      {"bytes 1 and 3 play no part: 02 77 04 77 draws columns 2, 3 and 4",
       WithBytes(LayOutShape(2, 4, {{row0}, {row0}, {row0}}, 128), 0, {2, 0x77, 4, 0x77}),
       {{2, 0, 64}, {3, 0, 64}, {4, 0, 64}}},
      {"end2 10, sourcebase 64, start2 4 in column 2: rows 2 to 4 from bytes 66 to 68",
       LayOutShape(2, 2, {{{10, 64, 4}}}, 128),
       {{2, 2, 66}, {2, 3, 67}, {2, 4, 68}}},
      {"end2 9 and start2 3 cover rows 1 to 3",
       LayOutShape(0, 0, {{{9, 64, 3}}}, 128),
       {{0, 1, 65}, {0, 2, 66}, {0, 3, 67}}},
      {"end2 128 and start2 126 cover row 63 only",
       LayOutShape(0, 0, {{{128, 0, 126}}}, 128),
       {{0, 63, 63}}},
      {"sourcebase -5 over rows 7 and 8 takes bytes 2 and 3",
       LayOutShape(5, 5, {{{18, -5, 14}}}, 128),
       {{5, 7, 2}, {5, 8, 3}}},
      {"a post starting 00 01 ends its column",
       WithBytes(LayOutShape(0, 0, {{row0, {0, 64, 0}, {6, 80, 2}}}, 128), PostAt(1, 1) + 1, {1}),
       {{0, 0, 64}}},
      {"an empty post draws nothing and the next one is drawn",
       LayOutShape(0, 0, {{{6, 64, 6}, {7, 64, 7}, {4, 70, 2}}}, 128),
       {{0, 1, 71}}},
      {"a later post wins where two overlap",
       LayOutShape(1, 1, {{{8, 64, 0}, {12, 100, 4}}}, 128),
       {{1, 0, 64}, {1, 1, 65}, {1, 2, 102}, {1, 3, 103}, {1, 4, 104}, {1, 5, 105}}},
      {"columns whose lists share a tail each draw it: column 1 starts at column 0's second "
       "post, column 2 with column 0",
       WithBytes(LayOutShape(0, 2, {{row0, {4, 70, 2}}, {}, {}}, 128), 6,
                 {uint8_t(PostAt(3, 1)), 0, uint8_t(PostAt(3, 0)), 0}),
       {{0, 0, 64}, {0, 1, 71}, {1, 1, 71}, {2, 0, 64}, {2, 1, 71}}},
      {"a column whose first post has end2 0 stays background",
       LayOutShape(0, 1, {{}, {row0}}, 128),
       {{1, 0, 64}}},
      {"leftcolumn above rightcolumn draws nothing", LayOutShape(5, 3, {}, 64), {}},
      {"columns 0 and 63, rows 0 and 63: the corners",
       LayOutShape(
           0, 63,
           [] {
             // The list has one entry for each column from 0 to 63, though the middle ones stay
             // empty. Row 63 of column 0 comes from byte 64 + 63 = 127, that of column 63 from 65
             // + 63 = 128. These bytes belong to the column offsets, at 4 to 131, which a post may
             // read like other page bytes.
             std::vector<std::vector<PostFields>> columns(64);
             columns.front() = {{2, 64, 0}, {128, 64, 126}};
             columns.back() = {{2, 65, 0}, {128, 65, 126}};
             return columns;
           }(),
           256),
       {{0, 0, 64}, {0, 63, 127}, {63, 0, 65}, {63, 63, 128}}},
  };
  for (const DrawCase& c : cases) {
    SpriteBitmap bitmap = Stale();
    const ShapeDrawing drawing = DrawCompiledShape(c.page, bitmap);
    EXPECT_TRUE(drawing.ok()) << c.what;
    EXPECT_EQ(bitmap, Expected(c.page, c.copies)) << c.what;
  }
}

struct DamagedCase {
  const char* what;
  Bytes page;
  ShapeDrawing faults;
  std::vector<Copied> copies;  // what is still drawn
};

Bytes Truncated(Bytes page, std::size_t size) {
  page.resize(size);
  return page;
}

// The arguments fill ShapeDrawing by position, so they must keep the order in which it declares
// its members. Swapping two of the counts would still compile, as they share one type.
ShapeDrawing Faults(bool header, int32_t beyond, int32_t columns, int32_t posts, int32_t rows,
                    int32_t sources) {
  return {header, beyond, columns, posts, rows, sources};
}

// Faults are counted per column, post or row, and the rest of the shape is still drawn. For {16,
// 60, 0} in a 64-byte page, rows 0 to 7 want bytes 60 to 67: four are drawn and four count as
// sources outside. A page cut to 24 bytes holds (24 - 4) / 2 = 10 column offsets, so 54 of 64
// columns are outside and the other 10 point at posts past the end.
TEST(SpriteShape, DrawsDamagedShapesAsFarAsTheyGo) {
  const PostFields row0{2, 64, 0};
  const std::vector<std::vector<PostFields>> all_columns(64, {row0});
  const DamagedCase cases[] = {
      {"a page too short for the column range", {0, 0}, Faults(true, 0, 0, 0, 0, 0), {}},
      {"an empty page", {}, Faults(true, 0, 0, 0, 0, 0), {}},
      {"columns 64 and 65 lie past the bitmap",
       LayOutShape(62, 65, {{row0}, {row0}, {row0}, {row0}}, 128),
       Faults(false, 2, 0, 0, 0, 0),
       {{62, 0, 64}, {63, 0, 64}}},
      {"columns up to 255, the column offsets past the page",
       Truncated(LayOutShape(0, 255, {}, 0), 4),
       Faults(false, 192, 64, 0, 0, 0),
       {}},
      {"column offsets run out after 10 columns, whose posts lie past the page",
       Truncated(LayOutShape(0, 63, all_columns, 0), 24),
       Faults(false, 0, 54, 10, 0, 0),
       {}},
      {"a column offset far past the page",
       WithBytes(LayOutShape(0, 1, {{row0}, {row0}}, 128), 6, {0xFF, 0xFF}),
       Faults(false, 0, 0, 1, 0, 0),
       {{0, 0, 64}}},
      {"the page ends inside the second post of a column",
       Truncated(LayOutShape(0, 0, {{{2, 0, 0}, {4, 0, 2}}}, 0), PostAt(1, 1) + 3),
       Faults(false, 0, 0, 1, 0, 0),
       {{0, 0, 0}}},
      {"a post list without its end word",
       Truncated(LayOutShape(0, 0, {{{2, 0, 0}}}, 0), PostAt(1, 1)),
       Faults(false, 0, 0, 1, 0, 0),
       {{0, 0, 0}}},
      {"rows 60 to 69: rows 64 to 69 lie past the bitmap",
       LayOutShape(0, 0, {{{140, 0, 120}}}, 128),
       Faults(false, 0, 0, 0, 6, 0),
       {{0, 60, 60}, {0, 61, 61}, {0, 62, 62}, {0, 63, 63}}},
      {"rows whose source lies before the page",
       LayOutShape(0, 0, {{{12, -10, 0}}}, 64),
       Faults(false, 0, 0, 0, 0, 6),
       {}},
      {"sourcebase -32768: every source lies far before the page",
       LayOutShape(0, 0, {{{8, -32768, 0}}}, 64),
       Faults(false, 0, 0, 0, 0, 4),
       {}},
      {"two columns sharing the tail of one list count its faults for each",
       WithBytes(LayOutShape(0, 1, {{{140, 0, 120}, {12, -10, 0}}, {}}, 128), 6,
                 {uint8_t(PostAt(2, 1)), 0}),
       Faults(false, 0, 0, 0, 6, 12),
       {{0, 60, 60}, {0, 61, 61}, {0, 62, 62}, {0, 63, 63}}},
      {"rows whose source runs past the page",
       LayOutShape(0, 0, {{{16, 60, 0}}}, 64),
       Faults(false, 0, 0, 0, 0, 4),
       {{0, 0, 60}, {0, 1, 61}, {0, 2, 62}, {0, 3, 63}}},
  };
  for (const DamagedCase& c : cases) {
    SpriteBitmap bitmap = Stale();
    const ShapeDrawing drawing = DrawCompiledShape(c.page, bitmap);
    EXPECT_FALSE(drawing.ok()) << c.what;
    EXPECT_EQ(drawing.header_outside, c.faults.header_outside) << c.what;
    EXPECT_EQ(drawing.columns_beyond_63, c.faults.columns_beyond_63) << c.what;
    EXPECT_EQ(drawing.columns_outside, c.faults.columns_outside) << c.what;
    EXPECT_EQ(drawing.posts_outside, c.faults.posts_outside) << c.what;
    EXPECT_EQ(drawing.rows_beyond_63, c.faults.rows_beyond_63) << c.what;
    EXPECT_EQ(drawing.sources_outside, c.faults.sources_outside) << c.what;
    EXPECT_EQ(bitmap, Expected(c.page, c.copies)) << c.what;
  }
}

// Whatever a page holds, it draws what a plain post by post drawing draws, and
// the drawing ends (the sanitizers watch every access) having read no more
// posts than the page has bytes, plus one per column.
TEST(SpriteShape, RandomPagesDrawAsPostByPost) {
  // The fixed seed gives the same pages on every run, so a failing round can be reproduced from
  // its number.
  std::mt19937_64 random(7);
  for (int round = 0; round < 3000; ++round) {
    Bytes page(random() % 400);
    for (uint8_t& byte : page) byte = static_cast<uint8_t>(random());
    // Small column ranges and offsets inside the page, so that posts get drawn.
    if (page.size() >= 4 && round % 2 == 0) {
      page[0] = static_cast<uint8_t>(random() % 64);
      // The range is 1 to 8 columns wide and can reach column 70, past the bitmap. Eight columns
      // need eight offsets, the ones at bytes 4 to 19 that the loop below fills.
      page[2] = static_cast<uint8_t>(page[0] + random() % 8);
      for (std::size_t at = 4; at + 1 < std::min<std::size_t>(page.size(), 20); at += 2) {
        // Every fourth round the lists start a multiple of 6 apart and share tails.
        const auto offset = static_cast<uint16_t>(
            round % 4 == 0 ? (page.size() / 3 + 6 * (random() % 12)) % page.size()
                           : random() % page.size());
        // The remainder keeps an offset inside the page. With 300 bytes and shared tails the lists
        // start at 100 + 6 * k for k from 0 to 11, so a list walked from 100 can run into the one
        // at 112.
        StoreLe16(page, at, offset);
      }
    }
    SpriteBitmap bitmap = Stale();
    const ShapeDrawing drawing = DrawCompiledShape(page, bitmap);
    SpriteBitmap expected = Background();
    fuzz::DrawShapeByPosts(page, expected);
    ASSERT_EQ(bitmap, expected) << "round " << round;
    // Columns with a common tail may not each pay for reading it: 64 columns sharing a list of 40
    // posts would take 2560 reads if walked one by one, far over the bound for a page of fewer
    // than 400 bytes.
    ASSERT_LE(drawing.posts_read, static_cast<int64_t>(page.size()) + 64) << "round " << round;
  }
}

SpriteBitmap RandomSprite(std::mt19937_64& random, unsigned transparent_percent) {
  SpriteBitmap bitmap;
  for (uint8_t& pixel : bitmap) {
    // The remainder by 255 leaves values 0 to 254, so an opaque pixel cannot turn transparent by
    // chance.
    pixel = random() % 100 < transparent_percent ? 0xFF : static_cast<uint8_t>(random() % 255);
  }
  return bitmap;
}

std::vector<SpriteBitmap> StructuredSprites() {
  std::vector<SpriteBitmap> sprites;
  const auto make = [&sprites](auto pixel) {
    SpriteBitmap bitmap;
    for (int x = 0; x < 64; ++x) {
      for (int y = 0; y < 64; ++y) bitmap[64 * x + y] = static_cast<uint8_t>(pixel(x, y));
    }
    sprites.push_back(bitmap);
  };
  make([](int, int) { return 0xFF; });                                // nothing drawn
  make([](int x, int y) { return (x * 64 + y) % 255; });              // every pixel
  make([](int x, int y) { return x == 0 && y == 0 ? 7 : 0xFF; });     // first corner
  make([](int x, int y) { return x == 63 && y == 63 ? 0 : 0xFF; });   // last corner
  // One-row posts on every second row give 32 posts a column and 2048 in all; x is at most 63, so
  // a drawn pixel cannot equal 0xFF.
  make([](int x, int y) { return (x + y) % 2 == 0 ? x : 0xFF; });     // most posts
  // Columns 0 and 63 are empty as well, so the drawn range is 1 to 62, with every third column
  // missing inside it.
  make([](int x, int) { return x % 3 == 0 ? 0xFF : 200; });           // gaps between columns
  make([](int x, int y) { return x > 40 && y > 50 ? 0xFE : 0xFF; });  // a late block
  make([](int x, int y) { return (x - 32) * (x - 32) + (y - 32) * (y - 32) < 400 ? 9 : 0xFF; });
  return sprites;
}

TEST(SpriteCompiler, CompiledSpritesDrawBackTheirBitmap) {
  std::mt19937_64 random(11);
  std::vector<SpriteBitmap> sprites = StructuredSprites();
  // The shares run from no transparent pixel, which gives one post a column, to 99 percent, which
  // leaves about 41 of 4096 pixels drawn and many columns empty.
  for (const unsigned transparent : {0u, 10u, 50u, 90u, 99u}) {
    for (int i = 0; i < 20; ++i) sprites.push_back(RandomSprite(random, transparent));
  }
  for (std::size_t i = 0; i < sprites.size(); ++i) {
    // Both values must draw the same bitmap, so what is put in the unread bytes cannot matter.
    for (const uint8_t unread : {uint8_t{0}, uint8_t{0x77}}) {
      const Bytes page = sample::Compiled(sprites[i], unread);
      SpriteBitmap bitmap = Background();
      const ShapeDrawing drawing = DrawCompiledShape(page, bitmap);
      EXPECT_TRUE(drawing.ok()) << "sprite " << i;
      EXPECT_EQ(bitmap, sprites[i]) << "sprite " << i << ", unread bytes " << int{unread};
    }
  }
}

// The compiler keeps to the columns that hold pixels, so a narrow sprite's
// shape starts at its first column and its posts reach back with a negative
// sourcebase.
TEST(SpriteCompiler, ShapeSpansOnlyTheDrawnColumns) {
  SpriteBitmap bitmap = Background();
  bitmap[64 * 20 + 60] = 5;
  bitmap[64 * 22 + 61] = 6;
  const Bytes page = sample::Compiled(bitmap);
  ASSERT_GE(page.size(), 4u);
  EXPECT_EQ(page[0], 20);
  EXPECT_EQ(page[2], 22);
  // The first column offset follows the four header bytes and leads to the post of column 20. The
  // assertion after it makes sure that all six bytes of the post lie in the page before they are
  // read.
  const std::size_t post = LoadLe16(page, 4);
  ASSERT_LT(post + 5, page.size());
  // end2 is twice the row after the last one drawn: row 60 alone gives 122 here and 120 as start2.
  EXPECT_EQ(page[post], 2 * 61);
  EXPECT_EQ(page[post + 4], 2 * 60);
  // The sourcebase is the pixel's page position less its row, 60: a pixel at byte 10 would give
  // -50, stored as 0xFFCE. The cast brings back the sign.
  EXPECT_LT(static_cast<int16_t>(LoadLe16(page, post + 2)), 0);
}

}  // namespace
}  // namespace unpack

// The page encoders on their own: the sprite compiler's room, and the pages
// and storage orders the page file cannot hold. Compiled sprites drawn back
// are in pages_sprite_test.cpp, page files read back in pages_stage_test.cpp.
#include <gtest/gtest.h>

#include <vector>

#include "pages/sprite_compiler.hpp"
#include "pages/sprite_shape.hpp"
#include "pages/vswap_writer.hpp"

namespace unpack {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kGuard = 0xEE;

// Every column of posts of one row each, and one of two rows at the top: as
// many posts and pixels as a column can hold together.
SpriteBitmap Densest() {
  SpriteBitmap bitmap;
  bitmap.fill(kSpriteTransparent);
  for (int x = 0; x < 64; ++x) {
    for (int y = 0; y < 64; ++y) {
      if (y % 2 == 1 || y == 0) bitmap[static_cast<std::size_t>(64 * x + y)] = uint8_t(x + y);
    }
  }
  return bitmap;
}

TEST(CompileSprite, NeedsRoomForTheWholeShapeAndWritesNothingWithout) {
  const SpriteBitmap bitmap = Densest();
  Bytes page(kCompiledSpriteMostBytes, kGuard);
  const SpriteCompileResult fits = CompileSprite(bitmap, page);
  ASSERT_TRUE(fits.ok());
  // 32 posts and 33 pixels a column: the header, the column offsets, then
  // 64 x (33 + 6 x 32 + 2) bytes.
  EXPECT_EQ(fits.bytes, 4 + 2 * 64 + 64 * (33 + 6 * 32 + 2));
  SpriteBitmap drawn;
  EXPECT_TRUE(DrawCompiledShape(std::span(page).first(fits.bytes), drawn).ok());
  EXPECT_EQ(drawn, bitmap);

  Bytes short_page(fits.bytes - 1, kGuard);
  const SpriteCompileResult too_small = CompileSprite(bitmap, short_page);
  EXPECT_EQ(too_small.fault, SpriteCompileFault::kOutputTooSmall);
  EXPECT_EQ(too_small.bytes, fits.bytes);
  EXPECT_EQ(short_page, Bytes(fits.bytes - 1, kGuard));
  EXPECT_STREQ(SpriteCompileFaultText(too_small.fault),
               "compiled sprite shape does not fit its page");
}

TEST(EncodePageFile, PagesAndOrdersTheFileCannotHoldAreFaults) {
  PageFileLayout too_many;
  too_many.pages.resize(kPageFileMostPages + 1);
  PageFileLayout long_page;
  long_page.pages.resize(3);
  long_page.pages[2].bytes.assign(kPageMostBytes + 1, 1);
  PageFileLayout three;
  three.pages = {{Bytes(4, 1)}, {}, {Bytes(2, 3)}};
  const std::vector<std::size_t> repeated = {0, 0, 2};
  const std::vector<std::size_t> short_order = {2, 0};
  const std::vector<std::size_t> outside = {0, 1, 3};
  struct Case {
    const char* what;
    const PageFileLayout* layout;
    std::span<const std::size_t> order;
    PageFileFault fault;
    std::string text;
  };
  const Case cases[] = {
      {"32768 pages",
       &too_many,
       {},
       PageFileFault::kTooManyPages,
       "32768 pages, more than the 32767 a page file can count"},
      {"a page of 32768 bytes",
       &long_page,
       {},
       PageFileFault::kPageTooLong,
       "length 32768, more than the 32767 a page's 16-bit length holds"},
      {"a page stored twice", &three, repeated, PageFileFault::kNotAPermutation,
       "the storage order does not name every page once"},
      {"a page not stored", &three, short_order, PageFileFault::kNotAPermutation,
       "the storage order does not name every page once"},
      {"a page that does not exist", &three, outside, PageFileFault::kNotAPermutation,
       "the storage order does not name every page once"},
  };
  for (const Case& c : cases) {
    const PageFileResult result = EncodePageFile(*c.layout, c.order);
    EXPECT_EQ(result.fault, c.fault) << c.what;
    EXPECT_EQ(PageFileFaultText(result), c.text) << c.what;
    EXPECT_TRUE(result.file.bytes.empty()) << c.what;
  }
  EXPECT_EQ(EncodePageFile(long_page).page, 2u);

  long_page.pages[2].bytes.pop_back();  // the longest a length holds
  EXPECT_TRUE(EncodePageFile(long_page).ok());
  too_many.pages.pop_back();
  EXPECT_TRUE(EncodePageFile(too_many).ok());
}

// Pages stored in another order keep their offsets in page order; an absent
// page has offset 0 and the length field given for it.
TEST(EncodePageFile, StorageOrderMovesThePagesNotTheirFields) {
  PageFileLayout layout;
  layout.sprite_start = 1;
  layout.sound_start = 2;
  layout.pages = {{Bytes{1, 2, 3, 4}}, {{}, -2}, {Bytes{7, 8}}};
  const std::vector<std::size_t> order = {2, 1, 0};
  const PageFileResult result = EncodePageFile(layout, order);
  ASSERT_TRUE(result.ok());
  const Bytes expected = {3,  0, 1,    0,    2, 0,                     // count, starts
                          26, 0, 0,    0,    0, 0, 0, 0, 24, 0, 0, 0,  // offsets
                          4,  0, 0xFE, 0xFF, 2, 0,                     // lengths
                          7,  8, 1,    2,    3, 4};                    // pages 2 and 0
  EXPECT_EQ(result.file.bytes, expected);
  EXPECT_EQ(result.file.offsets, (std::vector<uint32_t>{26, 0, 24}));
  // The head alone is the bytes before the first page, with the same offsets.
  const PageFileResult head = EncodePageFileHead(layout, order);
  ASSERT_TRUE(head.ok());
  EXPECT_EQ(head.file.bytes, Bytes(expected.begin(), expected.begin() + 24));
  EXPECT_EQ(head.file.offsets, result.file.offsets);
}

}  // namespace
}  // namespace unpack

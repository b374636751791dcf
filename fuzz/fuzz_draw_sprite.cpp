// Drawing a compiled sprite shape on its own.
//
// Input: integers (from the end) the page's size [0, 70000] and the value of
// the bytes a shape never reads [0, 255]; the rest is the page (cut to its
// size, or followed by zeros up to it).
//
// Properties: no column outside the shape's range (or past 63) is drawn; the
// drawing reads no more posts than the page has bytes, plus one per column;
// on pages of up to 8 KB it draws what the plain post by post drawing draws
// (the plain drawing costs too much on larger ones); a drawing that reports
// itself complete read nothing outside the page, so the same page followed by
// other bytes draws the same bitmap. The page's first
// 4096 bytes taken as a bitmap (0xFF clear), compiled by our sprite compiler
// into a page of its bound, draw back to exactly that bitmap, completely.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/harness.hpp"
#include "fuzz/sprite_reference.hpp"
#include "pages/sprite_compiler.hpp"
#include "pages/sprite_shape.hpp"

using unpack::ShapeDrawing;
using unpack::SpriteBitmap;

namespace {

SpriteBitmap Draw(std::span<const uint8_t> page, ShapeDrawing& drawing) {
  SpriteBitmap bitmap;
  bitmap.fill(0xFF);
  drawing = unpack::DrawCompiledShape(page, bitmap);
  return bitmap;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto page_size = input.ConsumeIntegralInRange<std::size_t>(0, 70000);
  const auto unread = input.ConsumeIntegral<uint8_t>();
  std::vector<uint8_t> page = input.ConsumeRemainingBytes<uint8_t>();
  const std::vector<uint8_t> content = page;
  page.resize(page_size, 0);

  ShapeDrawing drawing;
  const SpriteBitmap bitmap = Draw(page, drawing);
  const int first = page.size() > 2 ? page[0] : 64;
  const int last = page.size() > 2 ? std::min<int>(page[2], 63) : -1;
  for (int x = 0; x < 64; ++x) {
    if (x >= first && x <= last) continue;
    for (int y = 0; y < 64; ++y) FUZZ_CHECK(bitmap[64 * x + y] == 0xFF);
  }
  FUZZ_CHECK(drawing.posts_read <= static_cast<int64_t>(page.size()) + 64);
  if (page.size() <= 8192) {
    SpriteBitmap by_posts;
    by_posts.fill(0xFF);
    unpack::fuzz::DrawShapeByPosts(page, by_posts);
    FUZZ_CHECK(by_posts == bitmap);
  }
  if (drawing.ok()) {
    std::vector<uint8_t> longer = page;
    longer.resize(page.size() + 256, 0x3C);
    ShapeDrawing again;
    FUZZ_CHECK(Draw(longer, again) == bitmap && again.ok());
  }

  SpriteBitmap wanted;
  wanted.fill(0xFF);
  std::copy_n(content.begin(), std::min(content.size(), wanted.size()), wanted.begin());
  std::vector<uint8_t> compiled(unpack::kCompiledSpriteMostBytes);
  const unpack::SpriteCompileResult shape = unpack::CompileSprite(wanted, compiled, unread);
  FUZZ_CHECK(shape.ok());
  compiled.resize(shape.bytes);
  ShapeDrawing round_trip;
  FUZZ_CHECK(Draw(compiled, round_trip) == wanted && round_trip.ok());
  return 0;
}

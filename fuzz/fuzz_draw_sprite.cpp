// Drawing a compiled sprite shape on its own.
//
// Input: integers (from the end) the page's size [0, 70000] and the value of
// the bytes a shape never reads [0, 255]; the rest is the page (cut to its
// size, or followed by zeros up to it).
//
// Properties: no column outside the shape's range (or past 63) is drawn; a
// drawing that reports itself complete read nothing outside the page, so the
// same page followed by other bytes draws the same bitmap. The page's first
// 4096 bytes taken as a bitmap (0xFF clear), compiled by our sprite compiler,
// draw back to exactly that bitmap, completely.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/harness.hpp"
#include "pages/sprite_shape.hpp"
#include "tools/sampledata/sprite_compiler.hpp"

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
  if (drawing.ok()) {
    std::vector<uint8_t> longer = page;
    longer.resize(page.size() + 256, 0x3C);
    ShapeDrawing again;
    FUZZ_CHECK(Draw(longer, again) == bitmap && again.ok());
  }

  SpriteBitmap wanted;
  wanted.fill(0xFF);
  std::copy_n(content.begin(), std::min(content.size(), wanted.size()), wanted.begin());
  const std::vector<uint8_t> compiled = unpack::sample::CompileSprite(wanted, unread);
  ShapeDrawing round_trip;
  FUZZ_CHECK(Draw(compiled, round_trip) == wanted && round_trip.ok());
  return 0;
}

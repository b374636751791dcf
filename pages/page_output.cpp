// Drawing the sprites and writing the converted page file.
#include <algorithm>
#include <cinttypes>
#include <string>

#include "base/stage_files.hpp"
#include "pages/pages.hpp"
#include "pages/sprite_shape.hpp"

namespace unpack {
namespace {

constexpr int32_t kHeaderValues = 3;

// The largest data a page can have: a stored length of 32767 aligns to 32768,
// more than a sprite bitmap. With at most 32767 pages every offset fits.
constexpr int64_t kMaxPages = INT16_MAX;
constexpr int64_t kMaxPageData = 32768;
static_assert(kMaxPageData >= int64_t{SPRITE_BITMAP_BYTES});
static_assert(4 * (kMaxPages + kHeaderValues) + kMaxPages * kMaxPageData <= INT32_MAX);

enum class PageKind { kTexture, kSprite, kSound };

PageKind KindOf(const PageTables& t, int32_t i) {
  if (i < t.PMSpriteStart) return PageKind::kTexture;
  if (i >= t.PMSoundStart) return PageKind::kSound;
  return PageKind::kSprite;
}

const SpriteBitmap* BitmapOf(const PageTables& t, int32_t i) {
  return t.spritegfx[i - t.PMSpriteStart].get();
}

// Bytes of data that page i has in the output.
int32_t DataSize(const PageTables& t, int32_t i) {
  if (KindOf(t, i) == PageKind::kSprite) {
    return BitmapOf(t, i) != nullptr ? int32_t{SPRITE_BITMAP_BYTES} : 0;
  }
  return t.PMLengths[i];
}

void WriteOffsetTable(const PageTables& t, OutputFile& out) {
  int32_t offset = (t.ChunksInFile + kHeaderValues) * 4;
  for (int32_t i = 0; i < t.ChunksInFile && !out.failed(); ++i) {
    const int32_t size = DataSize(t, i);
    out.WriteInt32(size != 0 ? static_cast<uint32_t>(offset) : 0);
    offset += size;
  }
}

void WritePageData(Conversion& c, const PageTables& t, OutputFile& out, int32_t i) {
  switch (KindOf(t, i)) {
    case PageKind::kTexture:
      c.log.printf("Writing texture %d...", i);
      break;
    case PageKind::kSprite:
      c.log.printf("Writing sprite %d...", i - t.PMSpriteStart);
      out.WriteBytes(*BitmapOf(t, i));
      c.log.line("done");
      return;
    case PageKind::kSound:
      c.log.printf("Writing sound %d...", i - t.PMSoundStart);
      break;
  }
  out.WriteBytes(t.PMPages[i]);
  c.log.line("done");
}

}  // namespace

void DeCompileSprite(Conversion& c, PageTables& t, int32_t s, const InputFile& in) {
  auto bitmap = std::make_unique<SpriteBitmap>();
  bitmap->fill(0xFF);
  c.log.printf(" Getting sprite page... ");
  const std::span<const uint8_t> page = PM_GetPage(c, t, t.PMSpriteStart + s);
  c.log.printf("%" PRIxPTR "\n", reinterpret_cast<uintptr_t>(page.data()));
  const ShapeDrawing drawing = DrawCompiledShape(page, *bitmap);
  c.log.line(" sprite decompiled");
  if (!drawing.ok()) {
    Report(c, in, "sprite " + std::to_string(s), "%s", ShapeDrawingText(drawing).c_str());
  }
  if (t.spritegfx.holds(s)) t.spritegfx[s] = std::move(bitmap);
}

void DrawSprites(Conversion& c, PageTables& t, const InputFile& in) {
  const int32_t sprites = t.PMSoundStart - t.PMSpriteStart;
  t.spritegfx.Reset(std::max(c.variant.SPR_TOTAL, sprites));
  for (int32_t s = 0; s < sprites; ++s) {
    if (t.PMLengths[t.PMSpriteStart + s] == 0) continue;
    if (s >= c.variant.SPR_TOTAL)
      c.log.printf("Sprite total (%d) exceeded!\n", c.variant.SPR_TOTAL);
    c.log.printf("Decompiling sprite %d\n", s);
    DeCompileSprite(c, t, s, in);
  }
}

void WritePageFile(Conversion& c, const PageTables& t, OutputFile& out) {
  out.WriteInt32(static_cast<uint32_t>(t.ChunksInFile));
  out.WriteInt32(static_cast<uint32_t>(t.PMSpriteStart));
  out.WriteInt32(static_cast<uint32_t>(t.PMSoundStart));
  WriteOffsetTable(t, out);
  for (int32_t i = 0; i < t.ChunksInFile && !out.failed(); ++i) {
    if (DataSize(t, i) != 0) WritePageData(c, t, out, i);
  }
}

}  // namespace unpack

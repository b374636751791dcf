// Drawing the sprites and writing the converted page file.
#include <algorithm>
#include <cinttypes>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "base/heap_warmth.hpp"
#include "base/stage_files.hpp"
#include "pages/pages.hpp"
#include "pages/sprite_shape.hpp"

namespace unpack {
namespace {

// The largest data a page can have: a stored length of 32767 aligns to 32768,
// more than a sprite bitmap. With at most 32767 pages every offset fits.
constexpr int64_t kMaxPages = INT16_MAX;
constexpr int64_t kMaxPageData = 32768;
static_assert(kMaxPageData >= int64_t{SPRITE_BITMAP_BYTES});
static_assert(ConvertedPageTableEnd(kMaxPages) + kMaxPages * kMaxPageData <= INT32_MAX);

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
  auto offset = static_cast<int32_t>(ConvertedPageTableEnd(t.ChunksInFile));
  for (int32_t i = 0; i < t.ChunksInFile && !out.failed(); ++i) {
    const int32_t size = DataSize(t, i);
    out.WriteInt32(size != 0 ? static_cast<uint32_t>(offset) : 0);
    offset += size;
  }
}

void WritePageData(Conversion& c, const PageTables& t, OutputFile& out, int32_t i) {
  switch (KindOf(t, i)) {
    case PageKind::kTexture:
      c.log.put("Writing texture ", i, "...");
      break;
    case PageKind::kSprite:
      c.log.put("Writing sprite ", i - t.PMSpriteStart, "...");
      out.WriteHeld(*BitmapOf(t, i));
      c.log.line("done");
      return;
    case PageKind::kSound:
      c.log.put("Writing sound ", i - t.PMSoundStart, "...");
      break;
  }
  out.WriteHeld(t.PMPages[i]);
  c.log.line("done");
}

}  // namespace

void DeCompileSprite(Conversion& c, PageTables& t, int32_t s, std::span<const uint8_t> page_bytes,
                     InputFile& in, DrawnSprites& drawn) {
  WarmHeapFor(sizeof(SpriteBitmap));
  auto bitmap = std::make_unique<SpriteBitmap>();
  c.log.printf(" Getting sprite page... ");
  const int32_t page = t.PMSpriteStart + s;
  const auto [earlier, first] =
      drawn.try_emplace({t.PMOffsets[page], t.PMLengths[page]}, DrawnSprite{s, {}});
  const uint8_t* shown = page_bytes.empty() ? t.sprite_pages.data() : page_bytes.data();
  c.log.printf("%" PRIxPTR "\n", reinterpret_cast<uintptr_t>(shown));
  if (first) {
    earlier->second.drawing = DrawCompiledShape(page_bytes, *bitmap);
  } else {
    *bitmap = *t.spritegfx[earlier->second.sprite];
  }
  c.log.line(" sprite decompiled");
  const ShapeDrawing& drawing = earlier->second.drawing;
  if (!drawing.ok()) {
    Report(c, in, "sprite " + std::to_string(s), "%s", ShapeDrawingText(drawing).c_str());
  }
  if (t.spritegfx.holds(s)) t.spritegfx[s] = std::move(bitmap);
}

namespace {

// Sprite pages are read a batch at a time, at most this many bytes, each
// batch's pages in one ReadRanges (every byte once, in file order), and drawn
// from there: however many and long the sprite pages, they cost this much
// memory beside their bitmaps.
constexpr std::size_t kSpriteBatchBytes = std::size_t{1} << 22;

using PageKey = std::pair<int32_t, int32_t>;  // offset and aligned length

// Reads the pages of sprites [first, last) that no earlier sprite shares into
// t.sprite_pages, at most kSpriteBatchBytes of them (at least one page), and
// gives where each lies there; `last` comes back as the end of the batch.
std::map<PageKey, std::span<const uint8_t>> ReadSpriteBatch(PageTables& t, InputFile& in,
                                                            const DrawnSprites& drawn,
                                                            int32_t first, int32_t* last) {
  std::map<PageKey, std::size_t> at;  // where in sprite_pages each page goes
  std::size_t bytes = 0;
  int32_t s = first;
  for (; s < *last; ++s) {
    const int32_t page = t.PMSpriteStart + s;
    const PageKey key{t.PMOffsets[page], t.PMLengths[page]};
    if (key.second == 0 || drawn.contains(key) || at.contains(key)) continue;
    const auto length = static_cast<std::size_t>(key.second);
    if (bytes > 0 && length > kSpriteBatchBytes - bytes) break;
    at.emplace(key, bytes);
    bytes += length;
  }
  *last = s;
  t.sprite_pages.assign(bytes, 0);  // past the end of the file the bytes read as 0
  std::vector<InputFile::Range> reads;
  std::map<PageKey, std::span<const uint8_t>> pages;
  for (const auto& [key, offset] : at) {
    const std::span<uint8_t> into(t.sprite_pages.data() + offset,
                                  static_cast<std::size_t>(key.second));
    reads.push_back({key.first, into});
    pages.emplace(key, into);
  }
  in.ReadRanges(reads);
  return pages;
}

}  // namespace

void DrawSprites(Conversion& c, PageTables& t, InputFile& in) {
  const int32_t sprites = t.PMSoundStart - t.PMSpriteStart;
  t.spritegfx.Reset(std::max(c.variant.SPR_TOTAL, sprites));
  DrawnSprites drawn;
  for (int32_t first = 0; first < sprites;) {
    int32_t last = sprites;
    const auto pages = ReadSpriteBatch(t, in, drawn, first, &last);
    for (int32_t s = first; s < last; ++s) {
      const int32_t page = t.PMSpriteStart + s;
      if (t.PMLengths[page] == 0) continue;
      if (s >= c.variant.SPR_TOTAL)
        c.log.printf("Sprite total (%d) exceeded!\n", c.variant.SPR_TOTAL);
      c.log.printf("Decompiling sprite %d\n", s);
      const auto bytes = pages.find({t.PMOffsets[page], t.PMLengths[page]});
      DeCompileSprite(c, t, s, bytes == pages.end() ? std::span<const uint8_t>() : bytes->second,
                      in, drawn);
    }
    first = last;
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

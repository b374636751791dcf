#include "pages/sprite_compiler.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "fileio/byte_order.hpp"

namespace unpack {
namespace {

constexpr int kSide = 64;
constexpr std::size_t kPostBytes = 6;
constexpr std::size_t kEndWordBytes = 2;
static_assert(kCompiledSpriteMostBytes <= 32767, "a shape fits a page's 16-bit length");

struct Run {
  int start;  // first row
  int end;    // the row below the last
};

// A column of 64 rows holds at most 32 runs, each followed by a clear row
// or the bottom.
constexpr std::size_t kMostRuns = kSide / 2;

struct Column {
  std::array<Run, kMostRuns> runs;
  std::size_t count = 0;
  std::span<const Run> Runs() const { return std::span(runs).first(count); }
};

Column RunsOfColumn(std::span<const uint8_t, SPRITE_BITMAP_BYTES> bitmap, int x) {
  Column column;
  const auto pixel = [&](int y) { return bitmap[static_cast<std::size_t>(x * kSide + y)]; };
  for (int y = 0; y < kSide;) {
    if (pixel(y) == kSpriteTransparent) {
      ++y;
      continue;
    }
    const int start = y;
    while (y < kSide && pixel(y) != kSpriteTransparent) ++y;
    column.runs[column.count++] = {start, y};
  }
  return column;
}

// Writes bytes one after another into a page known to hold them.
class PageWriter {
 public:
  explicit PageWriter(std::span<uint8_t> page) : page_(page) {}
  void Byte(uint32_t value) { page_[at_++] = static_cast<uint8_t>(value); }
  void Le16(uint32_t value) {
    StoreLe16(page_, at_, static_cast<uint16_t>(value));
    at_ += 2;
  }

 private:
  std::span<uint8_t> page_;
  std::size_t at_ = 0;
};

}  // namespace

const char* SpriteCompileFaultText(SpriteCompileFault fault) {
  switch (fault) {
    case SpriteCompileFault::kNone:
      break;
    case SpriteCompileFault::kOutputTooSmall:
      return "compiled sprite shape does not fit its page";
  }
  return "";
}

SpriteCompileResult CompileSprite(std::span<const uint8_t, SPRITE_BITMAP_BYTES> bitmap,
                                  std::span<uint8_t> page, uint8_t unread) {
  std::array<Column, kSide> columns;
  int left = kSide;
  int right = -1;
  for (int x = 0; x < kSide; ++x) {
    columns[static_cast<std::size_t>(x)] = RunsOfColumn(bitmap, x);
    if (columns[static_cast<std::size_t>(x)].count == 0) continue;
    left = std::min(left, x);
    right = x;
  }
  if (right < 0) left = right = 0;

  const auto column_count = static_cast<std::size_t>(right - left + 1);
  std::size_t pixel_count = 0;
  std::size_t post_bytes = 0;
  for (int x = left; x <= right; ++x) {
    for (const Run& run : columns[static_cast<std::size_t>(x)].Runs()) {
      pixel_count += static_cast<std::size_t>(run.end - run.start);
    }
    post_bytes += kPostBytes * columns[static_cast<std::size_t>(x)].count + kEndWordBytes;
  }
  const std::size_t pixels_at = 4 + 2 * column_count;
  const std::size_t posts_at = pixels_at + pixel_count;
  const std::size_t size = posts_at + post_bytes;
  if (size > page.size()) return {size, SpriteCompileFault::kOutputTooSmall};

  PageWriter out(page);
  out.Byte(static_cast<uint32_t>(left));
  out.Byte(unread);
  out.Byte(static_cast<uint32_t>(right));
  out.Byte(unread);
  std::size_t list_at = posts_at;
  for (int x = left; x <= right; ++x) {
    out.Le16(static_cast<uint32_t>(list_at));
    list_at += kPostBytes * columns[static_cast<std::size_t>(x)].count + kEndWordBytes;
  }
  for (int x = left; x <= right; ++x) {
    for (const Run& run : columns[static_cast<std::size_t>(x)].Runs()) {
      for (int y = run.start; y < run.end; ++y)
        out.Byte(bitmap[static_cast<std::size_t>(x * kSide + y)]);
    }
  }
  std::size_t source = pixels_at;
  for (int x = left; x <= right; ++x) {
    for (const Run& run : columns[static_cast<std::size_t>(x)].Runs()) {
      // Row y of the post takes the byte at sourcebase + y.
      const auto sourcebase = static_cast<int32_t>(source) - run.start;
      out.Byte(static_cast<uint32_t>(2 * run.end));
      out.Byte(unread);
      out.Le16(static_cast<uint32_t>(sourcebase));
      out.Byte(static_cast<uint32_t>(2 * run.start));
      out.Byte(unread);
      source += static_cast<std::size_t>(run.end - run.start);
    }
    out.Byte(0);
    out.Byte(unread);
  }
  return {size, SpriteCompileFault::kNone};
}

}  // namespace unpack

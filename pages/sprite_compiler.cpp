#include "pages/sprite_compiler.hpp"

#include <algorithm>
#include <array>
#include <bit>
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

// Bit y set for each row y of column x that holds a pixel: eight rows at a
// time, a bit for every byte that is not kSpriteTransparent gathered by one
// multiplication.
uint64_t DrawnRows(std::span<const uint8_t, SPRITE_BITMAP_BYTES> bitmap, int x) {
  static_assert(kSpriteTransparent == 0xFF, "drawn bytes are those whose inverse is not 0");
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  constexpr uint64_t kHigh = 0x8080808080808080;
  constexpr uint64_t kGather = 0x0102040810204080;  // bit 8i to bit 56 + i, no carries
  uint64_t drawn = 0;
  for (int k = 0; k < kSide / 8; ++k) {
    const uint64_t inverse = ~LoadLe64(bitmap, static_cast<std::size_t>(x * kSide + 8 * k));
    const uint64_t high = (((inverse & kLow7) + kLow7) | inverse) & kHigh;
    drawn |= ((high >> 7) * kGather >> 56) << (8 * k);
  }
  return drawn;
}

// The runs of column x, each from a drawn row after a clear one (or the top)
// to the next clear row (or the bottom), into `column`, found empty.
void FindRuns(std::span<const uint8_t, SPRITE_BITMAP_BYTES> bitmap, int x, Column* column) {
  for (uint64_t drawn = DrawnRows(bitmap, x); drawn != 0;) {
    const int start = std::countr_zero(drawn);
    const int end = start + std::countr_one(drawn >> start);
    column->runs[column->count++] = {start, end};
    if (end == kSide) break;
    drawn &= ~uint64_t{0} << end;
  }
}

// Writes bytes one after another into a page known to hold them.
class PageWriter {
 public:
  explicit PageWriter(std::span<uint8_t> page) : page_(page) {}
  void Byte(uint32_t value) { page_[at_++] = static_cast<uint8_t>(value); }
  void Bytes(std::span<const uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), page_.begin() + static_cast<std::ptrdiff_t>(at_));
    at_ += bytes.size();
  }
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
    FindRuns(bitmap, x, &columns[static_cast<std::size_t>(x)]);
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
      out.Bytes(bitmap.subspan(static_cast<std::size_t>(x * kSide + run.start),
                               static_cast<std::size_t>(run.end - run.start)));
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

/*
 * Builds sprite pages either from a bitmap or from post fields given by hand. For a bitmap, each
 * column is split into runs of drawn pixels, whose sizes and counts fix where the pixels and post
 * lists will lie. The page is then written front to back, with offsets stated before the data they
 * point at, so the sizing and writing loops must visit columns and runs in the same order.
 */
#include "tools/sampledata/sprite_compiler.hpp"

#include <algorithm>
#include <stdexcept>

#include "tools/sampledata/byte_builder.hpp"

namespace unpack::sample {
namespace {

constexpr int kSide = 64;

struct Run {
  int start;  // first row
  int end;    // the row below the last
};

// Runs are half-open and never touch, since each ends at a transparent pixel or at row 64.
std::vector<Run> RunsOfColumn(std::span<const uint8_t, SPRITE_BITMAP_BYTES> bitmap, int x) {
  std::vector<Run> runs;
  const auto pixel = [&](int y) { return bitmap[static_cast<std::size_t>(x * kSide + y)]; };
  for (int y = 0; y < kSide;) {
    if (pixel(y) == kTransparent) {
      ++y;
      continue;
    }
    const int start = y;
    while (y < kSide && pixel(y) != kTransparent) ++y;
    runs.push_back({start, y});
  }
  return runs;
}

}  // namespace

std::vector<uint8_t> CompileSprite(std::span<const uint8_t, SPRITE_BITMAP_BYTES> bitmap,
                                   uint8_t unread) {
  std::vector<std::vector<Run>> columns(kSide);
  int left = kSide;
  int right = -1;
  for (int x = 0; x < kSide; ++x) {
    columns[static_cast<std::size_t>(x)] = RunsOfColumn(bitmap, x);
    // An empty column between drawn ones still keeps its offset entry and gets an empty list.
    if (columns[static_cast<std::size_t>(x)].empty()) continue;
    left = std::min(left, x);
    right = x;
  }
  // Without pixels one empty column remains, giving a page of 4 + 2 + 2 = 8 bytes.
  if (right < 0) left = right = 0;

  const std::size_t column_count = static_cast<std::size_t>(right - left + 1);
  std::size_t pixel_count = 0;
  for (int x = left; x <= right; ++x) {
    for (const Run& run : columns[static_cast<std::size_t>(x)]) {
      pixel_count += static_cast<std::size_t>(run.end - run.start);
    }
  }
  const std::size_t pixels_at = 4 + 2 * column_count;
  const std::size_t posts_at = pixels_at + pixel_count;

  ByteBuilder page;
  page.u8(static_cast<uint32_t>(left)).u8(unread).u8(static_cast<uint32_t>(right)).u8(unread);
  std::size_t list_at = posts_at;
  for (int x = left; x <= right; ++x) {
    page.le16(static_cast<uint32_t>(list_at));
    list_at += 6 * columns[static_cast<std::size_t>(x)].size() + 2;
  }
  for (int x = left; x <= right; ++x) {
    for (const Run& run : columns[static_cast<std::size_t>(x)]) {
      for (int y = run.start; y < run.end; ++y)
        page.u8(bitmap[static_cast<std::size_t>(x * kSide + y)]);
    }
  }
  std::size_t source = pixels_at;
  for (int x = left; x <= right; ++x) {
    for (const Run& run : columns[static_cast<std::size_t>(x)]) {
      // Row y of the post takes the byte at sourcebase + y.
      const auto sourcebase = static_cast<int32_t>(source) - run.start;
      // For a single column drawn in rows 10 to 19, the pixels start at 6 and sourcebase is 6 - 10
      // = -4, so row 10 reads byte 6.
      page.u8(static_cast<uint32_t>(2 * run.end)).u8(unread);
      page.le16(static_cast<uint32_t>(sourcebase));
      page.u8(static_cast<uint32_t>(2 * run.start)).u8(unread);
      source += static_cast<std::size_t>(run.end - run.start);
    }
    // A run ends at row 1 or later, so a real post has end2 of at least 2 and 0 can only mean the
    // end.
    page.u8(0).u8(unread);
  }
  // The largest bitmap result, 32 one-pixel runs in each of 64 columns, is 14596 bytes.
  if (page.size() > UINT16_MAX) throw std::logic_error("compiled shape beyond 16-bit offsets");
  return page.take();
}

std::vector<uint8_t> LayOutShape(uint8_t leftcolumn, uint8_t rightcolumn,
                                 const std::vector<std::vector<PostFields>>& columns,
                                 std::size_t page_bytes) {
  ByteBuilder page;
  page.u8(leftcolumn).u8(0).u8(rightcolumn).u8(0);
  // No pixel area is reserved here, so the lists follow the offsets directly.
  std::size_t list_at = 4 + 2 * columns.size();
  for (const std::vector<PostFields>& posts : columns) {
    page.le16(static_cast<uint32_t>(list_at));
    list_at += 6 * posts.size() + 2;
  }
  for (const std::vector<PostFields>& posts : columns) {
    for (const PostFields& post : posts) {
      page.u8(post.end2).u8(0).le16(static_cast<uint16_t>(post.sourcebase)).u8(post.start2).u8(0);
    }
    page.le16(0);
  }
  while (page.size() < page_bytes) page.u8(1 + page.size() % 254);
  return page.take();
}

}  // namespace unpack::sample

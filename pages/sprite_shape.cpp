#include "pages/sprite_shape.hpp"

#include <optional>

namespace unpack {
namespace {

constexpr int32_t kSide = 64;  // columns, and rows per column, of the bitmap
constexpr std::size_t kPostBytes = 6;

// The one getter through which every page byte is read: none outside the page.
class PageReader {
 public:
  explicit PageReader(std::span<const uint8_t> page) : page_(page) {}

  std::optional<uint8_t> Byte(std::size_t offset) const {
    if (offset >= page_.size()) return std::nullopt;
    return page_[offset];
  }

  std::optional<uint16_t> Word(std::size_t offset) const {
    const std::optional<uint8_t> low = Byte(offset);
    const std::optional<uint8_t> high = Byte(offset + 1);
    if (!low || !high) return std::nullopt;
    return static_cast<uint16_t>(*low | *high << 8);
  }

  // The page byte at a signed offset.
  std::optional<uint8_t> Source(int32_t offset) const {
    if (offset < 0) return std::nullopt;
    return Byte(static_cast<std::size_t>(offset));
  }

 private:
  std::span<const uint8_t> page_;
};

struct Post {
  int32_t start_row;
  int32_t end_row;  // the row just below the post
  int32_t sourcebase;
};

// Reads the post at `offset`, or tells that the list ends there (nullopt in
// `post` with `inside` true) or runs out of the page (`inside` false).
struct PostRead {
  bool inside;
  std::optional<Post> post;
};

PostRead ReadPost(const PageReader& page, std::size_t offset) {
  const std::optional<uint8_t> end2 = page.Byte(offset);
  if (!end2) return {false, std::nullopt};
  if (*end2 == 0) return {true, std::nullopt};
  const std::optional<uint16_t> sourcebase = page.Word(offset + 2);
  const std::optional<uint8_t> start2 = page.Byte(offset + 4);
  if (!sourcebase || !start2) return {false, std::nullopt};
  return {true, Post{*start2 / 2, *end2 / 2, static_cast<int16_t>(*sourcebase)}};
}

void DrawPost(const PageReader& page, const Post& post, std::span<uint8_t, kSide> column,
              ShapeDrawing& drawing) {
  for (int32_t y = post.start_row; y < post.end_row; ++y) {
    if (y >= kSide) {
      ++drawing.rows_beyond_63;
      continue;
    }
    const std::optional<uint8_t> source = page.Source(post.sourcebase + y);
    if (!source) {
      ++drawing.sources_outside;
      continue;
    }
    column[static_cast<std::size_t>(y)] = *source;
  }
}

// Draws the list of posts that starts at `offset`. A list can hold no more
// posts than fit in the page, so the walk always ends.
void DrawColumn(const PageReader& page, std::size_t offset, std::span<uint8_t, kSide> column,
                ShapeDrawing& drawing) {
  for (;; offset += kPostBytes) {
    const PostRead read = ReadPost(page, offset);
    if (!read.inside) {
      ++drawing.posts_outside;
      return;
    }
    if (!read.post) return;
    DrawPost(page, *read.post, column, drawing);
  }
}

}  // namespace

ShapeDrawing DrawCompiledShape(std::span<const uint8_t> page_bytes,
                               std::span<uint8_t, SPRITE_BITMAP_BYTES> bitmap) {
  const PageReader page(page_bytes);
  ShapeDrawing drawing;
  const std::optional<uint8_t> leftcolumn = page.Byte(0);
  const std::optional<uint8_t> rightcolumn = page.Byte(2);
  if (!leftcolumn || !rightcolumn) {
    drawing.header_outside = true;
    return drawing;
  }
  for (int32_t x = *leftcolumn; x <= *rightcolumn; ++x) {
    if (x >= kSide) {
      ++drawing.columns_beyond_63;
      continue;
    }
    const std::optional<uint16_t> columnofs =
        page.Word(4 + 2 * static_cast<std::size_t>(x - *leftcolumn));
    if (!columnofs) {
      ++drawing.columns_outside;
      continue;
    }
    const std::span<uint8_t, kSide> column =
        bitmap.subspan(static_cast<std::size_t>(x) * kSide).first<kSide>();
    DrawColumn(page, *columnofs, column, drawing);
  }
  return drawing;
}

}  // namespace unpack

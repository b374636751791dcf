#include "pages/sprite_shape.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "fileio/byte_order.hpp"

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

  // `count` bytes from `offset`, or none when they do not all lie in the page.
  std::span<const uint8_t> Bytes(std::size_t offset, std::size_t count) const {
    if (offset > page_.size() || count > page_.size() - offset) return {};
    return page_.subspan(offset, count);
  }

  std::optional<uint16_t> Word(std::size_t offset) const {
    const std::span<const uint8_t> word = Bytes(offset, 2);
    if (word.empty()) return std::nullopt;
    return LoadLe16(word);
  }

  // The page bytes at signed offsets [first, end) that lie in the page.
  struct Run {
    int64_t first;  // offset of bytes[0]
    std::span<const uint8_t> bytes;
  };
  Run Inside(int64_t first, int64_t end) const {
    first = std::max<int64_t>(first, 0);
    end = std::min<int64_t>(end, static_cast<int64_t>(page_.size()));
    if (first >= end) return {first, {}};
    return {first,
            page_.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(end - first))};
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
  // end2, one byte not read, sourcebase (16 bits), start2.
  const std::span<const uint8_t> post = page.Bytes(offset, 5);
  if (post.empty()) return {false, std::nullopt};
  const auto sourcebase = static_cast<int16_t>(LoadLe16(post, 2));
  return {true, Post{post[4] / 2, *end2 / 2, sourcebase}};
}

// Rows 64 and below cannot be drawn; rows whose source byte lies outside the
// page stay as they are. The rest is one run of page bytes.
void DrawPost(const PageReader& page, const Post& post, std::span<uint8_t, kSide> column,
              ShapeDrawing& drawing) {
  if (post.end_row > kSide) {
    drawing.rows_beyond_63 += std::max(0, post.end_row - std::max(post.start_row, kSide));
  }
  const int32_t end_row = std::min(post.end_row, kSide);
  if (post.start_row >= end_row) return;
  const PageReader::Run run =
      page.Inside(int64_t{post.sourcebase} + post.start_row, int64_t{post.sourcebase} + end_row);
  uint8_t* row = column.data() + (run.first - post.sourcebase);
  for (const uint8_t byte : run.bytes) *row++ = byte;  // runs are short: no call to memmove
  drawing.sources_outside += (end_row - post.start_row) - static_cast<int32_t>(run.bytes.size());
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

std::string ShapeDrawingText(const ShapeDrawing& drawing) {
  if (drawing.ok()) return {};
  std::string faults;
  const auto add = [&faults](const char* what, int32_t count) {
    if (count == 0) return;
    if (!faults.empty()) faults += ", ";
    faults += what + std::string(": ") + std::to_string(count);
  };
  if (drawing.header_outside) faults = "the page is too short for its column range";
  add("columns beyond 63", drawing.columns_beyond_63);
  add("column offsets outside the page", drawing.columns_outside);
  add("post lists running out of the page", drawing.posts_outside);
  add("rows beyond 63", drawing.rows_beyond_63);
  add("source bytes outside the page", drawing.sources_outside);
  return "shape cannot be drawn in full (" + faults + "); those pixels are not drawn";
}

}  // namespace unpack

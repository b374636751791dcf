#include "pages/sprite_shape.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <string>
#include <vector>

#include "fileio/byte_order.hpp"

namespace unpack {
namespace {

constexpr int32_t kSide = 64;  // columns, and rows per column, of the bitmap
constexpr std::size_t kPostBytes = 6;
constexpr uint8_t kBackground = 0xFF;  // a pixel that no post draws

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

  std::size_t size() const { return page_.size(); }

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

// Rows first .. end - 1 of a column as bits; 0 <= first, end <= 64.
uint64_t RowMask(int32_t first, int32_t end) {
  if (first >= end) return 0;
  const uint64_t below_end = end == kSide ? ~uint64_t{0} : (uint64_t{1} << end) - 1;
  return below_end & ~((uint64_t{1} << first) - 1);
}

// What a list of posts draws into one column, built from its last post back
// to its first: each row takes its byte from the last post that covers it, so
// a row is settled once and never written again.
struct ColumnDrawing {
  uint64_t settled = 0;                 // rows that a post has drawn
  std::array<int32_t, kSide> source{};  // for each settled row, its page offset
  // What the posts left out, summed over the list.
  int32_t rows_beyond_63 = 0;
  int32_t sources_outside = 0;
  bool runs_out = false;  // the list runs out of the page
};

// The rows of its column that one post draws: those it covers whose source
// byte lies in the page. Counts into `column` the rows it leaves out: rows 64
// and below, and rows whose source lies outside the page. Only offsets are
// computed; no pointer is formed from them.
uint64_t DrawPost(const PageReader& page, const Post& post, ColumnDrawing& column) {
  if (post.end_row > kSide) {
    column.rows_beyond_63 += std::max(0, post.end_row - std::max(post.start_row, kSide));
  }
  const int32_t end_row = std::min(post.end_row, kSide);
  if (post.start_row >= end_row) return 0;
  // Rows y whose source byte sourcebase + y lies in the page.
  const int64_t page_size = static_cast<int64_t>(page.size());
  const auto first = static_cast<int32_t>(std::max<int64_t>(post.start_row, -post.sourcebase));
  const auto end = static_cast<int32_t>(std::min<int64_t>(end_row, page_size - post.sourcebase));
  if (first >= end) {
    column.sources_outside += end_row - post.start_row;
    return 0;
  }
  column.sources_outside += (end_row - post.start_row) - (end - first);
  return RowMask(first, end);
}

// A post that draws rows, as the backward pass over a list needs it.
struct DrawnRows {
  uint64_t covered;
  int32_t sourcebase;
};

// Settles the rows of `post` that no later post of the list has settled.
void Settle(const DrawnRows& post, ColumnDrawing& column) {
  for (uint64_t fresh = post.covered & ~column.settled; fresh != 0; fresh &= fresh - 1) {
    const int row = std::countr_zero(fresh);
    column.source[static_cast<std::size_t>(row)] = post.sourcebase + row;
  }
  column.settled |= post.covered;
}

// The lists of posts of one shape. Lists whose starts lie a multiple of 6
// apart share their tail, so the columns are drawn from the last start to the
// first, and each list reads only its posts up to where the list drawn before
// it starts: no post of the page is read twice, and a shape costs no more
// than its page's bytes in posts read and 64 writes per column, however its
// columns share their posts.
class ShapeLists {
 public:
  explicit ShapeLists(const PageReader& page) : page_(page) {}

  // The drawing of the list that starts at `offset`; starts must come in
  // decreasing order. Counts the posts read into `posts_read`.
  const ColumnDrawing& From(std::size_t offset, int64_t& posts_read) {
    Chain& chain = chains_[offset % kPostBytes];
    if (chain.known && chain.start == offset) return chain.drawing;
    const bool joins = chain.known;  // the list may reach the start of the one drawn before
    const std::size_t stop = chain.start;
    posts_.clear();
    ColumnDrawing added;  // what the posts read here leave out
    std::size_t at = offset;
    for (; !(joins && at == stop); at += kPostBytes) {
      ++posts_read;
      const PostRead read = ReadPost(page_, at);
      if (!read.inside) added.runs_out = true;
      if (!read.post) break;
      const uint64_t covered = DrawPost(page_, *read.post, added);
      if (covered != 0) posts_.push_back({covered, read.post->sourcebase});
    }
    if (!(joins && at == stop)) {  // ends on its own: nothing drawn after its posts
      chain.drawing = ColumnDrawing{};
      chain.drawing.runs_out = added.runs_out;
    }
    chain.drawing.rows_beyond_63 += added.rows_beyond_63;
    chain.drawing.sources_outside += added.sources_outside;
    // From the last post back, until every row is settled.
    for (auto post = posts_.rbegin(); post != posts_.rend() && ~chain.drawing.settled != 0;
         ++post) {
      Settle(*post, chain.drawing);
    }
    chain.known = true;
    chain.start = offset;
    return chain.drawing;
  }

 private:
  struct Chain {
    bool known = false;
    std::size_t start = 0;
    ColumnDrawing drawing;
  };
  const PageReader& page_;
  std::array<Chain, kPostBytes> chains_{};
  std::vector<DrawnRows> posts_;
};

}  // namespace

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

ShapeDrawing DrawCompiledShape(std::span<const uint8_t> page_bytes,
                               std::span<uint8_t, SPRITE_BITMAP_BYTES> bitmap) {
  const PageReader page(page_bytes);
  ShapeDrawing drawing;
  const std::optional<uint8_t> leftcolumn = page.Byte(0);
  const std::optional<uint8_t> rightcolumn = page.Byte(2);
  if (!leftcolumn || !rightcolumn) {
    drawing.header_outside = true;
    std::fill(bitmap.begin(), bitmap.end(), kBackground);
    return drawing;
  }
  struct Column {
    std::size_t offset;  // of its first post
    int32_t x;
  };
  std::vector<Column> columns;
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
    columns.push_back({*columnofs, x});
  }
  std::sort(columns.begin(), columns.end(),
            [](const Column& a, const Column& b) { return a.offset > b.offset; });
  ShapeLists lists(page);
  uint64_t drawn = 0;  // columns written
  for (const Column& c : columns) {
    const ColumnDrawing& list = lists.From(c.offset, drawing.posts_read);
    drawing.posts_outside += list.runs_out;
    drawing.rows_beyond_63 += list.rows_beyond_63;
    drawing.sources_outside += list.sources_outside;
    for (int32_t row = 0; row < kSide; ++row) {
      const auto y = static_cast<std::size_t>(row);
      bitmap[static_cast<std::size_t>(c.x) * kSide + y] =
          (list.settled >> row & 1) != 0 ? page_bytes[static_cast<std::size_t>(list.source[y])]
                                         : kBackground;
    }
    drawn |= uint64_t{1} << c.x;
  }
  for (std::size_t x = 0; x < kSide; ++x) {
    if ((drawn >> x & 1) == 0) std::fill_n(bitmap.begin() + x * kSide, kSide, kBackground);
  }
  return drawing;
}

}  // namespace unpack

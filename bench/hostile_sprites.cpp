// unpack-bench-sprites: the cost of drawing the sprite pages of hostile page
// files (tools/sampledata/hostile_pages.hpp) and of fuzzed shapes, per input
// byte: the posts each drawing reads and the pixels it writes, and the time,
// beside a plain post by post drawing (the drawing before lists shared their
// tails). Every sprite page is drawn on its own, with no reuse of the drawing
// of a page at the same offset, so the figures are those of distinct shapes.
//
// Not part of the test suite. Run: build/release/bin/unpack-bench-sprites
#include <chrono>
#include <cstdio>
#include <random>
#include <span>
#include <vector>

#include "fileio/byte_order.hpp"
#include "fuzz/sprite_reference.hpp"
#include "pages/sprite_shape.hpp"
#include "tools/sampledata/hostile_pages.hpp"

namespace {

using unpack::SpriteBitmap;
using Clock = std::chrono::steady_clock;

struct Page {
  std::size_t offset;
  std::size_t length;
};

// The sprite pages of a page file, clipped to the file.
std::vector<Page> SpritePages(const std::vector<uint8_t>& file) {
  const std::size_t count = unpack::LoadLe16(file, 0), first = unpack::LoadLe16(file, 2),
                    end = unpack::LoadLe16(file, 4);
  std::vector<Page> pages;
  for (std::size_t i = first; i < end && i < count; ++i) {
    const std::size_t offset = unpack::LoadLe32(file, 6 + 4 * i);
    const std::size_t length =
        (unpack::LoadLe16(file, 6 + 4 * count + 2 * i) + 3) & ~std::size_t{3};
    if (offset < file.size()) pages.push_back({offset, std::min(length, file.size() - offset)});
  }
  return pages;
}

// Pixel writes of the post by post drawing: one per row of every post of
// every column, as it walks them.
int64_t PostByPostWrites(std::span<const uint8_t> page) {
  int64_t writes = 0;
  if (page.size() < 3) return 0;
  for (int32_t x = page[0]; x <= page[2] && x < 64; ++x) {
    const std::size_t entry = 4 + 2 * static_cast<std::size_t>(x - page[0]);
    if (entry + 2 > page.size()) continue;
    for (std::size_t post = unpack::LoadLe16(page, entry);; post += 6) {
      if (post >= page.size() || page[post] == 0 || post + 5 > page.size()) break;
      const int32_t end = page[post] / 2;
      const int32_t base = static_cast<int16_t>(unpack::LoadLe16(page, post + 2));
      for (int32_t y = page[post + 4] / 2; y < end && y < 64; ++y) {
        writes += base + y >= 0 && static_cast<std::size_t>(base + y) < page.size();
      }
    }
  }
  return writes;
}

struct Figures {
  int64_t pages = 0;
  int64_t posts_read = 0;
  int64_t pixel_writes = 0;
  int64_t page_bytes = 0;
  double seconds = 0;
};

Figures Draw(const std::vector<uint8_t>& file, const std::vector<Page>& pages) {
  Figures f;
  SpriteBitmap bitmap;
  const auto start = Clock::now();
  for (const Page& p : pages) {
    const unpack::ShapeDrawing drawing =
        unpack::DrawCompiledShape(std::span(file).subspan(p.offset, p.length), bitmap);
    f.posts_read += drawing.posts_read;
    f.pixel_writes += int64_t{unpack::SPRITE_BITMAP_BYTES};  // each pixel once
    f.page_bytes += static_cast<int64_t>(p.length);
    ++f.pages;
  }
  f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return f;
}

// Post by post, on the first `sample` pages, scaled to all of them.
double PostByPostSeconds(const std::vector<uint8_t>& file, const std::vector<Page>& pages,
                         std::size_t sample, int64_t& writes) {
  SpriteBitmap bitmap;
  writes = 0;
  const std::size_t n = std::min(sample, pages.size());
  const auto start = Clock::now();
  for (std::size_t i = 0; i < n; ++i) {
    const auto page = std::span(file).subspan(pages[i].offset, pages[i].length);
    bitmap.fill(0xFF);
    unpack::fuzz::DrawShapeByPosts(page, bitmap);
    writes += PostByPostWrites(page);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double scale = n == 0 ? 0 : double(pages.size()) / double(n);
  writes = static_cast<int64_t>(double(writes) * scale);
  return seconds * scale;
}

void PrintFigures(const char* name, std::size_t input_bytes, const Figures& f,
                  double by_posts_seconds, int64_t by_posts_writes) {
  const double in = double(input_bytes);
  std::printf("%-22s %9zu %7lld %10.1f %12.1f %12.2f %10.3f %12.1f %10.1f\n", name, input_bytes,
              static_cast<long long>(f.pages), double(f.posts_read) / in,
              double(f.pixel_writes) / in, double(f.posts_read) / double(f.page_bytes), f.seconds,
              double(by_posts_writes) / in, by_posts_seconds);
}

// Fuzzed shapes of up to 32 KB whose column offsets often start a multiple of
// 6 apart (shared tails), each its own 6-byte table entry in a page file.
std::vector<uint8_t> FuzzedShapes(std::vector<Page>& pages) {
  std::mt19937_64 random(5);
  std::vector<uint8_t> file;
  for (int k = 0; k < 2000; ++k) {
    const std::size_t size = 64 + random() % 32704;
    std::vector<uint8_t> page(size);
    for (uint8_t& byte : page) byte = static_cast<uint8_t>(random() % 4 == 0 ? 0x80 : random());
    page[0] = 0;
    page[2] = 63;
    const std::size_t base = 132 + random() % (size - 132);
    for (std::size_t x = 0; x < 64; ++x) {
      const std::size_t offset = (base + 6 * (random() % 64)) % size;
      unpack::StoreLe16(page, 4 + 2 * x, static_cast<uint16_t>(offset));
    }
    pages.push_back({file.size(), size});
    file.insert(file.end(), page.begin(), page.end());
  }
  return file;
}

}  // namespace

int main() {
  std::printf("%-22s %9s %7s %10s %12s %12s %10s %12s %10s\n", "case", "in bytes", "pages",
              "posts/in B", "writes/in B", "posts/page B", "seconds", "by posts w/B", "by posts s");
  for (const std::string_view name : unpack::sample::kHostilePageFiles) {
    const std::vector<uint8_t> file = unpack::sample::HostilePageFile(name);
    const std::vector<Page> pages = SpritePages(file);
    if (pages.empty()) continue;
    int64_t writes = 0;
    const double by_posts = PostByPostSeconds(file, pages, 16, writes);
    PrintFigures(std::string(name).c_str(), file.size(), Draw(file, pages), by_posts, writes);
  }
  std::vector<Page> pages;
  const std::vector<uint8_t> shapes = FuzzedShapes(pages);
  // Each shape counts its 6 bytes of page table as input too.
  const std::size_t input = shapes.size() + 6 * pages.size();
  int64_t writes = 0;
  const double by_posts = PostByPostSeconds(shapes, pages, pages.size(), writes);
  PrintFigures("fuzzed-shapes", input, Draw(shapes, pages), by_posts, writes);
  return 0;
}

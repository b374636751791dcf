/*
 * Four independent decoders that share no state and work only on the spans passed in. The two
 * token decoders stop at a full output or a cut-off token and return the words written so far,
 * leaving the rest of dest untouched. The other two rearrange pixels and return nothing.
 */
#include "bench/reference_decoders.hpp"

#include <vector>

#include "fileio/byte_order.hpp"
namespace unpack::bench {

std::size_t NearfarReference(std::span<const uint8_t> source, std::span<uint16_t> dest) {
  std::size_t in = 0;
  std::size_t out = 0;
  while (out < dest.size() && in + 2 <= source.size()) {
    const uint8_t count = source[in];
    const uint8_t tag = source[in + 1];
    in += 2;
    if (tag != 0xA7 && tag != 0xA8) {
      const uint8_t word[2] = {count, tag};
      dest[out++] = LoadLe16(word);
      continue;
    }
    if (in >= source.size()) break;
    const uint8_t low = source[in++];
    // A zero count escapes a literal whose high byte equals a tag: bytes 00 A7 34 give the word
    // 0xA734.
    if (count == 0) {
      const uint8_t word[2] = {low, tag};
      dest[out++] = LoadLe16(word);
      continue;
    }
    std::size_t from = out - low;
    if (tag == 0xA8) {
      if (in >= source.size()) break;
      const uint8_t offset[2] = {low, source[in++]};
      from = LoadLe16(offset);
    }
    // A near distance greater than out wraps to a huge index, so this one test rejects it as well
    // as distance 0.
    if (from >= out) break;
    // Source and destination may overlap, so the order matters: count 4 at distance 1 repeats the
    // last word four times.
    for (uint8_t i = 0; i < count && out < dest.size(); ++i) dest[out++] = dest[from++];
  }
  return out;
}

std::size_t RlewReference(std::span<const uint16_t> source, std::span<uint16_t> dest,
                          uint16_t tag) {
  std::size_t in = 0;
  std::size_t out = 0;
  while (out < dest.size() && in < source.size()) {
    const uint16_t word = source[in++];
    if (word != tag) {
      dest[out++] = word;
      continue;
    }
    if (in + 2 > source.size()) break;
    const uint16_t count = source[in];
    const uint16_t value = source[in + 1];
    in += 2;
    // A count of 0 writes nothing but still consumes its three words.
    for (uint16_t i = 0; i < count && out < dest.size(); ++i) dest[out++] = value;
  }
  return out;
}

void DeplanariseReference(std::span<uint8_t> buffer, int32_t width, int32_t height) {
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  if (width % 4 != 0 || w * h > buffer.size()) return;
  std::vector<uint8_t> linear(w * h);
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      // With w = 8 and h = 4, pixel (5, 2) comes from 1*2*4 + 2*2 + 1 = 13.
      linear[y * w + x] = buffer[(x % 4) * (w / 4) * h + y * (w / 4) + x / 4];
    }
  }
  std::copy(linear.begin(), linear.end(), buffer.begin());
}

void DrawShapeReference(std::span<const uint8_t> page,
                        std::span<uint8_t, SPRITE_BITMAP_BYTES> bitmap) {
  // Reads past the page give 0, which also ends a post list that runs off it.
  const auto byte = [&page](std::size_t at) -> int32_t { return at < page.size() ? page[at] : 0; };
  const auto word = [&byte](std::size_t at) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(byte(at)), static_cast<uint8_t>(byte(at + 1))};
    return int32_t{LoadLe16(bytes)};
  };
  const int32_t left = byte(0);
  const int32_t right = byte(2);
  for (int32_t x = left; x <= right && x < 64; ++x) {
    for (std::size_t post = static_cast<std::size_t>(word(4 + 2 * std::size_t(x - left)));
         byte(post) != 0; post += 6) {
      const int32_t end = byte(post) / 2;
      // The base is signed and counts from row 0, not the post's first row: base -10 puts row 20
      // at page byte 10.
      const int32_t base = static_cast<int16_t>(word(post + 2));
      for (int32_t y = byte(post + 4) / 2; y < end && y < 64; ++y) {
        if (base + y >= 0 && static_cast<std::size_t>(base + y) < page.size()) {
          bitmap[static_cast<std::size_t>(x * 64 + y)] = page[static_cast<std::size_t>(base + y)];
        }
      }
    }
  }
}

}  // namespace unpack::bench

#include "tools/sampledata/graphics_encoder.hpp"

#include <algorithm>
#include <cmath>
#include <queue>
#include <stdexcept>
#include <string>
#include <tuple>

#include "fileio/byte_order.hpp"
#include "tools/sampledata/byte_builder.hpp"

namespace unpack::sample {
namespace {

constexpr int32_t kLeafLimit = 256;  // child values below this are leaves

// The codes of every leaf under the head, by walking the tree from node 254.
void AssignCodes(HuffmanTree& tree) {
  struct Visit {
    int32_t child;
    std::vector<bool> path;
  };
  std::vector<Visit> pending;
  const HuffNode& head = tree.nodes[kHuffHead];
  pending.push_back({head.child1, {true}});
  pending.push_back({head.child0, {false}});
  while (!pending.empty()) {
    Visit visit = std::move(pending.back());
    pending.pop_back();
    if (visit.child < kLeafLimit) {
      tree.codes[static_cast<std::size_t>(visit.child)] = std::move(visit.path);
      continue;
    }
    const HuffNode& node = tree.nodes[static_cast<std::size_t>(visit.child - kLeafLimit)];
    std::vector<bool> one = visit.path;
    one.push_back(true);
    visit.path.push_back(false);
    pending.push_back({node.child1, std::move(one)});
    pending.push_back({node.child0, std::move(visit.path)});
  }
}

}  // namespace

HuffmanTree BuildHuffmanTree(std::span<const uint64_t, 256> frequencies) {
  // (weight, order of creation, child value): the order breaks ties so that the
  // same frequencies always give the same tree.
  using Item = std::tuple<uint64_t, int32_t, int32_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
  int32_t order = 0;
  for (int32_t byte = 0; byte < 256; ++byte) {
    if (frequencies[static_cast<std::size_t>(byte)] > 0) {
      queue.emplace(frequencies[static_cast<std::size_t>(byte)], order++, byte);
    }
  }
  for (int32_t byte = 0; queue.size() < 2; ++byte) {
    if (frequencies[static_cast<std::size_t>(byte)] == 0) queue.emplace(0, order++, byte);
  }

  // n leaves take n - 1 nodes, numbered upwards so that the last, the head, is
  // node 254.
  HuffmanTree tree;
  int32_t next_node = kHuffHead + 1 - static_cast<int32_t>(queue.size() - 1);
  while (queue.size() > 1) {
    const auto [weight0, order0, child0] = queue.top();
    queue.pop();
    const auto [weight1, order1, child1] = queue.top();
    queue.pop();
    (void)order0;
    (void)order1;
    tree.nodes[static_cast<std::size_t>(next_node)] = {child0, child1};
    queue.emplace(weight0 + weight1, order++, kLeafLimit + next_node);
    ++next_node;
  }
  AssignCodes(tree);
  return tree;
}

namespace {

// Four counts a byte value, taken in turn, so that a run of one value does
// not wait on its own count.
class ByteCounts {
 public:
  void Add(std::span<const uint8_t> block) {
    std::size_t i = 0;
    for (; i + 4 <= block.size(); i += 4) {
      for (std::size_t k = 0; k < 4; ++k) ++counts_[k][block[i + k]];
    }
    for (; i < block.size(); ++i) ++counts_[0][block[i]];
  }
  std::array<uint64_t, 256> Total() const {
    std::array<uint64_t, 256> total{};
    for (std::size_t b = 0; b < 256; ++b)
      total[b] = counts_[0][b] + counts_[1][b] + counts_[2][b] + counts_[3][b];
    return total;
  }

 private:
  std::array<std::array<uint64_t, 256>, 4> counts_{};
};

}  // namespace

HuffmanTree BuildHuffmanTree(std::span<const std::vector<uint8_t>> blocks) {
  ByteCounts counts;
  for (const std::vector<uint8_t>& block : blocks) counts.Add(block);
  return BuildHuffmanTree(counts.Total());
}

std::vector<uint8_t> EncodeDictionary(const HuffDictionary& nodes) {
  ByteBuilder out;
  for (const HuffNode& node : nodes) {
    out.le16(static_cast<uint32_t>(node.child0)).le16(static_cast<uint32_t>(node.child1));
  }
  return out.take();
}

namespace {

// Bit by bit, for codes of any length.
std::vector<uint8_t> HuffmanEncodeBits(std::span<const uint8_t> data, const HuffmanTree& tree) {
  std::vector<uint8_t> out;
  int bit = 8;
  for (const uint8_t byte : data) {
    const std::vector<bool>& code = tree.codes[byte];
    if (code.empty()) throw std::invalid_argument("byte " + std::to_string(byte) + " has no code");
    for (const bool one : code) {
      if (bit == 8) {
        out.push_back(0);
        bit = 0;
      }
      if (one) out.back() = static_cast<uint8_t>(out.back() | 1u << bit);
      ++bit;
    }
  }
  return out;
}

}  // namespace

std::vector<uint8_t> HuffmanEncode(std::span<const uint8_t> data, const HuffmanTree& tree) {
  std::vector<uint8_t> out;
  HuffmanEncodeTo(data, tree, &out);
  return out;
}

void HuffmanEncodeTo(std::span<const uint8_t> data, const HuffmanTree& tree,
                     std::vector<uint8_t>* out) {
  // Each code as a word of bits, the first bit lowest, while every code fits
  // in 56 bits; each goes into a 64-bit accumulator, which is stored as eight
  // bytes and moves on by the whole bytes it holds.
  std::array<uint64_t, 256> word{};
  std::array<unsigned, 256> length{};
  for (std::size_t b = 0; b < 256; ++b) {
    const std::vector<bool>& code = tree.codes[b];
    if (code.size() > 56) {
      const std::vector<uint8_t> coded = HuffmanEncodeBits(data, tree);
      out->insert(out->end(), coded.begin(), coded.end());
      return;
    }
    length[b] = static_cast<unsigned>(code.size());
    for (std::size_t i = 0; i < code.size(); ++i) word[b] |= uint64_t{code[i]} << i;
  }
  // Room for a byte a code and a word past it for the eight-byte stores,
  // doubled when longer codes fill it.
  const std::size_t start = out->size();
  out->resize(start + data.size() + 8);
  uint64_t pending = 0;  // the bits not yet whole bytes, fewer than 8 before a code is added
  unsigned bits = 0;
  std::size_t at = start;
  for (const uint8_t byte : data) {
    if (length[byte] == 0)
      throw std::invalid_argument("byte " + std::to_string(byte) + " has no code");
    if (out->size() - at < 8) out->resize(start + 2 * (out->size() - start));
    pending |= word[byte] << bits;
    bits += length[byte];
    StoreLe64(*out, at, pending);
    at += bits / 8;
    pending >>= bits & ~7u;
    bits %= 8;
  }
  out->resize(at + (bits > 0 ? 1 : 0));
}

std::vector<uint8_t> Planarise(std::span<const uint8_t> linear, int32_t width, int32_t height) {
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  if (width % 4 != 0 || linear.size() < w * h) throw std::invalid_argument("cannot planarise");
  // Plane p holds the pixels of every column x with x % 4 == p, row after row.
  std::vector<uint8_t> planar(w * h);
  std::size_t at = 0;
  for (std::size_t p = 0; p < 4; ++p) {
    for (std::size_t y = 0; y < h; ++y) {
      for (std::size_t x = p; x < w; x += 4) planar[at++] = linear[y * w + x];
    }
  }
  return planar;
}

std::vector<uint8_t> PlanariseTiles(std::span<const uint8_t> tiles) {
  std::vector<uint8_t> out;
  for (std::size_t at = 0; at + 64 <= tiles.size(); at += 64) {
    const std::vector<uint8_t> tile = Planarise(tiles.subspan(at, 64), 8, 8);
    out.insert(out.end(), tile.begin(), tile.end());
  }
  return out;
}

std::vector<uint8_t> EncodeGraphicsHeader(std::span<const uint32_t> offsets) {
  ByteBuilder out;
  for (const uint32_t offset : offsets) out.le24(offset);
  return out.take();
}

std::vector<uint8_t> EncodePictureSizes(std::span<const PictureSize> sizes) {
  ByteBuilder out;
  for (const PictureSize& size : sizes) out.le16(size.width).le16(size.height);
  return out.take();
}

GraphicsFiles EncodeGraphics(std::span<const std::vector<uint8_t>> chunks, const Variant& variant) {
  if (chunks.size() != static_cast<std::size_t>(variant.GRCHUNK_TOTAL)) {
    throw std::invalid_argument("EncodeGraphics needs GRCHUNK_TOTAL chunks");
  }
  const std::vector<uint8_t>& table = chunks[0];
  auto u16 = [&table](std::size_t at) -> int32_t {
    return at + 1 < table.size() ? table[at] | table[at + 1] << 8 : 0;
  };

  // Each chunk as it is stored before coding: pictures and tiles planar, the
  // rest as they are.
  std::vector<std::span<const uint8_t>> stored(chunks.begin(), chunks.end());
  std::vector<std::vector<uint8_t>> planar(chunks.size());
  const auto tile_chunk = static_cast<std::size_t>(variant.TILE8_CHUNK);
  planar[tile_chunk] = PlanariseTiles(chunks[tile_chunk]);
  stored[tile_chunk] = planar[tile_chunk];
  for (int32_t i = variant.PIC_FIRST; i < variant.TILE8_CHUNK; ++i) {
    const std::size_t entry = 4 * static_cast<std::size_t>(i - variant.PIC_FIRST);
    const int32_t width = u16(entry);
    const int32_t height = u16(entry + 2);
    const std::vector<uint8_t>& picture = chunks[static_cast<std::size_t>(i)];
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (width % 4 != 0 || pixels == 0 || pixels > picture.size()) continue;
    std::vector<uint8_t>& planes = planar[static_cast<std::size_t>(i)];
    planes = Planarise(picture, width, height);
    planes.insert(planes.end(), picture.begin() + static_cast<std::ptrdiff_t>(pixels),
                  picture.end());  // bytes past the picture stay as they are
    stored[static_cast<std::size_t>(i)] = planes;
  }

  GraphicsFiles files;
  ByteCounts counts;
  for (const std::span<const uint8_t> chunk : stored) counts.Add(chunk);
  files.tree = BuildHuffmanTree(counts.Total());
  const HuffmanTree& tree = files.tree;
  std::vector<uint8_t> data;
  std::size_t room = 8;  // the stored bytes and lengths: a coded chunk is rarely larger
  for (const std::span<const uint8_t> chunk : stored) room += 4 + chunk.size();
  data.reserve(room);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    files.starts.push_back(static_cast<uint32_t>(data.size()));
    if (i != tile_chunk) {
      data.resize(data.size() + 4);
      StoreLe32(data, data.size() - 4, static_cast<uint32_t>(stored[i].size()));
    }
    HuffmanEncodeTo(stored[i], tree, &data);
  }
  files.starts.push_back(static_cast<uint32_t>(data.size()));
  if (data.size() > 0xFFFFFF) throw std::invalid_argument("graphics data past 3-byte offsets");
  files.vgahead = EncodeGraphicsHeader(files.starts);
  files.vgadict = EncodeDictionary(tree.nodes);
  files.vgagraph = std::move(data);
  return files;
}

// ---- Sample content --------------------------------------------------------

namespace {

using Pixels = std::vector<uint8_t>;

Pixels Gradient(int32_t width, int32_t height, uint8_t base) {
  Pixels out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      out[static_cast<std::size_t>(y * width + x)] = static_cast<uint8_t>(
          base + (x * 16) / std::max(width, 1) + (y * 16) / std::max(height, 1));
    }
  }
  return out;
}

// A background with a filled circle and the frame of a rectangle.
Pixels Shapes(int32_t width, int32_t height, uint8_t base) {
  Pixels out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), base);
  const double cx = width / 2.0;
  const double cy = height / 2.0;
  const double r = std::min(width, height) / 3.0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t& pixel = out[static_cast<std::size_t>(y * width + x)];
      if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) < r) pixel = static_cast<uint8_t>(base + 40);
      const bool frame_x = x == 1 || x == width - 2;
      const bool frame_y = y == 1 || y == height - 2;
      if ((frame_x && y >= 1 && y <= height - 2) || (frame_y && x >= 1 && x <= width - 2)) {
        pixel = 15;
      }
    }
  }
  return out;
}

// Lines of 5 x 7 glyph-like marks on a plain background.
Pixels TextLike(int32_t width, int32_t height, std::mt19937_64& random) {
  Pixels out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0x1F);
  for (int32_t top = 1; top + 7 <= height; top += 9) {
    for (int32_t left = 1; left + 5 <= width; left += 6) {
      if (random() % 7 == 0) continue;  // a space between words
      const uint64_t glyph = random();
      for (int32_t row = 0; row < 7; ++row) {
        for (int32_t col = 0; col < 5; ++col) {
          if ((glyph >> (row * 5 + col)) & 1) {
            out[static_cast<std::size_t>((top + row) * width + left + col)] = 0x00;
          }
        }
      }
    }
  }
  return out;
}

Pixels Picture(int32_t number, int32_t width, int32_t height, std::mt19937_64& random) {
  const auto base = static_cast<uint8_t>(16 * (number % 12));
  switch (number % 3) {
    case 0:
      return Gradient(width, height, base);
    case 1:
      return Shapes(width, height, base);
    default:
      return TextLike(width, height, random);
  }
}

// A proportional font: height, 256 glyph offsets, 256 widths, then each
// printable glyph as width x height bytes.
std::vector<uint8_t> Font(int32_t height, std::mt19937_64& random) {
  std::vector<uint8_t> widths(256, 0);
  for (int32_t ch = 32; ch < 127; ++ch)
    widths[static_cast<std::size_t>(ch)] = uint8_t(3 + random() % 6);
  ByteBuilder out;
  out.le16(static_cast<uint32_t>(height));
  uint32_t offset = 2 + 256 * 2 + 256;
  for (int32_t ch = 0; ch < 256; ++ch) {
    out.le16(offset);
    offset += widths[static_cast<std::size_t>(ch)] * static_cast<uint32_t>(height);
  }
  out.bytes(widths);
  for (int32_t ch = 0; ch < 256; ++ch) {
    for (int32_t i = 0; i < widths[static_cast<std::size_t>(ch)] * height; ++i) {
      out.u8(random() % 3 == 0 ? 0x0F : 0x00);
    }
  }
  return out.take();
}

// 256 colours of three 6-bit components.
std::vector<uint8_t> Palette(int32_t tint) {
  std::vector<uint8_t> out;
  for (int32_t colour = 0; colour < 256; ++colour) {
    for (int32_t component = 0; component < 3; ++component) {
      out.push_back(static_cast<uint8_t>((colour / 4 + component * tint) % 64));
    }
  }
  return out;
}

std::vector<uint8_t> Text(std::mt19937_64& random) {
  static const char* const kSyllables[] = {"ka",  "ro", "mi", "ten", "shu", "la",
                                           "vor", "ne", "di", "plo", "an",  "es"};
  std::string text = "^P\r\n";
  for (int32_t line = 0; line < 40; ++line) {
    for (int32_t word = 0; word < 8; ++word) {
      for (int32_t s = 0; s < 1 + int32_t(random() % 3); ++s) text += kSyllables[random() % 12];
      text += word == 7 ? "\r\n" : " ";
    }
  }
  text += "^E\r\n";
  return {text.begin(), text.end()};
}

// The tile block: 35 tiles of borders, diagonals, checks and solid colours.
std::vector<uint8_t> Tiles(int32_t count) {
  std::vector<uint8_t> out;
  for (int32_t t = 0; t < count; ++t) {
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = 0; x < 8; ++x) {
        uint8_t pixel = static_cast<uint8_t>(t * 7);
        switch (t % 4) {
          case 0:
            if (x == 0 || y == 0 || x == 7 || y == 7) pixel = 0x1C;
            break;
          case 1:
            if (x == y) pixel = 0x0F;
            break;
          case 2:
            pixel = static_cast<uint8_t>((x + y) % 2 ? pixel : 0x20 + x);
            break;
          default:
            pixel = static_cast<uint8_t>(pixel + y);
        }
        out.push_back(pixel);
      }
    }
  }
  return out;
}

}  // namespace

std::vector<std::vector<uint8_t>> MakeGraphicsChunks(const Variant& variant,
                                                     std::mt19937_64& random, SampleSize size) {
  static constexpr PictureSize kCycle[] = {{64, 64},  {32, 32}, {16, 16}, {48, 24},
                                           {256, 40}, {96, 80}, {8, 8},   {320, 8},
                                           {120, 64}, {40, 40}, {24, 16}, {128, 96}};
  static constexpr PictureSize kBigCycle[] = {{1024, 512}, {640, 400}, {320, 200},
                                              {256, 256},  {512, 384}, {128, 96}};
  // The big set's pictures stop growing at 15 M pixels, so that the coded data
  // stays well within what the header's 3-byte offsets can address.
  constexpr int64_t kBigPixels = 15'000'000;
  std::vector<PictureSize> sizes;
  sizes.push_back({320, 200});  // a full screen
  sizes.push_back({0, 0});      // an empty picture
  sizes.push_back({22, 10});    // a width that is not a multiple of 4
  int64_t pixels = 0;
  if (size == SampleSize::kBig) {
    sizes.push_back({65532, 16});  // the widest multiple of 4
    sizes.push_back({16, 65535});  // the tallest
    pixels = 2 * 65532 * 16;
  }
  while (sizes.size() < static_cast<std::size_t>(variant.PIC_TOTAL)) {
    const std::size_t n = sizes.size();
    const PictureSize big = kBigCycle[n % std::size(kBigCycle)];
    const int64_t big_pixels = int64_t{big.width} * big.height;
    const bool grow = size == SampleSize::kBig && pixels + big_pixels <= kBigPixels;
    sizes.push_back(grow ? big : kCycle[n % std::size(kCycle)]);
    if (grow) pixels += big_pixels;
  }

  std::vector<std::vector<uint8_t>> chunks(static_cast<std::size_t>(variant.GRCHUNK_TOTAL));
  chunks[0] = EncodePictureSizes(sizes);
  chunks[1] = Font(10, random);
  chunks[2] = Font(16, random);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    chunks[static_cast<std::size_t>(variant.PIC_FIRST) + i] =
        Picture(static_cast<int32_t>(i), sizes[i].width, sizes[i].height, random);
  }
  chunks[static_cast<std::size_t>(variant.TILE8_CHUNK)] = Tiles(variant.TILE8_TOTAL);
  for (int32_t i = variant.TILE8_CHUNK + 1; i < variant.GRCHUNK_TOTAL; ++i) {
    const int32_t n = i - variant.TILE8_CHUNK - 1;
    chunks[static_cast<std::size_t>(i)] = n % 2 == 0 ? Palette(n + 1) : Text(random);
  }
  return chunks;
}

}  // namespace unpack::sample

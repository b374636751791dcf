// Format notes: Huffman-coded chunks.
//
// Every chunk is coded with one shared tree of 256 two-way nodes. A code is
// walked from the head node 254: each bit picks child1 (bit 1) or child0
// (bit 0) of the current node. A child below 256 is a leaf, the decoded byte,
// after which the walk starts again at the head; a child of 256 or more names
// node child - 256. Only a child's low 16 bits count, so the sign-extended
// 16-bit values of the dictionary file name the same nodes.
//
// The bits are taken from the compressed bytes in order, least significant bit
// first within each byte. The stream has no end code and no length of its own:
// the reader stops after the bit that completes the last byte it wants, and the
// rest of that source byte is padding.
//
// Format notes: planar pictures.
//
// A W x H picture (one byte a pixel, W a multiple of 4) is stored as four
// planes one after another. Plane p holds the pixels with x mod 4 = p, H rows
// of W/4 bytes, top row first, so the pixel (x, y) is stored at
// (x mod 4) x (W/4) x H + y x (W/4) + x div 4. The linear form is H rows of W
// bytes, the pixel (x, y) at y x W + x.
#include "graphics/chunk_decoders.hpp"

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace unpack {
namespace {

// The compressed bytes, one bit at a time, least significant bit first.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool at_end() const { return position_ >= bytes_.size(); }

  // Only to be called when !at_end().
  bool next() {
    const bool bit = (bytes_[position_] & mask_) != 0;
    mask_ = static_cast<uint8_t>(mask_ << 1);
    if (mask_ == 0) {
      mask_ = 1;
      ++position_;
    }
    return bit;
  }

 private:
  std::span<const uint8_t> bytes_;
  std::size_t position_ = 0;
  uint8_t mask_ = 1;
};

}  // namespace

// Aligned to a cache line, so that its speed, the reference of the Huffman
// benchmarks, does not move with the size of the code linked before it.
[[gnu::aligned(64)]] HuffResult CAL_HuffExpandBitwise(
    std::span<const uint8_t> source, std::span<uint8_t> dest, int32_t length,
    std::span<const HuffNode, kHuffNodes> dictionary) {
  HuffResult result;
  if (length < 0 || static_cast<std::size_t>(length) > dest.size()) {
    std::fill(dest.begin(), dest.end(), uint8_t{0});
    result.fault = HuffFault::kBadLength;
    return result;
  }
  const std::span<uint8_t> out = dest.first(static_cast<std::size_t>(length));
  BitReader bits(source);
  int32_t node = kHuffHead;
  while (result.produced < length) {
    if (bits.at_end()) {
      result.fault = HuffFault::kSourceEnded;
      break;
    }
    const HuffNode& current = dictionary[static_cast<std::size_t>(node)];
    const uint32_t v = static_cast<uint16_t>(bits.next() ? current.child1 : current.child0);
    if (v < 256) {
      out[static_cast<std::size_t>(result.produced++)] = static_cast<uint8_t>(v);
      node = kHuffHead;
    } else if (v - 256 < kHuffNodes) {
      node = static_cast<int32_t>(v - 256);
    } else {
      result.fault = HuffFault::kBadBranch;
      result.bad_node = static_cast<int32_t>(v - 256);
      break;
    }
  }
  std::fill(out.begin() + result.produced, out.end(), uint8_t{0});
  return result;
}

std::string HuffFaultText(const HuffResult& result, int64_t length) {
  const std::string of = " of " + std::to_string(length) + " bytes; the rest is 0";
  switch (result.fault) {
    case HuffFault::kNone:
      break;
    case HuffFault::kSourceEnded:
      return "Huffman data runs out after " + std::to_string(result.produced) + of;
    case HuffFault::kBadBranch:
      return "Huffman code branches to node " + std::to_string(result.bad_node) +
             ", outside the dictionary, after " + std::to_string(result.produced) + of;
    case HuffFault::kBadLength:
      return "expanded length " + std::to_string(length) + " does not fit its buffer";
  }
  return {};
}

std::string DeplanarFaultText(DeplanarFault fault, int32_t width, int32_t height, int64_t bytes) {
  switch (fault) {
    case DeplanarFault::kNone:
      break;
    case DeplanarFault::kNotDivisibleBy4:
      return "Not divisible by 4?";
    case DeplanarFault::kDoesNotFit:
      return "picture of " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels is larger than its " + std::to_string(bytes) +
             " expanded bytes; left as decoded";
  }
  return {};
}

DeplanarFault DeplanarCheck(int32_t width, int32_t height, std::size_t bytes) {
  if ((width & 3) != 0) return DeplanarFault::kNotDivisibleBy4;
  if (width < 0 || height < 0) return DeplanarFault::kDoesNotFit;
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (pixels > bytes) return DeplanarFault::kDoesNotFit;
  return DeplanarFault::kNone;
}

namespace {

// Writes 4 * quarter bytes of `row` from the same row of the four planes,
// byte k of each plane to bytes 4k to 4k + 3: sixteen at a time where the
// host has SSE2 (every x86-64 host), the rest one by one.
void InterleaveRow(const uint8_t* plane0, std::size_t plane_bytes, uint8_t* row,
                   std::size_t quarter) {
  const uint8_t* plane1 = plane0 + plane_bytes;
  const uint8_t* plane2 = plane1 + plane_bytes;
  const uint8_t* plane3 = plane2 + plane_bytes;
  std::size_t k = 0;
#if defined(__SSE2__)
  for (; quarter - k >= 16; k += 16) {
    auto load = [k](const uint8_t* plane) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + k));
    };
    const __m128i p0 = load(plane0), p1 = load(plane1), p2 = load(plane2), p3 = load(plane3);
    const __m128i low01 = _mm_unpacklo_epi8(p0, p1), high01 = _mm_unpackhi_epi8(p0, p1);
    const __m128i low23 = _mm_unpacklo_epi8(p2, p3), high23 = _mm_unpackhi_epi8(p2, p3);
    __m128i* out = reinterpret_cast<__m128i*>(row + 4 * k);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(low01, low23));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(low01, low23));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(high01, high23));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(high01, high23));
  }
#endif
  for (; k < quarter; ++k) {
    row[4 * k] = plane0[k];
    row[4 * k + 1] = plane1[k];
    row[4 * k + 2] = plane2[k];
    row[4 * k + 3] = plane3[k];
  }
}

}  // namespace

void DeplanariseInto(std::span<const uint8_t> planar, std::span<uint8_t> linear, int32_t width,
                     int32_t height) {
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t h = static_cast<std::size_t>(height);
  const std::size_t quarter = w / 4;
  const std::size_t plane_bytes = quarter * h;
  // Row by row: each linear row interleaves the same row of the four planes,
  // so every byte is read and written in order.
  for (std::size_t y = 0; y < h; ++y) {
    InterleaveRow(planar.data() + y * quarter, plane_bytes, linear.data() + y * w, quarter);
  }
  const std::size_t pixels = w * h;
  std::copy(planar.begin() + static_cast<std::ptrdiff_t>(pixels), planar.end(),
            linear.begin() + static_cast<std::ptrdiff_t>(pixels));
}

DeplanarResult VL_DeModeXize(std::span<uint8_t> buffer, int32_t width, int32_t height,
                             std::vector<uint8_t>* scratch) {
  const DeplanarFault fault = DeplanarCheck(width, height, buffer.size());
  if (fault != DeplanarFault::kNone) return {fault};
  const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (pixels == 0) return {};

  std::vector<uint8_t> own;
  std::vector<uint8_t>& linear = scratch != nullptr ? *scratch : own;
  if (linear.size() < pixels) linear.resize(pixels);
  DeplanariseInto(buffer.first(pixels), std::span(linear).first(pixels), width, height);
  std::copy_n(linear.begin(), pixels, buffer.begin());
  return {};
}

}  // namespace unpack

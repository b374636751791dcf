// The encoders of a stored map plane, the inverses of the plane decoders
// (plane_decoders.hpp): RLEW over the plane's words, near/far over that
// stream, and the stored plane that holds both.
//
// Format notes: what the encoders choose where the formats leave a choice
//
//   RLEW: a run of more than three equal words becomes a run token (tag,
//   count, value), at most 65535 words long (a longer run takes several); a
//   word equal to the tag is always a run token, at least of 1. Every other
//   word is a literal.
//
//   Near/far: at each word the longest earlier match (overlapping ones
//   included, at most 255 words) is looked for, near (up to 255 words back)
//   and far (among the 64 latest earlier positions up to word 65535 that start
//   with the same two words). A near copy (3 bytes) is taken from 2 words when
//   it is at least as long as the far match, a far copy (4 bytes) from 3
//   words; otherwise the word is a literal, escaped when its high byte is a
//   copy tag.
//
//   Stored plane: E, the size in bytes of the near/far expansion (16 bits,
//   little-endian), then the near/far stream of word 0 followed by the plane's
//   RLEW stream. The map file counts a stored plane's length in a signed
//   16-bit field, so it holds at most 32767 bytes.
//
// Each encoder reads only its input and writes only inside `dest`; it prints
// nothing and throws nothing. A destination of the bound's size always
// suffices; a smaller one may end in kOutputTooSmall, with the words or bytes
// written before it counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace unpack {

enum class RlewEncodeFault : uint8_t {
  kNone,
  kOutputTooSmall,  // the destination cannot hold the stream
};

enum class NearfarEncodeFault : uint8_t {
  kNone,
  kOutputTooSmall,  // the destination cannot hold the stream
};

struct [[nodiscard]] RlewEncodeResult {
  std::size_t words = 0;  // written from the start of the destination
  RlewEncodeFault fault = RlewEncodeFault::kNone;
  bool ok() const { return fault == RlewEncodeFault::kNone; }
};

struct [[nodiscard]] NearfarEncodeResult {
  std::size_t bytes = 0;  // written from the start of the destination
  NearfarEncodeFault fault = NearfarEncodeFault::kNone;
  bool ok() const { return fault == NearfarEncodeFault::kNone; }
};

// What a fault means, for a report; empty for kNone.
const char* RlewEncodeFaultText(RlewEncodeFault fault);
const char* NearfarEncodeFaultText(NearfarEncodeFault fault);

// The most words or bytes the encoders write for `words` input words: a word
// becomes at most three of either.
constexpr std::size_t RlewCompressBound(std::size_t words) {
  return 3 * words;
}
constexpr std::size_t NearfarCompressBound(std::size_t words) {
  return 3 * words;
}

// The RLEW stream of `words`, whose runs open with `tag`.
RlewEncodeResult RlewCompress(std::span<const uint16_t> words, std::span<uint16_t> dest,
                              uint16_t tag);

// The near/far stream of `words`.
NearfarEncodeResult NearfarCompress(std::span<const uint16_t> words, std::span<uint8_t> dest);

inline constexpr std::size_t kStoredPlaneMostBytes = 32767;
inline constexpr uint16_t kPlaneWord0 = 8192;  // word 0 as the encoder writes it by default

enum class PlaneEncodeFault : uint8_t {
  kNone,
  kExpansionTooLong,  // word 0 and the RLEW stream take more than E's 65535 bytes
  kStoredTooLong,     // the stored plane takes more than kStoredPlaneMostBytes
  kOutputTooSmall,    // the destination cannot hold the stored plane
};

struct [[nodiscard]] PlaneEncodeResult {
  std::size_t bytes = 0;  // written from the start of the destination
  PlaneEncodeFault fault = PlaneEncodeFault::kNone;
  // For a fault: the bytes that did not fit (the expansion, or the stored
  // plane for the other two).
  std::size_t needed = 0;
  bool ok() const { return fault == PlaneEncodeFault::kNone; }
};

// What went wrong, for a report; empty when nothing.
std::string PlaneEncodeFaultText(const PlaneEncodeResult& result);

// The stored plane of `plane` (any number of words; the map file's planes
// have 4096): E, then the near/far stream of word0 and the RLEW stream of the
// plane with `tag`. Writes nothing unless the whole plane fits.
PlaneEncodeResult EncodeMapPlane(std::span<const uint16_t> plane, uint16_t tag,
                                 std::span<uint8_t> dest, uint16_t word0 = kPlaneWord0);

}  // namespace unpack

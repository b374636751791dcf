#include "maps/plane_decoders.hpp"

#include <algorithm>

#include "fileio/byte_order.hpp"

namespace unpack {
namespace {

// Reads one element at a time from a span; `take` fails, changing nothing,
// once the span is used up. Every input byte or word goes through it.
template <typename T>
class Source {
 public:
  explicit Source(std::span<const T> items) : items_(items) {}
  bool take(T& item) {
    if (next_ == items_.size()) return false;
    item = items_[next_++];
    return true;
  }

 private:
  std::span<const T> items_;
  std::size_t next_ = 0;
};

// Words asked for, limited to the destination's capacity.
std::size_t Target(std::size_t asked, std::size_t capacity, bool& clipped) {
  clipped = asked > capacity;
  return std::min(asked, capacity);
}

}  // namespace

const char* NearfarFaultText(NearfarFault fault) {
  switch (fault) {
    case NearfarFault::kNone:
      break;
    case NearfarFault::kInputEnds:
      return "near/far stream ends before the expanded data is complete";
    case NearfarFault::kCopyPastEnd:
      return "near/far copy reaches past the end of the expanded data";
    case NearfarFault::kNearDistance:
      return "near copy points outside the words already expanded";
    case NearfarFault::kFarOffset:
      return "far copy points outside the words already expanded";
    case NearfarFault::kOutputTooSmall:
      return "expanded data does not fit its buffer";
  }
  return "";
}

const char* RlewFaultText(RlewFault fault) {
  switch (fault) {
    case RlewFault::kNone:
      break;
    case RlewFault::kInputEnds:
      return "RLEW stream ends before the plane is complete";
    case RlewFault::kRunPastEnd:
      return "RLEW run reaches past the end of the plane";
    case RlewFault::kOutputTooSmall:
      return "plane does not fit its buffer";
  }
  return "";
}

// Near/far format notes
//
// The stream is a sequence of tokens of 2, 3 or 4 bytes with no header,
// alignment or end marker; a token may start at an odd offset. Its first two
// bytes are a count (first) and a tag (second); only the tag picks the kind:
//
//   count  tag   more bytes          output
//   0      A7    b                   the word A7b (an escaped literal)
//   1-255  A7    d                   count words copied from d words back
//   0      A8    b                   the word A8b (an escaped literal)
//   1-255  A8    offset, 16-bit LE   count words copied from word `offset`
//                                    of the output (word 0 = its first word)
//   any    other none                the word tag:count (the bytes as LE word)
//
// A copy moves one word at a time, upwards: a source range that overlaps the
// words being produced reads words written earlier by the same copy, so d = 1
// repeats the last word and d = 2 repeats the last two alternately. Decoding
// ends when the asked-for words are produced; later bytes are not read.
NearfarResult CAL_NearfarExpand(std::span<const uint8_t> source, std::span<uint16_t> dest,
                                uint16_t length) {
  bool clipped = false;
  const std::size_t end = Target(length >> 1, dest.size(), clipped);
  Source<uint8_t> in(source);
  std::size_t out = 0;
  NearfarFault fault = NearfarFault::kNone;

  while (out < end && fault == NearfarFault::kNone) {
    uint8_t count = 0;
    uint8_t tag = 0;
    if (!in.take(count) || !in.take(tag)) {
      fault = NearfarFault::kInputEnds;
      break;
    }
    if (tag != NEAR_COPY_TAG && tag != FAR_COPY_TAG) {
      const uint8_t word[2] = {count, tag};  // as stored
      dest[out++] = LoadLe16(word);
      continue;
    }
    uint8_t low = 0;
    if (!in.take(low)) {
      fault = NearfarFault::kInputEnds;
      break;
    }
    if (count == 0) {
      const uint8_t word[2] = {low, tag};  // the tag is the literal's high byte
      dest[out++] = LoadLe16(word);
      continue;
    }
    std::size_t from = 0;
    if (tag == NEAR_COPY_TAG) {
      if (low == 0 || low > out) {
        fault = NearfarFault::kNearDistance;
        break;
      }
      from = out - low;
    } else {
      uint8_t high = 0;
      if (!in.take(high)) {
        fault = NearfarFault::kInputEnds;
        break;
      }
      const uint8_t offset[2] = {low, high};
      from = LoadLe16(offset);
      if (from >= out) {
        fault = NearfarFault::kFarOffset;
        break;
      }
    }
    std::size_t words = count;
    if (words > end - out) {
      words = end - out;
      fault = NearfarFault::kCopyPastEnd;
    }
    for (std::size_t i = 0; i < words; ++i) dest[out++] = dest[from++];
  }

  std::fill(dest.begin() + static_cast<std::ptrdiff_t>(out),
            dest.begin() + static_cast<std::ptrdiff_t>(end), uint16_t{0});
  if (fault == NearfarFault::kNone && clipped) fault = NearfarFault::kOutputTooSmall;
  return {out, fault};
}

// RLEW format notes
//
// The stream is a sequence of 16-bit words. A word equal to the tag (all 16
// bits compared) opens a run of three words: tag, count (0 to 65535), value,
// standing for count copies of value; a count of 0 stands for nothing. Any
// other word is a literal and stands for itself, so a literal equal to the tag
// is stored as a run of 1. The end test follows each token: the first token is
// always decoded, and words after the token that completes the output are not
// read. A token that would write past the end breaks the format.
RlewResult CA_RLEWexpand(std::span<const uint16_t> source, std::span<uint16_t> dest, int32_t length,
                         uint16_t tag) {
  bool clipped = false;
  const std::size_t asked = length > 1 ? static_cast<std::size_t>(length / 2) : 0;
  const std::size_t end = Target(asked, dest.size(), clipped);
  Source<uint16_t> in(source);
  std::size_t out = 0;
  RlewFault fault = RlewFault::kNone;

  do {
    uint16_t word = 0;
    if (!in.take(word)) {
      fault = RlewFault::kInputEnds;
      break;
    }
    if (word != tag) {
      if (out == end) {
        fault = RlewFault::kRunPastEnd;
        break;
      }
      dest[out++] = word;
      continue;
    }
    uint16_t count = 0;
    uint16_t value = 0;
    if (!in.take(count) || !in.take(value)) {
      fault = RlewFault::kInputEnds;
      break;
    }
    if (count > end - out) {
      fault = RlewFault::kRunPastEnd;
      break;
    }
    std::fill_n(dest.begin() + static_cast<std::ptrdiff_t>(out), count, value);
    out += count;
  } while (out < end);

  std::fill(dest.begin() + static_cast<std::ptrdiff_t>(out),
            dest.begin() + static_cast<std::ptrdiff_t>(end), uint16_t{0});
  if (fault == RlewFault::kNone && clipped) fault = RlewFault::kOutputTooSmall;
  return {out, fault};
}

}  // namespace unpack

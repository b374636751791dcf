#include "maps/plane_encoders.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fileio/byte_order.hpp"
#include "maps/plane_decoders.hpp"

namespace unpack {
namespace {

// Count and near distance each take one byte of a token, and a count of 0 marks an escaped
// literal, so a copy covers 1 to 255 words.
constexpr std::size_t kMaxCopy = 255;
constexpr std::size_t kMaxDistance = 255;
constexpr std::size_t kMaxOffset = 0xFFFF;
constexpr std::size_t kFarCandidates = 64;  // earlier positions tried per word
constexpr std::size_t kMaxRun = 0xFFFF;
// The expanded size is stored in 16 bits and is always even, so the most that passes is 32767
// words, or 65534 bytes.
constexpr std::size_t kMaxExpansionBytes = 0xFFFF;

struct Match {
  std::size_t from = 0;
  std::size_t length = 0;
};

// Words at `from` that repeat those at `at`; the source may run into the
// words being matched, as the decoder's word-by-word copy allows.
std::size_t MatchLength(std::span<const uint16_t> words, std::size_t from, std::size_t at) {
  // `from` must be less than `at`; bounding the words left after `at` then keeps both reads inside
  // the span. For the words 5 5 5 5 with from 0 and at 1 the length is 3, although the source
  // overlaps the match.
  const std::size_t limit = std::min(kMaxCopy, words.size() - at);
  std::size_t length = 0;
  while (length < limit && words[from + length] == words[at + length]) ++length;
  return length;
}

constexpr std::size_t kNoPosition = SIZE_MAX;

// Earlier positions chained by the two words that start there: the newest of
// each pair in an open-addressed table, and before each position the one
// before it with the same pair, so that walking a chain visits exactly the
// positions a search by pair would, newest first.
class PairChains {
 public:
  explicit PairChains(std::size_t words) : before_(words, kNoPosition) {
    std::size_t slots = 16;
    while (slots < 2 * words) slots *= 2;
    slots_.assign(slots, Slot{});
  }

  std::size_t Newest(uint32_t key) const { return slots_[Find(key)].newest; }
  std::size_t Before(std::size_t at) const { return before_[at]; }

  void Add(uint32_t key, std::size_t at) {
    Slot& slot = slots_[Find(key)];
    slot.key = key;
    before_[at] = slot.newest;
    slot.newest = at;
  }

 private:
  struct Slot {
    uint32_t key = 0;
    std::size_t newest = kNoPosition;  // kNoPosition: an empty slot
  };

  // The slot of `key`, or the empty one where it goes: the table is never
  // more than half full, so a probe always ends.
  std::size_t Find(uint32_t key) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = (key * 0x9E3779B1u) & mask;
    while (slots_[at].newest != kNoPosition && slots_[at].key != key) at = (at + 1) & mask;
    return at;
  }

  std::vector<Slot> slots_;
  std::vector<std::size_t> before_;
};

uint32_t PairKey(std::span<const uint16_t> words, std::size_t at) {
  return uint32_t{words[at]} << 16 | words[at + 1];  // not bytes: two words as one key
}

struct Matches {
  Match near;
  Match far;
};

// The longest near match (the nearest of equal ones, up to kMaxDistance back)
// and the longest far match (the newest of equal ones, among the
// kFarCandidates newest positions with the same pair, those past kMaxOffset
// counted but not taken). A match of two words or more starts with the same
// pair, so the chain of `at`'s pair holds every candidate that can pay.
Matches FindMatches(std::span<const uint16_t> words, std::size_t at, const PairChains& chains) {
  Matches best;
  if (at + 1 >= words.size()) return best;
  const std::size_t limit = std::min(kMaxCopy, words.size() - at);
  std::size_t tried = 0;
  for (std::size_t from = chains.Newest(PairKey(words, at)); from != kNoPosition;
       from = chains.Before(from)) {
    const bool near = at - from <= kMaxDistance;
    const bool far = tried < kFarCandidates;
    if (!near && !far) break;
    if (far) ++tried;
    if (far && from > kMaxOffset && !near) continue;
    const std::size_t length = MatchLength(words, from, at);
    if (near && length > best.near.length) best.near = {from, length};
    if (far && from <= kMaxOffset && length > best.far.length) best.far = {from, length};
    // A near match as long as a copy may be wins whatever the far one is.
    if (best.near.length == limit) break;
  }
  return best;
}

// The bytes of one token, written at dest[at] when they fit.
struct Token {
  uint8_t bytes[4];
  std::size_t size;
};

Token Literal(uint16_t word) {
  uint8_t stored[2];
  StoreLe16(stored, 0, word);
  const uint8_t low = stored[0], high = stored[1];
  // The decoder takes a second byte of A7 or A8 as a copy tag, so such words need the escape with
  // count 0: 0xA712 becomes 00 A7 12, while 0x1234 is stored plainly as 34 12.
  if (high == NEAR_COPY_TAG || high == FAR_COPY_TAG) return {{0, high, low, 0}, 3};
  return {{low, high, 0, 0}, 2};
}

}  // namespace

const char* RlewEncodeFaultText(RlewEncodeFault fault) {
  switch (fault) {
    case RlewEncodeFault::kNone:
      break;
    case RlewEncodeFault::kOutputTooSmall:
      return "RLEW stream does not fit its buffer";
  }
  return "";
}

const char* NearfarEncodeFaultText(NearfarEncodeFault fault) {
  switch (fault) {
    case NearfarEncodeFault::kNone:
      break;
    case NearfarEncodeFault::kOutputTooSmall:
      return "near/far stream does not fit its buffer";
  }
  return "";
}

// `needed` counts expanded bytes for kExpansionTooLong and stored bytes for the other two faults.
std::string PlaneEncodeFaultText(const PlaneEncodeResult& result) {
  const std::string needed = std::to_string(result.needed);
  switch (result.fault) {
    case PlaneEncodeFault::kNone:
      break;
    case PlaneEncodeFault::kExpansionTooLong:
      return "word 0 and the RLEW stream take " + needed +
             " bytes, more than the 65535 a 16-bit expanded size holds";
    case PlaneEncodeFault::kStoredTooLong:
      return "the compressed plane takes " + needed + " bytes, more than the " +
             std::to_string(kStoredPlaneMostBytes) + " a map header's plane length holds";
    case PlaneEncodeFault::kOutputTooSmall:
      return "the compressed plane of " + needed + " bytes does not fit its buffer";
  }
  return "";
}

RlewEncodeResult RlewCompress(std::span<const uint16_t> words, std::span<uint16_t> dest,
                              uint16_t tag) {
  std::size_t out = 0;
  std::size_t at = 0;
  while (at < words.size()) {
    const uint16_t value = words[at];
    std::size_t run = 1;
    while (at + run < words.size() && run < kMaxRun && words[at + run] == value) ++run;
    // A run token takes three words, so it saves space only from four equal words. A word equal to
    // the tag needs one even when single: with tag 0xABCD, 7 7 7 7 becomes ABCD 4 7, and a lone
    // ABCD becomes ABCD 1 ABCD.
    const bool token = run > 3 || value == tag;
    // A token is written whole or not at all, so on failure `out` counts complete tokens only.
    if (dest.size() - out < (token ? 3u : 1u)) return {out, RlewEncodeFault::kOutputTooSmall};
    if (token) {
      dest[out++] = tag;
      dest[out++] = static_cast<uint16_t>(run);
      dest[out++] = value;
      at += run;
    } else {
      dest[out++] = value;
      ++at;
    }
  }
  return {out, RlewEncodeFault::kNone};
}

NearfarEncodeResult NearfarCompress(std::span<const uint16_t> words, std::span<uint8_t> dest) {
  PairChains chains(words.size());
  std::size_t out = 0;
  std::size_t at = 0;
  while (at < words.size()) {
    const auto [near, far] = FindMatches(words, at, chains);
    std::size_t step = 1;
    Token token;
    // A near copy (3 bytes) pays from 2 words, a far copy (4 bytes) from 3.
    if (near.length >= 2 && near.length >= far.length) {
      token = {{static_cast<uint8_t>(near.length), NEAR_COPY_TAG,
                static_cast<uint8_t>(at - near.from), 0},
               3};
      step = near.length;
    } else if (far.length >= 3) {
      token = {{static_cast<uint8_t>(far.length), FAR_COPY_TAG, 0, 0}, 4};
      StoreLe16(token.bytes, 2, static_cast<uint16_t>(far.from));
      step = far.length;
    } else {
      token = Literal(words[at]);
    }
    if (dest.size() - out < token.size) return {out, NearfarEncodeFault::kOutputTooSmall};
    std::copy_n(token.bytes, token.size, dest.begin() + static_cast<std::ptrdiff_t>(out));
    out += token.size;
    for (const std::size_t end = at + step; at < end; ++at) {
      if (at + 1 < words.size()) chains.Add(PairKey(words, at), at);
    }
  }
  return {out, NearfarEncodeFault::kNone};
}

PlaneEncodeResult EncodeMapPlane(std::span<const uint16_t> plane, uint16_t tag,
                                 std::span<uint8_t> dest, uint16_t word0) {
  std::vector<uint16_t> expanded(1 + RlewCompressBound(plane.size()));
  // This word is outside the RLEW stream but counts in the expanded size and goes through the
  // near/far layer.
  expanded[0] = word0;
  const RlewEncodeResult rlew = RlewCompress(plane, std::span(expanded).subspan(1), tag);
  expanded.resize(1 + rlew.words);  // the bound always suffices
  const std::size_t expansion = 2 * expanded.size();
  if (expansion > kMaxExpansionBytes) return {0, PlaneEncodeFault::kExpansionTooLong, expansion};

  std::vector<uint8_t> stored(2 + NearfarCompressBound(expanded.size()));
  // The prefix is the size after near/far expansion, in bytes, not the length of the stored data.
  StoreLe16(stored, 0, static_cast<uint16_t>(expansion));
  const NearfarEncodeResult nearfar = NearfarCompress(expanded, std::span(stored).subspan(2));
  const std::size_t size = 2 + nearfar.bytes;
  // The format limit is tested before the caller's room, so a plane that breaks both reports
  // kStoredTooLong. `dest` is untouched on every fault, since the work is done in local buffers.
  if (size > kStoredPlaneMostBytes) return {0, PlaneEncodeFault::kStoredTooLong, size};
  if (size > dest.size()) return {0, PlaneEncodeFault::kOutputTooSmall, size};
  std::copy_n(stored.begin(), size, dest.begin());
  return {size, PlaneEncodeFault::kNone, 0};
}

}  // namespace unpack

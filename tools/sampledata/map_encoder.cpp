/*
 * Turns map planes into their stored form and lays the results out as a map file with its offset
 * table. EncodeMaps compresses each present slot through CompressMap and EncodeMapPlane, which
 * runs RLEW first and near/far over its result, then hands the stored maps to EncodeMapFiles. File
 * offsets are taken from the builder's size as it grows, so planes must be written before the
 * header that points at them, and the table comes last. The functions share no state beyond what
 * they pass on.
 */
#include "tools/sampledata/map_encoder.hpp"

#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "tools/sampledata/byte_builder.hpp"

namespace unpack::sample {
namespace {

// Both tags stand in the second byte of a copy, just where a literal has its high byte; that is
// why PutLiteral must escape them.
constexpr uint8_t kNearTag = 0xA7;
constexpr uint8_t kFarTag = 0xA8;
// Count and near distance are each written as one byte, a far offset as two, which sets these
// three limits.
constexpr std::size_t kMaxCopy = 255;
constexpr std::size_t kMaxDistance = 255;
constexpr std::size_t kMaxOffset = 0xFFFF;
constexpr std::size_t kFarCandidates = 64;  // earlier positions tried per word

struct Match {
  std::size_t from = 0;
  std::size_t length = 0;
};

// Words at `from` that repeat those at `at`; the source may run into the
// words being matched, as the decoder's word-by-word copy allows.
std::size_t MatchLength(std::span<const uint16_t> words, std::size_t from, std::size_t at) {
  // Requires from < at, so bounding at + length by the end also keeps the source index in range.
  const std::size_t limit = std::min(kMaxCopy, words.size() - at);
  std::size_t length = 0;
  while (length < limit && words[from + length] == words[at + length]) ++length;
  return length;
}

Match FindNear(std::span<const uint16_t> words, std::size_t at) {
  Match best;
  for (std::size_t distance = 1; distance <= std::min(kMaxDistance, at); ++distance) {
    const std::size_t length = MatchLength(words, at - distance, at);
    // The strict comparison keeps the nearest of equally long matches.
    if (length > best.length) best = {at - distance, length};
  }
  return best;
}

// Reads two words, so callers must check that at + 1 is within the span.
uint32_t PairKey(std::span<const uint16_t> words, std::size_t at) {
  return uint32_t{words[at]} << 16 | words[at + 1];
}

// Earlier positions by the two words that start there, newest last.
using PairIndex = std::unordered_map<uint32_t, std::vector<std::size_t>>;

Match FindFar(std::span<const uint16_t> words, std::size_t at, const PairIndex& index) {
  Match best;
  if (at + 1 >= words.size()) return best;
  const auto found = index.find(PairKey(words, at));
  if (found == index.end()) return best;
  const std::vector<std::size_t>& starts = found->second;
  std::size_t tried = 0;
  for (auto it = starts.rbegin(); it != starts.rend() && tried < kFarCandidates; ++it, ++tried) {
    // The offset would not fit its 16-bit field. A skipped position still counts as tried.
    if (*it > kMaxOffset) continue;
    const std::size_t length = MatchLength(words, *it, at);
    if (length > best.length) best = {*it, length};
  }
  return best;
}

void PutLiteral(ByteBuilder& out, uint16_t word) {
  const uint8_t high = static_cast<uint8_t>(word >> 8);
  const uint8_t low = static_cast<uint8_t>(word);
  if (high == kNearTag || high == kFarTag) {
    // A count of 0 marks the escape, as real copies cover at least 2 words: 0xA712 becomes 00 A7
    // 12.
    out.u8(0).u8(high).u8(low);
  } else {
    out.u8(low).u8(high);
  }
}

}  // namespace

std::vector<uint16_t> RlewCompress(std::span<const uint16_t> words, uint16_t tag) {
  std::vector<uint16_t> out;
  std::size_t at = 0;
  while (at < words.size()) {
    const uint16_t value = words[at];
    std::size_t run = 1;
    while (at + run < words.size() && run < 0xFFFF && words[at + run] == value) ++run;
    // A run costs three words, so it gains only from four repeats: 7 7 7 7 becomes tag 4 7, while
    // 7 7 7 stays as it is. A lone tag word becomes tag 1 tag, since a bare one would read as the
    // start of a run.
    if (run > 3 || value == tag) {
      out.insert(out.end(), {tag, static_cast<uint16_t>(run), value});
      at += run;
    } else {
      out.push_back(value);
      ++at;
    }
  }
  return out;
}

// Greedy: takes the best copy at each word without looking ahead. The words 5 5 5 5 give the
// literal 05 00, then 03 A7 01, a copy of three words from one word back that overlaps itself.
std::vector<uint8_t> NearfarCompress(std::span<const uint16_t> words) {
  ByteBuilder out;
  PairIndex index;
  std::size_t at = 0;
  while (at < words.size()) {
    const Match near = FindNear(words, at);
    const Match far = FindFar(words, at, index);
    std::size_t step = 1;
    // A near copy (3 bytes) pays from 2 words, a far copy (4 bytes) from 3.
    if (near.length >= 2 && near.length >= far.length) {
      out.u8(near.length).u8(kNearTag).u8(at - near.from);
      step = near.length;
    } else if (far.length >= 3) {
      out.u8(far.length).u8(kFarTag).le16(far.from);
      step = far.length;
    } else {
      PutLiteral(out, words[at]);
    }
    // Every word covered is indexed, not just the first, so later far copies may start inside this
    // one. Doing it after the search keeps FindFar to earlier positions.
    for (std::size_t end = at + step; at < end; ++at) {
      if (at + 1 < words.size()) index[PairKey(words, at)].push_back(at);
    }
  }
  return out.take();
}

std::vector<uint8_t> EncodeMapPlane(std::span<const uint16_t> plane, uint16_t tag, uint16_t word0) {
  // Word 0 bypasses RLEW but is part of the near/far input, so far offsets count it as offset 0.
  std::vector<uint16_t> expanded{word0};
  const std::vector<uint16_t> rlew = RlewCompress(plane, tag);
  expanded.insert(expanded.end(), rlew.begin(), rlew.end());
  // E is a 16-bit byte count, so 32767 words, word 0 included, is the most that fits.
  if (expanded.size() * 2 > 0xFFFF) throw std::length_error("plane expands past 65535 bytes");
  ByteBuilder out;
  out.le16(static_cast<uint32_t>(expanded.size() * 2));
  out.bytes(NearfarCompress(expanded));
  if (out.size() > 0x7FFF) throw std::length_error("stored plane longer than 32767 bytes");
  return out.take();
}

StoredMap CompressMap(const MapContent& map, uint16_t tag) {
  StoredMap stored{map.width, map.height, map.name, {}};
  for (std::size_t plane = 0; plane < map.planes.size(); ++plane) {
    // An empty plane must stay empty; encoding it would still store E and word 0.
    if (!map.planes[plane].empty()) stored.planes[plane] = EncodeMapPlane(map.planes[plane], tag);
  }
  return stored;
}

EncodedMaps EncodeMapFiles(uint16_t tag, std::span<const std::optional<StoredMap>> slots) {
  EncodedMaps encoded;
  ByteBuilder file;
  // These 8 bytes also keep every real offset above 0, leaving 0 free to mean an absent plane or
  // slot.
  for (const char c : std::string_view("MAPFILE1")) file.u8(static_cast<uint8_t>(c));
  for (std::size_t slot = 0; slot < slots.size() && slot < MAP_TOTAL; ++slot) {
    if (!slots[slot]) continue;
    const StoredMap& map = *slots[slot];
    std::array<uint32_t, 3> offsets{};
    for (std::size_t plane = 0; plane < 3; ++plane) {
      if (map.planes[plane].empty()) continue;
      offsets[plane] = static_cast<uint32_t>(file.size());
      file.bytes(map.planes[plane]);
    }
    encoded.header_offsets[slot] = static_cast<int32_t>(file.size());
    // The header is 38 bytes: three 4-byte offsets, three 2-byte lengths, width, height and the
    // 16-byte name.
    for (const uint32_t offset : offsets) file.le32(offset);
    for (const auto& plane : map.planes) file.le16(static_cast<uint32_t>(plane.size()));
    file.le16(static_cast<uint16_t>(map.width)).le16(static_cast<uint16_t>(map.height));
    file.bytes(map.name);
  }
  encoded.gamemaps = file.take();

  ByteBuilder table;
  table.le16(tag);
  // Empty slots keep their 0, so a map's place in the table is always its slot number.
  for (const int32_t offset : encoded.header_offsets) table.le32(static_cast<uint32_t>(offset));
  encoded.maphead = table.take();
  return encoded;
}

EncodedMaps EncodeMaps(const MapSet& set) {
  std::array<std::optional<StoredMap>, MAP_TOTAL> stored;
  for (std::size_t slot = 0; slot < MAP_TOTAL; ++slot) {
    if (set.slots[slot]) stored[slot] = CompressMap(*set.slots[slot], set.rlew_tag);
  }
  return EncodeMapFiles(set.rlew_tag, stored);
}

}  // namespace unpack::sample

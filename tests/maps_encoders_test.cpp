// The map encoders on their own: destinations too small for a stream, planes
// the map file cannot hold, and a stored plane back through both decoders.
// The tokens the compressors choose and their round trips over whole planes
// are tested in maps_decoders_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "fileio/byte_order.hpp"
#include "maps/gamemaps_writer.hpp"
#include "maps/plane_decoders.hpp"
#include "maps/plane_encoders.hpp"
#include "tools/sampledata/encoded.hpp"
#include "tools/sampledata/sample_maps.hpp"

namespace unpack {
namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

constexpr uint16_t T = kDefaultRlewTag;
constexpr uint16_t kGuardWord = 0xEEEE;
constexpr uint8_t kGuardByte = 0xEE;
constexpr std::size_t kGuard = 4;

// `count` words that hold no pair twice and no copy tag, so that neither
// compressor finds anything to shorten.
Words Distinct(std::size_t count) {
  Words words;
  for (std::size_t i = 0; words.size() < count; ++i) {
    const auto word = static_cast<uint16_t>(i);
    const uint8_t high = static_cast<uint8_t>(word >> 8);
    if (word != T && high != NEAR_COPY_TAG && high != FAR_COPY_TAG) words.push_back(word);
  }
  return words;
}

// Each encoder into a destination of `capacity`, followed by guards that must
// stay as they were: the bound always suffices, a smaller destination stops
// at the first token that does not fit, with the words before it written.
TEST(MapEncoders, StopAtADestinationTooSmall) {
  struct Case {
    const char* what;
    Words words;
    std::size_t capacity;
    Words rlew;  // what RLEW writes into that capacity
    RlewEncodeFault fault;
  };
  const Case rlew_cases[] = {
      {"a tag word takes the bound's three words", {T}, 3, {T, 1, T}, RlewEncodeFault::kNone},
      {"a run token that does not fit", {7, T}, 3, {7}, RlewEncodeFault::kOutputTooSmall},
      {"a literal that does not fit", {7, 8}, 1, {7}, RlewEncodeFault::kOutputTooSmall},
      {"nothing fits", {7}, 0, {}, RlewEncodeFault::kOutputTooSmall},
      {"no words", {}, 0, {}, RlewEncodeFault::kNone},
  };
  for (const Case& c : rlew_cases) {
    EXPECT_LE(c.capacity, RlewCompressBound(c.words.size())) << c.what;
    Words dest(c.capacity + kGuard, kGuardWord);
    const RlewEncodeResult result = RlewCompress(c.words, std::span(dest).first(c.capacity), T);
    EXPECT_EQ(result.fault, c.fault) << c.what;
    EXPECT_EQ(Words(dest.begin(), dest.begin() + static_cast<std::ptrdiff_t>(result.words)), c.rlew)
        << c.what;
    EXPECT_EQ(Words(dest.begin() + static_cast<std::ptrdiff_t>(c.capacity), dest.end()),
              Words(kGuard, kGuardWord))
        << c.what;
  }

  struct NearfarCase {
    const char* what;
    Words words;
    std::size_t capacity;
    Bytes stream;
    NearfarEncodeFault fault;
  };
  const NearfarCase nearfar_cases[] = {
      {"an escaped literal takes the bound's three bytes",
       {0xA712},
       3,
       {0x00, 0xA7, 0x12},
       NearfarEncodeFault::kNone},
      {"an escaped literal that does not fit",
       {0x0102, 0xA812},
       4,
       {0x02, 0x01},
       NearfarEncodeFault::kOutputTooSmall},
      {"a near copy that does not fit",
       {5, 5, 5},
       4,
       {0x05, 0x00},
       NearfarEncodeFault::kOutputTooSmall},
  };
  for (const NearfarCase& c : nearfar_cases) {
    EXPECT_LE(c.capacity, NearfarCompressBound(c.words.size())) << c.what;
    Bytes dest(c.capacity + kGuard, kGuardByte);
    const NearfarEncodeResult result = NearfarCompress(c.words, std::span(dest).first(c.capacity));
    EXPECT_EQ(result.fault, c.fault) << c.what;
    EXPECT_EQ(Bytes(dest.begin(), dest.begin() + static_cast<std::ptrdiff_t>(result.bytes)),
              c.stream)
        << c.what;
    EXPECT_EQ(Bytes(dest.begin() + static_cast<std::ptrdiff_t>(c.capacity), dest.end()),
              Bytes(kGuard, kGuardByte))
        << c.what;
  }
}

// The near/far stream as a plain search chooses it: every near distance from
// 1 to 255, and the 64 newest earlier positions up to 65535 with the same
// pair of words, the nearest or newest of equally long matches. The encoder's
// chained search must choose the same tokens, or rebuilt original files
// change.
Bytes NearfarByPlainSearch(const Words& words) {
  auto match_length = [&](std::size_t from, std::size_t at) {
    const std::size_t limit = std::min<std::size_t>(255, words.size() - at);
    std::size_t length = 0;
    while (length < limit && words[from + length] == words[at + length]) ++length;
    return length;
  };
  std::map<std::pair<uint16_t, uint16_t>, std::vector<std::size_t>> by_pair;
  auto pair = [&](std::size_t at) { return std::pair(words[at], words[at + 1]); };
  Bytes out;
  std::size_t at = 0;
  while (at < words.size()) {
    std::size_t near_length = 0, near_from = 0, far_length = 0, far_from = 0;
    for (std::size_t distance = 1; distance <= std::min<std::size_t>(255, at); ++distance) {
      const std::size_t length = match_length(at - distance, at);
      if (length > near_length) near_length = length, near_from = at - distance;
    }
    if (at + 1 < words.size()) {
      const std::vector<std::size_t>& starts = by_pair[pair(at)];
      std::size_t tried = 0;
      for (auto it = starts.rbegin(); it != starts.rend() && tried < 64; ++it, ++tried) {
        if (*it > 0xFFFF) continue;
        const std::size_t length = match_length(*it, at);
        if (length > far_length) far_length = length, far_from = *it;
      }
    }
    std::size_t step = 1;
    if (near_length >= 2 && near_length >= far_length) {
      out.insert(out.end(), {static_cast<uint8_t>(near_length), NEAR_COPY_TAG,
                             static_cast<uint8_t>(at - near_from)});
      step = near_length;
    } else if (far_length >= 3) {
      uint8_t offset[2];
      StoreLe16(offset, 0, static_cast<uint16_t>(far_from));
      out.insert(out.end(), {static_cast<uint8_t>(far_length), FAR_COPY_TAG, offset[0], offset[1]});
      step = far_length;
    } else {
      uint8_t stored[2];
      StoreLe16(stored, 0, words[at]);
      const uint8_t low = stored[0], high = stored[1];
      if (high == NEAR_COPY_TAG || high == FAR_COPY_TAG) {
        out.insert(out.end(), {0, high, low});
      } else {
        out.insert(out.end(), {low, high});
      }
    }
    for (const std::size_t end = at + step; at < end; ++at) {
      if (at + 1 < words.size()) by_pair[pair(at)].push_back(at);
    }
  }
  return out;
}

// Inputs rich in every kind of match: few distinct words (long chains of equal
// pairs, ties at many distances), periodic patterns, runs past the longest
// copy, copy tags, whole sample planes, and streams past word 65535 where far
// candidates must be skipped but still counted.
TEST(MapEncoders, NearfarChoosesWhatAPlainSearchChooses) {
  std::mt19937_64 random(35);
  std::vector<std::pair<std::string, Words>> inputs;
  for (const unsigned alphabet : {1u, 2u, 3u, 5u, 16u, 300u, 65536u}) {
    for (int round = 0; round < 6; ++round) {
      Words words(1 + random() % 6000);
      for (uint16_t& w : words) w = static_cast<uint16_t>(0xA6FE + random() % alphabet);
      inputs.emplace_back("alphabet " + std::to_string(alphabet), std::move(words));
    }
  }
  for (const std::size_t period : {1u, 2u, 7u, 254u, 255u, 256u, 257u, 1000u}) {
    Words words(5000);
    for (std::size_t i = 0; i < words.size(); ++i) {
      words[i] = static_cast<uint16_t>(random() % 50 == 0 ? random() : i % period);
    }
    inputs.emplace_back("period " + std::to_string(period), std::move(words));
  }
  for (int number = 0; number < 6; ++number) {
    const MapContent map = sample::MakeSampleMap(random, number);
    for (const Words& plane : map.planes) {
      if (plane.empty()) continue;
      Words stream{kPlaneWord0};
      const Words rlew = sample::Rlew(plane, T);
      stream.insert(stream.end(), rlew.begin(), rlew.end());
      inputs.emplace_back("sample map " + std::to_string(number), std::move(stream));
    }
  }
  // A block at word 0 whose first pair comes back `repeats` times past word
  // 65535 before the block itself does: more than 64 of them hide the block.
  for (const int repeats : {10, 63, 64, 70}) {
    Words words;
    for (uint16_t w = 0x1000; w < 0x1000 + 300; ++w) words.push_back(w);
    while (words.size() < 66000) words.push_back(static_cast<uint16_t>(random() % 4));
    for (int i = 0; i < repeats; ++i) {
      words.insert(words.end(), {0x1000, 0x1001});
      for (int j = 0; j < 300; ++j) words.push_back(static_cast<uint16_t>(random() % 4));
    }
    words.insert(words.end(), words.begin(), words.begin() + 300);
    inputs.emplace_back(std::to_string(repeats) + " repeats past word 65535", std::move(words));
  }

  for (const auto& [what, words] : inputs) {
    Bytes dest(NearfarCompressBound(words.size()));
    const NearfarEncodeResult result = NearfarCompress(words, dest);
    ASSERT_TRUE(result.ok()) << what;
    dest.resize(result.bytes);
    ASSERT_EQ(dest, NearfarByPlainSearch(words)) << what << ", " << words.size() << " words";
  }
}

// A stored plane is E and the near/far stream of word 0 and the RLEW stream:
// both decoders, given E, give back word 0 and the plane.
TEST(MapEncoders, StoredPlaneExpandsBackThroughBothDecoders) {
  Words plane = Distinct(1000);
  plane.resize(4096, T);  // a long run of the tag
  Bytes stored(kStoredPlaneMostBytes);
  const PlaneEncodeResult result = EncodeMapPlane(plane, T, stored, 0x1234);
  ASSERT_TRUE(result.ok()) << PlaneEncodeFaultText(result);
  stored.resize(result.bytes);

  const uint16_t expansion = LoadLe16(stored);
  Words expanded(expansion / 2);
  ASSERT_TRUE(CAL_NearfarExpand(std::span(stored).subspan(2), expanded, expansion).ok());
  EXPECT_EQ(expanded[0], 0x1234);
  Words decoded(plane.size());
  const RlewResult rlew = CA_RLEWexpand(std::span(expanded).subspan(1), decoded,
                                        static_cast<int32_t>(2 * plane.size()), T);
  ASSERT_TRUE(rlew.ok());
  EXPECT_EQ(decoded, plane);
  // 1000 literals and one run: E counts word 0 and them exactly.
  EXPECT_EQ(expansion, 2 * (1 + 1000 + 3));
}

TEST(MapEncoders, PlanesTheMapFileCannotHoldAreFaults) {
  struct Case {
    const char* what;
    Words plane;
    std::size_t capacity;
    PlaneEncodeFault fault;
    std::size_t needed;
    std::string text;
  };
  const Case cases[] = {
      {"E past 16 bits", Distinct(40000), kStoredPlaneMostBytes,
       PlaneEncodeFault::kExpansionTooLong, 80002,
       "word 0 and the RLEW stream take 80002 bytes, more than the 65535 a 16-bit expanded "
       "size holds"},
      {"stored past the plane length field", Distinct(16400), kStoredPlaneMostBytes,
       PlaneEncodeFault::kStoredTooLong, 2 + 2 * 16401,
       "the compressed plane takes 32804 bytes, more than the 32767 a map header's plane "
       "length holds"},
      {"a destination too small", Words(4096, 9), 7, PlaneEncodeFault::kOutputTooSmall,
       2 + 2 + 6,  // E, word 0, then RLEW runs of 65535 at most: one token of 3 words
       "the compressed plane of 10 bytes does not fit its buffer"},
  };
  for (const Case& c : cases) {
    Bytes dest(c.capacity, kGuardByte);
    const PlaneEncodeResult result = EncodeMapPlane(c.plane, T, dest);
    EXPECT_EQ(result.fault, c.fault) << c.what;
    EXPECT_EQ(result.bytes, 0u) << c.what;
    EXPECT_EQ(result.needed, c.needed) << c.what;
    EXPECT_EQ(PlaneEncodeFaultText(result), c.text) << c.what;
    EXPECT_EQ(dest, Bytes(c.capacity, kGuardByte)) << c.what << ": nothing written";
  }
}

// The files' writers name the slot and plane that could not be stored.
TEST(MapEncoders, MapFilesNameThePlaneThatCannotBeStored) {
  MapSet set;
  set.slots[2] = MapContent{};
  set.slots[2]->planes = {Words(4096, 1), Words(4096, 2), {}};
  set.slots[7] = MapContent{};
  set.slots[7]->planes = {Words(4096, 1), Distinct(40000), {}};
  const MapFilesResult from_content = EncodeMaps(set);
  EXPECT_EQ(from_content.fault.fault, PlaneEncodeFault::kExpansionTooLong);
  EXPECT_EQ(from_content.fault.slot, 7);
  EXPECT_EQ(from_content.fault.plane, 1);
  EXPECT_TRUE(from_content.files.gamemaps.empty());

  std::array<std::optional<StoredMap>, MAP_TOTAL> stored;
  stored[4] = StoredMap{};
  stored[4]->planes = {Bytes(10, 1), Bytes(20, 2), Bytes(kStoredPlaneMostBytes + 1, 3)};
  const MapFilesResult from_stored = EncodeMapFiles(T, stored);
  EXPECT_EQ(from_stored.fault.fault, PlaneEncodeFault::kStoredTooLong);
  EXPECT_EQ(from_stored.fault.slot, 4);
  EXPECT_EQ(from_stored.fault.plane, 2);
  EXPECT_EQ(MapFaultText(from_stored.fault),
            "the compressed plane takes 32768 bytes, more than the 32767 a map header's plane "
            "length holds");

  stored[4]->planes[2].resize(kStoredPlaneMostBytes);  // the longest a header holds
  EXPECT_TRUE(EncodeMapFiles(T, stored).ok());
}

}  // namespace
}  // namespace unpack

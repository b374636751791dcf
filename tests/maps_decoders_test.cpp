// The map plane decoders on their own: the format's worked examples, streams
// damaged in each way, and round trips through the project's compressors.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "maps/plane_decoders.hpp"
#include "tools/sampledata/encoded.hpp"
#include "tools/sampledata/sample_maps.hpp"

namespace unpack {
namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

// Fill value for a destination before decoding. A word that still holds it afterwards was neither
// decoded nor zeroed.
constexpr uint16_t kUntouched = 0xEEEE;

// Decodes from buffers of exactly the sizes given, so that a read or write
// outside them shows under AddressSanitizer. Words of `dest` past the ones
// asked for must stay untouched.
struct Nearfar {
  Words out;
  NearfarResult result;
};

// `length` is the expanded size in bytes and `capacity` the destination's size in words. They are
// separate so that a case can offer fewer words than the length asks for: length 6 with capacity 2
// is one word short.
Nearfar RunNearfar(const Bytes& stream, uint16_t length, std::size_t capacity) {
  const Bytes source(stream);
  Words dest(capacity, kUntouched);
  const NearfarResult result = CAL_NearfarExpand(source, dest, length);
  return {dest, result};
}

struct Rlew {
  Words out;
  RlewResult result;
};

// The stream is counted in words here, but `length` still counts decoded bytes, so a plane of 4096
// words is asked for as 8192.
Rlew RunRlew(const Words& stream, int32_t length, std::size_t capacity, uint16_t tag) {
  const Words source(stream);
  Words dest(capacity, kUntouched);
  const RlewResult result = CA_RLEWexpand(source, dest, length, tag);
  return {dest, result};
}

TEST(NearfarExpand, WorkedExamples) {
  struct Case {
    const char* what;
    Bytes stream;
    // Expanded size in bytes. An odd byte is dropped, so 5 yields two words and 1 yields none.
    uint16_t length;
    Words out;  // the whole destination afterwards
  };
  // A token is a count byte, then a tag byte: A7 near, A8 far. Near adds one byte, the distance
  // back in words; far adds two, a word index from the start, low byte first. A count of 0 makes
  // the next byte the low half of a literal: 00 A7 5A gives A75A. In the overlapping far copy, 05
  // A8 01 00 copies five words from index 1 when three exist, so from its third word on it reads
  // words it has just written.
  const Case cases[] = {
      {"length 0 reads nothing", {}, 0, {}},
      {"length 1 reads nothing", {}, 1, {kUntouched}},
      {"escaped near tag", {0x00, 0xA7, 0x5A}, 2, {0xA75A}},
      {"escaped far tag, next token at the fourth byte",
       {0x00, 0xA8, 0x5A, 0x34, 0x12},
       4,
       {0xA85A, 0x1234}},
      {"first byte A7 is a plain count", {0xA7, 0x12}, 2, {0x12A7}},
      {"distance 1 repeats the last word",
       {0x34, 0x12, 0x05, 0xA7, 0x01},
       12,
       {0x1234, 0x1234, 0x1234, 0x1234, 0x1234, 0x1234}},
      {"distance 2 alternates the last two",
       {0x34, 0x12, 0x78, 0x56, 0x04, 0xA7, 0x02},
       12,
       {0x1234, 0x5678, 0x1234, 0x5678, 0x1234, 0x5678}},
      {"near, far and both escapes",
       {0x34, 0x12, 0x78, 0x56, 0x02, 0xA7, 0x02, 0x03, 0xA8, 0x00, 0x00, 0x00, 0xA7, 0x55, 0x00,
        0xA8, 0x66},
       18,
       {0x1234, 0x5678, 0x1234, 0x5678, 0x1234, 0x5678, 0x1234, 0xA755, 0xA866}},
      {"far copy overlapping the words it produces",
       {0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x05, 0xA8, 0x01, 0x00},
       16,
       {0x1111, 0x2222, 0x3333, 0x2222, 0x3333, 0x2222, 0x3333, 0x2222}},
      {"ends at the length with input left", {0x34, 0x12, 0x78, 0x56}, 2, {0x1234}},
      {"odd length leaves the last byte alone",
       {0x01, 0x00, 0x02, 0x00, 0x03, 0x00},
       5,
       {0x0001, 0x0002, kUntouched}},
  };
  for (const Case& c : cases) {
    // The destination is as large as the expected output. For lengths 1 and 5 that is one word
    // more than is decoded, and that word must keep its fill.
    const Nearfar run = RunNearfar(c.stream, c.length, c.out.size());
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.result.fault, NearfarFault::kNone) << c.what;
    EXPECT_EQ(run.result.words, c.length / 2u) << c.what;
  }
}

TEST(RlewExpand, WorkedExamples) {
  struct Case {
    const char* what;
    uint16_t tag;
    Words stream;
    int32_t length;
    Words out;
  };
  // In the first case the literals 1, 2 and 3 and the run of three 7s make six words, or 12 bytes;
  // the run of 0 adds nothing. In the last, 0xFEFF shares the tag's high byte and 0x00FE its low
  // byte, so comparing one byte would take a literal for a run.
  const Case cases[] = {
      {"runs, a run of 0, the last word not read",
       0xABCD,
       {0x0001, 0xABCD, 0x0003, 0x0007, 0x0002, 0xABCD, 0x0000, 0x00FF, 0x0003, 0x0004},
       12,
       {0x0001, 0x0007, 0x0007, 0x0007, 0x0002, 0x0003}},
      // Were the trailing tag read, it would need two more words.
      {"a tag after the end is not read", 0xABCD, {0x0001, 0x0002, 0xABCD}, 4, {0x0001, 0x0002}},
      {"a literal equal to the tag as a run of 1", 0xABCD, {0xABCD, 0x0001, 0xABCD}, 2, {0xABCD}},
      {"odd length", 0xABCD, {0x0001, 0x0002, 0x0003, 0x0004}, 7, {0x0001, 0x0002, 0x0003}},
      {"all 16 bits of a high tag compared",
       0xFEFE,
       {0xFEFF, 0x00FE, 0xFEFE, 0x0003, 0x1111},
       10,
       {0xFEFF, 0x00FE, 0x1111, 0x1111, 0x1111}},
  };
  for (const Case& c : cases) {
    const Rlew run = RunRlew(c.stream, c.length, c.out.size(), c.tag);
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.result.fault, RlewFault::kNone) << c.what;
    EXPECT_EQ(run.result.words, c.out.size()) << c.what;
  }
}

// After a fault the words already produced stay, the rest of the requested length becomes zero,
// and `result.words` counts just the produced ones.
TEST(NearfarExpand, DamagedStreamsStopAndZeroTheRest) {
  struct Case {
    const char* what;
    Bytes stream;
    uint16_t length;
    std::size_t capacity;
    Words out;
    std::size_t words;
    NearfarFault fault;
  };
  using F = NearfarFault;
  // A near copy too long for the output is cut, not dropped: the count of 9 meets three free
  // words, fills them and gives 4 words in all. Sources are checked against the words produced so
  // far. With one word out, near distance 2 lies before the start and far offset 1 names the word
  // about to be written.
  const Case cases[] = {
      {"ends between tokens", {0x34, 0x12}, 6, 3, {0x1234, 0, 0}, 1, F::kInputEnds},
      {"ends inside a token", {0x34, 0x12, 0x05}, 6, 3, {0x1234, 0, 0}, 1, F::kInputEnds},
      {"escape without its byte", {0x00, 0xA7}, 2, 1, {0}, 0, F::kInputEnds},
      {"far copy without its high byte",
       {0x34, 0x12, 0x02, 0xA8, 0x00},
       6,
       3,
       {0x1234, 0, 0},
       1,
       F::kInputEnds},
      {"copy clipped to the words left",
       {0x34, 0x12, 0x09, 0xA7, 0x01, 0x78, 0x56},
       8,
       4,
       {0x1234, 0x1234, 0x1234, 0x1234},
       4,
       F::kCopyPastEnd},
      {"near distance 0",
       {0x34, 0x12, 0x02, 0xA7, 0x00},
       6,
       3,
       {0x1234, 0, 0},
       1,
       F::kNearDistance},
      {"near distance before the start",
       {0x34, 0x12, 0x02, 0xA7, 0x02},
       6,
       3,
       {0x1234, 0, 0},
       1,
       F::kNearDistance},
      {"near copy before any word", {0x01, 0xA7, 0x01}, 4, 2, {0, 0}, 0, F::kNearDistance},
      {"far copy from the word not yet produced",
       {0x34, 0x12, 0x02, 0xA8, 0x01, 0x00},
       6,
       3,
       {0x1234, 0, 0},
       1,
       F::kFarOffset},
      {"far copy from far outside",
       {0x34, 0x12, 0x02, 0xA8, 0xFF, 0xFF},
       6,
       3,
       {0x1234, 0, 0},
       1,
       F::kFarOffset},
      {"destination smaller than the length",
       {0x01, 0x00, 0x02, 0x00, 0x03, 0x00},
       6,
       2,
       {0x0001, 0x0002},
       2,
       F::kOutputTooSmall},
  };
  for (const Case& c : cases) {
    const Nearfar run = RunNearfar(c.stream, c.length, c.capacity);
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.result.words, c.words) << c.what;
    EXPECT_EQ(run.result.fault, c.fault) << c.what;
  }
}

TEST(RlewExpand, DamagedStreamsStopAndZeroTheRest) {
  struct Case {
    const char* what;
    Words stream;
    int32_t length;
    std::size_t capacity;
    Words out;
    std::size_t words;
    RlewFault fault;
  };
  using F = RlewFault;
  constexpr uint16_t T = 0xABCD;
  // A run that is too long is dropped whole, unlike the near copy above that is cut: with two
  // words free, the run of 5 writes nothing and both become zero. With length 0 the decoder still
  // takes a token, so a stream holding one literal is a fault, while the near/far decoder reads
  // nothing at length 0.
  const Case cases[] = {
      {"empty stream", {}, 4, 2, {0, 0}, 0, F::kInputEnds},
      {"ends between tokens", {0x0001}, 6, 3, {0x0001, 0, 0}, 1, F::kInputEnds},
      {"run without its value", {0x0001, T, 0x0003}, 6, 3, {0x0001, 0, 0}, 1, F::kInputEnds},
      {"run past the end", {0x0001, T, 0x0005, 0x0007}, 6, 3, {0x0001, 0, 0}, 1, F::kRunPastEnd},
      {"run of 65535", {T, 0xFFFF, 0x0007}, 8192, 4096, Words(4096, 0), 0, F::kRunPastEnd},
      {"a literal when no word is asked for", {0x0001}, 0, 1, {kUntouched}, 0, F::kRunPastEnd},
      {"destination smaller than the length",
       {0x0001, 0x0002, 0x0003},
       6,
       2,
       {0x0001, 0x0002},
       2,
       F::kOutputTooSmall},
  };
  for (const Case& c : cases) {
    const Rlew run = RunRlew(c.stream, c.length, c.capacity, T);
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.result.words, c.words) << c.what;
    EXPECT_EQ(run.result.fault, c.fault) << c.what;
  }
}

// The compressors really use every kind of token.
TEST(MapCompressors, UseRunsCopiesAndEscapes) {
  EXPECT_EQ(sample::Nearfar(Words(6, 0x1234)), (Bytes{0x34, 0x12, 0x05, 0xA7, 0x01}));
  EXPECT_EQ(sample::Nearfar(Words{0x1234, 0x5678, 0x1234, 0x5678, 0x1234, 0x5678}),
            (Bytes{0x34, 0x12, 0x78, 0x56, 0x04, 0xA7, 0x02}));
  EXPECT_EQ(sample::Nearfar(Words{0xA755, 0xA866, 0x12A7}),
            (Bytes{0x00, 0xA7, 0x55, 0x00, 0xA8, 0x66, 0xA7, 0x12}));
  // 300 distinct words, then the first ten again: too far back for a near copy.
  Words far;
  for (uint16_t w = 1; w <= 300; ++w) far.push_back(w);
  far.insert(far.end(), far.begin(), far.begin() + 10);
  const Bytes far_stream = sample::Nearfar(far);
  // The 300 literals take 600 bytes, and what follows must be one far token: count 10, word index
  // 0. The distance of 300 does not fit the single byte of a near copy.
  EXPECT_EQ(Bytes(far_stream.begin() + 600, far_stream.end()), (Bytes{0x0A, 0xA8, 0x00, 0x00}));

  constexpr uint16_t T = 0xABCD;
  EXPECT_EQ(sample::Rlew(Words(5, 7), T), (Words{T, 5, 7}));
  // A run token takes three words, so a run of three gains nothing and stays literal.
  EXPECT_EQ(sample::Rlew(Words{1, 1, 1, 2}, T), (Words{1, 1, 1, 2}));
  EXPECT_EQ(sample::Rlew(Words{T, 3}, T), (Words{T, 1, T, 3}));
  // A count has 16 bits, so the run splits into 65535 and 4465.
  EXPECT_EQ(sample::Rlew(Words(70000, 9), T), (Words{T, 0xFFFF, 9, T, 70000 - 0xFFFF, 9}));
}

// A plane through both compressors and both decoders, as the map file stores it.
void ExpectRoundTrip(const Words& plane, uint16_t tag, const std::string& what) {
  Words stream{0x2000};  // word 0, not part of the plane
  const Words rlew = sample::Rlew(plane, tag);
  stream.insert(stream.end(), rlew.begin(), rlew.end());
  const Bytes packed = sample::Nearfar(stream);

  // The cast loses nothing for the planes used here: even at three RLEW words for each of 4096,
  // the stream is 12289 words, or 24578 bytes.
  const Nearfar expanded =
      RunNearfar(packed, static_cast<uint16_t>(2 * stream.size()), stream.size());
  // A failed ASSERT returns from this helper, not from the test, so the caller goes on with its
  // next plane.
  ASSERT_TRUE(expanded.result.ok()) << what;
  ASSERT_EQ(expanded.out, stream) << what;
  // The RLEW decoder must start at word 1; word 0 would come out as an extra literal and push the
  // last plane word out.
  const Words rlew_stream(expanded.out.begin() + 1, expanded.out.end());
  const Rlew decoded =
      RunRlew(rlew_stream, 2 * static_cast<int32_t>(plane.size()), plane.size(), tag);
  ASSERT_TRUE(decoded.result.ok()) << what;
  EXPECT_EQ(decoded.out, plane) << what;
}

TEST(MapCompressors, RoundTripThroughBothDecoders) {
  std::mt19937_64 random(7);
  for (const uint16_t tag : {uint16_t{0xABCD}, uint16_t{0xFEFE}, uint16_t{0x0000}}) {
    // Random words, rich in tag values and in words that need escapes.
    for (int round = 0; round < 4; ++round) {
      Words plane(4096);
      for (uint16_t& w : plane) {
        switch (random() % 6) {
          case 0:
            w = tag;
            break;
          case 1:
            w = static_cast<uint16_t>(0xA700 | (random() & 0x1FF));
            break;
          case 2:
            w = static_cast<uint16_t>(random() % 4);
            break;
          default:
            w = static_cast<uint16_t>(random());
            break;
        }
      }
      ExpectRoundTrip(plane, tag, "random plane, tag " + std::to_string(tag));
    }
    // Structured planes: walls and rooms, objects.
    for (int number = 0; number < 3; ++number) {
      const MapContent map = sample::MakeSampleMap(random, number);
      ExpectRoundTrip(map.planes[0], tag, "walls of map " + std::to_string(number));
      ExpectRoundTrip(map.planes[1], tag, "objects of map " + std::to_string(number));
    }
    // Repeats of every reach: a block far back, overlapping patterns, one word.
    Words block(1000);
    for (uint16_t& w : block) w = static_cast<uint16_t>(random());
    Words repeats(block);
    repeats.insert(repeats.end(), block.begin(), block.end());
    // The second block repeats the first from 1000 words back, out of reach of a one-byte
    // distance. The remaining 2096 words cycle through 0, 1, 2, which invites overlapping copies
    // at distance 3.
    for (int i = 0; repeats.size() < 4096; ++i) repeats.push_back(static_cast<uint16_t>(i % 3));
    ExpectRoundTrip(repeats, tag, "repeated blocks");
    ExpectRoundTrip(Words(4096, tag), tag, "a plane of the tag");
  }
}

}  // namespace
}  // namespace unpack

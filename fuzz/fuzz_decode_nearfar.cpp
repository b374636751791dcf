// The near/far decoder on its own.
//
// Input: integers (from the end) capacity in words [0, 40000] and the length
// argument [0, 65535]; the rest is the near/far stream.
//
// Properties: the decoder writes only the words it is asked for that fit the
// destination, produces no more of them, leaves those it did not produce 0, and
// reports a fault whenever it stops short. Content made of the stream's own
// bytes, compressed by our encoder into a buffer of its bound, decodes back to
// exactly that content.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fileio/byte_order.hpp"
#include "fuzz/harness.hpp"
#include "maps/plane_decoders.hpp"
#include "maps/plane_encoders.hpp"

namespace {

constexpr uint16_t kUntouched = 0x5EED;
constexpr std::size_t kGuardWords = 16;
constexpr std::size_t kRoundTripWords = 2048;

std::vector<uint16_t> Words(const std::vector<uint8_t>& bytes, std::size_t most) {
  std::vector<uint16_t> words;
  for (std::size_t i = 0; i + 1 < bytes.size() && words.size() < most; i += 2) {
    words.push_back(unpack::LoadLe16(bytes, i));
  }
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto capacity = input.ConsumeIntegralInRange<std::size_t>(0, 40000);
  const auto length = input.ConsumeIntegral<uint16_t>();
  const std::vector<uint8_t> stream = input.ConsumeRemainingBytes<uint8_t>();

  std::vector<uint16_t> dest(capacity + kGuardWords, kUntouched);
  const unpack::NearfarResult result =
      unpack::CAL_NearfarExpand(stream, std::span(dest).first(capacity), length);
  const std::size_t asked = length / 2;
  const std::size_t end = std::min(asked, capacity);
  FUZZ_CHECK(result.words <= end);
  if (result.ok()) FUZZ_CHECK(result.words == asked);
  if (result.words < end) FUZZ_CHECK(!result.ok());
  if (asked > capacity) FUZZ_CHECK(!result.ok());
  for (std::size_t i = result.words; i < end; ++i) FUZZ_CHECK(dest[i] == 0);
  for (std::size_t i = end; i < dest.size(); ++i) FUZZ_CHECK(dest[i] == kUntouched);

  const std::vector<uint16_t> content = Words(stream, kRoundTripWords);
  std::vector<uint8_t> compressed(unpack::NearfarCompressBound(content.size()));
  const unpack::NearfarEncodeResult encoded = unpack::NearfarCompress(content, compressed);
  FUZZ_CHECK(encoded.ok());
  compressed.resize(encoded.bytes);
  std::vector<uint16_t> decoded(content.size() + kGuardWords, kUntouched);
  const unpack::NearfarResult round_trip =
      unpack::CAL_NearfarExpand(compressed, std::span(decoded).first(content.size()),
                                static_cast<uint16_t>(2 * content.size()));
  FUZZ_CHECK(round_trip.ok() && round_trip.words == content.size());
  FUZZ_CHECK(std::equal(content.begin(), content.end(), decoded.begin()));
  return 0;
}

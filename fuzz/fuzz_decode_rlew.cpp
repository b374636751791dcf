// The RLEW decoder on its own.
//
// Input: integers (from the end) capacity in words [0, 40000], the length
// argument in bytes [-4, 90000] and the tag [0, 65535]; the rest is the RLEW
// stream, 16-bit little-endian words (an odd last byte is dropped).
//
// Properties: the decoder writes only the words it is asked for that fit the
// destination, leaves those it did not produce 0, and reports a fault whenever
// it stops short. The stream's words taken as content, compressed by our
// encoder with the same tag into a buffer of its bound, decode back to exactly
// that content.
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
constexpr std::size_t kRoundTripWords = 8192;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto capacity = input.ConsumeIntegralInRange<std::size_t>(0, 40000);
  const auto length = input.ConsumeIntegralInRange<int32_t>(-4, 90000);
  const auto tag = input.ConsumeIntegral<uint16_t>();
  const std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();
  std::vector<uint16_t> stream;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    stream.push_back(unpack::LoadLe16(bytes, i));
  }

  std::vector<uint16_t> dest(capacity + kGuardWords, kUntouched);
  const unpack::RlewResult result =
      unpack::CA_RLEWexpand(stream, std::span(dest).first(capacity), length, tag);
  const std::size_t asked = length > 1 ? static_cast<std::size_t>(length / 2) : 0;
  const std::size_t end = std::min(asked, capacity);
  FUZZ_CHECK(result.words <= end);
  if (result.ok()) FUZZ_CHECK(result.words == asked);
  if (result.words < end) FUZZ_CHECK(!result.ok());
  if (asked > capacity) FUZZ_CHECK(!result.ok());
  for (std::size_t i = result.words; i < end; ++i) FUZZ_CHECK(dest[i] == 0);
  for (std::size_t i = end; i < dest.size(); ++i) FUZZ_CHECK(dest[i] == kUntouched);

  const std::vector<uint16_t> content(stream.begin(),
                                      stream.begin() + std::min(stream.size(), kRoundTripWords));
  if (content.empty()) return 0;  // an empty stream has no first token
  std::vector<uint16_t> compressed(unpack::RlewCompressBound(content.size()));
  const unpack::RlewEncodeResult encoded = unpack::RlewCompress(content, compressed, tag);
  FUZZ_CHECK(encoded.ok());
  compressed.resize(encoded.words);
  std::vector<uint16_t> decoded(content.size() + kGuardWords, kUntouched);
  const unpack::RlewResult round_trip =
      unpack::CA_RLEWexpand(compressed, std::span(decoded).first(content.size()),
                            static_cast<int32_t>(2 * content.size()), tag);
  FUZZ_CHECK(round_trip.ok() && round_trip.words == content.size());
  FUZZ_CHECK(std::equal(content.begin(), content.end(), decoded.begin()));
  FUZZ_CHECK(decoded[content.size()] == kUntouched);
  return 0;
}

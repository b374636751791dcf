// The planar-to-linear picture reorder on its own.
//
// Input: integers (from the end) the buffer's size [0, 65535], the width
// [-8, 600] and the height [-8, 600]; the rest fills the buffer (zeros where
// the input is shorter).
//
// Properties: a width that is no multiple of 4 prints "Not divisible by 4?"
// and changes nothing; a picture that does not fit (or a negative size)
// changes nothing; otherwise the first width x height bytes are reordered so
// that our encoder's planarising of the whole buffer gives back the bytes as
// they were, and no byte after them is touched. The encoder refuses the sizes
// the reorder refuses, with the same fault. Nothing else is ever printed.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/harness.hpp"
#include "graphics/chunk_decoders.hpp"
#include "graphics/chunk_encoders.hpp"

using unpack::DeplanarFault;
using unpack::PlanarFault;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto capacity = input.ConsumeIntegralInRange<std::size_t>(0, 65535);
  const auto width = input.ConsumeIntegralInRange<int32_t>(-8, 600);
  const auto height = input.ConsumeIntegralInRange<int32_t>(-8, 600);
  std::vector<uint8_t> original = input.ConsumeRemainingBytes<uint8_t>();
  original.resize(capacity, 0);

  std::vector<uint8_t> buffer = original;
  const DeplanarFault fault = unpack::VL_DeModeXize(buffer, width, height).fault;

  std::vector<uint8_t> planar(buffer.size(), 0);
  const PlanarFault planar_fault = unpack::Planarise(buffer, planar, width, height).fault;

  const bool divisible = (width & 3) == 0;
  const bool fits = width >= 0 && height >= 0 &&
                    static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= capacity;
  if (!divisible) {
    FUZZ_CHECK(fault == DeplanarFault::kNotDivisibleBy4 && buffer == original);
    FUZZ_CHECK(planar_fault == PlanarFault::kNotDivisibleBy4);
  } else if (!fits) {
    FUZZ_CHECK(fault == DeplanarFault::kDoesNotFit && buffer == original);
    FUZZ_CHECK(planar_fault == PlanarFault::kDoesNotFit);
  } else {
    FUZZ_CHECK(fault == DeplanarFault::kNone && planar_fault == PlanarFault::kNone);
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    FUZZ_CHECK(planar == original);
    FUZZ_CHECK(std::equal(buffer.begin() + static_cast<std::ptrdiff_t>(pixels), buffer.end(),
                          original.begin() + static_cast<std::ptrdiff_t>(pixels)));
  }
  return 0;
}

// Seed inputs for the fuzz harnesses (fuzz/), each in its harness's own input
// layout, made by the encoders from stated content so that every seed starts
// the fuzzer on a well-formed input.
//
// A harness splits its input with FuzzedDataProvider: byte blocks are taken
// from the front, integers from the back. An integer in [min, max] takes as
// many bytes as max - min needs and is stored little-endian, as value - min,
// in the last bytes not yet taken; the first integer a harness takes is the
// last in the input. FuzzInput builds inputs in that layout.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace unpack::sample {

class FuzzInput {
 public:
  // Appends a block to the front part, after the blocks before it.
  FuzzInput& Bytes(std::span<const uint8_t> bytes);
  // The next integer the harness takes, in [min, max].
  FuzzInput& Integer(int64_t value, int64_t min, int64_t max);
  std::vector<uint8_t> Build() const;

 private:
  std::vector<uint8_t> front_;
  std::vector<std::vector<uint8_t>> integers_;  // in the order the harness takes them
};

struct FuzzSeed {
  std::string harness;  // "decode_nearfar", "stage_maps", ...
  std::string name;
  std::vector<uint8_t> bytes;
};

// A few seeds for every harness.
std::vector<FuzzSeed> MakeFuzzSeeds();

// Writes each seed to dir/<harness>/<name>.
void WriteFuzzSeeds(const std::filesystem::path& dir);

}  // namespace unpack::sample

/*
 * Each word becomes four bytes in input order, so an empty span gives an empty vector.
 */
#include "tools/sampledata/audio_encoder.hpp"

#include "tools/sampledata/byte_builder.hpp"

namespace unpack::sample {

std::vector<uint8_t> EncodeAudioHeader(std::span<const uint32_t> words) {
  ByteBuilder out;
  for (const uint32_t word : words) out.le32(word);
  return out.take();
}

}  // namespace unpack::sample

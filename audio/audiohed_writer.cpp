/*
 * Serialises the words into a buffer sized up front; word i fills bytes 4i to 4i + 3.
 */
#include "audio/audiohed_writer.hpp"

#include "fileio/byte_order.hpp"

namespace unpack {

std::vector<uint8_t> EncodeAudioHeader(std::span<const uint32_t> words) {
  std::vector<uint8_t> file(4 * words.size());
  for (std::size_t i = 0; i < words.size(); ++i) StoreLe32(file, 4 * i, words[i]);
  return file;
}

}  // namespace unpack

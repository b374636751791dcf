// The audio header, written from its words: the inverse of the audio header
// stage.
//
// Format notes: the file is the words one after another, 32 bits each,
// little-endian. The stage takes whatever whole words the file holds, so any
// words can be written: the writer has no fault.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace unpack {

std::vector<uint8_t> EncodeAudioHeader(std::span<const uint32_t> words);

}  // namespace unpack

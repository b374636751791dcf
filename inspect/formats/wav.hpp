// RIFF WAVE files, as an export writes a sound and an editor saves it back.
//
// Format notes: "RIFF", a little-endian 32-bit size, "WAVE", then chunks,
// each a 4-byte id, a 32-bit size and that many bytes, padded to an even
// length. The "fmt " chunk (at least 16 bytes) holds the format tag (1 PCM,
// 3 IEEE float, 0xFFFE extensible, whose sub-format's first two bytes, at
// offset 24, are the tag; any other is compressed), the channels, the rate,
// the bytes a second, the block size and the bits a sample. The "data" chunk
// holds the samples; 8-bit PCM samples are unsigned (0x80 is silence). Other
// chunks (LIST, fact, cue ...) are skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace unpack::inspect {

struct WavSound {
  uint16_t format = 0;  // the tag, a sub-format's for an extensible file
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0;
  std::span<const uint8_t> samples{};  // the data chunk's bytes, within the file's
  // 8-bit unsigned mono PCM: a page's bytes as they are.
  bool PageBytes() const { return format == 1 && channels == 1 && bits == 8; }
  // "8-bit mono PCM at 7000 Hz", "16-bit stereo PCM", "32-bit float mono",
  // "compressed (format 2)".
  std::string Described() const;
};

// The sound of a WAV file; nullopt with the reason in `error` ("no RIFF
// WAVE header", "no fmt chunk", "the data chunk runs past the end of the
// file", ...). Reads nothing outside `bytes`.
std::optional<WavSound> ParseWav(std::span<const uint8_t> bytes, std::string* error);

// True when `bytes` begin with a whole RIFF WAVE header: "RIFF", a size,
// "WAVE" and a whole first chunk.
bool StartsWithWavHeader(std::span<const uint8_t> bytes);

}  // namespace unpack::inspect

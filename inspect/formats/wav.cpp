/*
 * Walks the chunks of a RIFF WAVE file once, front to back, and turns the format chunk and the
 * sample chunk into a WavSound, which can put its format into words. The samples are a view into
 * the caller's bytes, so those must outlive the sound. Lengths are compared by subtracting from
 * the byte count, which holds only while the position is not past the end; the walk keeps to that.
 */
#include "inspect/formats/wav.hpp"

#include <cstring>

#include "fileio/byte_order.hpp"

namespace unpack::inspect {
namespace {

constexpr std::size_t kHeadBytes = 12;  // "RIFF", size, "WAVE"
constexpr std::size_t kChunkHeadBytes = 8;
constexpr std::size_t kFmtBytes = 16;
constexpr uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;

// Needs `at` <= bytes.size(): the difference is unsigned and would wrap to a huge number, letting
// memcmp read past the end.
bool IdAt(std::span<const uint8_t> bytes, std::size_t at, const char* id) {
  return bytes.size() - at >= 4 && std::memcmp(bytes.data() + at, id, 4) == 0;
}

bool RiffWave(std::span<const uint8_t> bytes) {
  return bytes.size() >= kHeadBytes && IdAt(bytes, 0, "RIFF") && IdAt(bytes, 8, "WAVE");
}

}  // namespace

std::string WavSound::Described() const {
  const std::string layout = channels == 1   ? "mono"
                             : channels == 2 ? "stereo"
                                             : std::to_string(channels) + " channels";
  std::string text;
  if (format == kPcm) {
    text = std::to_string(bits) + "-bit " + layout + " PCM";
  } else if (format == kFloat) {
    text = std::to_string(bits) + "-bit float " + layout;
  } else {
    text = "compressed (format " + std::to_string(format) + "), " + layout;
  }
  return text + " at " + std::to_string(rate) + " Hz";
}

std::optional<WavSound> ParseWav(std::span<const uint8_t> bytes, std::string* error) {
  if (!RiffWave(bytes)) {
    *error = "no RIFF WAVE header";
    return std::nullopt;
  }
  WavSound sound;
  bool fmt = false, data = false;
  // The walk stops at the first data chunk, so an fmt chunk behind it is not seen and the file is
  // refused.
  for (std::size_t at = kHeadBytes; bytes.size() - at >= kChunkHeadBytes && !data;) {
    const uint32_t size = LoadLe32(bytes, at + 4);
    const std::size_t body = at + kChunkHeadBytes;
    const std::size_t held = bytes.size() - body;  // checked by subtraction: no overflow
    if (IdAt(bytes, at, "fmt ")) {
      // `size` is what the chunk claims and `held` what the file still has; both must cover the 16
      // bytes read below.
      if (size < kFmtBytes || held < kFmtBytes) {
        *error = "a broken header: the fmt chunk holds fewer than 16 bytes";
        return std::nullopt;
      }
      sound.format = LoadLe16(bytes, body);
      sound.channels = LoadLe16(bytes, body + 2);
      sound.rate = LoadLe32(bytes, body + 4);
      sound.bits = LoadLe16(bytes, body + 14);
      if (sound.format == kExtensible) {
        // The sub-format's tag lies at bytes 24 and 25, hence 26. A shorter chunk gives tag 0,
        // which Described words as compressed.
        sound.format = size >= 26 && held >= 26 ? LoadLe16(bytes, body + 24) : 0;
      }
      fmt = true;
    } else if (IdAt(bytes, at, "data")) {
      if (size > held) {
        *error = "a broken file: the data chunk holds " + std::to_string(size) +
                 " bytes, the file " + std::to_string(held) + " after its header";
        return std::nullopt;
      }
      sound.samples = bytes.subspan(body, size);
      data = true;
    }
    // Leaves before the addition below, so `at` moves only over bytes the file has.
    if (size > held) break;
    // An odd chunk has a padding byte: with its head at 12 and size 5, the body starts at 20 and
    // the next head is at 26, not 25.
    at = body + size + (size & 1);
    // When the file ends without that padding byte, `at` is one past the end and the loop's
    // subtraction would wrap.
    if (at > bytes.size()) break;
  }
  if (!fmt) {
    *error = "a broken header: no fmt chunk before the data";
    return std::nullopt;
  }
  if (!data) {
    *error = "a broken file: no data chunk";
    return std::nullopt;
  }
  return sound;
}

bool StartsWithWavHeader(std::span<const uint8_t> bytes) {
  if (!RiffWave(bytes) || bytes.size() - kHeadBytes < kChunkHeadBytes) return false;
  // The first chunk must lie whole in `bytes`; the line above has made sure that neither
  // subtraction wraps.
  return LoadLe32(bytes, kHeadBytes + 4) <= bytes.size() - kHeadBytes - kChunkHeadBytes;
}

}  // namespace unpack::inspect

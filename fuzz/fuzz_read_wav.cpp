// The WAV reader of romfiles-inspect (inspect/formats/wav): a sound's WAV
// file as an editor saves it back into an export, and the test import makes
// of a raw sound file for a WAV saved under its name.
//
// Input: the file's bytes.
//
// Properties: reading neither crashes nor reads outside the bytes. A file
// that does not read gives one line of reason ("no RIFF WAVE header" exactly
// when it does not start "RIFF", a size, "WAVE"). A file that reads starts
// with a whole header (StartsWithWavHeader), its samples are the body of a
// "data" chunk within the file, its description is one line, and it reads to
// the same sound with more bytes after it (an editor's trailing chunks). A
// sound of a page's form (8-bit unsigned mono PCM), written again by the
// export's WAV writer, reads to the same samples and rate. With
// FUZZ_EXPECT_SOUNDS=1 (the seed replay's), every input must read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fileio/byte_order.hpp"
#include "fuzz/harness.hpp"
#include "inspect/formats/wav.hpp"
#include "inspect/kinds/pages.hpp"

namespace {

using unpack::inspect::WavSound;

// The longest reason: the data chunk's size and what the file holds, each
// up to ten digits, in a line of about 60 bytes.
constexpr std::size_t kMostErrorBytes = 100;

// A chunk an editor may write after the samples.
constexpr uint8_t kTrailingChunk[] = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'i', 'n', 'f', 'o'};

bool OneLine(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return !text.empty();
}

bool Same(const WavSound& a, const WavSound& b) {
  return a.format == b.format && a.channels == b.channels && a.bits == b.bits && a.rate == b.rate &&
         a.samples.size() == b.samples.size() &&
         std::memcmp(a.samples.data(), b.samples.data(), a.samples.size()) == 0;
}

// The samples lie in the file, right after a "data" chunk's id and a size
// that is theirs.
void CheckSamplesInFile(const WavSound& sound, std::span<const uint8_t> bytes) {
  const uint8_t* begin = bytes.data();
  const uint8_t* at = sound.samples.data();
  FUZZ_CHECK(at >= begin + 20 && at <= begin + bytes.size());
  const std::size_t offset = static_cast<std::size_t>(at - begin);
  FUZZ_CHECK(sound.samples.size() <= bytes.size() - offset);
  FUZZ_CHECK(std::memcmp(at - 8, "data", 4) == 0);
  FUZZ_CHECK(unpack::LoadLe32(bytes, offset - 4) == sound.samples.size());
}

// A page's sound written as export writes it reads back to its samples.
void CheckRoundTrip(const WavSound& sound) {
  if (!sound.PageBytes() || sound.rate > uint32_t{std::numeric_limits<int>::max()}) return;
  const std::vector<uint8_t> wav =
      unpack::inspect::Wav(sound.samples, static_cast<int>(sound.rate));
  FUZZ_CHECK(unpack::inspect::StartsWithWavHeader(wav));
  std::string error;
  const std::optional<WavSound> again = unpack::inspect::ParseWav(wav, &error);
  FUZZ_CHECK(again.has_value() && again->PageBytes());
  FUZZ_CHECK(Same(*again, sound));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  std::string error;
  const std::optional<WavSound> sound = unpack::inspect::ParseWav(bytes, &error);
  const bool riff_wave =
      size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
  static const bool expect_sounds = std::getenv("FUZZ_EXPECT_SOUNDS") != nullptr;
  FUZZ_CHECK(sound || !expect_sounds);
  if (!sound) {
    FUZZ_CHECK(OneLine(error) && error.size() <= kMostErrorBytes);
    FUZZ_CHECK((error == "no RIFF WAVE header") == !riff_wave);
    return 0;
  }
  FUZZ_CHECK(error.empty() && riff_wave);
  FUZZ_CHECK(unpack::inspect::StartsWithWavHeader(bytes));
  CheckSamplesInFile(*sound, bytes);
  FUZZ_CHECK(OneLine(sound->Described()));
  FUZZ_CHECK(sound->PageBytes() ==
             (sound->format == 1 && sound->channels == 1 && sound->bits == 8));

  std::vector<uint8_t> longer(bytes.begin(), bytes.end());
  longer.insert(longer.end(), std::begin(kTrailingChunk), std::end(kTrailingChunk));
  const std::optional<WavSound> with_more = unpack::inspect::ParseWav(longer, &error);
  FUZZ_CHECK(with_more.has_value());
  FUZZ_CHECK(with_more->samples.data() - longer.data() == sound->samples.data() - data);
  FUZZ_CHECK(Same(*with_more, *sound));
  CheckRoundTrip(*sound);
  return 0;
}

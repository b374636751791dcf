// 256-colour palettes for the contact sheets and the export: the default
// palette of VGA mode 13h, built from its structure, palettes read from a
// file, and the colours given to map words.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace unpack::inspect {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
using Palette = std::array<Rgb, 256>;

// A colour with its opacity, as sheets and map tilesets are drawn in.
struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

// A distinct colour for every 16-bit map word (an injective mapping; nearby
// values get unlike colours).
Rgba MapValueColour(uint16_t value);

// Entries 0-15 the 16 EGA colours, 16-31 a grey ramp, 32-247 nine runs of 24
// hues (three intensities, each at three saturations), 248-255 black. The
// 6-bit DAC values are widened to 8 bits.
Palette DefaultPalette();

// How the values of a raw 768-byte palette are taken: 6-bit DAC values
// (0-63, widened to 8 bits) or 8-bit values. kGuess takes them as 6-bit when
// every value is at most 63, and says so in the note.
enum class PaletteBits { kGuess, kSix, kEight };

// A palette file, one of:
//  - raw: 768 bytes of RGB triples, 6-bit or 8-bit as `bits` says;
//  - ACT: 772 bytes, 768 bytes of 8-bit RGB, then a big-endian 16-bit count of
//    the colours used (1 to 256) and a 16-bit transparent index (ignored);
//  - JASC-PAL text: "JASC-PAL", "0100", a count of 1 to 256, then that many
//    lines "R G B" of values 0-255;
//  - GIMP palette text: "GIMP Palette", optional "Name:" and "Columns:" lines
//    and "#" comments, then up to 256 lines "R G B" with an optional name.
// Entries a file leaves out are black. `bits` other than kGuess applies to
// raw files only; for any other format it is an error. Gives nullopt and a
// reason in `error` for anything else; `note`, when given, receives the
// format read and any guess made.
std::optional<Palette> ParsePalette(std::span<const uint8_t> bytes, std::string* error,
                                    PaletteBits bits = PaletteBits::kGuess,
                                    std::string* note = nullptr);
// The most bytes a palette file may have. Its 256 colours take 768 or 772
// bytes, or a text line each (a GIMP palette's with a name: under 10 KB in
// all); 64 KiB leaves room for an editor's comments.
inline constexpr uint64_t kPaletteMostBytes = 64 * 1024;

// Reads the file (a regular file of at most kPaletteMostBytes) and parses it;
// a file that cannot be read gives the system's reason.
std::optional<Palette> ReadPalette(const std::filesystem::path& path, std::string* error,
                                   PaletteBits bits = PaletteBits::kGuess,
                                   std::string* note = nullptr);

// The palette with a colour of its own at every index: the first index of
// each colour keeps it, and each repeat takes the nearest colour no other
// index has that differs only in the low two bits of each channel (a 6-bit
// palette widened to 8 bits reads back the same: its values keep their top
// six bits). Only when those 63 neighbours are all taken does a repeat move
// further, to the nearest free colour.
Palette DistinctColours(const Palette& palette);

// The texts of palette files: JASC-PAL and GIMP palette, 256 colours each.
std::string JascPaletteText(const Palette& palette);
std::string GimpPaletteText(const Palette& palette, const std::string& name);

}  // namespace unpack::inspect

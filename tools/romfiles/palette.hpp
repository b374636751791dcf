// 256-colour palettes for the contact sheets: the default palette of VGA
// mode 13h, built from its structure, and palettes read from a file.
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

// Entries 0-15 the 16 EGA colours, 16-31 a grey ramp, 32-247 nine runs of 24
// hues (three intensities, each at three saturations), 248-255 black. The
// 6-bit DAC values are widened to 8 bits.
Palette DefaultPalette();

// A palette file: 768 bytes of RGB triples, 6-bit (every value at most 63)
// or 8-bit; or a JASC-PAL text file ("JASC-PAL", "0100", a count of 1 to 256,
// then that many lines "R G B" of values 0-255; entries it leaves out are
// black). Gives nullopt and a reason in `error` for anything else.
std::optional<Palette> ParsePalette(std::span<const uint8_t> bytes, std::string* error);
std::optional<Palette> ReadPalette(const std::filesystem::path& path, std::string* error);

}  // namespace unpack::inspect

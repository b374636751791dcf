#include "tools/romfiles/palette.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace unpack::inspect {
namespace {

uint8_t Widen6(int value) {
  return static_cast<uint8_t>((value * 255 + 31) / 63);
}

Rgb Dac(int r, int g, int b) {
  return {Widen6(r), Widen6(g), Widen6(b)};
}

// One run of 24 hues from blue through magenta, red, yellow, green and cyan
// back towards blue. `step` holds the five component levels from the lowest
// (the run's saturation) to the highest (its intensity).
void HueRun(const std::array<int, 5>& step, Rgb* out) {
  const int lo = step[0], hi = step[4];
  for (int i = 0; i < 4; ++i) {
    const int up = step[i], down = step[4 - i];
    out[i] = Dac(up, lo, hi);         // blue -> magenta: red rises
    out[4 + i] = Dac(hi, lo, down);   // magenta -> red: blue falls
    out[8 + i] = Dac(hi, up, lo);     // red -> yellow: green rises
    out[12 + i] = Dac(down, hi, lo);  // yellow -> green: red falls
    out[16 + i] = Dac(lo, hi, up);    // green -> cyan: blue rises
    out[20 + i] = Dac(lo, down, hi);  // cyan -> blue: green falls
  }
}

std::optional<Palette> ParseJasc(const std::string& text, std::string* error) {
  std::istringstream in(text);
  std::string magic, version;
  int count = 0;
  if (!(in >> magic >> version >> count) || magic != "JASC-PAL" || version != "0100") {
    *error = "not a JASC-PAL file (expected the lines JASC-PAL, 0100 and a colour count)";
    return std::nullopt;
  }
  if (count < 1 || count > 256) {
    *error = "JASC-PAL colour count " + std::to_string(count) + " is not 1 to 256";
    return std::nullopt;
  }
  Palette palette{};
  for (int i = 0; i < count; ++i) {
    int rgb[3];
    for (int& c : rgb) {
      if (!(in >> c) || c < 0 || c > 255) {
        *error = "JASC-PAL colour " + std::to_string(i) + " is not three values 0 to 255";
        return std::nullopt;
      }
    }
    palette[i] = {static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]),
                  static_cast<uint8_t>(rgb[2])};
  }
  std::string rest;
  if (in >> rest) {
    *error = "JASC-PAL file holds more than its " + std::to_string(count) + " colours";
    return std::nullopt;
  }
  return palette;
}

}  // namespace

Palette DefaultPalette() {
  Palette p{};
  // EGA: bit 0 blue, bit 1 green, bit 2 red, bit 3 bright; colour 6 is brown.
  for (int i = 0; i < 16; ++i) {
    const int base = i & 8 ? 21 : 0, on = i & 8 ? 63 : 42;
    p[i] = Dac(i & 4 ? on : base, i & 2 ? on : base, i & 1 ? on : base);
  }
  p[6] = Dac(42, 21, 0);
  constexpr int kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = Dac(kGreys[i], kGreys[i], kGreys[i]);
  // Intensities 63, 28 and 16, each at high, medium and low saturation.
  constexpr std::array<int, 5> kRuns[9] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  for (int run = 0; run < 9; ++run) HueRun(kRuns[run], &p[32 + 24 * run]);
  return p;  // 248-255 stay black
}

std::optional<Palette> ParsePalette(std::span<const uint8_t> bytes, std::string* error) {
  const std::string_view magic = "JASC-PAL";
  if (bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin())) {
    return ParseJasc(std::string(bytes.begin(), bytes.end()), error);
  }
  if (bytes.size() != 768) {
    *error = "palette of " + std::to_string(bytes.size()) +
             " bytes is neither 768 bytes of RGB nor a JASC-PAL file";
    return std::nullopt;
  }
  const bool six_bit = std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b <= 63; });
  Palette palette{};
  for (int i = 0; i < 256; ++i) {
    const auto c = bytes.subspan(3 * i, 3);
    palette[i] = six_bit ? Dac(c[0], c[1], c[2]) : Rgb{c[0], c[1], c[2]};
  }
  return palette;
}

std::optional<Palette> ReadPalette(const std::filesystem::path& path, std::string* error) {
  std::error_code ignored;
  std::ifstream in(path, std::ios::binary);
  if (!std::filesystem::is_regular_file(path, ignored) || !in) {
    *error = "cannot read the palette file";
    return std::nullopt;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  return ParsePalette(bytes, error);
}

}  // namespace unpack::inspect

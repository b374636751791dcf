/*
 * Reads 256-colour palettes from several file formats, writes two of them, and makes colours of
 * its own. ReadPalette loads a file and ParsePalette picks a parser, first by the opening text and
 * then by the size. The parsers return nullopt with `error` set on bad input, and leave entries
 * the file does not give black. DistinctColours replaces repeated colours through a search that
 * widens from the original, sharing one set of colours in use. DefaultPalette and MapValueColour
 * compute their colours without any file.
 */
#include "inspect/formats/palette.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <unordered_set>
#include <vector>

#include "fileio/byte_order.hpp"
#include "inspect/formats/file_bytes.hpp"

namespace unpack::inspect {
namespace {

// Scales 0 to 63 onto 0 to 255, where adding 31 before the division rounds to the nearest: 16
// gives 4111 / 63 = 65 (64.76 exactly), and 63 gives 255. A value above 63 would wrap in the cast:
// 64 gives 259, stored as 3.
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
    // `up` takes steps 0 to 3 and `down` steps 4 to 1, so each stretch of four stops one step
    // short of the corner colour that opens the next. With steps 0, 16, 31, 47, 63, out[3] is (47,
    // 0, 63) and out[4] is magenta, (63, 0, 63).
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
  // Extraction by >> skips any white space, so LF and CRLF files read alike. The whole first word
  // must match, although the caller compared only its beginning.
  if (!(in >> magic >> version >> count) || magic != "JASC-PAL" || version != "0100") {
    *error = "not a JASC-PAL file (expected the lines JASC-PAL, 0100 and a colour count)";
    return std::nullopt;
  }
  // This range check also keeps the loop below inside the palette.
  if (count < 1 || count > 256) {
    *error = "JASC-PAL colour count " + std::to_string(count) + " is not 1 to 256";
    return std::nullopt;
  }
  Palette palette{};
  for (int i = 0; i < count; ++i) {
    int rgb[3];
    for (int& c : rgb) {
      // Running out of text fails the extraction too, so a file with too few colours ends here,
      // naming the first incomplete one, counted from 0.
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

// "R G B" with each value 0 to 255, then anything (a colour name).
bool ParseRgbLine(const std::string& line, Rgb* colour) {
  std::istringstream in(line);
  int rgb[3];
  for (int& c : rgb) {
    // `colour` is written only after all three values pass, and whatever follows the third is
    // never looked at.
    if (!(in >> c) || c < 0 || c > 255) return false;
  }
  *colour = {static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]),
             static_cast<uint8_t>(rgb[2])};
  return true;
}

std::optional<Palette> ParseGimp(const std::string& text, std::string* error) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // "GIMP Palette", checked by the caller
  Palette palette{};
  int count = 0, line_number = 1;
  while (std::getline(in, line)) {
    ++line_number;
    // getline leaves the CR of a CRLF file, and without this a blank line would hold "\r" and be
    // taken for a bad colour.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#' || line.rfind("Name:", 0) == 0 ||
        line.rfind("Columns:", 0) == 0) {
      continue;
    }
    // Tested after the skips and before the write, so blank or comment lines may follow the 256th
    // colour but another colour cannot run past the palette.
    if (count == 256) {
      *error = "GIMP palette holds more than 256 colours";
      return std::nullopt;
    }
    if (!ParseRgbLine(line, &palette[count])) {
      *error = "GIMP palette line " + std::to_string(line_number) + " is not three values 0 to 255";
      return std::nullopt;
    }
    ++count;
  }
  if (count == 0) {
    *error = "GIMP palette holds no colours";
    return std::nullopt;
  }
  return palette;
}

// Needs the 772 bytes the caller checked for: 768 of colours, then the count with its high byte
// first, so 01 00 is 256. The last two bytes are not read.
std::optional<Palette> ParseAct(std::span<const uint8_t> bytes, std::string* error) {
  const int count = LoadBe16(bytes, 768);
  if (count < 1 || count > 256) {
    *error = "ACT colour count " + std::to_string(count) + " is not 1 to 256";
    return std::nullopt;
  }
  Palette palette{};
  for (int i = 0; i < count; ++i) palette[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
  return palette;
}

std::optional<Palette> ParseRaw(std::span<const uint8_t> bytes, PaletteBits bits,
                                std::string* error, std::string* note) {
  // One value above 63 settles the question, as 6-bit levels cannot reach it. Under kSix it is an
  // error; under kGuess it makes the whole palette 8-bit.
  const auto above = std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b > 63; });
  if (bits == PaletteBits::kSix && above != bytes.end()) {
    *error = "value " + std::to_string(*above) + " at byte " +
             std::to_string(above - bytes.begin()) + " is above 63: not a 6-bit palette";
    return std::nullopt;
  }
  // A dark 8-bit palette with no value above 63 is also guessed as 6-bit, which is why the note
  // names the option that overrides the guess.
  const bool six_bit =
      bits == PaletteBits::kSix || (bits == PaletteBits::kGuess && above == bytes.end());
  if (note != nullptr) {
    *note = "768 bytes of raw RGB";
    if (bits == PaletteBits::kGuess) {
      *note += six_bit ? ", every value at most 63: taken as 6-bit (--palette-bits 8 takes them "
                         "as 8-bit)"
                       : ", values above 63: taken as 8-bit";
    } else {
      *note += six_bit ? ", 6-bit values" : ", 8-bit values";
    }
  }
  Palette palette{};
  for (int i = 0; i < 256; ++i) {
    const auto c = bytes.subspan(3 * i, 3);
    palette[i] = six_bit ? Dac(c[0], c[1], c[2]) : Rgb{c[0], c[1], c[2]};
  }
  return palette;
}

// Packs a colour into one integer so that a set can hold it: (1, 2, 3) becomes 0x010203. Different
// colours give different keys.
uint32_t Key(Rgb c) {
  return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
}

// The squared distance orders colours as the true one would, without a root; its maximum, 3 * 255
// * 255 = 195075, fits an int.
int Distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// The nearest colour to `c` that is not in `used`, among `candidates`;
// nullopt when all are used. Ties go to the first candidate.
std::optional<Rgb> NearestFree(Rgb c, const std::vector<Rgb>& candidates,
                               const std::unordered_set<uint32_t>& used) {
  std::optional<Rgb> best;
  for (const Rgb& candidate : candidates) {
    if (used.count(Key(candidate)) != 0) continue;
    // The strict comparison keeps the earlier candidate on a tie, so the result depends on the
    // order in which the lists are built.
    if (!best || Distance(c, candidate) < Distance(c, *best)) best = candidate;
  }
  return best;
}

// The colours that keep the top six bits of each channel of `c`.
std::vector<Rgb> LowBitNeighbours(Rgb c) {
  std::vector<Rgb> out;
  for (int r = 0; r < 4; ++r) {
    for (int g = 0; g < 4; ++g) {
      for (int b = 0; b < 4; ++b)
        out.push_back({static_cast<uint8_t>((c.r & ~3) | r), static_cast<uint8_t>((c.g & ~3) | g),
                       static_cast<uint8_t>((c.b & ~3) | b)});
    }
  }
  return out;
}

// The colours at Chebyshev distance `d` from `c`, inside the RGB cube.
std::vector<Rgb> Shell(Rgb c, int d) {
  std::vector<Rgb> out;
  const auto in = [](int v) { return v >= 0 && v <= 255; };
  for (int r = c.r - d; r <= c.r + d; ++r) {
    for (int g = c.g - d; g <= c.g + d; ++g) {
      for (int b = c.b - d; b <= c.b + d; ++b) {
        // At least one channel must differ by exactly `d`; colours with smaller differences belong
        // to an earlier shell. Away from the cube's edges, d = 1 gives 26 colours.
        const bool on_shell =
            std::abs(r - c.r) == d || std::abs(g - c.g) == d || std::abs(b - c.b) == d;
        if (on_shell && in(r) && in(g) && in(b))
          out.push_back(
              {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
      }
    }
  }
  return out;
}

// A colour for a repeat of `c`: a free low-bit neighbour, else the nearest
// free colour further out (256 indices never fill a shell).
Rgb FreeColourNear(Rgb c, const std::unordered_set<uint32_t>& used) {
  if (const std::optional<Rgb> near = NearestFree(c, LowBitNeighbours(c), used)) return *near;
  // No upper bound is needed: `used` holds at most one colour per palette index, far fewer than
  // the cube, and each colour of the cube lies on some shell. Shells go by the largest channel
  // difference, so (2, 2, 2) away is tried before (3, 0, 0).
  for (int d = 1;; ++d) {
    if (const std::optional<Rgb> far = NearestFree(c, Shell(c, d), used)) return *far;
  }
}

bool StartsWith(std::span<const uint8_t> bytes, std::string_view text) {
  // The size is compared first so that std::equal cannot read past a short file.
  return bytes.size() >= text.size() && std::equal(text.begin(), text.end(), bytes.begin());
}

}  // namespace

Palette DefaultPalette() {
  Palette p{};
  // EGA: bit 0 blue, bit 1 green, bit 2 red, bit 3 bright; colour 6 is brown.
  for (int i = 0; i < 16; ++i) {
    // Bright colours raise the unlit channels as well: index 9 is (21, 21, 63), which Dac widens
    // to (85, 85, 255).
    const int base = i & 8 ? 21 : 0, on = i & 8 ? 63 : 42;
    p[i] = Dac(i & 4 ? on : base, i & 2 ? on : base, i & 1 ? on : base);
  }
  // The loop made index 6 a dark yellow, (42, 42, 0), so this must come after it.
  p[6] = Dac(42, 21, 0);
  constexpr int kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = Dac(kGreys[i], kGreys[i], kGreys[i]);
  // Intensities 63, 28 and 16, each at high, medium and low saturation.
  constexpr std::array<int, 5> kRuns[9] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // Nine runs of 24 fill indices 32 to 247: the last starts at 32 + 24 * 8 = 224.
  for (int run = 0; run < 9; ++run) HueRun(kRuns[run], &p[32 + 24 * run]);
  return p;  // 248-255 stay black
}

Palette DistinctColours(const Palette& palette) {
  std::unordered_set<uint32_t> used;
  std::vector<std::size_t> repeats;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    // Every original colour enters `used` before any replacement is chosen, so a replacement
    // cannot take a colour that a later index holds. The first index with a colour keeps it.
    if (!used.insert(Key(palette[i])).second) repeats.push_back(i);
  }
  Palette out = palette;
  for (const std::size_t i : repeats) {
    // A repeat of black becomes (0, 0, 1) if that is free: it ties with (0, 1, 0) and (1, 0, 0)
    // but is listed first.
    out[i] = FreeColourNear(palette[i], used);
    // Without this, the next repeat of the same colour would get the same replacement.
    used.insert(Key(out[i]));
  }
  return out;
}

std::string JascPaletteText(const Palette& palette) {
  std::string text = "JASC-PAL\r\n0100\r\n256\r\n";
  for (const Rgb& c : palette)
    text += std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + "\r\n";
  return text;
}

// `name` is written as it is and must stay on one line, since ParseGimp would try to read a second
// line as a colour.
std::string GimpPaletteText(const Palette& palette, const std::string& name) {
  std::string text = "GIMP Palette\nName: " + name + "\nColumns: 16\n#\n";
  char line[40];
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const Rgb c = palette[i];
    // The longest line, "255 255 255", a tab, "Index 255" and a newline, takes 22 characters and a
    // terminator, well within the buffer.
    std::snprintf(line, sizeof line, "%3d %3d %3d\tIndex %zu\n", c.r, c.g, c.b, i);
    text += line;
  }
  return text;
}

std::optional<Palette> ParsePalette(std::span<const uint8_t> bytes, std::string* error,
                                    PaletteBits bits, std::string* note) {
  // The opening text is tested before the size, so a JASC-PAL or GIMP file that happens to be 768
  // or 772 bytes long is still read as text. ACT is recognised by its size alone.
  const char* text_format = StartsWith(bytes, "JASC-PAL")       ? "JASC-PAL"
                            : StartsWith(bytes, "GIMP Palette") ? "GIMP palette"
                            : bytes.size() == 772               ? "ACT"
                                                                : nullptr;
  if (text_format != nullptr) {
    if (bits != PaletteBits::kGuess) {
      *error = std::string("--palette-bits applies to raw 768-byte palettes, not to this ") +
               text_format + " file (its values are 8-bit)";
      return std::nullopt;
    }
    // Set before parsing, so the note names the format even when the parser then refuses the file.
    if (note != nullptr) *note = std::string(text_format) + " file";
    const std::string text(bytes.begin(), bytes.end());
    if (StartsWith(bytes, "JASC-PAL")) return ParseJasc(text, error);
    if (StartsWith(bytes, "GIMP Palette")) return ParseGimp(text, error);
    return ParseAct(bytes, error);
  }
  if (bytes.size() != 768) {
    *error = "palette of " + std::to_string(bytes.size()) +
             " bytes is none of: 768 bytes of RGB, a 772-byte ACT file, a JASC-PAL or a GIMP "
             "palette file";
    return std::nullopt;
  }
  return ParseRaw(bytes, bits, error, note);
}

std::optional<Palette> ReadPalette(const std::filesystem::path& path, std::string* error,
                                   PaletteBits bits, std::string* note) {
  std::vector<uint8_t> bytes;
  const FileRead read = ReadFile(path, &bytes, kPaletteMostBytes);
  if (!read.ok()) {
    *error = ReadFaultText(read, FaultWords::kNamed, "more than a palette file holds");
    return std::nullopt;
  }
  return ParsePalette(bytes, error, bits, note);
}

Rgba MapValueColour(uint16_t value) {
  // Xor-shifts and odd multipliers each permute the 16-bit values, so the
  // mix is a permutation that scatters neighbouring values; it is spread over
  // red, green and blue as 5, 6 and 5 bits. Word 0 stays near black.
  uint32_t m = value;
  // Value 0 stays 0 through every step and ends as (4, 2, 4). Value 1 becomes 0x6979, 0x69AB,
  // 0xC41F and finally 0xC4DB, which gives (196, 154, 220).
  m ^= m >> 8;
  m = m * 0x6979u & 0xFFFF;
  m ^= m >> 7;
  m = m * 0x235Du & 0xFFFF;
  m ^= m >> 8;
  // All 16 bits reach the colour, so different values never share one. The constant low bits place
  // each channel mid-way in its step, 4 of 8 or 2 of 4.
  return {static_cast<uint8_t>((m >> 11) << 3 | 4), static_cast<uint8_t>((m >> 5 & 63) << 2 | 2),
          static_cast<uint8_t>((m & 31) << 3 | 4), 255};
}

}  // namespace unpack::inspect

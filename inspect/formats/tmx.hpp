// Maps as Tiled maps (TMX, the editor's XML map format), written for export
// and read back for import.
//
// A map becomes one orthogonal map of 64 x 64 cells of kTmxTileSide pixels,
// with two tile layers, "plane0" and "plane1", and an embedded tileset that
// holds one tile for each distinct word value the two planes use, in rising
// order of value. Each tile is a square of the value's map colour (the colour
// of the map contact sheets) in the tileset image, and carries the word as its
// int property "value". The map's properties hold its "name" (printable
// text), "name-bytes" (all 16 name bytes in hexadecimal, including any after
// the terminating zero), and its "width" and "height".
//
// The reader takes what the editor writes when it saves such a map: layer
// data as CSV, as Base64 (uncompressed, or compressed with zlib, gzip or
// zstd), or as <tile gid> elements (a map saved as JSON is refused with
// kSaveAsTmx); tile flip bits are ignored (a tile of one
// colour looks the same flipped); further layers and tilesets are allowed. A
// cell's word is the "value" of its tile. XML goes through pugixml. No size
// from the file's attributes allocates: compressed layers decompress into a
// buffer of one layer's size, and a tileset holds only the tiles the file
// gives. A file of more than kTmxMostTags tags is refused before it is
// parsed, which bounds the parser's memory to a few times the file's bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace unpack::inspect {

inline constexpr int kTmxTileSide = 8;
// The most bytes a map file may have. The largest a map can need, 8192 tiles
// of distinct words saved by the editor one property a line, is under 1.3 MB.
inline constexpr uint64_t kTmxMostBytes = uint64_t{8} << 20;
// The most tags ('<') a map may have: that map has about 50,000.
inline constexpr std::size_t kTmxMostTags = std::size_t{1} << 17;
inline constexpr int kTmxTilesetColumns = 16;

struct TmxMap {
  int32_t width = 64, height = 64;  // the map header's values
  std::array<uint8_t, 16> name{};
  std::array<std::vector<uint16_t>, 2> planes;  // 4096 words each, row after row
};

// A map's two files, made in memory: the TMX text, which names its tileset
// image `tileset_name`, and that image.
struct TmxFiles {
  std::string text;
  std::vector<uint8_t> tileset;  // PNG
  std::string error;             // "" or why the image could not be made
};
TmxFiles EncodeTmx(const TmxMap& map, const std::string& tileset_name);

// Writes `map` as `tmx_path` and its tileset image as `tileset_path` (the
// TMX names it by its file name). Gives "" or the reason.
std::string WriteTmx(const TmxMap& map, const std::filesystem::path& tmx_path,
                     const std::filesystem::path& tileset_path);

// What to do with a map the editor saved as JSON (.tmj), which the reader
// refuses: the end of the line that says so.
inline constexpr char kSaveAsTmx[] = "open it in Tiled and save it as a TMX map (.tmx)";

// Reads a TMX file of at most kTmxMostBytes; nullopt with one reason per problem in `problems`
// ("plane0: cell (3,4): ..."), the file's name left to the caller.
std::optional<TmxMap> ReadTmx(const std::filesystem::path& path,
                              std::vector<std::string>* problems);
// The same on the file's text.
std::optional<TmxMap> ParseTmx(std::string_view text, std::vector<std::string>* problems);

// The distinct words of both planes in rising order: the tiles of the tileset.
std::vector<uint16_t> DistinctWords(const TmxMap& map);

}  // namespace unpack::inspect

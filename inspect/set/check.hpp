// The inspection tool's library: the structural checker of a converted set
// (the files the conversion writes under "romfiles/"), usable on its own by
// tests and fuzz harnesses, with no dependency beyond the standard library.
//
// The checker reads nothing but the converted files, through the views of
// converted_set.hpp, and trusts none of their bytes: every offset and size is
// compared against the length of its file before it is used. It reports each
// inconsistency as a Problem naming the file and the item, and describes what
// it found in a SetSummary that the renderer then draws from; an item of the
// summary is only ever one whose bytes lie inside its file. It checks the
// bytes the conversion wrote, not the conversion's code: it calls none of the
// converter's writers.
//
// The converted formats, and every invariant checked here, are written down
// in docs/FORMAT.md.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/variants.hpp"
#include "inspect/set/converted_set.hpp"

namespace unpack::inspect {

using Bytes = std::vector<uint8_t>;

// The base names of the converted files, in conversion order.
inline constexpr std::string_view kFileBases[] = {"audiohed", "maphead",  "gamemaps",
                                                  "vgahead",  "vgagraph", "vswap"};

// "<file>: <item>: <what>", e.g.
// "romfiles/vswap.kra: page 7: offset 4098 is not a multiple of 4".
struct Problem {
  std::string file;  // the file's path as the caller named its folder
  std::string item;  // "header", "map N", "chunk N", "page N", "sprite N"
  std::string what;
};
// The problem as one line to print: each part as shown text (shown_text.hpp),
// cut at kShownPathBytes, so that nothing a file holds can break the line or
// reach the terminal raw.
std::string FormatProblem(const Problem& problem);

// The bytes of every converted file that is present; an absent file is not checked.
struct ConvertedFiles {
  std::optional<Bytes> audiohed, maphead, gamemaps, vgahead, vgagraph, vswap;
};

// The bytes of a file that may be absent: none when it is.
inline std::span<const uint8_t> BytesOf(const std::optional<Bytes>& file) {
  return file ? std::span<const uint8_t>(*file) : std::span<const uint8_t>();
}
// The graphics header and data of a set, as one view.
inline GraphicsView GraphicsViewOf(const ConvertedFiles& files) {
  return GraphicsView(BytesOf(files.vgahead), BytesOf(files.vgagraph));
}

struct FileSize {
  std::string name;  // "vswap.kra"
  uint64_t bytes = 0;
};

struct MapInfo {
  int slot = 0;                // slot in the map header table; the map's index when it is absent
  uint32_t header_offset = 0;  // of its 48-byte header in gamemaps
  int32_t width = 0, height = 0;
  std::string name;  // the name bytes up to the first zero byte
  // Offsets in gamemaps of planes 0 and 1, set only when a whole plane lies there.
  std::optional<uint32_t> plane_offset[MAP_PLANES];
};

struct ChunkInfo {
  uint32_t offset = 0, length = 0;
  bool inside = false;  // the whole chunk lies inside vgagraph
};

struct PictureInfo {
  int chunk = 0;  // PIC_FIRST + the picture's index
  uint16_t width = 0, height = 0;
  // The chunk is inside the data and holds at least width x height bytes.
  bool drawable = false;
};

struct GraphicsSummary {
  int chunk_count = 0;                // header entries minus one
  std::vector<ChunkInfo> chunks;      // one per chunk the header describes
  std::vector<PictureInfo> pictures;  // from chunk 0, as far as it holds entries
  bool tiles_drawable = false;        // the tile block is inside the data and whole
  std::vector<std::string> notes;     // content that does not fit (not structural)
};

enum class PageKind { kTexture, kSprite, kSound };
const char* PageKindName(PageKind kind);  // "texture", "sprite", "sound"

struct PageInfo {
  int index = 0;  // page index
  PageKind kind = PageKind::kTexture;
  int kind_index = 0;   // index among the pages of its kind: the sprite or sound number
  uint32_t offset = 0;  // 0: no data
  uint32_t length = 0;  // bytes up to the next page's data or the end; 0 when unknown
};

struct PageSummary {
  int32_t page_count = 0, sprite_start = 0, sound_start = 0;
  std::vector<PageInfo> pages;  // the pages whose offset entry lies inside the file
  int present[3] = {0, 0, 0};   // pages with data, by kind
  int total[3] = {0, 0, 0};     // pages, by kind
};

struct SetSummary {
  std::vector<FileSize> files;  // present files, in conversion order
  std::optional<uint64_t> audio_words;
  bool has_maps = false;  // maphead or gamemaps is present
  std::vector<MapInfo> maps;
  std::optional<GraphicsSummary> graphics;
  std::optional<PageSummary> pages;
};

struct CheckResult {
  std::vector<Problem> problems;
  SetSummary summary;
  bool ok() const { return problems.empty(); }
};

// Checks files already in memory; `folder` prefixes the file names in problems
// ("romfiles/" gives "romfiles/vswap.kra").
CheckResult CheckConvertedFiles(const ConvertedFiles& files, const Variant& variant,
                                std::string_view folder = "romfiles/");

// Reads the variant's converted files that are present in `dir`. A name that
// exists but cannot be read whole (a folder, no permission) is a problem.
ConvertedFiles ReadConvertedFiles(const std::filesystem::path& dir, const Variant& variant,
                                  std::vector<Problem>* problems);

// A converted set read and checked: its files and the problems, the
// reader's first, then the checker's (whose file names start with `dir`).
struct CheckedSet {
  ConvertedFiles files;
  CheckResult check;
};
// ReadConvertedFiles and CheckConvertedFiles together: every operation that
// reads a converted set reads it so.
CheckedSet ReadCheckedSet(const std::filesystem::path& dir, const Variant& variant);
// The same, for the check alone.
CheckResult CheckConvertedSet(const std::filesystem::path& dir, const Variant& variant);

// A file whose size tells an input set from a converted one.
struct SizeSign {
  const char* base;  // "maphead"
  uint64_t input, converted;
};
// The map header table (the RLEW tag and 60 offsets as input, 60 offsets
// converted) and the graphics header (3 bytes an entry as input, 4
// converted): what identify and check tell the two kinds of set by, beside
// the graphics dictionary, which only an input set has.
std::array<SizeSign, 2> InputOrConvertedSizes(const Variant& variant);

// The variants that have at least one converted file in `dir`.
std::vector<const Variant*> VariantsPresent(const std::filesystem::path& dir);

}  // namespace unpack::inspect

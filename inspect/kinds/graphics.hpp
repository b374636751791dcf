// Graphics in an export: chunk 0 (the picture size table) and every chunk
// that is neither a picture nor the tile block as chunks/chunk-NNN.bin, each
// picture as pictures/chunk-NNN.png (its bytes past the picture as
// chunk-NNN-tail.bin; one that cannot be drawn as chunk-NNN.bin), the tiles
// as tiles/tile-NN.png, and one entry per chunk in the list "chunks" of
// index.json. Export writes them and import reads them back through the
// field names below.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/variants.hpp"
#include "graphics/vgagraph_writer.hpp"
#include "inspect/kinds/export_folder.hpp"
#include "inspect/kinds/export_images.hpp"
#include "inspect/kinds/item.hpp"
#include "inspect/kinds/sheet_plan.hpp"

namespace unpack::inspect {

// The fields of a graphics chunk's index entry.
namespace chunk_entry {
inline constexpr char kList[] = "chunks";  // the member of index.json that lists them
inline constexpr char kChunk[] = "chunk";
inline constexpr char kLeftOut[] = "left_out";  // why a chunk was not exported
inline constexpr char kKind[] = "kind";         // "picture sizes", "picture", "tiles", "other"
inline constexpr char kFile[] = "file";
inline constexpr char kFiles[] = "files";         // the tile block's tile images
inline constexpr char kTail[] = "tail";           // the bytes of a chunk past its picture
inline constexpr char kNotDrawn[] = "not_drawn";  // why a picture is exported as bytes
inline constexpr char kWidth[] = "width";
inline constexpr char kHeight[] = "height";
inline constexpr char kBytes[] = "bytes";
}  // namespace chunk_entry

// The kinds of chunk asked for.
struct GraphicsKinds {
  bool chunks = true, pictures = true, tiles = true;
};

struct GraphicsExport {
  Json entries = Json::array();             // one per chunk written
  int chunks = 0, pictures = 0, tiles = 0;  // the files of each kind
};

// Writes the chunks of the kinds asked for; nullopt without the graphics
// files. A chunk that does not lie in its file goes to `left_out`, as does a
// picture or tile block exported as bytes.
std::optional<GraphicsExport> ExportGraphics(const ConvertedFiles& files, const SetSummary& summary,
                                             const Variant& v, GraphicsKinds kinds,
                                             const Palette& palette, ExportWriter& writer,
                                             std::vector<std::string>& left_out);

// The chunks an export holds, read from their files.
struct GraphicsSources {
  std::vector<Bytes> chunks;           // chunk 0 with the sizes of the pictures as read
  std::string tile_file = kIndexFile;  // the tile block's file, when not its tiles'
  // The pictures read at a size other than the exported table's: chunk, file.
  std::vector<std::pair<int, std::string>> resized;
};

// Reads the entries of index.json's "chunks" and the files they name;
// nullopt after reporting every problem to `folder`. A picture whose image
// has another size than chunk 0 gives it (1 to 65535 each way, the width a
// multiple of 4, as the converter reorders only those) has its entry of
// chunk 0 rewritten; the other images keep their fixed sizes.
std::optional<GraphicsSources> ReadGraphics(const Json& index, const Variant& v,
                                            const ExportFolder& folder, const ColourMatch& match);

// The graphics header, dictionary and data file of the chunks; nullopt after
// reporting the fault to `folder` (coded data past the header's reach names
// the largest picture read at a new size, or else `vgagraph_path`).
std::optional<GraphicsFiles> EncodeGraphicsSources(const GraphicsSources& sources, const Variant& v,
                                                   const ExportFolder& folder,
                                                   const std::string& vgagraph_path);

// The chunks as items: a tile block that splits into whole tiles one item
// per tile, a picture the checker can draw (or whose exported image was a
// PNG of a size its bytes hold) with its width and height, any other chunk
// as bytes. Of an export, only the chunks whose entry names a file.
void ConvertedGraphicsItems(const ConvertedFiles& files, const SetSummary& summary,
                            const Variant& v, std::vector<Item>* items);
void ExportGraphicsItems(const Json& index, const Variant& v, const GraphicsSources& sources,
                         std::vector<Item>* items);

// The graphics' part of check's summary: "graphics" in the JSON object
// (every chunk, picture and note; null without the files), the counts in
// the text, with `items` a line per picture and note, else the number of notes.
void GraphicsSummaryJson(const SetSummary& s, Json* out);
void GraphicsSummaryLines(const SetSummary& s, const Variant& v, bool items,
                          std::vector<std::string>* lines);

// The graphics' sheets: every drawable picture at its own size, labelled by
// its chunk, and the 8 x 8 tiles of the tile block; none without the files.
void GraphicsSheets(const ConvertedFiles& files, const SetSummary& summary, const Variant& v,
                    bool all, std::vector<SheetImages>* sheets);

}  // namespace unpack::inspect

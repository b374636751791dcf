// Maps in an export: each present map slot as a Tiled map maps/map-NN.tmx
// with its tileset image maps/map-NN-words.png, and its entry in the list
// "maps" of index.json, one entry per slot. Export writes them and import
// reads them back through the field names below.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "inspect/kinds/export_folder.hpp"
#include "inspect/kinds/item.hpp"
#include "inspect/kinds/sheet_plan.hpp"
#include "maps/gamemaps_writer.hpp"

namespace unpack::inspect {

// The fields of a map's index entry.
namespace map_entry {
inline constexpr char kList[] = "maps";  // the member of index.json that lists them
inline constexpr char kSlot[] = "slot";
inline constexpr char kAbsent[] = "absent";     // true for an empty slot
inline constexpr char kLeftOut[] = "left_out";  // why a map was not exported
inline constexpr char kFile[] = "file";         // the TMX file
inline constexpr char kTileset[] = "tileset";   // its tileset image
inline constexpr char kWidth[] = "width";
inline constexpr char kHeight[] = "height";
inline constexpr char kName[] = "name";  // printable: '?' for other bytes
}  // namespace map_entry

struct MapsExport {
  Json entries = Json::array();  // one per slot
  int files = 0;                 // TMX files and tileset images
};

// Writes every present map of the converted set; nullopt without the map
// files. A map that does not lie whole in its file goes to `left_out`.
std::optional<MapsExport> ExportMaps(const ConvertedFiles& files, const SetSummary& summary,
                                     ExportWriter& writer, std::vector<std::string>& left_out);

// The maps an export holds, as read from its TMX files.
struct MapSources {
  MapSet set;
  std::array<std::string, MAP_TOTAL> files;  // the TMX file of each present slot
};

// Reads the entries of index.json's "maps" and each TMX file they name;
// nullopt after reporting every problem to `folder`.
std::optional<MapSources> ReadMaps(const Json& index, const ExportFolder& folder);

// The map header table and map file of the maps; nullopt after reporting
// the fault to `folder`.
std::optional<EncodedMaps> EncodeMapSources(const MapSources& sources, const ExportFolder& folder);

// Each map whose header and planes lie whole in the converted files, one
// item a slot; and each map an export's TMX files gave.
void ConvertedMapItems(const ConvertedFiles& files, const SetSummary& summary,
                       std::vector<Item>* items);
void ExportMapItems(const MapSources& sources, std::vector<Item>* items);

// The maps' part of check's summary: "maps" in the JSON object, every map's
// slot, offset, size and name; the count and sizes in the text, with
// `items` a line per map.
void MapSummaryJson(const SetSummary& s, Json* out);
void MapSummaryLines(const SetSummary& s, const Variant& v, bool items,
                     std::vector<std::string>* lines);

// The maps' sheets: one per plane, of every map whose plane lies in its
// file, labelled by slot and name; none without the map file.
void MapSheets(const ConvertedFiles& files, const SetSummary& summary, const Variant& v, bool all,
               std::vector<SheetImages>* sheets);

}  // namespace unpack::inspect

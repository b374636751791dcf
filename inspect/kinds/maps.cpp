/*
 * Carries maps between the game's map file and Tiled TMX files listed in an index, and describes
 * them as items, summary text, JSON and contact sheets. Export decodes two planes of each present
 * map and writes a tileset image and a TMX file; import reads these back into arrays indexed by
 * slot, from which the original files are encoded. The slot number ties everything together: it is
 * the position in the index list, in the map contents and in the file names used to report a
 * fault. Items from the converted files and from an export go through one builder, so they have
 * the same form.
 */
#include "inspect/kinds/maps.hpp"
#include <cstdio>
#include "inspect/kinds/summary_text.hpp"

#include <algorithm>

#include "inspect/formats/shown_text.hpp"
#include "inspect/formats/tmx.hpp"
#include "inspect/set/converted_set.hpp"

namespace unpack::inspect {
namespace {

// When a map the editor saved as JSON lies where the TMX file should
// (maps/map-03.tmj or .json), the words that say so; "" otherwise.
std::string JsonMapBeside(const ExportFolder& folder, const std::string& tmx) {
  // The first match wins, .tmj before .json. The error code overload makes a path that cannot be
  // examined count as not found instead of throwing, since this is just a hint added to another
  // message.
  for (const char* extension : {".tmj", ".json"}) {
    const std::filesystem::path json = std::filesystem::path(tmx).replace_extension(extension);
    std::error_code ignored;
    if (std::filesystem::exists(folder.dir / json, ignored)) {
      return "; " + json.string() + " is a Tiled JSON map: " + kSaveAsTmx;
    }
  }
  return "";
}

// Writes one present map and fills its entry; the files counted, 2 in all.
int ExportMap(const GamemapsView& file, const MapInfo& info, ExportWriter& writer,
              std::vector<std::string>& left_out, Json& entry) {
  using namespace map_entry;
  const auto header = file.Header(info.header_offset);
  // The 0 is a filler that lets both planes be fetched before the checks. The test below rejects a
  // map with a missing offset, so what is read at 0 is not used.
  const auto plane0 = file.Plane(info.plane_offset[0].value_or(0));
  const auto plane1 = file.Plane(info.plane_offset[1].value_or(0));
  if (!info.plane_offset[0] || !info.plane_offset[1] || !header.ok() || !plane0.ok() ||
      !plane1.ok()) {
    // The reason is recorded twice, for the user and in the entry, which keeps its slot but names
    // no file.
    left_out.push_back("map " + std::to_string(info.slot) +
                       ": its planes do not lie whole in the map file");
    entry[kLeftOut] = "planes outside the map file";
    return 0;
  }
  TmxMap map;
  map.width = info.width;
  map.height = info.height;
  // Copies a fixed number of raw bytes without stopping at a zero, so the header's name must be at
  // least as long as the TMX map's.
  std::copy_n(header->name().begin(), map.name.size(), map.name.begin());
  map.planes[0] = plane0->Words();
  map.planes[1] = plane1->Words();
  const std::string tmx = ExportName(ExportFile::kMap, info.slot);
  const std::string tiles = ExportName(ExportFile::kMapTileset, info.slot);
  // Once a write has failed, encoding further maps would be wasted work.
  if (writer.failed()) return 0;
  // The TMX text gets the tileset's file name without its folder, because Tiled resolves such
  // paths from the map's own location. The two files must therefore lie in the same folder.
  const TmxFiles made = EncodeTmx(map, std::filesystem::path(tiles).filename().string());
  if (!made.error.empty()) {
    writer.Failed(writer.Path(tiles).string() + ": " + made.error);
  } else {
    writer.Raw(tiles, made.tileset);  // the tileset image first
    writer.Text(tmx, made.text);
  }
  entry.update({{kFile, tmx},
                {kTileset, tiles},
                {kWidth, info.width},
                {kHeight, info.height},
                {kName, PrintableName(std::span(reinterpret_cast<const uint8_t*>(info.name.data()),
                                                info.name.size()))}});
  return 2;
}

// The map of one present slot's entry, read from its TMX file.
std::optional<MapContent> ReadMap(const Json& entry, const std::string& item,
                                  const ExportFolder& folder, std::string* name) {
  const std::string* file = folder.FileOf(entry, item, map_entry::kFile);
  if (file == nullptr) return std::nullopt;
  std::error_code ignored;
  // symlink_status does not follow links, so a dangling link counts as present and goes on to
  // Load. The hint about a JSON map is thus kept for a file that is really not there.
  if (!std::filesystem::exists(std::filesystem::symlink_status(folder.dir / *file, ignored))) {
    folder.Report(folder.PathOf(*file), item, "missing" + JsonMapBeside(folder, *file));
    return std::nullopt;
  }
  Bytes bytes;
  if (!folder.Load(*file, item, &bytes, {kTmxMostBytes, "bytes a map file may have"}))
    return std::nullopt;
  std::vector<std::string> problems;
  const std::optional<TmxMap> map = ParseTmx(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &problems);
  // Problems are reported before the result is tested, so they reach the folder whether or not a
  // map came out.
  for (std::string& what : problems) folder.Report(folder.PathOf(*file), item, std::move(what));
  if (!map) return std::nullopt;
  *name = *file;
  MapContent content;
  // The casts check nothing, so the sizes must already fit a signed 16-bit number, at most 32767.
  content.width = static_cast<int16_t>(map->width);
  content.height = static_cast<int16_t>(map->height);
  content.name = map->name;
  content.planes[0] = map->planes[0];
  content.planes[1] = map->planes[1];
  return content;
}

}  // namespace

std::optional<MapsExport> ExportMaps(const ConvertedFiles& files, const SetSummary& summary,
                                     ExportWriter& writer, std::vector<std::string>& left_out) {
  if (!files.gamemaps || !files.maphead) return std::nullopt;
  const GamemapsView file(*files.gamemaps);
  MapsExport out;
  std::size_t next = 0;  // summary.maps holds the present slots in slot order
  for (int slot = 0; slot < MAP_TOTAL; ++slot) {
    // Walks the slots and the summary in step. With maps in slots 0 and 2, slot 0 takes maps[0],
    // slot 1 sees that maps[1] is for slot 2 and is marked absent, and slot 2 takes maps[1]. This
    // depends on ascending order: a map listed after one of a higher slot would not be matched and
    // would be exported as absent.
    const MapInfo* info = next < summary.maps.size() && summary.maps[next].slot == slot
                              ? &summary.maps[next++]
                              : nullptr;
    Json entry = {{map_entry::kSlot, slot}};
    if (info == nullptr)
      entry[map_entry::kAbsent] = true;
    else
      out.files += ExportMap(file, *info, writer, left_out, entry);
    // Absent and left-out slots get an entry too, which keeps the position in the list equal to
    // the slot, as ReadMaps requires.
    out.entries.push_back(std::move(entry));
  }
  return out;
}

std::optional<MapSources> ReadMaps(const Json& index, const ExportFolder& folder) {
  const Json::array_t* maps = ArrayOf(Member(&index, map_entry::kList));
  // The exact size makes the indexing below safe from running off the list. The message spells out
  // 60 by itself and must change along with MAP_TOTAL.
  if (maps == nullptr || maps->size() != MAP_TOTAL) {
    folder.IndexProblem("maps", "expected a list of the 60 map slots");
    return std::nullopt;
  }
  MapSources sources;
  // A bad slot clears this flag but the loop goes on, so one run reports the problems of the
  // remaining slots too. At the end a single failure discards the whole set, so a partly read one
  // is not encoded.
  bool ok = true;
  for (int slot = 0; slot < MAP_TOTAL; ++slot) {
    const Json& entry = (*maps)[static_cast<std::size_t>(slot)];
    const std::string item = "map " + std::to_string(slot);
    // Catches entries that were reordered by hand before a map ends up in the wrong slot.
    if (IntOf(Member(&entry, map_entry::kSlot)) != slot) {
      folder.IndexProblem(item, "the entry is not for slot " + std::to_string(slot));
      ok = false;
      continue;
    }
    // An absent slot stays empty without clearing `ok`; that is what separates it from a map that
    // failed to read.
    if (IsTrue(Member(&entry, map_entry::kAbsent))) continue;
    const auto s = static_cast<std::size_t>(slot);
    sources.set.slots[s] = ReadMap(entry, item, folder, &sources.files[s]);
    ok = ok && sources.set.slots[s].has_value();
  }
  if (!ok) return std::nullopt;
  return sources;
}

std::optional<EncodedMaps> EncodeMapSources(const MapSources& sources, const ExportFolder& folder) {
  MapFilesResult encoded = EncodeMaps(sources.set);
  if (encoded.ok()) return std::move(encoded.files);
  const MapFault& fault = encoded.fault;
  // The encoder knows slots and planes, not files, so the name ReadMaps stored for the slot leads
  // the user back to the TMX file at fault.
  folder.Report(folder.PathOf(sources.files[static_cast<std::size_t>(fault.slot)]),
                "map " + std::to_string(fault.slot),
                "plane" + std::to_string(fault.plane) + ": " + MapFaultText(fault));
  return std::nullopt;
}

namespace {

Item MapItem(int slot, int32_t width, int32_t height, std::span<const uint8_t> name,
             std::vector<uint16_t> plane0, std::vector<uint16_t> plane1) {
  Item item{ItemKind::kMap, slot, slot};
  ItemMap& map = item.map.emplace();
  map.width = width;
  map.height = height;
  // The smaller length bounds the copy, so a name of another size neither overruns the item nor is
  // read past its end.
  std::copy_n(name.begin(), std::min(name.size(), map.name.size()), map.name.begin());
  map.planes = {std::move(plane0), std::move(plane1)};
  return item;
}

}  // namespace

void ConvertedMapItems(const ConvertedFiles& files, const SetSummary& summary,
                       std::vector<Item>* items) {
  if (!files.gamemaps || !files.maphead) return;
  const GamemapsView file(*files.gamemaps);
  for (const MapInfo& info : summary.maps) {
    // Maps that ExportMap would leave out are skipped here without a message. The offsets must be
    // tested first because they are dereferenced below.
    if (!info.plane_offset[0] || !info.plane_offset[1]) continue;
    const auto header = file.Header(info.header_offset);
    const auto plane0 = file.Plane(*info.plane_offset[0]);
    const auto plane1 = file.Plane(*info.plane_offset[1]);
    if (!header.ok() || !plane0.ok() || !plane1.ok()) continue;
    items->push_back(MapItem(info.slot, info.width, info.height, header->name(), plane0->Words(),
                             plane1->Words()));
  }
}

void ExportMapItems(const MapSources& sources, std::vector<Item>* items) {
  for (int slot = 0; slot < MAP_TOTAL; ++slot) {
    const auto s = static_cast<std::size_t>(slot);
    const std::optional<MapContent>& map = sources.set.slots[s];
    if (!map) continue;
    Item item = MapItem(slot, map->width, map->height, map->name, map->planes[0], map->planes[1]);
    // Items read from an export also name the TMX file they came from; those of the converted
    // files have no such name.
    item.files.push_back(sources.files[s]);
    items->push_back(std::move(item));
  }
}

void MapSummaryJson(const SetSummary& s, Json* out) {
  // The array is made even when there are no maps, so the member is present in the JSON, whereas
  // the text summary then prints nothing.
  Json& maps = (*out)["maps"] = Json::array();
  for (const MapInfo& m : s.maps) {
    maps.push_back({{"slot", m.slot},
                    {"header_offset", m.header_offset},
                    {"width", m.width},
                    {"height", m.height},
                    {"name", JsonString(m.name)}});
  }
}

void MapSummaryLines(const SetSummary& s, const Variant&, bool items,
                     std::vector<std::string>* lines) {
  if (!s.has_maps) return;
  lines->push_back("maps: " + CountAndSizes(s.maps));
  // The conditional yields a temporary vector, a copy of the maps or an empty one, which the
  // range-for keeps alive for the whole loop.
  for (const MapInfo& map : items ? s.maps : std::vector<MapInfo>{}) {
    char text[64];
    // With 32-bit numbers of at most 11 characters each, this part takes up to 45 characters and
    // fits the buffer. The name is appended as a string afterwards, so its length does not matter
    // here.
    std::snprintf(text, sizeof text, "  map %2d  %dx%d  \"", map.slot, map.width, map.height);
    lines->push_back(text + ShownText(map.name) + "\"");
  }
}

void MapSheets(const ConvertedFiles& files, const SetSummary& summary, const Variant&, bool,
               std::vector<SheetImages>* sheets) {
  if (!files.gamemaps) return;
  const GamemapsView file(*files.gamemaps);
  static_assert(std::size(kMapPlaneSheets) == MAP_PLANES);
  for (int plane = 0; plane < MAP_PLANES; ++plane) {
    std::vector<SheetImage> images;
    for (const MapInfo& map : summary.maps) {
      // Planes are judged one by one, so a map lacking one plane still shows on the other's sheet,
      // unlike in the items, which need both.
      if (!map.plane_offset[plane]) continue;
      const auto words = file.Plane(*map.plane_offset[plane]);
      if (!words.ok()) continue;
      // The slot, as in the map's export name, and its name.
      std::string label = PaddedNumber(map.slot, 2);
      if (!map.name.empty()) label += " " + map.name;
      images.push_back({map.slot,
                        std::move(label),
                        kMapPlaneSide,
                        kMapPlaneSide,
                        2,
                        SheetLayout::kWords,
                        {},
                        words->Words()});
    }
    // The sheet is added even without images, so the list has one per plane whenever the map file
    // is present.
    sheets->push_back({kMapPlaneSheets[plane], std::move(images), true});
  }
}

}  // namespace unpack::inspect

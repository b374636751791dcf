/*
 * Puts the kinds of data in a set behind one table of function pointers, so that export, import
 * and comparison can loop over them without knowing their types. Most functions here are thin
 * adapters: they call the kind's module and add nothing when it has nothing to give. On import the
 * read functions fill ExportSources, and the encode functions then turn that into original files,
 * so reading must come first. Items and the parts of a page file point into those sources, which
 * must therefore stay alive while either is in use.
 */
#include "inspect/kinds/kind.hpp"

#include <algorithm>

namespace unpack::inspect {
namespace {

// ---- audio: the converted header as it is ----

constexpr ExportKind kAudioCovers[] = {ExportKind::kAudio};

std::vector<int> WriteAudio(KindExport& run) {
  std::optional<Json> entry = ExportAudio(run.files, run.writer);
  if (!entry) return {};
  run.index[audio_entry::kEntry] = std::move(*entry);
  return {1};
}

void ReadAudio(const KindImport& from, ExportSources* sources) {
  // The return value is the original header, while the bytes of the exported file go into `audio`
  // through the pointer. Both are kept because encoding takes the header and the items are built
  // from `audio`.
  sources->audiohed = ImportAudio(from.index, from.folder, &sources->audio);
}

void EncodeAudio(const KindImport&, ExportSources* sources, std::vector<OriginalFile>* files) {
  // The move takes the bytes but leaves the optional engaged, so encode once per read.
  // AudioItemsRead still works afterwards, since it merely tests the optional and takes its data
  // from `audio`.
  if (sources->audiohed) files->push_back({"audiohed", std::move(*sources->audiohed)});
}

void AudioItemsRead(const Json& index, const Variant&, const ExportSources& sources,
                    std::vector<Item>* items) {
  if (sources.audiohed) ExportAudioItems(index, sources.audio, items);
}

void AudioItemsConverted(const ConvertedFiles& files, const SetSummary&, const Variant&,
                         std::vector<Item>* items) {
  ConvertedAudioItems(files, items);
}

// An empty function instead of a null pointer lets callers run `sheets` on a kind without testing
// it first.
void NoSheets(const ConvertedFiles&, const SetSummary&, const Variant&, bool,
              std::vector<SheetImages>*) {}

// ---- maps: TMX files, RLEW and near/far compressed ----

constexpr ExportKind kMapCovers[] = {ExportKind::kMaps};

std::vector<int> WriteMaps(KindExport& run) {
  std::optional<MapsExport> maps = ExportMaps(run.files, run.summary, run.writer, run.left_out);
  if (!maps) return {};
  run.index[map_entry::kList] = std::move(maps->entries);
  return {maps->files};
}

void ReadMapsOf(const KindImport& from, ExportSources* sources) {
  sources->maps = ReadMaps(from.index, from.folder);
}

void EncodeMaps(const KindImport& from, ExportSources* sources, std::vector<OriginalFile>* files) {
  if (!sources->maps) return;
  // The two files come from one encoding and are added together or not at all, so a header is not
  // paired with map data from another run.
  if (std::optional<EncodedMaps> encoded = EncodeMapSources(*sources->maps, from.folder)) {
    files->push_back({"maphead", std::move(encoded->maphead)});
    files->push_back({"gamemaps", std::move(encoded->gamemaps)});
  }
}

void MapItemsRead(const Json&, const Variant&, const ExportSources& sources,
                  std::vector<Item>* items) {
  if (sources.maps) ExportMapItems(*sources.maps, items);
}

void MapItemsConverted(const ConvertedFiles& files, const SetSummary& summary, const Variant&,
                       std::vector<Item>* items) {
  ConvertedMapItems(files, summary, items);
}

// ---- graphics: chunks, pictures and tiles, Huffman-coded ----

constexpr ExportKind kGraphicsCovers[] = {ExportKind::kChunks, ExportKind::kPictures,
                                          ExportKind::kTiles};

std::vector<int> WriteGraphics(KindExport& run) {
  const GraphicsKinds kinds{run.Wants(ExportKind::kChunks), run.Wants(ExportKind::kPictures),
                            run.Wants(ExportKind::kTiles)};
  std::optional<GraphicsExport> graphics =
      ExportGraphics(run.files, run.summary, run.v, kinds, run.palette, run.writer, run.left_out);
  if (!graphics) return {};
  run.index[chunk_entry::kList] = std::move(graphics->entries);
  // The position is all that ties a count to its export kind, so this order must stay that of
  // kGraphicsCovers: chunks, pictures, tiles.
  return {graphics->chunks, graphics->pictures, graphics->tiles};
}

void ReadGraphicsOf(const KindImport& from, ExportSources* sources) {
  sources->chunks = ReadGraphics(from.index, from.v, from.folder, from.match);
}

void EncodeGraphics(const KindImport& from, ExportSources* sources,
                    std::vector<OriginalFile>* files) {
  if (!sources->chunks) return;
  if (std::optional<GraphicsFiles> encoded = EncodeGraphicsSources(
          *sources->chunks, from.v, from.folder, from.fault_path("vgagraph"))) {
    files->push_back({"vgahead", std::move(encoded->vgahead)});
    files->push_back({"vgadict", std::move(encoded->vgadict)});
    files->push_back({"vgagraph", std::move(encoded->vgagraph)});
  }
}

void GraphicsItemsRead(const Json& index, const Variant& v, const ExportSources& sources,
                       std::vector<Item>* items) {
  if (sources.chunks) ExportGraphicsItems(index, v, *sources.chunks, items);
}

// ---- pages: textures, sprites (compiled back to shapes) and sounds ----

constexpr ExportKind kPageCovers[] = {ExportKind::kTextures, ExportKind::kSprites,
                                      ExportKind::kSounds};

std::vector<int> WritePages(KindExport& run) {
  const PageKinds kinds{run.Wants(ExportKind::kTextures), run.Wants(ExportKind::kSprites),
                        run.Wants(ExportKind::kSounds), run.sound_rate};
  std::optional<PagesExport> pages =
      ExportPages(run.files, run.summary, kinds, run.palette, run.writer, run.left_out);
  if (!pages) return {};
  run.index[page_entry::kEntry] = std::move(pages->entry);
  // As with graphics, the counts must keep the order of kPageCovers.
  return {pages->textures, pages->sprites, pages->sounds};
}

void ReadPagesOf(const KindImport& from, ExportSources* sources) {
  sources->pages = ReadPages(from.index, from.folder, from.match, from.fault_path("vswap"));
}

void EncodePages(const KindImport& from, ExportSources* sources, std::vector<OriginalFile>* files) {
  // The order of the tests matters: the pages must exist before they are dereferenced, and the
  // sprites must be compiled before EncodePageSources below runs. If compiling fails, no vswap is
  // added.
  if (!sources->pages || !CompileSprites(*sources->pages, from.folder)) return;
  if (std::optional<Bytes> head =
          EncodePageSources(*sources->pages, from.folder, from.fault_path("vswap")))
    files->push_back({"vswap", std::move(*head), PageFileParts(*sources->pages)});
}

void PageItemsRead(const Json& index, const Variant&, const ExportSources& sources,
                   std::vector<Item>* items) {
  if (sources.pages) ExportPageItems(index, *sources.pages, items);
}

void PageItemsConverted(const ConvertedFiles& files, const SetSummary& summary, const Variant&,
                        std::vector<Item>* items) {
  ConvertedPageItems(files, summary, items);
}

// Rows are filled by position, in the order of Kind's fields. The function fields differ in
// signature, so two swapped within a row do not compile, but a function from another kind's row
// would. The order of the rows sets the order of sources read and of items. The `covers` spans
// stay valid because the arrays they view have static storage.
constexpr Kind kKinds[] = {
    {"audio", kAudioCovers, WriteAudio, ReadAudio, EncodeAudio, AudioItemsConverted, AudioItemsRead,
     NoSheets, AudioSummaryJson, AudioSummaryLines},
    {"maps", kMapCovers, WriteMaps, ReadMapsOf, EncodeMaps, MapItemsConverted, MapItemsRead,
     MapSheets, MapSummaryJson, MapSummaryLines},
    {"graphics", kGraphicsCovers, WriteGraphics, ReadGraphicsOf, EncodeGraphics,
     ConvertedGraphicsItems, GraphicsItemsRead, GraphicsSheets, GraphicsSummaryJson,
     GraphicsSummaryLines},
    {"pages", kPageCovers, WritePages, ReadPagesOf, EncodePages, PageItemsConverted, PageItemsRead,
     PageSheets, PageSummaryJson, PageSummaryLines},
};

}  // namespace

// `bytes` comes first even when it is empty, so three held parts give four spans. The spans own
// nothing: the first views this object, the others the sources.
std::vector<std::span<const uint8_t>> OriginalFile::Parts() const {
  std::vector<std::span<const uint8_t>> parts = {bytes};
  parts.insert(parts.end(), held.begin(), held.end());
  return parts;
}

// Gives the total length of Parts() without building the list: 10 bytes with held parts of 4 and 6
// make 20.
uint64_t OriginalFile::Size() const {
  uint64_t size = bytes.size();
  for (const std::span<const uint8_t> part : held) size += part.size();
  return size;
}

// An empty list wants nothing, so a full export has to name the kinds it covers.
bool KindExport::Wants(ExportKind kind) const {
  return std::find(wanted.begin(), wanted.end(), kind) != wanted.end();
}

std::span<const Kind> Kinds() {
  return kKinds;
}

// A kind that fails does not stop the ones after it, so one pass gathers the problems of the whole
// export. The result carries no error itself; callers must ask the folder whether problems were
// reported.
ExportSources ReadExportSources(const KindImport& from) {
  ExportSources sources;
  for (const Kind& kind : Kinds()) kind.read(from, &sources);
  return sources;
}

std::vector<Item> ConvertedItems(const ConvertedFiles& files, const SetSummary& summary,
                                 const Variant& v) {
  std::vector<Item> items;
  for (const Kind& kind : Kinds()) kind.converted_items(files, summary, v, &items);
  return items;
}

// Kinds append to one shared list, so their items stand in table order, as in ConvertedItems, and
// the two lists can be compared side by side.
std::vector<Item> ExportItems(const Json& index, const Variant& v, const ExportSources& sources) {
  std::vector<Item> items;
  for (const Kind& kind : Kinds()) kind.export_items(index, v, sources, &items);
  return items;
}

}  // namespace unpack::inspect

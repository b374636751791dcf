#include "inspect/kinds/graphics.hpp"

#include "inspect/set/converted_set.hpp"

namespace unpack::inspect {
namespace {

// The most bytes the chunks can hold together: each byte is coded in one bit
// or more, and the coded data ends within the graphics header's 3-byte
// offsets (16777215 bytes).
constexpr uint64_t kMostChunkBytes = 8 * uint64_t{0xFFFFFF};
constexpr SizeLimit kChunkLimit = {kMostChunkBytes, "bytes the graphics data can hold"};

// The size of the picture in `chunk` by the picture size table (chunk 0);
// 0 x 0 when the table holds no entry for it.
PicSize PictureSize(const Bytes& table, int chunk, const Variant& v) {
  return PictureSizesView(table).At(static_cast<std::size_t>(chunk - v.PIC_FIRST)).value;
}

// The tile block from the tile images `names`; false after reporting why not.
bool ReadTiles(const Json::array_t& names, const std::string& item, const Variant& v,
               const ExportFolder& folder, const ColourMatch& match, Bytes* block) {
  if (names.size() != static_cast<std::size_t>(v.TILE8_TOTAL)) {
    folder.IndexProblem(item, "expected " + std::to_string(v.TILE8_TOTAL) + " tile files");
    return false;
  }
  bool ok = true;
  for (std::size_t t = 0; t < names.size(); ++t) {
    const std::string tile_item = "tile " + std::to_string(t);
    const std::string* name = folder.Named(StringOf(&names[t]), tile_item);
    std::vector<uint8_t> tile;
    if (name == nullptr) {
      ok = false;
    } else if (LoadImage(folder, match, *name, tile_item, 8, 8, false, &tile)) {
      block->insert(block->end(), tile.begin(), tile.end());
    } else {
      ok = false;
    }
  }
  return ok;
}

// One chunk's bytes from the files its entry names; false after reporting
// why not. `sources` holds the chunks before it (chunk 0 gives the picture
// sizes).
bool ReadChunk(const Json& entry, int chunk, const Variant& v, const ExportFolder& folder,
               const ColourMatch& match, GraphicsSources& sources) {
  using namespace chunk_entry;
  const std::string item = "chunk " + std::to_string(chunk);
  Bytes& bytes = sources.chunks[static_cast<std::size_t>(chunk)];
  if (IntOf(Member(&entry, kChunk)) != chunk) {
    folder.IndexProblem(item, "the entry is not for chunk " + std::to_string(chunk));
    return false;
  }
  const Json::array_t* files = ArrayOf(Member(&entry, kFiles));
  if (chunk == v.TILE8_CHUNK && files != nullptr)
    return ReadTiles(*files, item, v, folder, match, &bytes);
  const std::string* name = folder.FileOf(entry, item, kFile);
  if (name == nullptr) return false;
  const bool picture = chunk >= v.PIC_FIRST && chunk < v.TILE8_CHUNK;
  if (picture && name->size() > 4 && name->compare(name->size() - 4, 4, ".png") == 0) {
    const auto [width, height] = PictureSize(sources.chunks[0], chunk, v);
    if (width < 0 || height < 0 || int64_t{width} * height > int64_t{kMostChunkBytes}) {
      folder.Report(folder.PathOf(*name), item,
                    "the picture size table gives " + std::to_string(width) + "x" +
                        std::to_string(height) + " pixels, more than the " +
                        std::to_string(kMostChunkBytes) + " bytes the graphics data can hold");
      return false;
    }
    const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    if (!LoadImage(folder, match, *name, item, w, h, false, &bytes)) return false;
    if (Member(&entry, kTail) == nullptr) return true;
    Bytes rest;
    const std::string* tail = folder.FileOf(entry, item, kTail);
    const bool ok = tail != nullptr && folder.Load(*tail, item, &rest, kChunkLimit);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return ok;
  }
  if (chunk == v.TILE8_CHUNK) sources.tile_file = *name;
  return folder.Load(*name, item, &bytes, kChunkLimit);
}

}  // namespace

std::optional<GraphicsExport> ExportGraphics(const ConvertedFiles& files, const SetSummary& summary,
                                             const Variant& v, GraphicsKinds kinds,
                                             const Palette& palette, ExportWriter& writer,
                                             std::vector<std::string>& left_out) {
  using namespace chunk_entry;
  if (!files.vgagraph || !summary.graphics) return std::nullopt;
  const GraphicsView graphics = GraphicsViewOf(files);
  const GraphicsSummary& g = *summary.graphics;
  GraphicsExport counts;
  Json& chunks = counts.entries;
  for (std::size_t i = 0; i < g.chunks.size(); ++i) {
    const ChunkInfo& chunk = g.chunks[i];
    const int index = static_cast<int>(i);
    Json entry = {{kChunk, index}};
    const auto read = graphics.Chunk(i);
    if (!chunk.inside || !read.ok()) {
      left_out.push_back("chunk " + std::to_string(index) + ": not inside the graphics data");
      entry[kLeftOut] = "not inside the graphics data";
      chunks.push_back(std::move(entry));
      continue;
    }
    const std::span<const uint8_t> bytes = *read;
    const bool picture = index >= v.PIC_FIRST && index < v.TILE8_CHUNK;
    const bool tiles = index == v.TILE8_CHUNK;
    const std::string bin = "chunks/" + Numbered("chunk", index, 3, "bin");
    if (tiles && g.tiles_drawable &&
        chunk.length == kTileBytes * static_cast<uint32_t>(v.TILE8_TOTAL)) {
      if (!kinds.tiles) continue;
      Json names = Json::array();
      for (int t = 0; t < v.TILE8_TOTAL; ++t) {
        const std::string name = "tiles/" + Numbered("tile", t, 2, "png");
        writer.Png(name, kTileSide, kTileSide, *TileBytes(bytes, t), palette);
        names.push_back(name);
        ++counts.tiles;
      }
      entry.update({{kKind, "tiles"}, {kFiles, std::move(names)}, {kBytes, chunk.length}});
      chunks.push_back(std::move(entry));
      continue;
    }
    if (picture) {
      const std::size_t p = static_cast<std::size_t>(index - v.PIC_FIRST);
      const PictureInfo* info = p < g.pictures.size() ? &g.pictures[p] : nullptr;
      const auto pixels =
          PicturePixels(bytes, info != nullptr ? PicSize{info->width, info->height} : PicSize{});
      if (info != nullptr && info->drawable && pixels.ok()) {
        if (!kinds.pictures) continue;
        const std::string name = "pictures/" + Numbered("chunk", index, 3, "png");
        writer.Png(name, info->width, info->height, *pixels, palette);
        entry.update({{kKind, "picture"},
                      {kFile, name},
                      {kWidth, info->width},
                      {kHeight, info->height},
                      {kBytes, chunk.length}});
        ++counts.pictures;
        if (pixels->size() < bytes.size()) {
          const std::string tail =
              "pictures/" + Numbered("chunk", index, 3, "bin").insert(9, "-tail");
          writer.Raw(tail, bytes.subspan(pixels->size()));
          entry[kTail] = tail;
          ++counts.pictures;
        }
        chunks.push_back(std::move(entry));
        continue;
      }
      if (!kinds.pictures) continue;
      const std::string raw = "pictures/" + Numbered("chunk", index, 3, "bin");
      const std::string why =
          info == nullptr ? "no entry in the picture size table"
                          : std::to_string(info->width) + "x" + std::to_string(info->height) +
                                (info->width == 0 || info->height == 0
                                     ? " picture has no pixels"
                                     : " picture needs more bytes than the chunk holds");
      left_out.push_back("chunk " + std::to_string(index) + ": " + why + "; exported as " + raw);
      writer.Raw(raw, bytes);
      entry.update({{kKind, "picture"}, {kFile, raw}, {kBytes, chunk.length}, {kNotDrawn, why}});
      chunks.push_back(std::move(entry));
      ++counts.pictures;
      continue;
    }
    if (!kinds.chunks) continue;
    if (tiles)
      left_out.push_back("chunk " + std::to_string(index) + ": tile block of " +
                         std::to_string(chunk.length) + " bytes; exported as " + bin);
    writer.Raw(bin, bytes);
    entry.update({{kKind, index == 0 ? "picture sizes"
                          : tiles    ? "tiles"
                                     : "other"},
                  {kFile, bin},
                  {kBytes, chunk.length}});
    chunks.push_back(std::move(entry));
    ++counts.chunks;
  }
  return counts;
}

std::optional<GraphicsSources> ReadGraphics(const Json& index, const Variant& v,
                                            const ExportFolder& folder, const ColourMatch& match) {
  const Json::array_t* list = ArrayOf(Member(&index, chunk_entry::kList));
  if (list == nullptr || list->size() != static_cast<std::size_t>(v.GRCHUNK_TOTAL)) {
    folder.IndexProblem(
        "chunks", "expected a list of the " + std::to_string(v.GRCHUNK_TOTAL) + " graphics chunks");
    return std::nullopt;
  }
  GraphicsSources sources;
  sources.chunks.resize(list->size());
  bool ok = true;
  uint64_t total = 0;
  // In order, so chunk 0, the picture sizes the pictures are held to, comes first.
  for (std::size_t i = 0; i < list->size(); ++i) {
    ok = ReadChunk((*list)[i], static_cast<int>(i), v, folder, match, sources) && ok;
    if (!ok && i == 0) return std::nullopt;  // no picture sizes to hold the pictures to
    total += sources.chunks[i].size();
    if (total > kMostChunkBytes) {
      folder.IndexProblem("chunk " + std::to_string(i),
                          "the chunks up to this one hold " + std::to_string(total) +
                              " bytes, more than the " + std::to_string(kMostChunkBytes) +
                              " the graphics data can hold");
      return std::nullopt;
    }
  }
  if (!ok) return std::nullopt;
  return sources;
}

std::optional<GraphicsFiles> EncodeGraphicsSources(const GraphicsSources& sources, const Variant& v,
                                                   const ExportFolder& folder,
                                                   const std::string& vgagraph_path) {
  GraphicsResult encoded = EncodeGraphics(sources.chunks, v);
  const std::string what = GraphicsFaultText(encoded, v);
  switch (encoded.fault) {
    case GraphicsFault::kNone:
      return std::move(encoded.files);
    case GraphicsFault::kChunkCount:
      folder.IndexProblem("chunks", what);
      break;
    case GraphicsFault::kTileBlockSize:
      folder.Report(folder.PathOf(sources.tile_file), "chunk " + std::to_string(v.TILE8_CHUNK),
                    what);
      break;
    case GraphicsFault::kPastOffsets:
      folder.Report(vgagraph_path, "header", what);
      break;
  }
  return std::nullopt;
}

}  // namespace unpack::inspect

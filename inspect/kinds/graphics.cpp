/*
 * Moves the graphics chunks between a converted set, an export folder and the summaries shown of
 * either. ExportGraphics writes each chunk as images or raw bytes with an index entry;
 * ReadGraphics turns those entries back into chunk bytes, which EncodeGraphicsSources codes into
 * graphics files. Chunk 0, the picture size table, ties the steps together: it is read first,
 * pictures of a new size are stored back into it, and ExportGraphicsItems then takes its sizes
 * from it. The remaining functions list chunks and tiles as items, summary text, JSON and sheets,
 * and add nothing when the set has no graphics, save a null JSON member.
 */
#include "inspect/kinds/graphics.hpp"
#include <cstdio>
#include "inspect/kinds/summary_text.hpp"

#include "fileio/byte_order.hpp"
#include "inspect/set/converted_set.hpp"

namespace unpack::inspect {
namespace {

// The most bytes the chunks can hold together: each byte is coded in one bit
// or more, and the coded data ends within the graphics header's 3-byte
// offsets (16777215 bytes).
constexpr uint64_t kMostChunkBytes = 8 * uint64_t{0xFFFFFF};
// Bounds each raw chunk or tail file on its own; ReadGraphics holds the sum of all chunks to the
// same number.
constexpr SizeLimit kChunkLimit = {kMostChunkBytes, "bytes the graphics data can hold"};
// The picture size table holds 16-bit widths and heights.
constexpr uint32_t kMostPictureSide = 0xFFFF;

// The size of the picture in `chunk` by the picture size table (chunk 0);
// 0 x 0 when the table holds no entry for it.
PicSize PictureSize(const Bytes& table, int chunk, const Variant& v) {
  // The table's entries start at the first picture chunk, not at chunk 0: with a PIC_FIRST of 3,
  // chunk 5 has entry 2.
  return PictureSizesView(table).At(static_cast<std::size_t>(chunk - v.PIC_FIRST)).value;
}

// The tile block from the tile images `names`; false after reporting why not.
bool ReadTiles(const Json::array_t& names, const std::string& item, const Variant& v,
               const ExportFolder& folder, const ColourMatch& match, Bytes* block) {
  // The tile block has a fixed number of tiles and no count of its own, so a list that is shorter
  // or longer is refused before any image is read.
  if (names.size() != static_cast<std::size_t>(v.TILE8_TOTAL)) {
    folder.IndexProblem(item, "expected " + std::to_string(v.TILE8_TOTAL) + " tile files");
    return false;
  }
  // A bad tile does not end the loop, so one import reports the faults of all tiles. The block
  // then lacks that tile's bytes and must not be used, which the false result tells the caller.
  bool ok = true;
  for (std::size_t t = 0; t < names.size(); ++t) {
    const std::string tile_item = "tile " + std::to_string(t);
    const std::string* name = folder.Named(StringOf(&names[t]), tile_item);
    std::vector<uint8_t> tile;
    if (name == nullptr) {
      ok = false;
    } else if (LoadImage(folder, match, *name, tile_item, 8, 8, false, &tile)) {
      // Tiles are appended in list order, 8 x 8 = 64 indices each, so when all load, tile t starts
      // at byte 64 * t.
      block->insert(block->end(), tile.begin(), tile.end());
    } else {
      ok = false;
    }
  }
  return ok;
}

// Why a picture that the table gives as `was` may not come back at `size`,
// or "". The table holds 16-bit sizes; the converter reorders only pictures
// whose width is a multiple of 4; the pixels must fit in the graphics data.
std::string NewSizeFault(PicSize was, PngSize size) {
  // An unchanged size passes before any rule is tried, so a picture that was exported with an odd
  // width can come back. A 10x10 picture kept at 10x10 is taken, while 10x12 is refused below, as
  // 10 is no multiple of 4.
  if (size.width == uint32_t(was.width) && size.height == uint32_t(was.height)) return "";
  const std::string given = std::to_string(size.width) + "x" + std::to_string(size.height);
  if (size.width > kMostPictureSide || size.height > kMostPictureSide)
    return "new size " + given + ": a width and height are 1 to 65535 (the picture size table " +
           "holds 16 bits)";
  if (size.width % 4 != 0)
    return "new size " + given + ": the width is not a multiple of 4, so the converter would " +
           "leave the picture in planar order";
  // A size can pass both rules above and still be too large: 16384x8192 is 134217728 pixels, 8
  // more than the 134217720 bytes allowed.
  if (uint64_t{size.width} * size.height > kMostChunkBytes)
    return "new size " + given + ": more than the " + std::to_string(kMostChunkBytes) +
           " bytes the graphics data can hold";
  return "";
}

// A picture's pixels from its image, which may have a size of its own: the
// picture size table in sources.chunks[0] then takes it. False after
// reporting why not.
bool ReadPicture(const std::string& name, const std::string& item, int chunk, const Variant& v,
                 const ExportFolder& folder, const ColourMatch& match, GraphicsSources& sources) {
  // A reference, not a copy: the new size stored below goes into the very chunk that is encoded
  // later, and that ExportGraphicsItems reads sizes from.
  Bytes& table = sources.chunks[0];
  const auto entry = static_cast<std::size_t>(chunk - v.PIC_FIRST);
  const PicSize was = PictureSize(table, chunk, v);
  // PictureSize gives 0 x 0 for a missing entry as well as for one that says so; this tells the
  // two apart.
  const bool held = PictureSizesView(table).At(entry).ok();
  const auto takes = [&](PngSize size) {
    // Without an entry there is nowhere to record a size, so every image is refused. This also
    // keeps the stores below inside the table: they are reached only after an image was taken, and
    // so only when the entry exists.
    if (!held)
      return std::to_string(size.width) + "x" + std::to_string(size.height) +
             " pixels, and the picture size table holds no entry for the picture";
    return NewSizeFault(was, size);
  };
  // The largest file: the most pixels in rows of one pixel at least.
  const ImageSizeRule rule{PngMostBytes({1, static_cast<uint32_t>(kMostChunkBytes)}), takes};
  PngSize size;
  Bytes& bytes = sources.chunks[static_cast<std::size_t>(chunk)];
  // The false argument says this is no sprite, so index 0xFF is an ordinary colour here and not
  // transparency.
  if (!LoadImageOfSize(folder, match, name, item, rule, false, &size, &bytes)) return false;
  if (size.width != uint32_t(was.width) || size.height != uint32_t(was.height)) {
    // Remembered so that EncodeGraphicsSources can name a resized picture when the coded data
    // grows past the offsets.
    sources.resized.emplace_back(chunk, name);
    // Width first, height two bytes on, both little-endian: a width of 320 (0x0140) is stored as
    // 40 01. The casts lose nothing, since NewSizeFault refuses a changed size with a side over
    // 65535.
    StoreLe16(table, kPictureSizeBytes * entry, static_cast<uint16_t>(size.width));
    StoreLe16(table, kPictureSizeBytes * entry + 2, static_cast<uint16_t>(size.height));
  }
  return true;
}

// One chunk's bytes from the files its entry names; false after reporting
// why not. `sources` holds the chunks before it (chunk 0 gives the picture
// sizes).
bool ReadChunk(const Json& entry, int chunk, const Variant& v, const ExportFolder& folder,
               const ColourMatch& match, GraphicsSources& sources) {
  using namespace chunk_entry;
  const std::string item = "chunk " + std::to_string(chunk);
  Bytes& bytes = sources.chunks[static_cast<std::size_t>(chunk)];
  // An entry's place in the list must agree with the chunk number it states, so a reordered list
  // is caught here. An entry without a number fails too, as an empty optional equals no chunk.
  if (IntOf(Member(&entry, kChunk)) != chunk) {
    folder.IndexProblem(item, "the entry is not for chunk " + std::to_string(chunk));
    return false;
  }
  const Json::array_t* files = ArrayOf(Member(&entry, kFiles));
  // A tile block comes in two forms: a list of tile images, or one raw file when the export could
  // not draw it. Without the list it is read below like any other single file.
  if (v.IsTileBlock(chunk) && files != nullptr)
    return ReadTiles(*files, item, v, folder, match, &bytes);
  const std::string* name = folder.FileOf(entry, item, kFile);
  if (name == nullptr) return false;
  const bool picture = v.IsPictureChunk(chunk);
  // The name's ending decides how a picture is read, because one that could not be drawn was
  // exported as raw bytes. The length test comes first so that the subtraction cannot wrap; the
  // ending is matched in lower case only.
  if (picture && name->size() > 4 && name->compare(name->size() - 4, 4, ".png") == 0) {
    if (!ReadPicture(*name, item, chunk, v, folder, match, sources)) return false;
    // The tail holds the chunk's bytes past the picture's pixels. It is put back behind them
    // whether or not the picture has a new size, and an entry without one is complete already.
    if (Member(&entry, kTail) == nullptr) return true;
    Bytes rest;
    const std::string* tail = folder.FileOf(entry, item, kTail);
    const bool ok = tail != nullptr && folder.Load(*tail, item, &rest, kChunkLimit);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return ok;
  }
  // Set only for a block read from one raw file. A block built from tile images already has the
  // full number of tiles, so a wrong block size leads back to this file.
  if (v.IsTileBlock(chunk)) sources.tile_file = *name;
  return folder.Load(*name, item, &bytes, kChunkLimit);
}

}  // namespace

// Each chunk takes the first case that fits: outside the data, a whole tile block, a picture that
// can be drawn, a picture that cannot, or raw bytes. A chunk whose kind was not asked for gets no
// file and no entry, so the entry list can be shorter than the chunk list; ReadGraphics needs the
// full one.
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
    // The view is asked as well as the summary, and its result is tested before it is used below.
    const auto read = graphics.Chunk(i);
    if (!chunk.inside || !read.ok()) {
      left_out.push_back("chunk " + std::to_string(index) + ": not inside the graphics data");
      entry[kLeftOut] = "not inside the graphics data";
      chunks.push_back(std::move(entry));
      continue;
    }
    const std::span<const uint8_t> bytes = *read;
    const bool picture = v.IsPictureChunk(index);
    const bool tiles = v.IsTileBlock(index);
    const std::string bin = ExportName(ExportFile::kChunk, index);
    // Only a block of exactly the expected length is split into tiles, since the images have no
    // place for extra bytes. Any other length falls through to the raw export at the end, where it
    // counts as a chunk and not as tiles.
    if (tiles && g.tiles_drawable &&
        chunk.length == kTileBytes * static_cast<uint32_t>(v.TILE8_TOTAL)) {
      if (!kinds.tiles) continue;
      Json names = Json::array();
      for (int t = 0; t < v.TILE8_TOTAL; ++t) {
        const std::string name = ExportName(ExportFile::kTile, t);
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
      // The size table may have fewer entries than there are picture chunks; a picture beyond it
      // has no info and is exported as raw bytes.
      const PictureInfo* info = p < g.pictures.size() ? &g.pictures[p] : nullptr;
      const auto pixels =
          PicturePixels(bytes, info != nullptr ? PicSize{info->width, info->height} : PicSize{});
      if (info != nullptr && info->drawable && pixels.ok()) {
        if (!kinds.pictures) continue;
        const std::string name = ExportName(ExportFile::kPicture, index);
        writer.Png(name, info->width, info->height, *pixels, palette);
        entry.update({{kKind, "picture"},
                      {kFile, name},
                      {kWidth, info->width},
                      {kHeight, info->height},
                      {kBytes, chunk.length}});
        ++counts.pictures;
        // Bytes past the pixels go to a file of their own, so that import can rebuild the whole
        // chunk. If a 64x64 picture has 4096 pixels in a chunk of 5000 bytes, the tail is 904
        // bytes. The tail adds to the picture count too, which thus counts files.
        if (pixels->size() < bytes.size()) {
          const std::string tail = ExportName(ExportFile::kPictureTail, index);
          writer.Raw(tail, bytes.subspan(pixels->size()));
          entry[kTail] = tail;
          ++counts.pictures;
        }
        chunks.push_back(std::move(entry));
        continue;
      }
      // Reached by a picture with no table entry, no pixels or too few bytes. It keeps the kind
      // "picture" and its bytes, and the entry records why it was not drawn.
      if (!kinds.pictures) continue;
      const std::string raw = ExportName(ExportFile::kPictureBytes, index);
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
    // A tile block gets here only when it could not be split into tiles, so the raw form is
    // reported.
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

// Gives chunk bytes only when every entry could be read; a partial result is dropped. Faults in
// separate chunks are gathered where possible, so one import can report several.
std::optional<GraphicsSources> ReadGraphics(const Json& index, const Variant& v,
                                            const ExportFolder& folder, const ColourMatch& match) {
  const Json::array_t* list = ArrayOf(Member(&index, chunk_entry::kList));
  if (list == nullptr || list->size() != static_cast<std::size_t>(v.GRCHUNK_TOTAL)) {
    folder.IndexProblem(
        "chunks", "expected a list of the " + std::to_string(v.GRCHUNK_TOTAL) + " graphics chunks");
    return std::nullopt;
  }
  GraphicsSources sources;
  // Sized once before the loop: ReadChunk writes each chunk at its own number, and ReadPicture
  // holds references to two elements at a time, which growing the vector would invalidate.
  sources.chunks.resize(list->size());
  bool ok = true;
  uint64_t total = 0;
  // In order, so chunk 0, the picture sizes the pictures are held to, comes first.
  for (std::size_t i = 0; i < list->size(); ++i) {
    // The call stands before `&& ok` so that it still runs after an earlier chunk failed; the
    // other way round, the first fault would hide the later ones.
    ok = ReadChunk((*list)[i], static_cast<int>(i), v, folder, match, sources) && ok;
    if (!ok && i == 0) return std::nullopt;  // no picture sizes to hold the pictures to
    total += sources.chunks[i].size();
    // Each file may be within its limit while the sum is not. Checking after every chunk ends the
    // import at the first one over the limit, before more is loaded.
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

// Codes the chunks and, on a fault, reports it against the file a user would have to change. Each
// fault leaves the switch for the nullopt at the end; only kNone returns files.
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
    // The coded data no longer fits the offsets. If pictures were resized, the largest of them is
    // named as the likeliest cause; otherwise the fault goes to the graphics file as a whole.
    case GraphicsFault::kPastOffsets: {
      // The picture of a new size that has the most pixels, if any.
      const std::pair<int, std::string>* largest = nullptr;
      for (const auto& picture : sources.resized) {
        // The chunk's full length is compared, any tail included. On a tie the picture met first,
        // the one with the lower chunk number, is kept.
        const std::size_t pixels = sources.chunks[static_cast<std::size_t>(picture.first)].size();
        if (largest == nullptr ||
            pixels > sources.chunks[static_cast<std::size_t>(largest->first)].size())
          largest = &picture;
      }
      if (largest == nullptr)
        folder.Report(vgagraph_path, "header", what);
      else
        folder.Report(folder.PathOf(largest->second), "chunk " + std::to_string(largest->first),
                      what);
      break;
    }
  }
  return std::nullopt;
}

namespace {

// The tiles of a tile block, one item each; of an export, each with its file.
void AddTiles(std::span<const uint8_t> block, int chunk, const Variant& v,
              const std::vector<std::string>* files, std::vector<Item>* items) {
  for (int t = 0; t < v.TILE8_TOTAL; ++t) {
    const auto tile = TileBytes(block, t);
    // A block that is too short gives the tiles it holds and ends at the first it lacks.
    if (!tile.ok()) return;
    Item item{ItemKind::kTile, chunk, t, *tile};
    item.width = item.height = kTileSide;
    if (files != nullptr && static_cast<std::size_t>(t) < files->size()) {
      item.files.push_back((*files)[static_cast<std::size_t>(t)]);
      // The index records one byte count for the whole block, so each tile takes the fixed tile
      // size instead.
      item.recorded = kTileBytes;
    }
    items->push_back(std::move(item));
  }
}

}  // namespace

void ConvertedGraphicsItems(const ConvertedFiles& files, const SetSummary& summary,
                            const Variant& v, std::vector<Item>* items) {
  if (!files.vgagraph || !summary.graphics) return;
  const GraphicsView graphics = GraphicsViewOf(files);
  const GraphicsSummary& g = *summary.graphics;
  for (std::size_t i = 0; i < g.chunks.size(); ++i) {
    const auto read = graphics.Chunk(i);
    if (!g.chunks[i].inside || !read.ok()) continue;
    const int chunk = static_cast<int>(i);
    // The same test as in ExportGraphics, so a block is listed tile by tile here just when an
    // export would split it. Otherwise it is listed below as one chunk.
    if (v.IsTileBlock(chunk) && g.tiles_drawable &&
        read->size() == kTileBytes * static_cast<std::size_t>(v.TILE8_TOTAL)) {
      AddTiles(*read, chunk, v, nullptr, items);
      continue;
    }
    Item item{ItemKind::kChunk, chunk, chunk, *read};
    // For a chunk before PIC_FIRST the difference is negative and wraps to a huge number; the
    // IsPictureChunk test must therefore stay ahead of any use of it.
    const std::size_t p = static_cast<std::size_t>(chunk - v.PIC_FIRST);
    if (v.IsPictureChunk(chunk) && p < g.pictures.size() && g.pictures[p].drawable) {
      item.width = g.pictures[p].width;
      item.height = g.pictures[p].height;
    }
    items->push_back(std::move(item));
  }
}

// Expects the sources as ReadGraphics left them. The picture sizes come from chunk 0, so a picture
// resized in the export is listed at its new size and not at the one its index entry still states.
void ExportGraphicsItems(const Json& index, const Variant& v, const GraphicsSources& sources,
                         std::vector<Item>* items) {
  const Json::array_t* list = ArrayOf(Member(&index, chunk_entry::kList));
  if (list == nullptr) return;
  // The shorter length bounds the loop, as both the entry list and the chunks are indexed by the
  // same number.
  const std::size_t count = std::min(list->size(), sources.chunks.size());
  const PictureSizesView sizes(sources.chunks.empty() ? std::span<const uint8_t>()
                                                      : std::span(sources.chunks[0]));
  for (std::size_t i = 0; i < count; ++i) {
    const Json& entry = (*list)[i];
    const int chunk = static_cast<int>(i);
    const Bytes& bytes = sources.chunks[i];
    if (const Json::array_t* names = ArrayOf(Member(&entry, chunk_entry::kFiles));
        names != nullptr && v.IsTileBlock(chunk)) {
      std::vector<std::string> files;
      // A name that is not a string becomes an empty one instead of being skipped; skipping it
      // would pair every later tile with the wrong file.
      for (const Json& name : *names) files.push_back(StringOf(&name) ? *StringOf(&name) : "");
      AddTiles(bytes, chunk, v, &files, items);
      continue;
    }
    const std::string* file = StringOf(Member(&entry, chunk_entry::kFile));
    // An entry that names no file, such as one marked as left out, gives no item.
    if (file == nullptr) continue;
    Item item{ItemKind::kChunk, chunk, chunk, bytes};
    item.files.push_back(*file);
    // The length at the time of export, which can differ from the bytes now read if the picture
    // was resized.
    item.recorded = IntOf(Member(&entry, chunk_entry::kBytes));
    if (const std::string* tail = StringOf(Member(&entry, chunk_entry::kTail)))
      item.files.push_back(*tail);
    if (v.IsPictureChunk(chunk) && IsPngName(*file)) {
      const auto size = sizes.At(static_cast<std::size_t>(chunk - v.PIC_FIRST));
      // Width and height are set only if the chunk holds that many pixels: 320x200 needs 64000
      // bytes, so a chunk of 63999 is listed without a size.
      if (size.ok() &&
          static_cast<std::size_t>(size->width) * static_cast<std::size_t>(size->height) <=
              bytes.size()) {
        item.width = size->width;
        item.height = size->height;
      }
    }
    items->push_back(std::move(item));
  }
}

namespace {

// Chunks outside the data are listed too, told apart by "inside", so that a chunk's place in the
// array is its number.
Json GraphicsJson(const GraphicsSummary& g) {
  Json chunks = Json::array(), pictures = Json::array(), notes = Json::array();
  for (std::size_t i = 0; i < g.chunks.size(); ++i) {
    const ChunkInfo& c = g.chunks[i];
    chunks.push_back(
        {{"index", i}, {"offset", c.offset}, {"length", c.length}, {"inside", c.inside}});
  }
  for (const PictureInfo& p : g.pictures)
    pictures.push_back({{"chunk", p.chunk}, {"width", p.width}, {"height", p.height}});
  for (const std::string& note : g.notes) notes.push_back(JsonString(note));
  return {{"chunks", std::move(chunks)},
          {"pictures", std::move(pictures)},
          {"tiles_whole", g.tiles_drawable},
          {"notes", std::move(notes)}};
}

}  // namespace

// The member is written even when there are no graphics, as null, so a reader can count on finding
// it.
void GraphicsSummaryJson(const SetSummary& s, Json* out) {
  (*out)["graphics"] = s.graphics ? GraphicsJson(*s.graphics) : Json();
}

void GraphicsSummaryLines(const SetSummary& s, const Variant& v, bool items,
                          std::vector<std::string>* lines) {
  if (!s.graphics) return;
  const GraphicsSummary& g = *s.graphics;
  lines->push_back(
      "graphics: " + std::to_string(g.chunk_count) +
      " chunks; pictures: " + CountAndSizes(g.pictures) +
      (g.tiles_drawable ? ", " + std::to_string(v.TILE8_TOTAL) + " tiles of 8x8" : ""));
  if (items) {
    for (const PictureInfo& p : g.pictures) {
      // Room for the longest line: with 32-bit numbers the text takes at most 63 characters and
      // the closing zero. The picture number counts from PIC_FIRST, so with a PIC_FIRST of 3,
      // chunk 10 is picture 7.
      char text[64];
      std::snprintf(text, sizeof text, "  chunk %3d  picture %3d  %ux%u", p.chunk,
                    p.chunk - v.PIC_FIRST, p.width, p.height);
      lines->push_back(text);
    }
    if (g.tiles_drawable) {
      lines->push_back("  chunk " + std::to_string(v.TILE8_CHUNK) + "  " +
                       std::to_string(v.TILE8_TOTAL) + " tiles of 8x8");
    }
    // Notes are spelled out only in the itemised form; the short form gives just their number and
    // the option that lists them.
    for (const std::string& note : g.notes) lines->push_back("  note: " + note);
  } else if (!g.notes.empty()) {
    lines->push_back("  " + std::to_string(g.notes.size()) +
                     (g.notes.size() == 1 ? " note" : " notes") +
                     " on the graphics (--items lists them)");
  }
}

// Adds the picture sheet and then the tile sheet, each even when it has no images. `all` lifts
// both limits on pictures, the side length and the number per sheet.
void GraphicsSheets(const ConvertedFiles& files, const SetSummary& summary, const Variant& v,
                    bool all, std::vector<SheetImages>* sheets) {
  if (!files.vgagraph || !summary.graphics) return;
  const GraphicsView graphics = GraphicsViewOf(files);
  const GraphicsSummary& g = *summary.graphics;
  std::vector<SheetImage> pictures;
  for (const PictureInfo& picture : g.pictures) {
    if (!picture.drawable) continue;
    if (!all && (picture.width > kMaxPictureSide || picture.height > kMaxPictureSide)) continue;
    // Tested before an image is added, so the sheet stops at exactly the limit. Pictures skipped
    // as undrawable or too large do not count towards it.
    if (!all && pictures.size() == kMaxSheetImages) break;
    const auto chunk = graphics.Chunk(static_cast<std::size_t>(picture.chunk));
    if (!chunk.ok()) continue;
    const auto pixels = PicturePixels(*chunk, {picture.width, picture.height});
    if (!pixels.ok()) continue;
    // Both sides must be small for a picture to be doubled; one long side keeps it at its own
    // size.
    const int scale =
        picture.width <= kSmallPictureSide && picture.height <= kSmallPictureSide ? 2 : 1;
    pictures.push_back({picture.chunk,
                        PaddedNumber(picture.chunk, 3),
                        picture.width,
                        picture.height,
                        scale,
                        SheetLayout::kRows,
                        *pixels,
                        {}});
  }
  sheets->push_back({kPicturesSheet, std::move(pictures)});

  std::vector<SheetImage> tiles;
  const auto block = graphics.Chunk(static_cast<std::size_t>(v.TILE8_CHUNK));
  // The block is looked up whatever the summary says, so its result is tested here before the loop
  // uses it.
  if (g.tiles_drawable && block.ok()) {
    for (int t = 0; t < v.TILE8_TOTAL; ++t) {
      const auto bytes = TileBytes(*block, t);
      if (bytes.ok())
        tiles.push_back({t, PaddedNumber(t, 2), 8, 8, 4, SheetLayout::kRows, *bytes, {}});
    }
  }
  sheets->push_back({kTilesSheet, std::move(tiles)});
}

}  // namespace unpack::inspect

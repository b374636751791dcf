#include "inspect/set/check.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <system_error>

#include "inspect/formats/file_bytes.hpp"
#include "inspect/formats/shown_text.hpp"

namespace unpack::inspect {
namespace {

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

// Collects the problems of one file.
class Reporter {
 public:
  Reporter(std::vector<Problem>* problems, std::string file)
      : problems_(problems), file_(std::move(file)) {}
  void Add(std::string item, std::string what) {
    problems_->push_back({file_, std::move(item), std::move(what)});
  }

 private:
  std::vector<Problem>* problems_;
  std::string file_;
};

std::string FileName(std::string_view base, const Variant& variant) {
  return std::string(base) + "." + variant.EXTENSION;
}

std::string MapItem(int slot) {
  return "map " + Num(slot);
}
std::string ChunkItem(int chunk) {
  return "chunk " + Num(chunk);
}
std::string PageItem(int page) {
  return "page " + Num(page);
}

// ---- audio header ----

void CheckAudio(const AudioView audio, Reporter report, SetSummary* summary) {
  if (audio.size() % kAudioWordBytes != 0) {
    report.Add("header", "length " + Num(audio.size()) + " is not a multiple of 4");
  }
  summary->audio_words = audio.word_count();
}

// ---- map header table and map file ----

// The present slots of the table, each with the header offset it names. The
// k-th present slot must name the k-th header of the map file; a slot that
// names another place is reported and taken at its expected place, so that
// one wrong entry does not hide the maps after it.
std::vector<MapInfo> CheckMaphead(const MapheadView table, Reporter report) {
  if (table.size() != kMapheadBytes) {
    report.Add("header", "length " + Num(table.size()) + ", expected " + Num(kMapheadBytes) +
                             " (60 slots of 4 bytes)");
  }
  std::vector<MapInfo> maps;
  for (int32_t slot = 0; slot < table.slots(); ++slot) {
    const uint32_t entry = *table.Entry(slot);
    if (entry == 0) continue;
    const auto expected = static_cast<uint32_t>(ConvertedMapHeaderAt(std::ssize(maps)));
    if (entry != expected) {
      report.Add(MapItem(slot), "entry " + Num(entry) + ", expected " + Num(expected) +
                                    " (4 + 48 x the " + Num(maps.size()) +
                                    " present slots before it)");
    }
    MapInfo map;
    map.slot = slot;
    map.header_offset = expected;
    maps.push_back(map);
  }
  return maps;
}

// Checks the fixed fields of the header of map k and notes what it holds in
// `map`. Its planes are noted only when the fields of planes 0 and 1 are the
// layout's: a header that names other places or lengths has its planes left
// unread (those bytes are another map's, or none).
void CheckMapHeader(const GamemapsView file, const MapHeaderView header, int64_t map_count,
                    int64_t k, MapInfo* map, Reporter& report) {
  const auto plane0 = static_cast<uint32_t>(ConvertedPlaneAt(map_count, k, 0));
  const uint32_t expected[kMapPlaneFields] = {
      plane0,
      static_cast<uint32_t>(ConvertedPlaneAt(map_count, k, 1)),
      0,
      MAP_PLANE_BYTES,
      MAP_PLANE_BYTES,
      0};
  const char* field[kMapPlaneFields] = {"plane 0 offset", "plane 1 offset", "plane 2 offset",
                                        "plane 0 length", "plane 1 length", "plane 2 length"};
  bool planes_as_laid_out = true;
  for (int32_t f = 0; f < kMapPlaneFields; ++f) {
    const uint32_t value = header.PlaneField(f);
    if (value == expected[f]) continue;
    report.Add(MapItem(map->slot),
               std::string(field[f]) + " " + Num(value) + ", expected " + Num(expected[f]));
    if (f != 2 && f != 5) planes_as_laid_out = false;
  }
  map->width = header.width();
  map->height = header.height();
  const std::span<const uint8_t> name = header.name();
  map->name.assign(name.begin(), std::find(name.begin(), name.end(), uint8_t{0}));
  for (int32_t p = 0; p < MAP_PLANES && planes_as_laid_out; ++p) {
    const auto plane = file.Plane(static_cast<uint64_t>(ConvertedPlaneAt(map_count, k, p)));
    if (plane.ok()) map->plane_offset[p] = static_cast<uint32_t>(plane.place.at);
  }
}

// The map file against the table when it is there (its length is then fixed
// by the count of present slots), else by its length alone, which must be a
// whole number of maps. The headers are walked in order, and the first that
// does not lie whole in the file ends the walk: the rest lie further on.
void CheckGamemaps(const GamemapsView file, bool have_table, std::vector<MapInfo>* maps,
                   Reporter report) {
  const uint64_t length = file.size();
  const Read<uint32_t> magic = file.Magic();
  if (!magic.ok()) {
    report.Add("header", ViewFaultText(magic));
    return;
  }
  if (*magic != GAMEMAPS_MAGIC) {
    report.Add("header", "magic " + Hex(*magic) + ", expected " + Hex(GAMEMAPS_MAGIC));
  }
  if (have_table) {
    const auto expected = static_cast<uint64_t>(ConvertedMapFileBytes(std::ssize(*maps)));
    if (length != expected) {
      report.Add("header", "length " + Num(length) + ", expected " + Num(expected) +
                               " = 4 + (48 + 16384) x " + Num(maps->size()) +
                               " maps of the map header table");
    }
  } else {
    if ((length - kGamemapsMagicBytes) % kConvertedMapBytes != 0) {
      report.Add("header",
                 "length " + Num(length) + " is not 4 + (48 + 16384) x N for any number of maps N");
      return;  // without the table the number of maps, and so the layout, is unknown
    }
    const uint64_t count = (length - kGamemapsMagicBytes) / kConvertedMapBytes;
    if (count > static_cast<uint64_t>(MAP_TOTAL)) {
      report.Add("header", "holds " + Num(count) + " maps, more than the 60 slots");
    }
    for (uint64_t k = 0; k < std::min<uint64_t>(count, MAP_TOTAL); ++k) {
      MapInfo map;
      map.slot = static_cast<int>(k);
      map.header_offset = static_cast<uint32_t>(ConvertedMapHeaderAt(static_cast<int64_t>(k)));
      maps->push_back(map);
    }
  }
  const int64_t map_count = std::ssize(*maps);
  for (int64_t k = 0; k < map_count; ++k) {
    MapInfo& map = (*maps)[static_cast<std::size_t>(k)];
    const Read<MapHeaderView> header = file.Header(map.header_offset);
    if (!header.ok()) {
      report.Add(MapItem(map.slot), ViewFaultText(header));
      break;
    }
    CheckMapHeader(file, *header, map_count, k, &map, report);
  }
}

// ---- graphics header and data ----

void CheckPictures(const Variant& v, const GraphicsView& graphics, GraphicsSummary* g) {
  if (g->chunks.empty() || !g->chunks[0].inside) return;
  const PictureSizesView sizes = graphics.PictureSizes();
  const auto count = std::min<uint64_t>(v.PIC_TOTAL, sizes.count());
  if (count < static_cast<uint64_t>(v.PIC_TOTAL)) {
    g->notes.push_back("chunk 0: picture size table of " + Num(g->chunks[0].length) +
                       " bytes holds " + Num(count) + " of the " + Num(v.PIC_TOTAL) + " pictures");
  }
  for (uint64_t i = 0; i < count; ++i) {
    const PicSize size = *sizes.At(i);
    PictureInfo picture;
    picture.chunk = v.PIC_FIRST + static_cast<int>(i);
    picture.width = static_cast<uint16_t>(size.width);
    picture.height = static_cast<uint16_t>(size.height);
    const uint64_t pixels = uint64_t{picture.width} * picture.height;
    const auto chunk = graphics.Chunk(static_cast<std::size_t>(picture.chunk));
    if (chunk.ok()) {
      const bool whole = PicturePixels(*chunk, size).ok();
      picture.drawable = pixels > 0 && whole;
      if (!whole) {
        g->notes.push_back(ChunkItem(picture.chunk) + ": picture " + Num(picture.width) + "x" +
                           Num(picture.height) + " needs " + Num(pixels) +
                           " bytes, the chunk holds " + Num(chunk->size()));
      }
    }
    g->pictures.push_back(picture);
  }
}

void CheckTiles(const Variant& v, GraphicsSummary* g) {
  const auto chunk = static_cast<std::size_t>(v.TILE8_CHUNK);
  if (chunk >= g->chunks.size() || !g->chunks[chunk].inside) return;
  const uint32_t expected = kTileBytes * static_cast<uint32_t>(v.TILE8_TOTAL);
  const uint32_t held = g->chunks[chunk].length;
  g->tiles_drawable = held >= expected;
  if (held != expected) {
    g->notes.push_back(ChunkItem(v.TILE8_CHUNK) + ": tile block of " + Num(held) +
                       " bytes, expected " + Num(v.TILE8_TOTAL) + " x 64 = " + Num(expected));
  }
}

// A picture size table of exactly another variant's PIC_TOTAL entries: that
// variant's files converted by this variant's program, which reads them
// without fault into garbage. Any other table length passes.
void CheckPictureTableVariant(const Variant& v, const GraphicsView& graphics, bool have_data,
                              Reporter report) {
  const auto table = graphics.Chunk(0);
  if (!have_data || !table.ok()) return;
  const uint64_t length = table->size();
  for (const Variant* other : variants::kAll) {
    if (other->PIC_TOTAL == v.PIC_TOTAL ||
        length != kPictureSizeBytes * uint64_t{static_cast<uint32_t>(other->PIC_TOTAL)}) {
      continue;
    }
    report.Add(ChunkItem(0), "picture size table of " + Num(length) + " bytes, the " +
                                 Num(other->PIC_TOTAL) + " pictures of " + other->name + " (" +
                                 v.name + " has " + Num(v.PIC_TOTAL) + "): " + other->name +
                                 " files converted by unpack-files-" + v.name +
                                 "? convert them with unpack-files-" + other->name);
    return;
  }
}

// The header's offsets are walked in order: chunk i runs from entry i to
// entry i + 1, so an entry before the one ahead of it is reported and its
// chunk taken as empty. With the data there, each start must lie within it
// and the last entry be its length; the pictures and tiles are then checked.
GraphicsSummary CheckGraphics(const Variant& v, const GraphicsView& graphics, bool have_data,
                              Reporter head_report) {
  GraphicsSummary g;
  const uint64_t expected =
      kGraphicsEntryBytes * (uint64_t{static_cast<uint32_t>(v.GRCHUNK_TOTAL)} + 1);
  if (graphics.header_size() != expected) {
    head_report.Add("header", "length " + Num(graphics.header_size()) + ", expected " +
                                  Num(expected) + " (" + Num(v.GRCHUNK_TOTAL + 1) +
                                  " offsets of 4 bytes)");
  }
  const std::size_t entries = graphics.entries();
  if (entries == 0) return g;
  g.chunk_count = static_cast<int>(entries - 1);
  std::vector<uint32_t> start(entries);
  for (std::size_t i = 0; i < entries; ++i) start[i] = *graphics.Entry(i);
  if (start[0] != 0) head_report.Add(ChunkItem(0), "starts at " + Num(start[0]) + ", expected 0");
  for (std::size_t i = 1; i < entries; ++i) {
    if (start[i] >= start[i - 1]) continue;
    const bool last = i + 1 == entries;
    head_report.Add(last ? "header" : ChunkItem(static_cast<int>(i)),
                    std::string(last ? "end of the data " : "starts at ") + Num(start[i]) +
                        ", before chunk " + Num(i - 1) + " at " + Num(start[i - 1]));
  }
  const uint64_t data_length = graphics.data_size();
  if (have_data) {
    for (std::size_t i = 0; i + 1 < entries; ++i) {
      if (start[i] <= data_length) continue;
      head_report.Add(ChunkItem(static_cast<int>(i)), "starts at " + Num(start[i]) +
                                                          ", past the end of the data (" +
                                                          Num(data_length) + " bytes)");
    }
    if (start[entries - 1] != data_length) {
      head_report.Add("header", "last entry " + Num(start[entries - 1]) +
                                    ", expected the data length " + Num(data_length));
    }
  }
  for (std::size_t i = 0; i + 1 < entries; ++i) {
    ChunkInfo chunk;
    chunk.offset = start[i];
    chunk.length = start[i + 1] >= start[i] ? start[i + 1] - start[i] : 0;
    chunk.inside = have_data && graphics.Chunk(i).ok();
    g.chunks.push_back(chunk);
  }
  if (have_data) {
    CheckPictures(v, graphics, &g);
    CheckTiles(v, &g);
  }
  return g;
}

// ---- page file ----

PageKind KindOf(int64_t page, int64_t sprite_start, int64_t sound_start) {
  if (page < sprite_start) return PageKind::kTexture;
  if (page < sound_start) return PageKind::kSprite;
  return PageKind::kSound;
}

// Checks the data that runs from page `info`'s offset up to `end` (the next
// page's data or the end of the file).
void CheckPageData(const PageInfo& info, uint64_t end, bool file_end, Reporter& report) {
  if (end <= info.offset) return;  // reported as out of order or past the end
  const uint64_t bytes = end - info.offset;
  const std::string until = file_end ? " up to the end of the file" : "";
  if (info.kind == PageKind::kSprite && bytes != SPRITE_BITMAP_BYTES) {
    report.Add("sprite " + Num(info.kind_index), "data of " + Num(bytes) + " bytes" + until +
                                                     " (page " + Num(info.index) +
                                                     "), expected 4096");
  } else if (file_end && bytes % kPageAlignment != 0) {
    report.Add(PageItem(info.index),
               "data of " + Num(bytes) + " bytes" + until + ", not a multiple of 4");
  }
}

// The bytes page `info` has: from its offset up to `end`, as far as the file holds them.
uint32_t DataLength(const PageFileView file, const PageInfo& info, uint64_t end) {
  const auto data = file.Data(info.offset, end);
  return data.ok() ? static_cast<uint32_t>(data->size()) : 0;
}

// The header, then the offset table, then each page with data in page order:
// the first data right after the table, each offset after the one before. A
// page's data runs to the next page with data (or the end of the file), so
// its length is what lies between, and a sprite's must be a whole bitmap. A
// header or table that does not lie whole in the file ends the walk.
PageSummary CheckPages(const PageFileView file, Reporter report) {
  PageSummary s;
  const uint64_t length = file.size();
  const Read<PageHeader> header = file.Header();
  if (!header.ok()) {
    report.Add("header", ViewFaultText(header));
    return s;
  }
  s.page_count = header->page_count;
  s.sprite_start = header->sprite_start;
  s.sound_start = header->sound_start;
  if (s.page_count < 0) {
    report.Add("header", "page count " + Num(s.page_count) + " is negative");
    return s;
  }
  const int64_t n = s.page_count;
  if (!(0 <= s.sprite_start && s.sprite_start <= s.sound_start && s.sound_start <= n)) {
    report.Add("header", "sprite start " + Num(s.sprite_start) + " and sound start " +
                             Num(s.sound_start) + " are not in order within 0 .. " + Num(n));
  }
  // Kinds by the starts, held within 0 .. n so that every page has one.
  const int64_t sprite_start = std::clamp<int64_t>(s.sprite_start, 0, n);
  const int64_t sound_start = std::clamp<int64_t>(s.sound_start, sprite_start, n);
  s.total[0] = static_cast<int>(sprite_start);
  s.total[1] = static_cast<int>(sound_start - sprite_start);
  s.total[2] = static_cast<int>(n - sound_start);

  const Read<PageOffsets> offsets = file.Offsets(n);
  if (!offsets.ok()) {
    report.Add("header", ViewFaultText(offsets));
    return s;  // what lies where the table should be is no table
  }
  const uint64_t table_end = offsets.place.end;
  PageInfo* previous = nullptr;
  for (int64_t i = 0; i < n; ++i) {
    PageInfo info;
    info.index = static_cast<int>(i);
    info.kind = KindOf(info.index, sprite_start, sound_start);
    info.kind_index = info.index - static_cast<int>(info.kind == PageKind::kTexture  ? 0
                                                    : info.kind == PageKind::kSprite ? sprite_start
                                                                                     : sound_start);
    info.offset = (*offsets)[static_cast<std::size_t>(i)];
    s.pages.push_back(info);
  }
  for (PageInfo& info : s.pages) {
    if (info.offset == 0) continue;
    ++s.present[static_cast<int>(info.kind)];
    const std::string item = PageItem(info.index);
    if (info.offset % kPageAlignment != 0) {
      report.Add(item, "offset " + Num(info.offset) + " is not a multiple of 4");
    }
    if (info.offset >= length) {
      report.Add(item, "offset " + Num(info.offset) + " is past the end of the file (" +
                           Num(length) + " bytes)");
    }
    if (previous == nullptr) {
      if (info.offset != table_end) {
        report.Add(item, "first data at " + Num(info.offset) + ", expected " + Num(table_end) +
                             " (right after the offset table)");
      }
    } else {
      if (info.offset <= previous->offset) {
        report.Add(item, "offset " + Num(info.offset) + " is not after page " +
                             Num(previous->index) + " at " + Num(previous->offset));
      }
      CheckPageData(*previous, info.offset, false, report);
      previous->length = DataLength(file, *previous, info.offset);
    }
    previous = &info;
  }
  if (previous != nullptr) {
    CheckPageData(*previous, length, true, report);
    previous->length = DataLength(file, *previous, length);
  } else if (table_end < length) {
    report.Add("header", "no page has data, yet the file runs on " + Num(length - table_end) +
                             " bytes past the offset table");
  }
  return s;
}

}  // namespace

std::string FormatProblem(const Problem& problem) {
  return ShownText(problem.file, kShownPathBytes) + ": " +
         ShownText(problem.item, kShownPathBytes) + ": " + ShownText(problem.what, kShownPathBytes);
}

const char* PageKindName(PageKind kind) {
  switch (kind) {
    case PageKind::kTexture:
      return "texture";
    case PageKind::kSprite:
      return "sprite";
    case PageKind::kSound:
      return "sound";
  }
  return "?";
}

// How the checker walks a set: each file present on its own, in conversion
// order, through its view, so that every read is held to that file's length.
// A file's items are checked as far as its own table reaches; where two
// files describe each other (the map header table and the map file, the
// graphics header and data), the second is checked against the first only
// when the first is there, and a missing one is no problem here (check's
// operation names it). Each problem is one line of the file and the item;
// the summary keeps what was found inside the files, which render, export
// and the items use.
CheckResult CheckConvertedFiles(const ConvertedFiles& files, const Variant& variant,
                                std::string_view folder) {
  CheckResult result;
  SetSummary& summary = result.summary;
  const auto reporter = [&](std::string_view base) {
    return Reporter(&result.problems, std::string(folder) + FileName(base, variant));
  };
  const std::optional<Bytes>* all[] = {&files.audiohed, &files.maphead,  &files.gamemaps,
                                       &files.vgahead,  &files.vgagraph, &files.vswap};
  for (std::size_t i = 0; i < std::size(all); ++i) {
    if (all[i]->has_value()) {
      summary.files.push_back({FileName(kFileBases[i], variant), (*all[i])->size()});
    }
  }
  if (files.audiohed) CheckAudio(AudioView(*files.audiohed), reporter("audiohed"), &summary);
  summary.has_maps = files.maphead.has_value() || files.gamemaps.has_value();
  if (files.maphead) summary.maps = CheckMaphead(MapheadView(*files.maphead), reporter("maphead"));
  if (files.gamemaps) {
    CheckGamemaps(GamemapsView(*files.gamemaps), files.maphead.has_value(), &summary.maps,
                  reporter("gamemaps"));
  }
  if (files.vgahead) {
    const GraphicsView graphics = GraphicsViewOf(files);
    summary.graphics =
        CheckGraphics(variant, graphics, files.vgagraph.has_value(), reporter("vgahead"));
    CheckPictureTableVariant(variant, graphics, files.vgagraph.has_value(), reporter("vgagraph"));
  }
  if (files.vswap) summary.pages = CheckPages(PageFileView(*files.vswap), reporter("vswap"));
  return result;
}

ConvertedFiles ReadConvertedFiles(const std::filesystem::path& dir, const Variant& variant,
                                  std::vector<Problem>* problems) {
  ConvertedFiles files;
  std::optional<Bytes>* all[] = {&files.audiohed, &files.maphead,  &files.gamemaps,
                                 &files.vgahead,  &files.vgagraph, &files.vswap};
  for (std::size_t i = 0; i < std::size(all); ++i) {
    const std::filesystem::path path = dir / FileName(kFileBases[i], variant);
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) continue;
    if (!std::filesystem::is_regular_file(status)) {
      problems->push_back({path.string(), "header", "not a regular file, cannot be read"});
      continue;
    }
    Bytes bytes;
    // The converted formats' offsets are signed 32-bit: nothing past them is read.
    const FileRead read = ReadFile(path, &bytes, INT32_MAX);
    if (read.fault == ReadFault::kTooLarge) {
      problems->push_back(
          {path.string(), "header",
           std::to_string(read.size) + " bytes, more than the 2147483647 a 32-bit offset reaches"});
      continue;
    }
    if (read.fault == ReadFault::kOpen) {
      problems->push_back(
          {path.string(), "header", std::string("cannot be read: ") + std::strerror(read.error)});
      continue;
    }
    if (!read.ok() && read.fault != ReadFault::kShrank) {  // a file that shrank is taken as it is
      problems->push_back({path.string(), "header", "read failed"});
      continue;
    }
    *all[i] = std::move(bytes);
  }
  return files;
}

CheckedSet ReadCheckedSet(const std::filesystem::path& dir, const Variant& variant) {
  CheckedSet set;
  std::vector<Problem> read_problems;
  set.files = ReadConvertedFiles(dir, variant, &read_problems);
  std::string folder = dir.string();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  set.check = CheckConvertedFiles(set.files, variant, folder);
  set.check.problems.insert(set.check.problems.begin(), read_problems.begin(), read_problems.end());
  return set;
}

CheckResult CheckConvertedSet(const std::filesystem::path& dir, const Variant& variant) {
  return ReadCheckedSet(dir, variant).check;
}

std::array<SizeSign, 2> InputOrConvertedSizes(const Variant& variant) {
  const uint64_t entries = static_cast<uint64_t>(variant.GRCHUNK_TOTAL) + 1;
  return {{{"maphead", kInputMapheadBytes, kMapheadBytes},
           {"vgahead", uint64_t(variant.InputGraphicsHeaderBytes()), 4 * entries}}};
}

std::vector<const Variant*> VariantsPresent(const std::filesystem::path& dir) {
  std::vector<const Variant*> present;
  for (const Variant* v : variants::kAll) {
    for (std::string_view base : kFileBases) {
      std::error_code error;
      if (std::filesystem::exists(dir / FileName(base, *v), error)) {
        present.push_back(v);
        break;
      }
    }
  }
  return present;
}

}  // namespace unpack::inspect

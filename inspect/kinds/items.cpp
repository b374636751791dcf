/*
 * Builds the lists of items that a comparison walks, one from a converted set and its summary, one
 * from an export's index and sources, and finds the differences between two items or two lists.
 * The converted and the export side share MapItem, AddTiles and PageItem, so that one thing gets
 * the same key and form on either side. Both lists are built audio first, then maps, chunks and
 * pages, since CompareItemLists pairs them in a single walk by Key. Other than maps, items only
 * view the bytes of their files or sources, and a difference points at its items, so sources and
 * lists must outlive the results.
 */
#include "inspect/kinds/items.hpp"

#include <algorithm>

#include "inspect/formats/shown_text.hpp"
#include "inspect/set/converted_set.hpp"

namespace unpack::inspect {
namespace {

// The side of a texture or sprite in pixels, used for width and height alike.
constexpr int kSide = 64;

constexpr uint8_t kTransparentIndex = 0xFF;  // of a sprite's pixels

bool IsPng(const std::string& name) {
  // The length test comes first, as size() - 4 would wrap on a shorter name. A bare ".png" is
  // refused, and so is ".PNG", since case counts.
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
}

// A map's name up to its first zero byte, shown.
std::string Printable(std::span<const uint8_t> name) {
  return ShownText(NameBytes(name));
}

// The item's `bytes` stay empty: a map owns its planes and is compared through `map`.
Item MapItem(int slot, int32_t width, int32_t height, std::span<const uint8_t> name,
             std::vector<uint16_t> plane0, std::vector<uint16_t> plane1) {
  Item item{ItemKind::kMap, slot, slot};
  ItemMap& map = item.map.emplace();
  map.width = width;
  map.height = height;
  // Bounded by both lengths, so a longer name is cut to the array and a shorter one is not read
  // past its end.
  std::copy_n(name.begin(), std::min(name.size(), map.name.size()), map.name.begin());
  map.planes = {std::move(plane0), std::move(plane1)};
  return item;
}

// The tiles of a tile block, one item each.
void AddTiles(std::span<const uint8_t> block, int chunk, const Variant& v,
              const std::vector<std::string>* files, std::vector<Item>& items) {
  // The tile number t goes into the key, so the tiles follow one another in the list.
  for (int t = 0; t < v.TILE8_TOTAL; ++t) {
    const auto tile = TileBytes(block, t);
    // The first tile that cannot be read ends the block; the tiles already added stay.
    if (!tile.ok()) return;
    Item item{ItemKind::kTile, chunk, t, *tile};
    item.width = item.height = kTileSide;
    // `files` is null for a converted set. In an export, tiles past the end of the list still
    // become items, but without a file or a recorded size.
    if (files != nullptr && static_cast<std::size_t>(t) < files->size()) {
      item.files.push_back((*files)[static_cast<std::size_t>(t)]);
      item.recorded = kTileBytes;
    }
    items.push_back(std::move(item));
  }
}

// Pages below `sprite_start` are textures, those from there up to `sound_start` sprites, the rest
// sounds. The number counts within the kind: with starts of 100 and 500, page 130 is sprite 30 and
// page 510 is sound 10, while `position` stays the page.
Item PageItem(int page, int sprite_start, int sound_start, std::span<const uint8_t> bytes,
              bool image) {
  const ItemKind kind = page < sprite_start  ? ItemKind::kTexture
                        : page < sound_start ? ItemKind::kSprite
                                             : ItemKind::kSound;
  const int number = kind == ItemKind::kTexture  ? page
                     : kind == ItemKind::kSprite ? page - sprite_start
                                                 : page - sound_start;
  Item item{kind, page, number, bytes};
  // Only a page of exactly the bitmap's size gets a width and height; any other keeps 0 x 0, so
  // image() is false and it is compared by bytes.
  if (image && kind != ItemKind::kSound && item.bytes.size() == SPRITE_BITMAP_BYTES) {
    item.width = item.height = kSide;
    item.columns = true;
  }
  return item;
}

void ConvertedMaps(const ConvertedFiles& files, const SetSummary& summary,
                   std::vector<Item>& items) {
  if (!files.gamemaps || !files.maphead) return;
  const GamemapsView file(*files.gamemaps);
  for (const MapInfo& info : summary.maps) {
    // Both offsets are dereferenced below, so a map lacking either plane gives no item.
    if (!info.plane_offset[0] || !info.plane_offset[1]) continue;
    const auto header = file.Header(info.header_offset);
    const auto plane0 = file.Plane(*info.plane_offset[0]);
    const auto plane1 = file.Plane(*info.plane_offset[1]);
    // A map that cannot be read is skipped, and a comparison then shows it as being on the other
    // side only, if it is there.
    if (!header.ok() || !plane0.ok() || !plane1.ok()) continue;
    items.push_back(MapItem(info.slot, info.width, info.height, header->name(), plane0->Words(),
                            plane1->Words()));
  }
}

void ConvertedChunks(const ConvertedFiles& files, const SetSummary& summary, const Variant& v,
                     std::vector<Item>& items) {
  if (!files.vgagraph || !summary.graphics) return;
  const GraphicsView graphics = GraphicsViewOf(files);
  const GraphicsSummary& g = *summary.graphics;
  for (std::size_t i = 0; i < g.chunks.size(); ++i) {
    const auto read = graphics.Chunk(i);
    // A skipped chunk leaves a gap in the list but shifts no numbers, as the position comes from
    // i.
    if (!g.chunks[i].inside || !read.ok()) continue;
    const int chunk = static_cast<int>(i);
    // Only a block of exactly the full size is split. Any other falls through and becomes one
    // chunk item, whose key matches no tile's.
    if (v.IsTileBlock(chunk) && g.tiles_drawable &&
        read->size() == kTileBytes * static_cast<std::size_t>(v.TILE8_TOTAL)) {
      AddTiles(*read, chunk, v, nullptr, items);
      continue;
    }
    Item item{ItemKind::kChunk, chunk, chunk, *read};
    // For a chunk before the first picture the difference is negative and wraps to a huge value;
    // the tests below refuse it before it is used as an index.
    const std::size_t p = static_cast<std::size_t>(chunk - v.PIC_FIRST);
    if (v.IsPictureChunk(chunk) && p < g.pictures.size() && g.pictures[p].drawable) {
      item.width = g.pictures[p].width;
      item.height = g.pictures[p].height;
    }
    items.push_back(std::move(item));
  }
}

void ConvertedPages(const ConvertedFiles& files, const SetSummary& summary,
                    std::vector<Item>& items) {
  if (!files.vswap || !summary.pages) return;
  const PageFileView file(*files.vswap);
  const PageSummary& s = *summary.pages;
  for (const PageInfo& page : s.pages) {
    // An offset or length of zero marks a page that is absent, so no item is made.
    if (page.offset == 0 || page.length == 0) continue;
    const auto data = file.Bytes(page.offset, page.length);
    if (!data.ok()) continue;
    // Passing true leaves it to the page's kind and size whether it is an image; on the export
    // side the file's name decides as well.
    items.push_back(PageItem(page.index, s.sprite_start, s.sound_start, *data, true));
  }
}

void ExportChunks(const Json& index, const Variant& v, const GraphicsSources& sources,
                  std::vector<Item>& items) {
  const Json::array_t* list = ArrayOf(Member(&index, chunk_entry::kList));
  if (list == nullptr) return;
  // An entry's place in the list is taken as its chunk number and must match the place in
  // `sources.chunks`. The shorter of the two ends the walk.
  const std::size_t count = std::min(list->size(), sources.chunks.size());
  // Chunk 0 holds the picture sizes as read from the export, so a resized picture gets its new
  // size here. The test keeps an empty list from being indexed.
  const PictureSizesView sizes(sources.chunks.empty() ? std::span<const uint8_t>()
                                                      : std::span(sources.chunks[0]));
  for (std::size_t i = 0; i < count; ++i) {
    const Json& entry = (*list)[i];
    const int chunk = static_cast<int>(i);
    const Bytes& bytes = sources.chunks[i];
    if (const Json::array_t* names = ArrayOf(Member(&entry, chunk_entry::kFiles));
        names != nullptr && v.IsTileBlock(chunk)) {
      std::vector<std::string> files;
      // A name that is not a string becomes "" instead of being dropped, since each name's place
      // must stay equal to its tile number.
      for (const Json& name : *names) files.push_back(StringOf(&name) ? *StringOf(&name) : "");
      AddTiles(bytes, chunk, v, &files, items);
      continue;
    }
    const std::string* file = StringOf(Member(&entry, chunk_entry::kFile));
    // An entry that names no file was not exported, so it has no item.
    if (file == nullptr) continue;
    Item item{ItemKind::kChunk, chunk, chunk, bytes};
    item.files.push_back(*file);
    item.recorded = IntOf(Member(&entry, chunk_entry::kBytes));
    if (const std::string* tail = StringOf(Member(&entry, chunk_entry::kTail)))
      item.files.push_back(*tail);
    // A picture exported as raw bytes has no PNG name and keeps 0 x 0, so it is compared by bytes.
    if (v.IsPictureChunk(chunk) && IsPng(*file)) {
      const auto size = sizes.At(static_cast<std::size_t>(chunk - v.PIC_FIRST));
      // The comparisons take the first width x height bytes as pixels, so a size the bytes cannot
      // hold is not used: 320 x 200 needs at least 64000 bytes.
      if (size.ok() &&
          static_cast<std::size_t>(size->width) * static_cast<std::size_t>(size->height) <=
              bytes.size()) {
        item.width = size->width;
        item.height = size->height;
      }
    }
    items.push_back(std::move(item));
  }
}

void ExportPages(const Json& index, const PageSources& sources, std::vector<Item>& items) {
  const PageFileLayout& layout = sources.layout;
  const Json::array_t* list =
      ArrayOf(Member(Member(&index, page_entry::kEntry), page_entry::kList));
  for (std::size_t i = 0; i < layout.pages.size() && i < sources.files.size(); ++i) {
    if (sources.files[i].empty()) continue;  // absent
    // A page of bitmap size that was exported as bytes is no image here though it is one in the
    // converted set; if its bytes differ, the note reads "64x64 in A, not drawn in B".
    Item item = PageItem(static_cast<int>(i), layout.sprite_start, layout.sound_start,
                         layout.pages[i].bytes, IsPng(sources.files[i]));
    item.files.push_back(sources.files[i]);
    const Json* entry = list != nullptr && i < list->size() ? &(*list)[i] : nullptr;
    // The entry's size is taken only if the entry names this very page. A missing number never
    // equals i, so `recorded` then stays empty.
    if (IntOf(Member(entry, page_entry::kPage)) == static_cast<int64_t>(i))
      item.recorded = IntOf(Member(entry, page_entry::kBytes));
    items.push_back(std::move(item));
  }
}

// The differences of two runs of bytes: how many positions differ, a
// length that differs counted in full.
uint64_t BytesApart(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  const std::size_t common = std::min(a.size(), b.size());
  // The surplus of the longer run counts in full: 424 bytes against 400 with 96 changed among the
  // first 400 give 24 + 96 = 120.
  uint64_t count = std::max(a.size(), b.size()) - common;
  for (std::size_t i = 0; i < common; ++i) count += a[i] != b[i];
  return count;
}

// The count is set even when it is 0, which lets CompareImages add to it through *d.count.
Difference Counted(const Item* a, const Item* b, std::string part, uint64_t count,
                   std::string unit) {
  Difference d{a, b, std::move(part), count, std::move(unit)};
  return d;
}

void CompareMaps(const Item& a, const Item& b, std::string_view an, std::string_view bn,
                 std::vector<Difference>& out) {
  const ItemMap &x = *a.map, &y = *b.map;
  if (x.width != y.width || x.height != y.height) {
    Difference d{&a, &b, "size"};
    d.note = Num(x.width) + "x" + Num(x.height) + " in " + std::string(an) + ", " + Num(y.width) +
             "x" + Num(y.height) + " in " + std::string(bn);
    out.push_back(std::move(d));
  }
  // All the name bytes are compared but only those before the first zero are shown, so the two
  // names in the note can look alike.
  if (x.name != y.name) {
    Difference d{&a, &b, "name"};
    d.note = "\"" + Printable(x.name) + "\" in " + std::string(an) + ", \"" + Printable(y.name) +
             "\" in " + std::string(bn);
    out.push_back(std::move(d));
  }
  for (std::size_t p = 0; p < 2; ++p) {
    const std::vector<uint16_t>&u = x.planes[p], &w = y.planes[p];
    const std::size_t common = std::min(u.size(), w.size());
    // Cells pair by index, not by column and row. A 64 x 64 map against one of 32 x 64 counts 4096
    // - 2048 = 2048 missing cells, plus those that differ in the first 2048.
    uint64_t cells = std::max(u.size(), w.size()) - common;
    for (std::size_t i = 0; i < common; ++i) cells += u[i] != w[i];
    if (cells > 0) out.push_back(Counted(&a, &b, "plane " + Num(int64_t(p)), cells, "cells"));
  }
}

// Needs two images of equal size and layout with at least width x height bytes each, which
// CompareItems tests first.
void CompareImages(const Item& a, const Item& b, std::vector<Difference>& out) {
  const std::size_t pixels = std::size_t(a.width) * std::size_t(a.height);
  Difference d = Counted(&a, &b, "", 0, "pixels");
  // One mark per pixel in the order of the bytes, so a column image's marks run by columns too.
  d.changed.resize(pixels);
  const bool sprite = a.kind == ItemKind::kSprite;
  for (std::size_t i = 0; i < pixels; ++i) {
    d.changed[i] = a.bytes[i] != b.bytes[i];
    *d.count += d.changed[i];
    // As the two bytes differ, a transparent pixel in `a` is surely opaque in `b`.
    d.were_transparent += sprite && d.changed[i] && a.bytes[i] == kTransparentIndex;
  }
  if (*d.count > 0) out.push_back(std::move(d));
  const std::span<const uint8_t> ta = a.bytes.subspan(pixels);
  const std::span<const uint8_t> tb = b.bytes.subspan(pixels);
  if (const uint64_t bytes = BytesApart(ta, tb); bytes > 0)
    out.push_back(Counted(&a, &b, "tail", bytes, "bytes"));
}

// An image of a new size: the sizes, and the tails past the pixels.
void CompareResized(const Item& a, const Item& b, std::vector<Difference>& out) {
  // The count stays empty, so Text prints the note alone, as in "chunk 36: size 320x200 →
  // 320x192".
  Difference d{&a, &b};
  d.note = "size " + Num(a.width) + "x" + Num(a.height) + " \u2192 " + Num(b.width) + "x" +
           Num(b.height);
  out.push_back(std::move(d));
  // Each side must hold at least its own width x height bytes, as subspan may not start past the
  // end.
  const std::span<const uint8_t> ta = a.bytes.subspan(std::size_t(a.width) * a.height);
  const std::span<const uint8_t> tb = b.bytes.subspan(std::size_t(b.width) * b.height);
  if (const uint64_t bytes = BytesApart(ta, tb); bytes > 0)
    out.push_back(Counted(&a, &b, "tail", bytes, "bytes"));
}

}  // namespace

std::tuple<int, int, int> Item::Key() const {
  switch (kind) {
    case ItemKind::kAudio:
      return {0, 0, 0};
    case ItemKind::kMap:
      return {1, position, 0};
    case ItemKind::kChunk:
      return {2, position, 0};
    case ItemKind::kTile:
      // The 1 + keeps tile 0 apart from the chunk's own key: tile 7 of chunk 135 gets {2, 135, 8},
      // which lies before chunk 136 at {2, 136, 0}.
      return {2, position, 1 + number};
    default:
      // Textures, sprites and sounds share one group, so a page still pairs with itself when the
      // two sides class it differently.
      return {3, position, 0};
  }
}

std::string Item::Label() const {
  // Indexed by the value of ItemKind, so the names must keep the enum's order; a texture is shown
  // as "page".
  static constexpr const char* kNames[] = {"audio header", "map",    "chunk", "tile",
                                           "page",         "sprite", "sound"};
  const char* name = kNames[static_cast<int>(kind)];
  if (kind == ItemKind::kAudio) return name;
  // A sound is named by its page, as its file is (sounds/page-0641.raw).
  if (kind == ItemKind::kSound) return "sound page " + Num(position);
  return name + (" " + Num(number));
}

std::string Difference::Label() const {
  // At least one side must be set. With both, the label comes from `a`.
  const std::string item = (a != nullptr ? a : b)->Label();
  return part.empty() ? item : item + " " + part;
}

std::string Difference::Text() const {
  std::string text = Label() + ": ";
  if (count) {
    // "1 pixel", "2 pixels": the unit is given in the plural.
    const bool one = *count == 1 && unit.ends_with('s');
    text +=
        Num(static_cast<int64_t>(*count)) + " " + (one ? unit.substr(0, unit.size() - 1) : unit);
  }
  // Beside a count the note is an addition in brackets; without one it is the whole statement, as
  // in "chunk 7: only in B".
  if (count && !note.empty()) text += " (" + note + ")";
  if (!count) text += note;
  return text;
}

std::vector<Item> ConvertedItems(const ConvertedFiles& files, const SetSummary& summary,
                                 const Variant& v) {
  std::vector<Item> items;
  if (files.audiohed) items.push_back({ItemKind::kAudio, 0, 0, *files.audiohed});
  ConvertedMaps(files, summary, items);
  ConvertedChunks(files, summary, v, items);
  ConvertedPages(files, summary, items);
  return items;
}

// A null pointer leaves that kind out of the list. The audio header also needs its file named in
// the index.
std::vector<Item> ExportItems(const Json& index, const Variant& v, const Bytes* audio,
                              const MapSources* maps, const GraphicsSources* chunks,
                              const PageSources* pages) {
  std::vector<Item> items;
  const std::string* name =
      StringOf(Member(Member(&index, audio_entry::kEntry), audio_entry::kFile));
  if (audio != nullptr && name != nullptr) {
    Item item{ItemKind::kAudio, 0, 0, *audio};
    item.files.push_back(*name);
    item.recorded = IntOf(Member(Member(&index, audio_entry::kEntry), audio_entry::kBytes));
    items.push_back(std::move(item));
  }
  if (maps != nullptr) {
    for (int slot = 0; slot < MAP_TOTAL; ++slot) {
      const auto s = static_cast<std::size_t>(slot);
      const std::optional<MapContent>& map = maps->set.slots[s];
      // An empty slot is passed over, and the slot number still gives the position of the maps
      // after it.
      if (!map) continue;
      Item item = MapItem(slot, map->width, map->height, map->name, map->planes[0], map->planes[1]);
      item.files.push_back(maps->files[s]);
      items.push_back(std::move(item));
    }
  }
  if (chunks != nullptr) ExportChunks(index, v, *chunks, items);
  if (pages != nullptr) ExportPages(index, *pages, items);
  return items;
}

std::vector<Item> ExportItems(const Json& index, const Variant& v, const ExportSources& sources) {
  const ExportSources& s = sources;
  // The audio pointer is never null here, so the index alone decides whether there is an audio
  // item.
  return ExportItems(index, v, &s.audio, s.maps ? &*s.maps : nullptr,
                     s.chunks ? &*s.chunks : nullptr, s.pages ? &*s.pages : nullptr);
}

// What counts as a difference, the first rule that fits:
//   - an item on one side only: "only in A";
//   - two maps: the header's size and the name, then each plane by the cells
//     whose words differ;
//   - two images laid out alike but of other sizes: the size, with no count
//     (their pixels do not pair);
//   - two images of one size: the pixels that differ, and which they are;
//   - anything else by bytes, a length that differs counted in full, with
//     the sizes or lengths when they differ.
// An item re-saved with the same bytes is no difference.
std::vector<Difference> CompareItems(const Item* a, const Item* b, std::string_view a_name,
                                     std::string_view b_name) {
  std::vector<Difference> out;
  // One of the two must be given, as the difference takes its label from it.
  if (a == nullptr || b == nullptr) {
    Difference d{a, b};
    d.note = "only in " + std::string(a == nullptr ? b_name : a_name);
    out.push_back(std::move(d));
    return out;
  }
  // The order of the tests matters: images of unequal size are taken out first, so the pixel
  // comparison only sees equal ones. One that fails the length test there is compared by bytes.
  if (a->map && b->map) {
    CompareMaps(*a, *b, a_name, b_name, out);
  } else if (a->image() && b->image() && a->columns == b->columns &&
             (a->width != b->width || a->height != b->height)) {
    CompareResized(*a, *b, out);
  } else if (a->image() && a->width == b->width && a->height == b->height &&
             a->columns == b->columns &&
             std::min(a->bytes.size(), b->bytes.size()) >= std::size_t(a->width) * a->height) {
    CompareImages(*a, *b, out);
  } else if (const uint64_t bytes = BytesApart(a->bytes, b->bytes); bytes > 0) {
    Difference d = Counted(a, b, "", bytes, "bytes");
    // The image sizes explain more than the lengths, so lengths are noted only when the sizes
    // agree. With both equal, the count stands without a note.
    if (a->image() != b->image() || a->width != b->width || a->height != b->height)
      d.note = (a->image() ? Num(a->width) + "x" + Num(a->height) : std::string("not drawn")) +
               " in " + std::string(a_name) + ", " +
               (b->image() ? Num(b->width) + "x" + Num(b->height) : std::string("not drawn")) +
               " in " + std::string(b_name);
    else if (a->bytes.size() != b->bytes.size())
      d.note = Num(int64_t(a->bytes.size())) + (a->bytes.size() == 1 ? " byte in " : " bytes in ") +
               std::string(a_name) + ", " + Num(int64_t(b->bytes.size())) + " in " +
               std::string(b_name);
    out.push_back(std::move(d));
  }
  return out;
}

// Both lists are in the order of the files (Key); one walk pairs the items
// of one key and takes the lesser key alone.
std::vector<Difference> CompareItemLists(const std::vector<Item>& a, const std::vector<Item>& b,
                                         std::string_view a_name, std::string_view b_name) {
  // Both lists must ascend by Key, or items that belong together are reported as missing on each
  // side.
  std::vector<Difference> out;
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    const Item* x = i < a.size() ? &a[i] : nullptr;
    const Item* y = j < b.size() ? &b[j] : nullptr;
    // With chunks 3 and 5 in `a` and 3 and 4 in `b`, the 3s pair, then 4 is taken from `b` alone
    // while 5 waits, then 5 is taken from `a` alone.
    if (x != nullptr && y != nullptr && x->Key() != y->Key()) {
      if (x->Key() < y->Key())
        y = nullptr;
      else
        x = nullptr;
    }
    // Only a side whose item was taken moves on. At least one is taken in each round, so the walk
    // ends.
    i += x != nullptr;
    j += y != nullptr;
    std::vector<Difference> d = CompareItems(x, y, a_name, b_name);
    // The differences moved here keep pointers into `a` and `b`, so neither list may be changed or
    // destroyed while they are in use.
    out.insert(out.end(), std::make_move_iterator(d.begin()), std::make_move_iterator(d.end()));
  }
  return out;
}

}  // namespace unpack::inspect

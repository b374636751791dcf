#include "inspect/kinds/item.hpp"

#include <algorithm>

#include "inspect/formats/shown_text.hpp"

namespace unpack::inspect {
namespace {

constexpr uint8_t kTransparentIndex = 0xFF;  // of a sprite's pixels

// A map's name up to its first zero byte, shown.
std::string Printable(std::span<const uint8_t> name) {
  return ShownText(NameBytes(name));
}

// The differences of two runs of bytes: how many positions differ, a
// length that differs counted in full.
uint64_t BytesApart(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  const std::size_t common = std::min(a.size(), b.size());
  uint64_t count = std::max(a.size(), b.size()) - common;
  for (std::size_t i = 0; i < common; ++i) count += a[i] != b[i];
  return count;
}

Difference Counted(const Item* a, const Item* b, std::string part, uint64_t count,
                   std::string unit) {
  Difference d{a, b, std::move(part), count, std::move(unit)};
  return d;
}

// Two maps differ in their header's size, in any of their 16 name bytes
// (shown up to the first zero byte) and in each of the two planes by the
// cells whose words differ; plane 2, which the files never hold, is not
// compared.
void CompareMaps(const Item& a, const Item& b, std::string_view an, std::string_view bn,
                 std::vector<Difference>& out) {
  const ItemMap &x = *a.map, &y = *b.map;
  if (x.width != y.width || x.height != y.height) {
    Difference d{&a, &b, "size"};
    d.note = Num(x.width) + "x" + Num(x.height) + " in " + std::string(an) + ", " + Num(y.width) +
             "x" + Num(y.height) + " in " + std::string(bn);
    out.push_back(std::move(d));
  }
  if (x.name != y.name) {
    Difference d{&a, &b, "name"};
    d.note = "\"" + Printable(x.name) + "\" in " + std::string(an) + ", \"" + Printable(y.name) +
             "\" in " + std::string(bn);
    out.push_back(std::move(d));
  }
  for (std::size_t p = 0; p < 2; ++p) {
    const std::vector<uint16_t>&u = x.planes[p], &w = y.planes[p];
    const std::size_t common = std::min(u.size(), w.size());
    uint64_t cells = std::max(u.size(), w.size()) - common;
    for (std::size_t i = 0; i < common; ++i) cells += u[i] != w[i];
    if (cells > 0) out.push_back(Counted(&a, &b, "plane " + Num(int64_t(p)), cells, "cells"));
  }
}

// Two images of one size: the pixels whose palette index differs, each marked
// in `changed` for the picture of the change (a colour the palette shows
// alike is still another index), and a sprite's pixels that were clear
// counted apart; then the bytes past the pixels (a picture's tail) by bytes.
void CompareImages(const Item& a, const Item& b, std::vector<Difference>& out) {
  const std::size_t pixels = std::size_t(a.width) * std::size_t(a.height);
  Difference d = Counted(&a, &b, "", 0, "pixels");
  d.changed.resize(pixels);
  const bool sprite = a.kind == ItemKind::kSprite;
  for (std::size_t i = 0; i < pixels; ++i) {
    d.changed[i] = a.bytes[i] != b.bytes[i];
    *d.count += d.changed[i];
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
  Difference d{&a, &b};
  d.note = "size " + Num(a.width) + "x" + Num(a.height) + " \u2192 " + Num(b.width) + "x" +
           Num(b.height);
  out.push_back(std::move(d));
  const std::span<const uint8_t> ta = a.bytes.subspan(std::size_t(a.width) * a.height);
  const std::span<const uint8_t> tb = b.bytes.subspan(std::size_t(b.width) * b.height);
  if (const uint64_t bytes = BytesApart(ta, tb); bytes > 0)
    out.push_back(Counted(&a, &b, "tail", bytes, "bytes"));
}

}  // namespace

bool IsPngName(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
}

// The order of the files: the audio header, the maps by slot, the chunks
// with the tiles of the tile block after their chunk, then the pages. Two
// sides' items pair by this key, whatever the sides are (a converted set or
// an export).
std::tuple<int, int, int> Item::Key() const {
  switch (kind) {
    case ItemKind::kAudio:
      return {0, 0, 0};
    case ItemKind::kMap:
      return {1, position, 0};
    case ItemKind::kChunk:
      return {2, position, 0};
    case ItemKind::kTile:
      return {2, position, 1 + number};
    default:
      return {3, position, 0};
  }
}

std::string Item::Label() const {
  static constexpr const char* kNames[] = {"audio header", "map",    "chunk", "tile",
                                           "page",         "sprite", "sound"};
  const char* name = kNames[static_cast<int>(kind)];
  if (kind == ItemKind::kAudio) return name;
  // A sound is named by its page, as its file is (sounds/page-0641.raw).
  if (kind == ItemKind::kSound) return "sound page " + Num(position);
  return name + (" " + Num(number));
}

std::string Difference::Label() const {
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
  if (count && !note.empty()) text += " (" + note + ")";
  if (!count) text += note;
  return text;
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
  if (a == nullptr || b == nullptr) {
    Difference d{a, b};
    d.note = "only in " + std::string(a == nullptr ? b_name : a_name);
    out.push_back(std::move(d));
    return out;
  }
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
  std::vector<Difference> out;
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    const Item* x = i < a.size() ? &a[i] : nullptr;
    const Item* y = j < b.size() ? &b[j] : nullptr;
    if (x != nullptr && y != nullptr && x->Key() != y->Key()) {
      if (x->Key() < y->Key())
        y = nullptr;
      else
        x = nullptr;
    }
    i += x != nullptr;
    j += y != nullptr;
    std::vector<Difference> d = CompareItems(x, y, a_name, b_name);
    out.insert(out.end(), std::make_move_iterator(d.begin()), std::make_move_iterator(d.end()));
  }
  return out;
}

}  // namespace unpack::inspect

// An item of a converted set or of an export folder, in one form (the bytes
// the converted set holds), and the differences between two of them: what
// `diff` prints and what import's change summary counts. Each kind makes its
// own items (kind.hpp: ConvertedItems, ExportItems), in the order of the files.
//
// Pictures and tiles are pixels row after row, textures and sprites pixels
// column after column (byte 64 x + y), maps their two planes of words.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/variants.hpp"
#include "inspect/formats/tmx.hpp"

namespace unpack::inspect {

enum class ItemKind { kAudio, kMap, kChunk, kTile, kTexture, kSprite, kSound };

// A map item: the map as the TMX edge holds it (its header's width and
// height, its 16 name bytes and its two planes), one form for both sides.
using ItemMap = TmxMap;

struct Item {
  ItemKind kind = ItemKind::kChunk;
  int position = 0;  // the map slot, the chunk or the page
  int number = 0;    // what its label counts: slot, chunk, tile, page, sprite or sound
  // Its bytes, in the files or sources the item was made from (which must
  // outlive it).
  std::span<const uint8_t> bytes{};
  // An image: its first width x height bytes are its pixels, by rows or by columns.
  int width = 0, height = 0;
  bool columns = false;
  std::optional<ItemMap> map{};
  std::vector<std::string> files{};  // the export's files it was read from
  // Of an export's item: the bytes it had in the converted set, as its index
  // entry records them (a tile its 64), when the entry gives a number.
  std::optional<int64_t> recorded{};

  bool image() const { return width > 0 && height > 0; }
  // The place of the item in the order of the files.
  std::tuple<int, int, int> Key() const;
  // "audio header", "map 3", "chunk 36", "tile 7", "page 12", "sprite 12", "sound page 641".
  std::string Label() const;
};

// Whether an export's file name is a PNG image's ("pics/chunk-036.png").
bool IsPngName(const std::string& name);

// One difference of an item: "map 3 plane 0: 24 cells", "sprite 12: 1
// pixel", "sound page 641: 120 bytes (424
// bytes in A, 400 in B)", "chunk 7: only in B".
struct Difference {
  const Item* a = nullptr;  // either may be null: the item is on one side only
  const Item* b = nullptr;
  std::string part{};               // "plane 0", "tail", "name", "size" or ""
  std::optional<uint64_t> count{};  // pixels, cells or bytes that differ
  std::string unit{};               // "pixels", "cells", "bytes" (singular for a count of 1)
  std::string note{};               // more, or what differs without a count
  std::vector<uint8_t> changed{};   // an image of one size: 1 for each pixel that differs
  // A sprite: of the pixels counted, those transparent (0xFF) in `a` and
  // opaque in `b` (which Text leaves out; import's summary tells them).
  uint64_t were_transparent = 0;
  std::string Label() const;  // the item's label, with the part
  std::string Text() const;   // the whole line, without a newline
};

// The differences of one item on two sides (`a` or `b` null when absent
// there); none when they are the same. The sides are named in the notes.
std::vector<Difference> CompareItems(const Item* a, const Item* b, std::string_view a_name,
                                     std::string_view b_name);

// The differences of two lists of items in the order of the files.
std::vector<Difference> CompareItemLists(const std::vector<Item>& a, const std::vector<Item>& b,
                                         std::string_view a_name, std::string_view b_name);

}  // namespace unpack::inspect

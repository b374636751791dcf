#include "inspect/formats/tmx.hpp"

#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <map>
#include <pugixml.hpp>
#include <span>
#include <string_view>

#include "fileio/byte_order.hpp"
#include "inspect/formats/file_bytes.hpp"
#include "inspect/formats/palette.hpp"
#include "inspect/formats/png_io.hpp"
#include "inspect/formats/shown_text.hpp"

namespace unpack::inspect {
namespace {

constexpr int kSide = 64;
constexpr std::size_t kLayerBytes = 4 * kSide * kSide;  // 32-bit tile numbers
constexpr uint32_t kFlipBits = 0xF0000000u;             // the editor's flip and rotation flags

std::string Hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// ---- the writer ----

// The document is saved raw, its line breaks and indents text of its own, so
// that each tile stays on one line: a new line at `depth` spaces.
void Break(pugi::xml_node parent, int depth) {
  parent.append_child(pugi::node_pcdata)
      .set_value(("\n" + std::string(static_cast<std::size_t>(depth), ' ')).c_str());
}

pugi::xml_node Property(pugi::xml_node properties, const char* name) {
  pugi::xml_node property = properties.append_child("property");
  property.append_attribute("name") = name;
  return property;
}

void MapProperties(const TmxMap& map, pugi::xml_node root) {
  Break(root, 1);
  pugi::xml_node properties = root.append_child("properties");
  const auto add = [&](const char* name, const std::string& value, bool integer) {
    Break(properties, 2);
    pugi::xml_node property = Property(properties, name);
    if (integer) property.append_attribute("type") = "int";
    property.append_attribute("value") = value.c_str();
  };
  add("name", PrintableName(map.name), false);
  add("name-bytes", Hex(map.name), false);
  add("width", std::to_string(map.width), true);
  add("height", std::to_string(map.height), true);
  Break(properties, 1);
}

void Tileset(const std::vector<uint16_t>& words, const std::string& image_name, int image_width,
             int image_height, pugi::xml_node root) {
  Break(root, 1);
  pugi::xml_node tileset = root.append_child("tileset");
  tileset.append_attribute("firstgid") = 1;
  tileset.append_attribute("name") = "words";
  tileset.append_attribute("tilewidth") = kTmxTileSide;
  tileset.append_attribute("tileheight") = kTmxTileSide;
  tileset.append_attribute("tilecount") = static_cast<unsigned>(words.size());
  tileset.append_attribute("columns") = kTmxTilesetColumns;
  Break(tileset, 2);
  pugi::xml_node image = tileset.append_child("image");
  image.append_attribute("source") = image_name.c_str();
  image.append_attribute("width") = image_width;
  image.append_attribute("height") = image_height;
  for (std::size_t i = 0; i < words.size(); ++i) {
    Break(tileset, 2);
    pugi::xml_node tile = tileset.append_child("tile");
    tile.append_attribute("id") = static_cast<unsigned>(i);
    pugi::xml_node value = Property(tile.append_child("properties"), "value");
    value.append_attribute("type") = "int";
    value.append_attribute("value") = words[i];
  }
  Break(tileset, 1);
}

// A tile layer in CSV, a row a line.
void Layer(int p, const std::vector<uint16_t>& plane, const std::vector<uint32_t>& tile_of,
           pugi::xml_node root) {
  Break(root, 1);
  pugi::xml_node layer = root.append_child("layer");
  layer.append_attribute("id") = p + 1;
  layer.append_attribute("name") = ("plane" + std::to_string(p)).c_str();
  layer.append_attribute("width") = kSide;
  layer.append_attribute("height") = kSide;
  Break(layer, 2);
  pugi::xml_node data = layer.append_child("data");
  data.append_attribute("encoding") = "csv";
  std::string csv = "\n";
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      csv += std::to_string(1 + tile_of[plane[static_cast<std::size_t>(y * kSide + x)]]);
      if (x + 1 < kSide || y + 1 < kSide) csv += ',';
    }
    csv += '\n';
  }
  data.append_child(pugi::node_pcdata).set_value(csv.c_str());
  Break(layer, 1);
}

std::string TmxText(const TmxMap& map, const std::vector<uint16_t>& words,
                    const std::string& image_name, int image_width, int image_height) {
  std::vector<uint32_t> tile_of(0x10000, 0);
  for (std::size_t i = 0; i < words.size(); ++i) tile_of[words[i]] = static_cast<uint32_t>(i);
  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  Break(doc, 0);
  pugi::xml_node root = doc.append_child("map");
  for (const auto& [name, value] :
       {std::pair{"version", "1.8"}, {"orientation", "orthogonal"}, {"renderorder", "right-down"}})
    root.append_attribute(name) = value;
  for (const auto& [name, value] : {std::pair{"width", kSide},
                                    {"height", kSide},
                                    {"tilewidth", kTmxTileSide},
                                    {"tileheight", kTmxTileSide},
                                    {"infinite", 0},
                                    {"nextlayerid", 3},
                                    {"nextobjectid", 1}})
    root.append_attribute(name) = value;
  MapProperties(map, root);
  Tileset(words, image_name, image_width, image_height, root);
  for (int p = 0; p < 2; ++p) Layer(p, map.planes[static_cast<std::size_t>(p)], tile_of, root);
  Break(root, 0);
  Break(doc, 0);
  struct Text : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override {
      text.append(static_cast<const char*>(data), size);
    }
  } out;
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return std::move(out.text);
}

// The tileset image: a square of each word's map colour, in rows of
// kTmxTilesetColumns tiles.
std::vector<uint8_t> TilesetImage(const std::vector<uint16_t>& words, int image_width,
                                  int image_height) {
  std::vector<uint8_t> rgba(static_cast<std::size_t>(image_width) * image_height * 4, 0);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Rgba c = MapValueColour(words[i]);
    const int x0 = static_cast<int>(i % kTmxTilesetColumns) * kTmxTileSide,
              y0 = static_cast<int>(i / kTmxTilesetColumns) * kTmxTileSide;
    for (int y = y0; y < y0 + kTmxTileSide; ++y) {
      for (int x = x0; x < x0 + kTmxTileSide; ++x) {
        uint8_t* p = &rgba[(static_cast<std::size_t>(y) * image_width + x) * 4];
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
      }
    }
  }
  return rgba;
}

// ---- the reader ----

// A character trimmed from a number's ends: white space, and a NUL.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

std::optional<int64_t> ParseInt(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 12) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

std::optional<int64_t> IntAttribute(pugi::xml_node node, const char* name) {
  const pugi::xml_attribute attribute = node.attribute(name);
  return attribute ? ParseInt(attribute.value()) : std::nullopt;
}

std::optional<std::vector<uint8_t>> Base64(std::string_view text) {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else if (c == '=' || std::strchr(" \t\r\n", c))
      continue;
    else
      return std::nullopt;
    bits = bits << 6 | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return out;
}

// The character data directly inside `node`, CDATA included.
std::string Text(pugi::xml_node node) {
  std::string text;
  for (const pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
      text += child.value();
  }
  return text;
}

using PropertyList = std::vector<std::pair<std::string, std::string>>;

// The properties of an element, by name: a property's value attribute, or
// its text (the editor's form for text of several lines).
PropertyList Properties(pugi::xml_node element) {
  PropertyList out;
  for (const pugi::xml_node properties : element.children("properties")) {
    for (const pugi::xml_node p : properties.children()) {
      if (p.type() != pugi::node_element || !p.attribute("name")) continue;
      const pugi::xml_attribute value = p.attribute("value");
      out.emplace_back(p.attribute("name").value(), value ? value.value() : Text(p));
    }
  }
  return out;
}

const std::string* Find(const PropertyList& list, std::string_view key) {
  for (const auto& [k, v] : list) {
    if (k == key) return &v;
  }
  return nullptr;
}

// The tiles of one embedded tileset: its ids run from 0 to below `count`
// (its tilecount, or past the highest id a tile has), and those with an
// int property "value" give that word. A cell holds a global id (GID), the
// tileset's firstgid plus the tile's id; messages give the tile ID and the
// tileset's name, as the editor shows them.
struct TileSet {
  uint32_t firstgid = 0;
  uint32_t count = 0;
  std::string name;                                   // cut, for messages
  std::map<uint32_t, std::optional<int64_t>> values;  // by id, only the tiles the file has
  // The word of each id from 0, kNoWord where a tile gives none; it ends
  // where the ids grow sparse, so that it takes no more than the tiles the
  // file holds, and `values` answers past it.
  std::vector<int32_t> words;

  static constexpr int32_t kNoWord = -1;

  void FillWords() {
    if (values.empty()) return;
    const std::size_t size =
        std::min<std::size_t>(values.rbegin()->first + 1, 4 * values.size() + 16);
    words.assign(size, kNoWord);
    for (const auto& [id, value] : values) {
      if (id >= size) break;
      if (value && *value >= 0 && *value <= 0xFFFF) words[id] = static_cast<int32_t>(*value);
    }
  }
};

// Every tile's word by its global id, from the map's embedded tilesets.
struct TileValues {
  std::vector<TileSet> sets;  // by rising firstgid, one each: the first the file gives

  // Orders the sets for Lookup; of two with one firstgid, the first in the file counts.
  void Sort() {
    std::stable_sort(sets.begin(), sets.end(),
                     [](const TileSet& a, const TileSet& b) { return a.firstgid < b.firstgid; });
    const auto same = [](const TileSet& a, const TileSet& b) { return a.firstgid == b.firstgid; };
    sets.erase(std::unique(sets.begin(), sets.end(), same), sets.end());
    for (TileSet& set : sets) set.FillWords();
  }

  // The tileset of `gid`: the one with the highest firstgid at or below it,
  // found in log(sets) steps.
  const TileSet* SetOf(uint32_t gid) const {
    const auto after = std::upper_bound(
        sets.begin(), sets.end(), gid, [](uint32_t g, const TileSet& s) { return g < s.firstgid; });
    return after == sets.begin() ? nullptr : &*std::prev(after);
  }

  // The word of `gid` from the flat tables; false sends the caller to Resolve.
  bool Lookup(uint32_t gid, uint16_t* word) const {
    const TileSet* set = SetOf(gid);
    if (set == nullptr) return false;
    const uint32_t id = gid - set->firstgid;
    if (id >= set->words.size() || set->words[id] == TileSet::kNoWord) return false;
    *word = static_cast<uint16_t>(set->words[id]);
    return true;
  }

  // The word of `gid` past the flat tables, or false and, when `why` is
  // given, the reason it has none: the text is built only then.
  bool Resolve(uint32_t gid, uint16_t* word, std::string* why) const {
    const TileSet* set = SetOf(gid);
    if (set == nullptr) {
      if (why) *why = "GID " + std::to_string(gid) + " is a tile of none of the map's tilesets";
      return false;
    }
    const uint32_t id = gid - set->firstgid;
    const auto tile = [&] {
      return "tile ID " + std::to_string(id) + " of tileset \"" + set->name + "\"";
    };
    if (id >= set->count) {
      if (why) {
        *why = tile() + " is past its tiles (" +
               (set->count == 0 ? std::string("it has none")
                                : "IDs 0 to " + std::to_string(set->count - 1)) +
               ")";
      }
      return false;
    }
    const auto found = set->values.find(id);
    if (found == set->values.end() || !found->second) {
      if (why) *why = tile() + " has no int property \"value\"";
      return false;
    }
    const int64_t value = *found->second;
    if (value < 0 || value > 0xFFFF) {
      if (why)
        *why = tile() + " has the value " + std::to_string(value) + ", out of range 0 to 65535";
      return false;
    }
    *word = static_cast<uint16_t>(value);
    return true;
  }
};

bool ReadTilesets(pugi::xml_node map, TileValues* values, std::vector<std::string>* problems) {
  for (const pugi::xml_node tileset : map.children("tileset")) {
    const std::optional<int64_t> firstgid = IntAttribute(tileset, "firstgid");
    if (!firstgid || *firstgid < 1 || *firstgid > UINT32_MAX) {
      problems->push_back("a tileset without a valid firstgid");
      return false;
    }
    if (const pugi::xml_attribute source = tileset.attribute("source")) {
      problems->push_back("tileset " + CutText(source.value()) +
                          " is an external file; embed it in the map");
      return false;
    }
    TileSet set;
    set.firstgid = static_cast<uint32_t>(*firstgid);
    set.name = CutText(tileset.attribute("name").value());
    const std::optional<int64_t> count = IntAttribute(tileset, "tilecount");
    if (count && *count > 0 && *count <= 65536) set.count = static_cast<uint32_t>(*count);
    for (const pugi::xml_node tile : tileset.children("tile")) {
      const std::optional<int64_t> id = IntAttribute(tile, "id");
      if (!id || *id < 0 || *id >= 65536) continue;
      const auto at = static_cast<uint32_t>(*id);
      set.count = std::max(set.count, at + 1);
      const PropertyList properties = Properties(tile);
      const std::string* value = Find(properties, "value");
      if (value != nullptr)
        set.values[at] = ParseInt(*value);
      else
        set.values.try_emplace(at);
    }
    values->sets.push_back(std::move(set));
  }
  values->Sort();
  return true;
}

// Decompresses zlib or gzip data into `out`, which holds the most it may
// give, and cuts `out` to what it gave. "" or the reason; data that would
// give more fills `out` and is no error here. A gzip stream is read member
// after member, as `cat a.gz b.gz` gives it; bytes after the end of a zlib
// stream are refused, as after a zstd frame.
std::string Inflate(std::span<const uint8_t> in, bool gzip, std::vector<uint8_t>* out) {
  if (in.size() > UINT_MAX) return "too long";
  z_stream z{};
  if (inflateInit2(&z, gzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK) return "zlib cannot start";
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out->data();
  z.avail_out = static_cast<uInt>(out->size());
  int status = inflate(&z, Z_FINISH);
  while (gzip && status == Z_STREAM_END && z.avail_in > 0 && z.avail_out > 0) {
    inflateReset(&z);  // the next member
    status = inflate(&z, Z_FINISH);
  }
  std::string why;
  if (status != Z_STREAM_END && z.avail_out > 0)
    why = status == Z_BUF_ERROR ? "cut short" : z.msg != nullptr ? z.msg : "not valid";
  else if (!gzip && status == Z_STREAM_END && z.avail_in > 0)
    why = std::to_string(z.avail_in) + (z.avail_in == 1 ? " byte" : " bytes") +
          " after the end of the compressed data";
  out->resize(out->size() - z.avail_out);
  inflateEnd(&z);
  return why;
}

// The same for zstd data: one pass into `out`, so that the decoder allocates
// no window of the size a frame claims.
std::string Unzstd(std::span<const uint8_t> in, std::vector<uint8_t>* out) {
  const std::size_t size = ZSTD_decompress(out->data(), out->size(), in.data(), in.size());
  if (!ZSTD_isError(size)) {
    out->resize(size);
    return "";
  }
  if (ZSTD_getErrorCode(size) == ZSTD_error_dstSize_tooSmall) return "";
  out->clear();
  return ZSTD_getErrorName(size);
}

// The bytes of Base64 layer data, decompressed as `compression` says.
std::optional<std::vector<uint8_t>> LayerBytes(const std::string& text, const char* compression,
                                               const std::string& name,
                                               std::vector<std::string>* problems) {
  std::optional<std::vector<uint8_t>> bytes = Base64(text);
  if (*compression == '\0') {
    if (!bytes || bytes->size() % 4 != 0) {
      problems->push_back(name + ": layer data is not valid Base64 of 32-bit tile numbers");
      return std::nullopt;
    }
    return bytes;
  }
  const std::string method = compression;
  if (method != "zlib" && method != "gzip" && method != "zstd") {
    problems->push_back(name + ": unknown layer data compression " + CutText(method) +
                        " (zlib, gzip and zstd are read)");
    return std::nullopt;
  }
  if (!bytes) {
    problems->push_back(name + ": layer data is not valid Base64");
    return std::nullopt;
  }
  // One byte more than a layer holds tells a layer too large from one that fits.
  std::vector<uint8_t> out(kLayerBytes + 1);
  const std::string why =
      method == "zstd" ? Unzstd(*bytes, &out) : Inflate(*bytes, method == "gzip", &out);
  if (!why.empty()) {
    problems->push_back(name + ": " + method + " layer data does not decompress: " + why);
    return std::nullopt;
  }
  if (out.size() > kLayerBytes) {
    problems->push_back(name + ": " + method + " layer data is larger than a layer");
    return std::nullopt;
  }
  if (out.size() % 4 != 0) {
    problems->push_back(name + ": " + method +
                        " layer data does not decompress to 32-bit tile numbers");
    return std::nullopt;
  }
  return out;
}

// A CSV cell at the start of `text` that is blanks, 1 to 12 digits and
// blanks, ended by a comma or the end of `text`, of a value of 32 bits at
// most: its value appended to `ids`, and the bytes it takes before its
// comma; 0, and nothing appended, for any other cell.
std::size_t PlainCell(std::string_view text, std::vector<uint32_t>* ids) {
  constexpr std::size_t kMostDigits = 12;  // as ParseInt takes
  std::size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  const std::size_t digits_at = at;
  uint64_t value = 0;
  while (at < text.size() && at - digits_at < kMostDigits && text[at] >= '0' && text[at] <= '9')
    value = 10 * value + static_cast<uint64_t>(text[at++] - '0');
  if (at == digits_at || value > 0xFFFFFFFFu) return 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  if (at < text.size() && text[at] != ',') return 0;
  ids->push_back(static_cast<uint32_t>(value));
  return at;
}

// The global ids of a layer's cells, as its <data> holds them.
bool LayerIds(pugi::xml_node layer, const std::string& name, std::vector<uint32_t>* ids,
              std::vector<std::string>* problems) {
  pugi::xml_node data;
  for (const pugi::xml_node child : layer.children("data")) data = child;
  if (!data) {
    problems->push_back(name + ": no layer data");
    return false;
  }
  const pugi::xml_attribute encoding = data.attribute("encoding");
  const char* compression = data.attribute("compression").value();
  if (*compression != '\0' && std::string_view(encoding.value()) != "base64") {
    problems->push_back(name + ": layer data compressed with " + CutText(compression) +
                        " but not Base64-encoded");
    return false;
  }
  const std::string_view format = encoding.value();
  if (!encoding) {
    for (const pugi::xml_node tile : data.children("tile")) {
      const pugi::xml_attribute gid = tile.attribute("gid");
      const std::optional<int64_t> value = gid ? ParseInt(gid.value()) : int64_t{0};
      ids->push_back(value ? static_cast<uint32_t>(*value) : 0xFFFFFFFFu);
    }
  } else if (format == "csv") {
    const std::string text = Text(data);
    std::string_view rest = text;
    ids->reserve(kSide * kSide);
    while (!rest.empty()) {
      // A cell of blanks and up to 12 digits is read as it is met; any other
      // is parsed whole below, where it is refused or read the same.
      const std::size_t taken = PlainCell(rest, ids);
      if (taken > 0) {
        if (taken == rest.size()) break;
        rest.remove_prefix(taken + 1);
        continue;
      }
      const std::size_t comma = rest.find(',');
      const std::string_view field = rest.substr(0, comma);
      const std::optional<int64_t> value = ParseInt(field);
      if (value && *value >= 0 && *value <= 0xFFFFFFFFll) {
        ids->push_back(static_cast<uint32_t>(*value));
      } else if (field.find_first_not_of(" \t\r\n") != std::string_view::npos ||
                 comma != std::string_view::npos) {
        problems->push_back(name + ": cell " + std::to_string(ids->size()) +
                            " is not a tile number");
        return false;
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  } else if (format == "base64") {
    const std::optional<std::vector<uint8_t>> bytes =
        LayerBytes(Text(data), compression, name, problems);
    if (!bytes) return false;
    for (std::size_t i = 0; i < bytes->size(); i += 4) ids->push_back(LoadLe32(*bytes, i));
  } else {
    problems->push_back(name + ": unknown layer data encoding " + CutText(format));
    return false;
  }
  if (ids->size() != kSide * kSide) {
    problems->push_back(name + ": " + std::to_string(ids->size()) +
                        " cells, expected 64 x 64 = 4096");
    return false;
  }
  return true;
}

bool ReadPlane(pugi::xml_node layer, const std::string& name, const TileValues& values,
               std::vector<uint16_t>* plane, std::vector<std::string>* problems) {
  std::vector<uint32_t> ids;
  if (!LayerIds(layer, name, &ids, problems)) return false;
  plane->assign(ids.size(), 0);
  int bad = 0;
  std::string first;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const uint32_t gid = ids[i] & ~kFlipBits;
    uint16_t* word = &(*plane)[i];
    if (gid != 0 && values.Lookup(gid, word)) continue;
    std::string why = "empty";
    if (gid != 0 && values.Resolve(gid, word, bad == 0 ? &why : nullptr)) continue;
    if (bad++ == 0)
      first = "cell (" + std::to_string(i % kSide) + "," + std::to_string(i / kSide) + "): " + why;
  }
  if (bad == 0) return true;
  problems->push_back(name + ": " + first +
                      (bad > 1 ? " (and " + std::to_string(bad - 1) + " more cells)" : ""));
  return false;
}

std::optional<int32_t> Int16Property(const PropertyList& props, std::string_view key,
                                     std::vector<std::string>* problems) {
  const std::string* text = Find(props, key);
  const std::optional<int64_t> value = text ? ParseInt(*text) : std::nullopt;
  if (!text) {
    problems->push_back("map property \"" + std::string(key) + "\" is missing");
  } else if (!value || *value < INT16_MIN || *value > INT16_MAX) {
    problems->push_back("map property \"" + std::string(key) + "\" is " + CutText(*text) +
                        ", not a 16-bit value (-32768 to 32767)");
  } else {
    return static_cast<int32_t>(*value);
  }
  return std::nullopt;
}

// The 16 name bytes: those of "name-bytes" while "name" still shows them,
// else the text of "name".
bool ReadName(const PropertyList& props, std::array<uint8_t, 16>* name,
              std::vector<std::string>* problems) {
  const std::string* text = Find(props, "name");
  const std::string* hex = Find(props, "name-bytes");
  if (hex != nullptr && hex->size() == 32) {
    std::array<uint8_t, 16> bytes{};
    bool ok = true;
    const auto nibble = [](char c) {
      return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (std::size_t i = 0; i < 16 && ok; ++i) {
      const int hi = nibble((*hex)[2 * i]), lo = nibble((*hex)[2 * i + 1]);
      ok = hi >= 0 && lo >= 0;
      if (ok) bytes[i] = static_cast<uint8_t>(16 * hi + lo);
    }
    if (ok && (text == nullptr || PrintableName(bytes) == *text)) {
      *name = bytes;
      return true;
    }
  }
  if (text == nullptr) {
    problems->push_back("map property \"name\" is missing");
    return false;
  }
  if (text->size() > 16) {
    problems->push_back("map name \"" + CutText(*text) + "\" is longer than 16 bytes");
    return false;
  }
  name->fill(0);
  std::copy(text->begin(), text->end(), name->begin());
  return true;
}

// The <map> element of a parsed document, or an empty node after the reason.
pugi::xml_node MapElement(const pugi::xml_document& doc, std::string_view text,
                          const pugi::xml_parse_result& parsed,
                          std::vector<std::string>* problems) {
  if (!parsed) {
    const std::size_t at =
        std::min(static_cast<std::size_t>(std::max<std::ptrdiff_t>(parsed.offset, 0)), text.size());
    const auto line =
        1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    problems->push_back("XML line " + std::to_string(line) + ": " + parsed.description());
    return {};
  }
  const pugi::xml_node root = doc.document_element();
  for (pugi::xml_node other = root.next_sibling(); other; other = other.next_sibling()) {
    if (other.type() == pugi::node_element) {
      problems->push_back("XML: more than one root element");
      return {};
    }
  }
  if (std::string_view(root.name()) != "map") {
    problems->push_back("the root element is <" + CutText(root.name()) + ">, not a <map>");
    return {};
  }
  if (std::string_view(root.attribute("infinite").value()) == "1") {
    problems->push_back("an infinite map; the map must be 64 x 64 cells");
    return {};
  }
  if (IntAttribute(root, "width") != kSide || IntAttribute(root, "height") != kSide) {
    problems->push_back("the map is not 64 x 64 cells");
    return {};
  }
  return root;
}

// True when the text starts as JSON does, after white space and a byte order
// mark: with '{'.
bool IsJson(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '{';
}

}  // namespace

std::vector<uint16_t> DistinctWords(const TmxMap& map) {
  std::vector<bool> used(0x10000, false);
  for (const auto& plane : map.planes) {
    for (const uint16_t word : plane) used[word] = true;
  }
  std::vector<uint16_t> words;
  for (uint32_t w = 0; w < 0x10000; ++w) {
    if (used[w]) words.push_back(static_cast<uint16_t>(w));
  }
  return words;
}

TmxFiles EncodeTmx(const TmxMap& map, const std::string& tileset_name) {
  const std::vector<uint16_t> words = DistinctWords(map);
  const int rows = static_cast<int>((words.size() + kTmxTilesetColumns - 1) / kTmxTilesetColumns);
  const int image_width = kTmxTilesetColumns * kTmxTileSide, image_height = rows * kTmxTileSide;
  TmxFiles files;
  files.error = EncodeRgbaPng(image_width, image_height,
                              TilesetImage(words, image_width, image_height), &files.tileset);
  if (files.error.empty())
    files.text = TmxText(map, words, tileset_name, image_width, image_height);
  return files;
}

std::string WriteTmx(const TmxMap& map, const std::filesystem::path& tmx_path,
                     const std::filesystem::path& tileset_path) {
  const TmxFiles files = EncodeTmx(map, tileset_path.filename().string());
  std::string error = files.error.empty() ? WriteWhole(tileset_path, files.tileset) : files.error;
  if (!error.empty()) return tileset_path.string() + ": " + error;
  error = WriteWhole(
      tmx_path, std::span(reinterpret_cast<const uint8_t*>(files.text.data()), files.text.size()));
  return error.empty() ? "" : tmx_path.string() + ": " + error;
}

std::optional<TmxMap> ReadTmx(const std::filesystem::path& path,
                              std::vector<std::string>* problems) {
  std::vector<uint8_t> bytes;
  if (const std::string error = ReadWhole(path, &bytes, kTmxMostBytes); !error.empty()) {
    problems->push_back(error);
    return std::nullopt;
  }
  return ParseTmx(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                  problems);
}

std::optional<TmxMap> ParseTmx(std::string_view text, std::vector<std::string>* problems) {
  if (IsJson(text)) {
    problems->push_back(std::string("a Tiled JSON map, not TMX: ") + kSaveAsTmx);
    return std::nullopt;
  }
  // Every node of the document starts at a '<' or follows one, so this bounds
  // the memory the parser builds it in.
  if (const auto tags = static_cast<std::size_t>(std::count(text.begin(), text.end(), '<'));
      tags > kTmxMostTags) {
    problems->push_back(std::to_string(tags) + " tags, more than the " +
                        std::to_string(kTmxMostTags) + " a map may have");
    return std::nullopt;
  }
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(
      text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
  const pugi::xml_node root = MapElement(doc, text, parsed, problems);
  if (!root) return std::nullopt;
  const std::size_t before = problems->size();
  TmxMap map;
  const PropertyList props = Properties(root);
  const std::optional<int32_t> width = Int16Property(props, "width", problems);
  const std::optional<int32_t> height = Int16Property(props, "height", problems);
  ReadName(props, &map.name, problems);
  TileValues values;
  if (ReadTilesets(root, &values, problems)) {
    for (int p = 0; p < 2; ++p) {
      const std::string name = "plane" + std::to_string(p);
      pugi::xml_node layer;
      int count = 0;
      for (const pugi::xml_node child : root.children("layer")) {
        if (name == child.attribute("name").value()) layer = child, ++count;
      }
      if (count != 1) {
        problems->push_back(count == 0
                                ? "no tile layer \"" + name + "\""
                                : std::to_string(count) + " tile layers named \"" + name + "\"");
        continue;
      }
      ReadPlane(layer, name, values, &map.planes[static_cast<std::size_t>(p)], problems);
    }
  }
  if (problems->size() != before) return std::nullopt;
  map.width = *width;
  map.height = *height;
  return map;
}

}  // namespace unpack::inspect

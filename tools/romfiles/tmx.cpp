/*
 * Turns a map of two 64 x 64 planes of 16-bit words into a TMX file with a tileset picture, and
 * reads such a file back. Writing gives each distinct word one tile, which carries the word in an
 * int property "value", and stores the planes as CSV tile numbers. Reading parses the XML into a
 * tree of elements, collects the words of the embedded tilesets, then turns the layers "plane0"
 * and "plane1" back into words through them; the picture is not read. Readers append messages to a
 * shared list of problems, and a map comes back only if that list did not grow.
 */
#include "tools/romfiles/tmx.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>

#include "tools/romfiles/file_bytes.hpp"
#include "tools/romfiles/png_io.hpp"
#include "tools/romfiles/romfiles_render.hpp"

namespace unpack::inspect {
namespace {

// Cells along one side of a plane. The XML header, the size checks and the messages spell out 64
// and 4096 themselves, so they have to change together with this.
constexpr int kSide = 64;
constexpr uint32_t kFlipBits = 0xF0000000u;  // the editor's flip and rotation flags

// Makes text fit for an attribute value in double quotes, which is why an apostrophe can stay as
// it is. Working character by character in one pass means the & of an entity just written is not
// escaped again. Decode undoes it on reading.
std::string Escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// Two lowercase digits per byte, high half first: 0xA5 gives "a5". ReadName accepts only lowercase
// digits and exactly 32 of them, so the form of this output matters.
std::string Hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// The name bytes up to the first zero, bytes outside printable ASCII as '?'.
std::string PrintableName(const std::array<uint8_t, 16>& name) {
  std::string text;
  for (const uint8_t b : name) {
    if (b == 0) break;
    text.push_back(b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '?');
  }
  return text;
}

// One property line for the map's header. The value is escaped but the name goes in as given, so
// callers pass plain names. The reader ignores the type attribute and parses the value text
// itself.
std::string Property(std::string_view name, std::string_view value, bool integer) {
  return std::string("  <property name=\"") + std::string(name) + "\"" +
         (integer ? " type=\"int\"" : "") + " value=\"" + Escape(value) + "\"/>\n";
}

// ---- a reader of the XML that maps are saved in ----

struct Element {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<Element> children;
  // Pieces before, between and after child elements are joined here in order, with CDATA added
  // unchanged; their positions among the children are not kept.
  std::string text;  // character data directly inside

  // Null if the key is absent, the first match if it occurs twice. The pointer refers into this
  // element and lasts only as long as it does.
  const std::string* Attribute(std::string_view key) const {
    for (const auto& [k, v] : attributes) {
      if (k == key) return &v;
    }
    return nullptr;
  }
};

// Elements, attributes, character data with the predefined and numeric
// entities, CDATA; declarations, comments and processing instructions are
// skipped. No namespaces or DTDs: the map format uses none.
class XmlReader {
 public:
  // Keeps a view, so the text must outlive the reader. The elements returned own copies of their
  // strings and do not depend on it.
  explicit XmlReader(std::string_view text) : text_(text) {}

  // Reads the whole text as one root element and is meant for one call per reader, since the
  // position is not reset. `error` is written only on failure.
  std::optional<Element> Document(std::string* error) {
    SkipMisc();
    std::optional<Element> root;
    if (At("<"))
      root = ElementAt(0);
    else
      Fail("no root element");
    // Skipped after a failure so that the position stays where parsing stopped, which is where the
    // line number in the message comes from.
    if (root) SkipMisc();
    if (root && at_ != text_.size()) root = Fail("text after the root element");
    if (!root) *error = "XML line " + std::to_string(Line()) + ": " + error_;
    return root;
  }

 private:
  // Keeps the first message only, so the innermost cause survives while callers unwind. The
  // nullopt result lets a parsing method fail in a single return statement.
  std::nullopt_t Fail(std::string what) {
    if (error_.empty()) error_ = std::move(what);
    return std::nullopt;
  }
  // Counted from 1 by the newlines before the current position. This scans the text from its
  // start, which is acceptable because it runs only once, for an error message.
  int Line() const {
    return 1 + static_cast<int>(
                   std::count(text_.begin(), text_.begin() + std::min(at_, text_.size()), '\n'));
  }
  // Near the end of the text substr gives a shorter piece, which simply compares unequal. It
  // throws if the position is beyond the end, so at_ must not exceed text_.size().
  bool At(std::string_view s) const { return text_.substr(at_, s.size()) == s; }
  // strchr also finds the terminating zero of its list, so a zero byte in the text would count as
  // space without the extra test at the end of the condition.
  void SkipSpace() {
    while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) != nullptr && text_[at_]) ++at_;
  }
  // Moves just behind the next `end`; if there is none, the position stays unchanged and the
  // caller decides what to do.
  bool SkipPast(std::string_view end) {
    const std::size_t found = text_.find(end, at_);
    if (found == std::string_view::npos) return false;
    at_ = found + end.size();
    return true;
  }
  // Declarations, comments, processing instructions and space between elements.
  void SkipMisc() {
    for (;;) {
      SkipSpace();
      if (At("<?")) {
        if (!SkipPast("?>")) {
          // An unclosed construct uses up the rest of the text. Before the root, that makes
          // Document report that there is no root element.
          at_ = text_.size();
          return;
        }
      } else if (At("<!--")) {
        if (!SkipPast("-->")) {
          at_ = text_.size();
          return;
        }
      } else if (At("<!")) {
        // Must come after the test for <!--, which also starts with <!: a comment may contain a >
        // and would otherwise be cut off there.
        if (!SkipPast(">")) {
          at_ = text_.size();
          return;
        }
      } else
        return;
    }
  }
  // Takes everything up to space, a slash, > or =, without checking that the characters are legal
  // in a name. The result can be empty, which callers test for.
  std::string Name() {
    const std::size_t start = at_;
    while (at_ < text_.size() && std::strchr(" \t\r\n/>=", text_[at_]) == nullptr) ++at_;
    return std::string(text_.substr(start, at_ - start));
  }
  // Decodes entities in `raw`; false for an unknown one.
  bool Decode(std::string_view raw, std::string* out) {
    // Appends to `out` without clearing it, which lets ElementAt gather an element's text from
    // several pieces.
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        out->push_back(raw[i]);
        continue;
      }
      // A bare & with no semicolon after it is an error, not literal text.
      const std::size_t end = raw.find(';', i);
      if (end == std::string_view::npos) return false;
      const std::string_view entity = raw.substr(i + 1, end - i - 1);
      if (entity == "amp")
        out->push_back('&');
      else if (entity == "lt")
        out->push_back('<');
      else if (entity == "gt")
        out->push_back('>');
      else if (entity == "quot")
        out->push_back('"');
      else if (entity == "apos")
        out->push_back('\'');
      else if (entity.size() > 1 && entity[0] == '#') {
        const bool hex = entity[1] == 'x';
        unsigned long code = 0;
        for (const char c : entity.substr(hex ? 2 : 1)) {
          const int digit = c >= '0' && c <= '9'          ? c - '0'
                            : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                            : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                          : -1;
          if (digit < 0 || code > 0x10FFFF) return false;
          code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
        }
        if (code < 0x80) {
          out->push_back(static_cast<char>(code));
        } else if (code < 0x800) {
          // Numeric entities become UTF-8. For &#233; the code is 0xE9: 0xC0 | 3 gives 0xC3 and
          // 0x80 | 0x29 gives 0xA9.
          out->push_back(static_cast<char>(0xC0 | code >> 6));
          out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
          out->push_back(static_cast<char>(0xE0 | code >> 12));
          out->push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
          out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
          out->push_back(static_cast<char>(0xF0 | code >> 18));
          out->push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
          out->push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
          out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
      } else {
        return false;
      }
      // Continues at the semicolon; the loop's increment then steps over it.
      i = end;
    }
    return true;
  }

  // Expects the position on the < of a start tag and leaves it just behind the element's end. It
  // calls itself for children, so the depth limit, with the root at 0, bounds the stack that a
  // deeply nested text can use.
  std::optional<Element> ElementAt(int depth) {
    if (depth > 32) return Fail("elements nested too deeply");
    ++at_;  // '<'
    Element element;
    element.name = Name();
    if (element.name.empty()) return Fail("an element without a name");
    for (;;) {
      SkipSpace();
      // A self-closing element has neither text nor children, so it returns without looking for an
      // end tag.
      if (At("/>")) {
        at_ += 2;
        return element;
      }
      if (At(">")) {
        ++at_;
        break;
      }
      std::string key = Name();
      SkipSpace();
      if (key.empty() || !At("=")) return Fail("a bad attribute in <" + element.name + ">");
      ++at_;
      SkipSpace();
      if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) {
        return Fail("an attribute value without quotes in <" + element.name + ">");
      }
      // The value ends at the same kind of quote that opened it, so the other kind may appear
      // inside.
      const char quote = text_[at_++];
      const std::size_t end = text_.find(quote, at_);
      if (end == std::string_view::npos) return Fail("an attribute value without its end");
      std::string value;
      // Decoded only after the closing quote was found in the raw text, so an &quot; inside the
      // value does not end it.
      if (!Decode(text_.substr(at_, end - at_), &value)) return Fail("an unknown entity");
      at_ = end + 1;
      element.attributes.emplace_back(std::move(key), std::move(value));
    }
    // Each round takes the text up to the next < and then handles what starts there: the end tag,
    // CDATA, a comment or instruction, or a child.
    for (;;) {
      const std::size_t lt = text_.find('<', at_);
      if (lt == std::string_view::npos) return Fail("<" + element.name + "> without its end tag");
      if (!Decode(text_.substr(at_, lt - at_), &element.text)) return Fail("an unknown entity");
      at_ = lt;
      if (At("</")) {
        at_ += 2;
        if (Name() != element.name) return Fail("<" + element.name + "> ended by another tag");
        SkipSpace();
        if (!At(">")) return Fail("a bad end tag");
        ++at_;
        return element;
      }
      if (At("<![CDATA[")) {
        at_ += 9;
        const std::size_t end = text_.find("]]>", at_);
        if (end == std::string_view::npos) return Fail("CDATA without its end");
        // Copied without Decode, since & has no special meaning inside CDATA.
        element.text.append(text_.substr(at_, end - at_));
        at_ = end + 3;
      } else if (At("<!--") || At("<?")) {
        if (!SkipPast(At("<?") ? "?>" : "-->")) return Fail("a comment without its end");
      } else {
        std::optional<Element> child = ElementAt(depth + 1);
        // The child has already recorded its message, so nothing is added here.
        if (!child) return std::nullopt;
        element.children.push_back(std::move(*child));
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string error_;
};

// A whole decimal number with an optional sign and space around it; anything else, such as "12a"
// or an empty string, gives nullopt.
std::optional<int64_t> ParseInt(std::string_view text) {
  while (!text.empty() && std::strchr(" \t\r\n", text.front())) text.remove_prefix(1);
  while (!text.empty() && std::strchr(" \t\r\n", text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Twelve digits at most, so the sum below cannot overflow 64 bits, while any 32-bit tile number,
  // up to 4294967295, still fits. Leading zeros count towards the limit.
  if (text.empty() || text.size() > 12) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// Padding and white space are skipped wherever they occur, and any other foreign character gives
// nullopt. The length is not checked here; LayerIds requires a multiple of 4 bytes.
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
    // Six bits come in per character, and a byte goes out once eight are waiting. "AQAAAA=="
    // brings 36 bits: the bytes 1, 0, 0, 0, with the last 4 bits dropped. Older bits above the
    // byte are cut off by the cast.
    bits = bits << 6 | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return out;
}

// The properties of an element, by name.
std::vector<std::pair<std::string, std::string>> Properties(const Element& element) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Element& child : element.children) {
    if (child.name != "properties") continue;
    for (const Element& p : child.children) {
      const std::string* name = p.Attribute("name");
      const std::string* value = p.Attribute("value");
      // A property without a value attribute takes its value from the text inside it; one without
      // a name is left out.
      if (name != nullptr) out.emplace_back(*name, value != nullptr ? *value : p.text);
    }
  }
  return out;
}

// The first entry of that name, or null. The pointer refers into `list`, so the list must be kept
// as long as the result is used.
const std::string* Find(const std::vector<std::pair<std::string, std::string>>& list,
                        std::string_view key) {
  for (const auto& [k, v] : list) {
    if (k == key) return &v;
  }
  return nullptr;
}

// Every tile's word by its global id, from the map's embedded tilesets.
struct TileValues {
  // An empty entry marks a tile with no readable "value". The sets stay in document order, so
  // Lookup cannot rely on them being sorted.
  std::vector<std::pair<uint32_t, std::vector<std::optional<int64_t>>>> sets;  // firstgid, by id

  // The word of `gid`; "" or the reason it has none.
  std::string Lookup(uint32_t gid, uint16_t* word) const {
    const std::pair<uint32_t, std::vector<std::optional<int64_t>>>* set = nullptr;
    // The owning set is the one with the highest firstgid not above gid. With sets starting at 1
    // and 101, gid 105 belongs to the second, as its tile 4.
    for (const auto& s : sets) {
      if (s.first <= gid && (set == nullptr || s.first > set->first)) set = &s;
    }
    // The subtraction cannot wrap, because the chosen set starts at or below gid. A number behind
    // the last tile of the set is refused by the size test.
    const uint32_t id = set != nullptr ? gid - set->first : 0;
    if (set == nullptr || id >= set->second.size()) {
      return "tile " + std::to_string(gid) + " is not a tile of the map's tilesets";
    }
    const std::optional<int64_t>& value = set->second[id];
    if (!value) return "tile " + std::to_string(gid) + " has no int property \"value\"";
    if (*value < 0 || *value > 0xFFFF) {
      return "tile " + std::to_string(gid) + " has the value " + std::to_string(*value) +
             ", out of range 0 to 65535";
    }
    *word = static_cast<uint16_t>(*value);
    return "";
  }
};

// Fills `values` with one table per tileset. It stops at the first tileset that cannot be used,
// since cells could not be resolved reliably without it; false always comes with a problem added.
bool ReadTilesets(const Element& map, TileValues* values, std::vector<std::string>* problems) {
  for (const Element& tileset : map.children) {
    if (tileset.name != "tileset") continue;
    const std::string* first = tileset.Attribute("firstgid");
    const std::optional<int64_t> firstgid = first ? ParseInt(*first) : std::nullopt;
    if (!firstgid || *firstgid < 1) {
      problems->push_back("a tileset without a valid firstgid");
      return false;
    }
    // The tiles' words would be in that other file, which is not opened.
    if (const std::string* source = tileset.Attribute("source")) {
      problems->push_back("tileset " + *source + " is an external file; embed it in the map");
      return false;
    }
    const std::string* count_text = tileset.Attribute("tilecount");
    const std::optional<int64_t> count = count_text ? ParseInt(*count_text) : std::nullopt;
    // tilecount only sets the starting size, so that tiles without an element of their own are
    // still known as tiles without a value. A missing or unusable count starts at 0, and the table
    // grows with the ids found.
    std::vector<std::optional<int64_t>> words(
        count && *count > 0 && *count <= 65536 ? static_cast<std::size_t>(*count) : 0);
    for (const Element& tile : tileset.children) {
      const std::string* id_text = tile.name == "tile" ? tile.Attribute("id") : nullptr;
      const std::optional<int64_t> id = id_text ? ParseInt(*id_text) : std::nullopt;
      if (!id || *id < 0 || *id >= 65536) continue;
      // Held in a variable because Find returns a pointer into it.
      const auto properties = Properties(tile);
      const std::string* value = Find(properties, "value");
      if (static_cast<std::size_t>(*id) >= words.size())
        words.resize(static_cast<std::size_t>(*id) + 1);
      if (value != nullptr) words[static_cast<std::size_t>(*id)] = ParseInt(*value);
    }
    values->sets.emplace_back(static_cast<uint32_t>(*firstgid), std::move(words));
  }
  return true;
}

// The global ids of a layer's cells, as its <data> holds them.
bool LayerIds(const Element& layer, const std::string& name, std::vector<uint32_t>* ids,
              std::vector<std::string>* problems) {
  const Element* data = nullptr;
  for (const Element& child : layer.children) {
    // If a layer has more than one <data>, the last one is used.
    if (child.name == "data") data = &child;
  }
  if (data == nullptr) {
    problems->push_back(name + ": no layer data");
    return false;
  }
  const std::string* encoding = data->Attribute("encoding");
  // Tested before the encoding, so compressed data is refused with advice on how to save the map
  // instead of being read as bad tile numbers.
  if (const std::string* compression = data->Attribute("compression")) {
    problems->push_back(name + ": layer data compressed with " + *compression +
                        "; save the map with the CSV or uncompressed Base64 layer format");
    return false;
  }
  if (encoding == nullptr) {
    for (const Element& tile : data->children) {
      if (tile.name != "tile") continue;
      const std::string* gid = tile.Attribute("gid");
      // Without an encoding each cell is a <tile> element, and one without a gid is an empty cell,
      // number 0.
      const std::optional<int64_t> value = gid ? ParseInt(*gid) : int64_t{0};
      ids->push_back(value ? static_cast<uint32_t>(*value) : 0xFFFFFFFFu);
    }
  } else if (*encoding == "csv") {
    std::string_view text = data->text;
    while (!text.empty()) {
      const std::size_t comma = text.find(',');
      const std::string_view field = text.substr(0, comma);
      const std::optional<int64_t> value = ParseInt(field);
      // The full unsigned 32-bit range is allowed because flipped tiles set the high bits:
      // 2147483649 is tile 1 with one flag, which ReadPlane removes.
      if (value && *value >= 0 && *value <= 0xFFFFFFFFll) {
        ids->push_back(static_cast<uint32_t>(*value));
      } else if (field.find_first_not_of(" \t\r\n") != std::string_view::npos ||
                 comma != std::string_view::npos) {
        // A blank field is tolerated only as the last one, so the text may end in a comma and a
        // newline. A blank between two commas is an error, as skipping it would shift all later
        // cells.
        problems->push_back(name + ": cell " + std::to_string(ids->size()) +
                            " is not a tile number");
        return false;
      }
      if (comma == std::string_view::npos) break;
      text.remove_prefix(comma + 1);
    }
  } else if (*encoding == "base64") {
    const std::optional<std::vector<uint8_t>> bytes = Base64(data->text);
    if (!bytes || bytes->size() % 4 != 0) {
      problems->push_back(name + ": layer data is not valid Base64 of 32-bit tile numbers");
      return false;
    }
    for (std::size_t i = 0; i < bytes->size(); i += 4) {
      // Tile numbers are stored with the low byte first, put together here independently of the
      // machine's byte order.
      ids->push_back(uint32_t{(*bytes)[i]} | uint32_t{(*bytes)[i + 1]} << 8 |
                     uint32_t{(*bytes)[i + 2]} << 16 | uint32_t{(*bytes)[i + 3]} << 24);
    }
  } else {
    problems->push_back(name + ": unknown layer data encoding " + *encoding);
    return false;
  }
  if (ids->size() != kSide * kSide) {
    problems->push_back(name + ": " + std::to_string(ids->size()) +
                        " cells, expected 64 x 64 = 4096");
    return false;
  }
  return true;
}

// Translates a layer's tile numbers into words, row by row. Each cell needs a word, so an empty
// one is a problem too.
bool ReadPlane(const Element& layer, const std::string& name, const TileValues& values,
               std::vector<uint16_t>* plane, std::vector<std::string>* problems) {
  std::vector<uint32_t> ids;
  if (!LayerIds(layer, name, &ids, problems)) return false;
  plane->assign(ids.size(), 0);
  int bad = 0;
  std::string first;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The flags say only how the tile is drawn, so a rotated or mirrored tile still stands for the
    // same word.
    const uint32_t gid = ids[i] & ~kFlipBits;
    // Column first, then row: index 130 is cell (2,2).
    const std::string cell =
        "cell (" + std::to_string(i % kSide) + "," + std::to_string(i / kSide) + ")";
    std::string why = gid == 0 ? "empty" : values.Lookup(gid, &(*plane)[i]);
    if (why.empty()) continue;
    // Only the first bad cell is described and the rest are counted, so one wrong tileset does not
    // produce thousands of messages.
    if (bad++ == 0) first = cell + ": " + why;
  }
  if (bad == 0) return true;
  problems->push_back(name + ": " + first +
                      (bad > 1 ? " (and " + std::to_string(bad - 1) + " more cells)" : ""));
  return false;
}

// Either returns a value or adds a problem, never both. ParseTmx depends on this when it
// dereferences the results.
std::optional<int32_t> Int16Property(const std::vector<std::pair<std::string, std::string>>& props,
                                     std::string_view key, std::vector<std::string>* problems) {
  const std::string* text = Find(props, key);
  const std::optional<int64_t> value = text ? ParseInt(*text) : std::nullopt;
  if (!text) {
    problems->push_back("map property \"" + std::string(key) + "\" is missing");
  } else if (!value || *value < INT16_MIN || *value > INT16_MAX) {
    problems->push_back("map property \"" + std::string(key) + "\" is " + *text +
                        ", not a 16-bit value (-32768 to 32767)");
  } else {
    return static_cast<int32_t>(*value);
  }
  return std::nullopt;
}

// The 16 name bytes: those of "name-bytes" while "name" still shows them,
// else the text of "name".
bool ReadName(const std::vector<std::pair<std::string, std::string>>& props,
              std::array<uint8_t, 16>* name, std::vector<std::string>* problems) {
  const std::string* text = Find(props, "name");
  const std::string* hex = Find(props, "name-bytes");
  // "name" shows control and non-ASCII bytes as '?' and stops at the first zero, so it cannot
  // restore them. The hex form can, including bytes behind that zero.
  if (hex != nullptr && hex->size() == 32) {
    std::array<uint8_t, 16> bytes{};
    bool ok = true;
    const auto nibble = [](char c) {
      return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (std::size_t i = 0; i < 16 && ok; ++i) {
      const int hi = nibble((*hex)[2 * i]), lo = nibble((*hex)[2 * i + 1]);
      ok = hi >= 0 && lo >= 0;
      if (ok) bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    // The stored bytes count only while they still produce the visible name. If bytes shown as
    // "A?B" are renamed to "AXB" in the editor, the comparison fails and the edited text wins.
    if (ok && (text == nullptr || PrintableName(bytes) == *text)) {
      *name = bytes;
      return true;
    }
  }
  if (text == nullptr) {
    problems->push_back("map property \"name\" is missing");
    return false;
  }
  // Counts bytes, not characters, so a letter that takes two bytes in UTF-8 uses two of the 16.
  if (text->size() > 16) {
    problems->push_back("map name \"" + *text + "\" is longer than 16 bytes");
    return false;
  }
  // Shorter names are filled up with zeros; one of exactly 16 bytes has no zero at its end.
  name->fill(0);
  std::copy(text->begin(), text->end(), name->begin());
  return true;
}

}  // namespace

// Words used in either plane, once each and in ascending order: 7, 3, 7 gives 3, 7. The position
// in this list is the word's tile id in WriteTmx.
std::vector<uint16_t> DistinctWords(const TmxMap& map) {
  std::vector<bool> used(0x10000, false);
  for (const auto& plane : map.planes) {
    for (const uint16_t word : plane) used[word] = true;
  }
  std::vector<uint16_t> words;
  // The counter is wider than a word because a 16-bit one would wrap to 0 before reaching 0x10000.
  for (uint32_t w = 0; w < 0x10000; ++w) {
    if (used[w]) words.push_back(static_cast<uint16_t>(w));
  }
  return words;
}

// Writes the tileset picture, then the map, and returns "" or the reason for a failure. If the
// picture fails, the map file is not touched.
std::string WriteTmx(const TmxMap& map, const std::filesystem::path& tmx_path,
                     const std::filesystem::path& tileset_path) {
  const std::vector<uint16_t> words = DistinctWords(map);
  std::vector<uint32_t> tile_of(0x10000, 0);
  for (std::size_t i = 0; i < words.size(); ++i) tile_of[words[i]] = static_cast<uint32_t>(i);

  const int columns = kTmxTilesetColumns;
  // Rounded up, so a last row that is only partly filled still gets its space: 17 words in 16
  // columns would need 2 rows.
  const int rows = static_cast<int>((words.size() + columns - 1) / columns);
  const int image_width = columns * kTmxTileSide, image_height = rows * kTmxTileSide;
  std::vector<uint8_t> rgba(static_cast<std::size_t>(image_width) * image_height * 4, 0);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Rgba c = MapValueColour(words[i]);
    const int x0 = static_cast<int>(i % columns) * kTmxTileSide,
              y0 = static_cast<int>(i / columns) * kTmxTileSide;
    for (int y = y0; y < y0 + kTmxTileSide; ++y) {
      for (int x = x0; x < x0 + kTmxTileSide; ++x) {
        uint8_t* p = &rgba[(static_cast<std::size_t>(y) * image_width + x) * 4];
        // Tiles are fully opaque; places behind the last tile keep the zeros from the start and
        // stay transparent.
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
      }
    }
  }
  if (std::string error = WriteRgbaPng(tileset_path, image_width, image_height, rgba);
      !error.empty()) {
    return tileset_path.string() + ": " + error;
  }

  const std::string side = std::to_string(kTmxTileSide);
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml +=
      "<map version=\"1.8\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"64\" "
      "height=\"64\" tilewidth=\"" +
      side + "\" tileheight=\"" + side +
      "\" infinite=\"0\" nextlayerid=\"3\" nextobjectid=\"1\">\n";
  xml += " <properties>\n";
  xml += Property("name", PrintableName(map.name), false);
  // Saved beside the readable name so that ReadName can restore bytes that the readable form
  // loses.
  xml += Property("name-bytes", Hex(map.name), false);
  xml += Property("width", std::to_string(map.width), true);
  xml += Property("height", std::to_string(map.height), true);
  xml += " </properties>\n";
  xml += " <tileset firstgid=\"1\" name=\"words\" tilewidth=\"" + side + "\" tileheight=\"" + side +
         "\" tilecount=\"" + std::to_string(words.size()) + "\" columns=\"" +
         std::to_string(columns) + "\">\n";
  // Only the file name is written, so the editor looks for the picture in the map's own folder.
  xml += "  <image source=\"" + Escape(tileset_path.filename().string()) + "\" width=\"" +
         std::to_string(image_width) + "\" height=\"" + std::to_string(image_height) + "\"/>\n";
  for (std::size_t i = 0; i < words.size(); ++i) {
    xml += "  <tile id=\"" + std::to_string(i) +
           "\"><properties><property name=\"value\" type=\"int\" value=\"" +
           std::to_string(words[i]) + "\"/></properties></tile>\n";
  }
  xml += " </tileset>\n";
  for (int p = 0; p < 2; ++p) {
    xml += " <layer id=\"" + std::to_string(p + 1) + "\" name=\"plane" + std::to_string(p) +
           "\" width=\"64\" height=\"64\">\n  <data encoding=\"csv\">\n";
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        // Tile ids count from 0 but firstgid is 1, and 0 means an empty cell. With the words 3 and
        // 7, a 7 has id 1 and is written as 2; Lookup subtracts the 1 again.
        xml += std::to_string(1 + tile_of[map.planes[p][static_cast<std::size_t>(y * kSide + x)]]);
        // The comma at the end of a row is needed too, as the reader splits at commas only. The
        // last cell of the plane has none.
        if (x + 1 < kSide || y + 1 < kSide) xml += ',';
      }
      xml += '\n';
    }
    xml += "</data>\n </layer>\n";
  }
  xml += "</map>\n";

  std::ofstream out(tmx_path, std::ios::binary | std::ios::trunc);
  if (!out) return tmx_path.string() + ": cannot create the file: " + std::strerror(errno);
  out.write(xml.data(), static_cast<std::streamsize>(xml.size()));
  // Flushed explicitly so that an error in writing buffered data is seen here; the stream's
  // destructor would not report it.
  if (!out.flush()) return tmx_path.string() + ": write failed: " + std::strerror(errno);
  return "";
}

std::optional<TmxMap> ReadTmx(const std::filesystem::path& path,
                              std::vector<std::string>* problems) {
  std::vector<uint8_t> bytes;
  if (const std::string error = ReadWhole(path, &bytes); !error.empty()) {
    problems->push_back(error);
    return std::nullopt;
  }
  return ParseTmx(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                  problems);
}

// Failures in the XML, the root or the size end it at once. After that it goes on past a problem
// where it can, so one run reports as many as possible.
std::optional<TmxMap> ParseTmx(std::string_view text, std::vector<std::string>* problems) {
  std::string error;
  const std::optional<Element> root = XmlReader(text).Document(&error);
  if (!root) {
    problems->push_back(error);
    return std::nullopt;
  }
  if (root->name != "map") {
    problems->push_back("the root element is <" + root->name + ">, not a <map>");
    return std::nullopt;
  }
  // An attribute that is absent or not a number gives nullopt, which compares unequal to 64 and so
  // fails the size check below.
  const auto attribute = [&](std::string_view key) {
    const std::string* v = root->Attribute(key);
    return v ? ParseInt(*v) : std::nullopt;
  };
  if (const std::string* infinite = root->Attribute("infinite"); infinite && *infinite == "1") {
    problems->push_back("an infinite map; the map must be 64 x 64 cells");
    return std::nullopt;
  }
  if (attribute("width") != 64 || attribute("height") != 64) {
    problems->push_back("the map is not 64 x 64 cells");
    return std::nullopt;
  }
  // The caller's list may already hold messages, so success is judged by growth. This is also why
  // the results of ReadName and ReadPlane can be ignored: they add a problem whenever they return
  // false.
  const std::size_t before = problems->size();
  TmxMap map;
  const auto props = Properties(*root);
  // These are the custom properties, stored in the result as they are; the attributes of the same
  // names give the grid size and must be 64.
  const std::optional<int32_t> width = Int16Property(props, "width", problems);
  const std::optional<int32_t> height = Int16Property(props, "height", problems);
  ReadName(props, &map.name, problems);
  TileValues values;
  // Without usable tilesets the cells could not be resolved, so the layers are not examined.
  if (ReadTilesets(*root, &values, problems)) {
    for (int p = 0; p < 2; ++p) {
      const std::string name = "plane" + std::to_string(p);
      const Element* layer = nullptr;
      int count = 0;
      for (const Element& child : root->children) {
        const std::string* n = child.name == "layer" ? child.Attribute("name") : nullptr;
        if (n != nullptr && *n == name) layer = &child, ++count;
      }
      // Two layers of the same name would leave it open which one holds the plane, so neither is
      // taken. The loop then still checks the other plane.
      if (count != 1) {
        problems->push_back(count == 0
                                ? "no tile layer \"" + name + "\""
                                : std::to_string(count) + " tile layers named \"" + name + "\"");
        continue;
      }
      ReadPlane(*layer, name, values, &map.planes[static_cast<std::size_t>(p)], problems);
    }
  }
  if (problems->size() != before) return std::nullopt;
  // Both hold values here, since a missing or invalid one has added a problem and led to the
  // return above.
  map.width = *width;
  map.height = *height;
  return map;
}

}  // namespace unpack::inspect

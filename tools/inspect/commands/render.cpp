#include "tools/inspect/commands/render.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>

#include "tools/inspect/formats/file_bytes.hpp"
#include "tools/inspect/formats/png_io.hpp"

namespace unpack::inspect {
namespace {

static_assert(sizeof(Rgba) == 4, "sheets are written as packed RGBA bytes");

constexpr Rgba kBackground{40, 40, 48, 255};
constexpr Rgba kInk{230, 230, 230, 255};
constexpr Rgba kClear{0, 0, 0, 0};
constexpr int kPad = 6;         // between cells and around the sheet
constexpr int kDigitScale = 2;  // label digits are 3 x 5 font pixels, drawn 2 x 2
constexpr int kDigitAdvance = 4 * kDigitScale;
constexpr int kLabelHeight = 5 * kDigitScale + 3;
constexpr int kRowWidth = 1024;  // cells wrap to a new row beyond this
constexpr int kMaxSide = 1024;   // larger pictures are not drawn, but with all
constexpr int kSmallSide = 128;  // pictures no larger are drawn at 2 x 2
// Bounds on one sheet, whatever sizes a damaged set claims; images beyond them are left out.
constexpr std::size_t kMaxImages = 2000;
constexpr int64_t kMaxSheetPixels = int64_t{1} << 24;

// Label glyphs, five rows of three font pixels each, bit 2 the leftmost:
// digits, upper-case letters (lower case is drawn with them), and a few signs.
struct Glyph {
  char c;
  uint8_t rows[5];
};
constexpr Glyph kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}},
    {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}}, {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}},
    {'G', {3, 4, 5, 5, 3}}, {'H', {5, 5, 7, 5, 5}}, {'I', {7, 2, 2, 2, 7}}, {'J', {1, 1, 1, 5, 2}},
    {'K', {5, 5, 6, 5, 5}}, {'L', {4, 4, 4, 4, 7}}, {'M', {5, 7, 7, 5, 5}}, {'N', {6, 5, 5, 5, 5}},
    {'O', {2, 5, 5, 5, 2}}, {'P', {6, 5, 6, 4, 4}}, {'Q', {2, 5, 5, 6, 3}}, {'R', {6, 5, 6, 5, 5}},
    {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}}, {'U', {5, 5, 5, 5, 7}}, {'V', {5, 5, 5, 5, 2}},
    {'W', {5, 5, 7, 7, 5}}, {'X', {5, 5, 2, 5, 5}}, {'Y', {5, 5, 2, 2, 2}}, {'Z', {7, 1, 2, 4, 7}},
    {'-', {0, 0, 7, 0, 0}}, {'.', {0, 0, 0, 0, 2}}, {'_', {0, 0, 0, 0, 7}}, {' ', {0, 0, 0, 0, 0}},
    {'?', {6, 1, 2, 0, 2}}};

const uint8_t* GlyphRows(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.c == c) return glyph.rows;
  }
  return GlyphRows('?');
}

// One image before layout.
struct Image {
  int index = 0;
  std::string label;  // the number of the item's export name, and a map's name
  int width = 0, height = 0, scale = 1;
  std::vector<Rgba> pixels;  // row after row
};

class Canvas {
 public:
  Canvas(Sheet* sheet) : sheet_(sheet) {}
  void Set(int x, int y, Rgba colour) {
    if (x < 0 || y < 0 || x >= sheet_->width || y >= sheet_->height) return;
    sheet_->pixels[static_cast<std::size_t>(y) * sheet_->width + x] = colour;
  }
  void Fill(int x, int y, int w, int h, Rgba colour) {
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) Set(x + i, y + j, colour);
    }
  }
  void Label(int x, int y, const std::string& text) {
    for (std::size_t d = 0; d < text.size(); ++d) {
      const uint8_t* glyph = GlyphRows(text[d]);
      for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 3; ++col) {
          if ((glyph[row] >> (2 - col) & 1) == 0) continue;
          Fill(x + static_cast<int>(d) * kDigitAdvance + col * kDigitScale, y + row * kDigitScale,
               kDigitScale, kDigitScale, kInk);
        }
      }
    }
  }

 private:
  Sheet* sheet_;
};

int LabelWidth(const std::string& label) {
  return static_cast<int>(label.size()) * kDigitAdvance;
}

// `number` with at least `digits` digits, as in the export's file names.
std::string Padded(int number, int digits) {
  std::string text = std::to_string(number);
  if (number >= 0 && static_cast<int>(text.size()) < digits)
    text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
  return text;
}

// Lays the images out in rows, left to right, and draws them, as many as the
// sheet's bounds take; `placed` is their number.
Sheet Compose(std::string name, std::span<const Image> images, std::size_t* placed) {
  Sheet sheet;
  sheet.name = std::move(name);
  int x = kPad, y = kPad, row_height = 0, used_width = 0;
  int row_limit = kRowWidth;
  for (const Image& image : images)
    row_limit = std::max(row_limit, image.width * image.scale + 2 * kPad);
  for (const Image& image : images) {
    const int cell_width = std::max(image.width * image.scale, LabelWidth(image.label));
    const int cell_height = kLabelHeight + image.height * image.scale;
    int cell_x = x, cell_y = y, new_row_height = std::max(row_height, cell_height);
    if (x > kPad && x + cell_width + kPad > row_limit) {
      cell_x = kPad;
      cell_y = y + row_height + kPad;
      new_row_height = cell_height;
    }
    const int64_t area = int64_t{std::max(used_width, cell_x + cell_width + kPad)} *
                         (cell_y + new_row_height + kPad);
    if (area > kMaxSheetPixels) break;
    x = cell_x;
    y = cell_y;
    row_height = new_row_height;
    sheet.cells.push_back(
        {image.index, x, y + kLabelHeight, image.width, image.height, image.scale, image.label});
    x += cell_width + kPad;
    used_width = std::max(used_width, x);
  }
  *placed = sheet.cells.size();
  sheet.left_out = static_cast<int>(images.size() - sheet.cells.size());
  sheet.width = std::max(used_width, 2 * kPad);
  sheet.height = y + row_height + kPad;
  sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * sheet.height, kBackground);
  Canvas canvas(&sheet);
  for (std::size_t i = 0; i < sheet.cells.size(); ++i) {
    const Image& image = images[i];
    const Cell& cell = sheet.cells[i];
    canvas.Label(cell.x, cell.y - kLabelHeight, image.label);
    for (int py = 0; py < image.height; ++py) {
      for (int px = 0; px < image.width; ++px) {
        canvas.Fill(cell.x + px * image.scale, cell.y + py * image.scale, image.scale, image.scale,
                    image.pixels[static_cast<std::size_t>(py) * image.width + px]);
      }
    }
  }
  return sheet;
}

Rgba Colour(const Palette& palette, uint8_t byte) {
  const Rgb c = palette[byte];
  return {c.r, c.g, c.b, 255};
}

// `bytes` row after row, one palette index per pixel.
Image RowMajor(int index, std::string label, int width, int height, int scale,
               std::span<const uint8_t> bytes, const Palette& palette) {
  Image image{index, std::move(label), width, height, scale, {}};
  image.pixels.reserve(bytes.size());
  for (uint8_t byte : bytes) image.pixels.push_back(Colour(palette, byte));
  return image;
}

// A 64 x 64 bitmap stored column after column; missing bytes are clear.
Image ColumnMajor(int index, std::string label, std::span<const uint8_t> bytes, bool ff_clear,
                  const Palette& palette) {
  Image image{index, std::move(label), 64, 64, 2, std::vector<Rgba>(64 * 64, kClear)};
  for (std::size_t i = 0; i < std::min(bytes.size(), SPRITE_BITMAP_BYTES); ++i) {
    const std::size_t x = i / 64, y = i % 64;
    if (ff_clear && bytes[i] == kSpriteClear) continue;
    image.pixels[y * 64 + x] = Colour(palette, bytes[i]);
  }
  return image;
}

// One sheet of as many images as it takes; with `all`, as many sheets as all
// the images need ("textures-1.png", "textures-2.png", ...). An image larger
// than a whole sheet is left out either way.
void AddSheets(std::vector<Sheet>* sheets, const std::string& name,
               const std::vector<Image>& images, bool all) {
  if (images.empty()) return;
  std::size_t placed = 0;
  if (!all) {
    sheets->push_back(Compose(name, images, &placed));
    return;
  }
  std::vector<Sheet> parts;
  int too_large = 0;
  for (std::size_t start = 0; start < images.size(); start += std::max<std::size_t>(placed, 1)) {
    Sheet sheet = Compose(name, std::span(images).subspan(start), &placed);
    if (placed == 0) {
      ++too_large;
      continue;
    }
    sheet.left_out = 0;
    parts.push_back(std::move(sheet));
  }
  const std::string stem = name.substr(0, name.size() - 4);  // less ".png"
  for (std::size_t i = 0; i < parts.size() && parts.size() > 1; ++i) {
    parts[i].name = stem + "-" + std::to_string(i + 1) + ".png";
  }
  if (!parts.empty()) parts.back().left_out = too_large;
  for (Sheet& sheet : parts) sheets->push_back(std::move(sheet));
}

void DrawGraphics(const GraphicsView& graphics, const GraphicsSummary& g, const Variant& v,
                  const Palette& palette, bool all, std::vector<Sheet>* sheets) {
  std::vector<Image> pictures;
  for (const PictureInfo& picture : g.pictures) {
    if (!picture.drawable) continue;
    if (!all && (picture.width > kMaxSide || picture.height > kMaxSide)) continue;
    if (!all && pictures.size() == kMaxImages) break;
    const auto chunk = graphics.Chunk(static_cast<std::size_t>(picture.chunk));
    if (!chunk.ok()) continue;
    const auto pixels = PicturePixels(*chunk, {picture.width, picture.height});
    if (!pixels.ok()) continue;
    const int scale = picture.width <= kSmallSide && picture.height <= kSmallSide ? 2 : 1;
    pictures.push_back(RowMajor(picture.chunk, Padded(picture.chunk, 3), picture.width,
                                picture.height, scale, *pixels, palette));
  }
  AddSheets(sheets, "pictures.png", pictures, all);

  std::vector<Image> tiles;
  const auto block = graphics.Chunk(static_cast<std::size_t>(v.TILE8_CHUNK));
  if (g.tiles_drawable && block.ok()) {
    for (int t = 0; t < v.TILE8_TOTAL; ++t) {
      const auto bytes = TileBytes(*block, t);
      if (bytes.ok()) tiles.push_back(RowMajor(t, Padded(t, 2), 8, 8, 4, *bytes, palette));
    }
  }
  AddSheets(sheets, "tiles.png", tiles, all);
}

void DrawPages(const PageFileView file, const PageSummary& s, const Palette& palette, bool all,
               std::vector<Sheet>* sheets) {
  std::vector<Image> textures, sprites;
  for (const PageInfo& page : s.pages) {
    if (page.offset == 0 || page.length == 0) continue;  // no data, or data not in the file
    const auto data = file.Bytes(page.offset, page.length);
    if (!data.ok()) continue;
    const std::span<const uint8_t> bytes = *data;
    if (page.kind == PageKind::kTexture && (all || textures.size() < kMaxImages)) {
      textures.push_back(ColumnMajor(page.index, Padded(page.index, 4), bytes, false, palette));
    } else if (page.kind == PageKind::kSprite && (all || sprites.size() < kMaxImages)) {
      sprites.push_back(
          ColumnMajor(page.kind_index, Padded(page.kind_index, 3), bytes, true, palette));
    }
  }
  AddSheets(sheets, "textures.png", textures, all);
  AddSheets(sheets, "sprites.png", sprites, all);
}

// The map's slot, as in its export name, and its name.
std::string MapLabel(const MapInfo& map) {
  std::string label = Padded(map.slot, 2);
  if (!map.name.empty()) label += " " + map.name;
  return label;
}

void DrawMaps(const GamemapsView file, const std::vector<MapInfo>& maps, bool all,
              std::vector<Sheet>* sheets) {
  for (int plane = 0; plane < MAP_PLANES; ++plane) {
    std::vector<Image> images;
    for (const MapInfo& map : maps) {
      if (!map.plane_offset[plane]) continue;
      const auto words = file.Plane(*map.plane_offset[plane]);
      if (!words.ok()) continue;
      Image image{map.slot, MapLabel(map), kMapPlaneSide, kMapPlaneSide, 2, {}};
      for (const uint16_t word : words->Words()) image.pixels.push_back(MapValueColour(word));
      images.push_back(std::move(image));
    }
    AddSheets(sheets, "map-plane" + std::to_string(plane) + ".png", images, all);
  }
}

// One of this tool's sheet names: a name of kSheetNames, or its stem with
// "-N" for the parts of a sheet split by --all.
bool IsOwnSheetName(const std::string& file) {
  for (const std::string name : kSheetNames) {
    if (file == name) return true;
    const std::string stem = name.substr(0, name.size() - 4) + "-";
    if (file.size() <= stem.size() + 4 || file.compare(0, stem.size(), stem) != 0 ||
        !file.ends_with(".png")) {
      continue;
    }
    const std::string number = file.substr(stem.size(), file.size() - stem.size() - 4);
    if (std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return true;
    }
  }
  return false;
}

// The record of the sheets a run wrote into a folder, one name a line: the
// only files a later run removes.
constexpr const char* kRecordName = ".romfiles-sheets";

// The sheet names of the record in `out_dir` (none without one).
std::set<std::string> RecordedSheets(const std::filesystem::path& out_dir) {
  std::vector<uint8_t> bytes;
  std::set<std::string> names;
  if (ReadFile(out_dir / kRecordName, &bytes, 1 << 20).fault != ReadFault::kNone) return names;
  std::string line;
  for (const uint8_t byte : bytes) {
    if (byte != '\n') {
      line += static_cast<char>(byte);
    } else {
      if (IsOwnSheetName(line)) names.insert(line);
      line.clear();
    }
  }
  return names;
}

// Removes the recorded sheets that this run did not write again (a link is
// removed itself); gives those that stay.
std::set<std::string> RemoveStaleSheets(const std::set<std::string>& recorded,
                                        const std::set<std::string>& drawn,
                                        const std::filesystem::path& out_dir,
                                        RenderResult* result) {
  std::set<std::string> kept;
  for (const std::string& name : recorded) {
    const std::filesystem::path path = out_dir / name;
    struct stat st {};
    if (drawn.count(name) != 0 || ::lstat(path.c_str(), &st) != 0 ||
        !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
      continue;
    if (::unlink(path.c_str()) == 0) {
      result->removed.push_back(path);
    } else {
      kept.insert(name);
      result->errors.push_back(
          path.string() + ": cannot remove the sheet of an earlier run: " + std::strerror(errno));
    }
  }
  return kept;
}

std::string RecordText(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  return text;
}

}  // namespace

Rgba MapValueColour(uint16_t value) {
  // Xor-shifts and odd multipliers each permute the 16-bit values, so the
  // mix is a permutation that scatters neighbouring values; it is spread over
  // red, green and blue as 5, 6 and 5 bits. Word 0 stays near black.
  uint32_t m = value;
  m ^= m >> 8;
  m = m * 0x6979u & 0xFFFF;
  m ^= m >> 7;
  m = m * 0x235Du & 0xFFFF;
  m ^= m >> 8;
  return {static_cast<uint8_t>((m >> 11) << 3 | 4), static_cast<uint8_t>((m >> 5 & 63) << 2 | 2),
          static_cast<uint8_t>((m & 31) << 3 | 4), 255};
}

std::vector<Sheet> DrawSheets(const ConvertedFiles& files, const SetSummary& summary,
                              const Variant& variant, const Palette& palette, bool all) {
  std::vector<Sheet> sheets;
  if (files.vgagraph && summary.graphics) {
    DrawGraphics(GraphicsViewOf(files), *summary.graphics, variant, palette, all, &sheets);
  }
  if (files.vswap && summary.pages) {
    DrawPages(PageFileView(*files.vswap), *summary.pages, palette, all, &sheets);
  }
  if (files.gamemaps) DrawMaps(GamemapsView(*files.gamemaps), summary.maps, all, &sheets);
  return sheets;
}

RenderResult RenderConvertedSet(const std::filesystem::path& dir, const Variant& variant,
                                const std::filesystem::path& out_dir, const Palette& palette,
                                bool all) {
  RenderResult result;
  std::vector<Problem> read_problems;
  const ConvertedFiles files = ReadConvertedFiles(dir, variant, &read_problems);
  std::string folder = dir.string();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  result.check = CheckConvertedFiles(files, variant, folder);
  result.check.problems.insert(result.check.problems.begin(), read_problems.begin(),
                               read_problems.end());

  std::error_code made;
  std::filesystem::create_directories(out_dir, made);
  if (made) {
    result.errors.push_back(out_dir.string() + ": cannot create the folder: " + made.message());
    return result;
  }
  const std::vector<Sheet> sheets = DrawSheets(files, result.check.summary, variant, palette, all);
  std::set<std::string> recorded = RecordedSheets(out_dir), drawn;
  for (const Sheet& sheet : sheets) {
    const std::filesystem::path path = out_dir / sheet.name;
    const std::string error =
        WriteRgbaPng(path, sheet.width, sheet.height,
                     std::span(reinterpret_cast<const uint8_t*>(sheet.pixels.data()),
                               sizeof(Rgba) * sheet.pixels.size()),
                     PngStyle::kSheet);
    if (!error.empty()) {  // the first failure ends the run
      result.errors.push_back(path.string() + ": " + error);
      break;
    }
    result.written.push_back({path, sheet.width, sheet.height, sheet.cells, sheet.left_out});
    drawn.insert(sheet.name);
  }
  if (result.errors.empty()) recorded = RemoveStaleSheets(recorded, drawn, out_dir, &result);
  recorded.insert(drawn.begin(), drawn.end());
  const std::string record = RecordText(recorded);
  const std::string error =
      WriteWhole(out_dir / kRecordName,
                 std::span(reinterpret_cast<const uint8_t*>(record.data()), record.size()));
  if (!error.empty() && result.errors.empty())
    result.errors.push_back((out_dir / kRecordName).string() + ": " + error);
  return result;
}

}  // namespace unpack::inspect

/*
 * Draws the items of a converted set as labelled contact sheets and saves them as PNG files.
 * RenderConvertedSet reads and checks the set, and DrawSheets hands the files and the check's
 * summary to one drawing function per kind of data. These turn raw bytes into Image values,
 * relying on the summary for offsets inside the files, and AddSheet has Compose place them on a
 * Sheet. Sheets left by an earlier run are removed before the new ones are written.
 */
#include "tools/romfiles/romfiles_render.hpp"

#include <png.h>

#include <algorithm>
#include <system_error>

namespace unpack::inspect {
namespace {

static_assert(sizeof(Rgba) == 4, "sheets are written as packed RGBA bytes");

constexpr Rgba kBackground{40, 40, 48, 255};
constexpr Rgba kInk{230, 230, 230, 255};
constexpr Rgba kClear{0, 0, 0, 0};
constexpr int kPad = 6;         // between cells and around the sheet
constexpr int kDigitScale = 2;  // label digits are 3 x 5 font pixels, drawn 2 x 2
// Three font columns and one blank, doubled: 8 pixels from digit to digit.
constexpr int kDigitAdvance = 4 * kDigitScale;
constexpr int kLabelHeight = 5 * kDigitScale + 3;
constexpr int kRowWidth = 1024;  // cells wrap to a new row beyond this
constexpr int kMaxSide = 1024;   // larger pictures are not drawn
// Bounds on one sheet, whatever sizes a damaged set claims; images beyond them are left out.
constexpr std::size_t kMaxImages = 2000;
// 16777216 pixels, which is 64 MiB of RGBA in memory.
constexpr int64_t kMaxSheetPixels = int64_t{1} << 24;

// Digits 0-9, five rows of three font pixels each, bit 2 the leftmost.
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

// One image before layout.
struct Image {
  int index = 0;
  int width = 0, height = 0, scale = 1;
  // Needs width x height entries, as Compose indexes them unchecked; `scale` applies only when
  // drawing.
  std::vector<Rgba> pixels;  // row after row
};

// Draws on a sheet it does not own, whose size and pixels must be set first. Set drops points
// outside the sheet, and the other methods go through it, so shapes may overhang the edges.
// Colours replace what was there, so kClear leaves a transparent hole in the background.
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
  // `number` must not be negative, as kDigits has no minus sign. For 12 the 1 starts at x and the
  // 2 at x + 8.
  void Label(int x, int y, int number) {
    const std::string digits = std::to_string(number);
    for (std::size_t d = 0; d < digits.size(); ++d) {
      const auto& glyph = kDigits[digits[d] - '0'];
      for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 3; ++col) {
          // Shifts the column's bit down to bit 0: a row value of 6, binary 110, inks columns 0
          // and 1.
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

int LabelWidth(int number) {
  return static_cast<int>(std::to_string(number).size()) * kDigitAdvance;
}

// Lays the images out in rows, left to right, and draws them.
Sheet Compose(std::string name, const std::vector<Image>& images) {
  Sheet sheet;
  sheet.name = std::move(name);
  int x = kPad, y = kPad, row_height = 0, used_width = 0;
  int row_limit = kRowWidth;
  // Widens the limit for an oversized image, so that it fits a row of its own: 1024 pixels need
  // 1036 with the padding.
  for (const Image& image : images)
    row_limit = std::max(row_limit, image.width * image.scale + 2 * kPad);
  for (const Image& image : images) {
    const int cell_width = std::max(image.width * image.scale, LabelWidth(image.index));
    const int cell_height = kLabelHeight + image.height * image.scale;
    int cell_x = x, cell_y = y, new_row_height = std::max(row_height, cell_height);
    // The first cell of a row never wraps, as that would leave an empty row. Tiles 32 wide sit 38
    // apart: the 26th ends at 994 with its padding, the next would need 1032 and moves down.
    if (x > kPad && x + cell_width + kPad > row_limit) {
      cell_x = kPad;
      cell_y = y + row_height + kPad;
      new_row_height = cell_height;
    }
    // The position stays tentative until the sheet's new area is known to fit; 64-bit arithmetic
    // keeps the product from overflowing. The first image that does not fit ends the sheet, even
    // if a later one is smaller.
    const int64_t area = int64_t{std::max(used_width, cell_x + cell_width + kPad)} *
                         (cell_y + new_row_height + kPad);
    if (area > kMaxSheetPixels) {
      sheet.left_out = static_cast<int>(images.size() - sheet.cells.size());
      break;
    }
    x = cell_x;
    y = cell_y;
    row_height = new_row_height;
    sheet.cells.push_back(
        {image.index, x, y + kLabelHeight, image.width, image.height, image.scale});
    x += cell_width + kPad;
    used_width = std::max(used_width, x);
  }
  sheet.width = std::max(used_width, 2 * kPad);
  sheet.height = y + row_height + kPad;
  sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * sheet.height, kBackground);
  Canvas canvas(&sheet);
  for (std::size_t i = 0; i < sheet.cells.size(); ++i) {
    // Placement stopped at the first misfit, so cell i belongs to image i.
    const Image& image = images[i];
    const Cell& cell = sheet.cells[i];
    canvas.Label(cell.x, cell.y - kLabelHeight, image.index);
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
Image RowMajor(int index, int width, int height, int scale, std::span<const uint8_t> bytes,
               const Palette& palette) {
  Image image{index, width, height, scale, {}};
  image.pixels.reserve(bytes.size());
  for (uint8_t byte : bytes) image.pixels.push_back(Colour(palette, byte));
  return image;
}

// A 64 x 64 bitmap stored column after column; missing bytes are clear.
Image ColumnMajor(int index, std::span<const uint8_t> bytes, bool ff_clear,
                  const Palette& palette) {
  Image image{index, 64, 64, 2, std::vector<Rgba>(64 * 64, kClear)};
  for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), kSpriteBytes); ++i) {
    // Byte 200 is column 3, row 8, and lands at pixel 8 * 64 + 3 = 515.
    const std::size_t x = i / 64, y = i % 64;
    // Skipped bytes keep the kClear the image was filled with.
    if (ff_clear && bytes[i] == 0xFF) continue;
    image.pixels[y * 64 + x] = Colour(palette, bytes[i]);
  }
  return image;
}

// An empty list gives no sheet, which also lets RemoveStaleSheets delete an older file of that
// name.
void AddSheet(std::vector<Sheet>* sheets, std::string name, const std::vector<Image>& images) {
  if (!images.empty()) sheets->push_back(Compose(std::move(name), images));
}

void DrawGraphics(const Bytes& data, const GraphicsSummary& g, const Variant& v,
                  const Palette& palette, std::vector<Sheet>* sheets) {
  std::vector<Image> pictures;
  for (const PictureInfo& picture : g.pictures) {
    // `drawable` has to vouch that the pixels lie inside the file, as subspan does not check its
    // range.
    if (!picture.drawable || picture.width > kMaxSide || picture.height > kMaxSide) continue;
    if (pictures.size() == kMaxImages) break;
    const ChunkInfo& chunk = g.chunks[picture.chunk];
    const std::size_t pixels = std::size_t{picture.width} * picture.height;
    pictures.push_back(RowMajor(picture.chunk, picture.width, picture.height, 1,
                                std::span(data).subspan(chunk.offset, pixels), palette));
  }
  AddSheet(sheets, "pictures.png", pictures);

  std::vector<Image> tiles;
  if (g.tiles_drawable) {
    const ChunkInfo& chunk = g.chunks[v.TILE8_CHUNK];
    for (int t = 0; t < v.TILE8_TOTAL; ++t) {
      const auto bytes = std::span(data).subspan(chunk.offset + kTileBytes * t, kTileBytes);
      tiles.push_back(RowMajor(t, 8, 8, 4, bytes, palette));
    }
  }
  AddSheet(sheets, "tiles.png", tiles);
}

void DrawPages(const Bytes& file, const PageSummary& s, const Palette& palette,
               std::vector<Sheet>* sheets) {
  std::vector<Image> textures, sprites;
  for (const PageInfo& page : s.pages) {
    if (page.offset == 0 || page.length == 0) continue;  // no data, or data not in the file
    const auto bytes = std::span(file).subspan(page.offset, page.length);
    if (page.kind == PageKind::kTexture && textures.size() < kMaxImages) {
      // Textures are labelled with `index`, sprites with `kind_index`, and pages of other kinds
      // are passed over. 0xFF is clear only in sprites.
      textures.push_back(ColumnMajor(page.index, bytes, false, palette));
    } else if (page.kind == PageKind::kSprite && sprites.size() < kMaxImages) {
      sprites.push_back(ColumnMajor(page.kind_index, bytes, true, palette));
    }
  }
  AddSheet(sheets, "textures.png", textures);
  AddSheet(sheets, "sprites.png", sprites);
}

void DrawMaps(const Bytes& file, const std::vector<MapInfo>& maps, std::vector<Sheet>* sheets) {
  for (int plane = 0; plane < MAP_PLANES; ++plane) {
    std::vector<Image> images;
    for (const MapInfo& map : maps) {
      if (!map.plane_offset[plane]) continue;
      Image image{map.slot, 64, 64, 2, {}};
      // Each word takes two bytes and becomes one pixel; Compose reads 64 x 64 = 4096 of them.
      for (uint32_t word = 0; word < kPlaneWords; ++word) {
        image.pixels.push_back(MapValueColour(Be16(file, *map.plane_offset[plane] + 2 * word)));
      }
      images.push_back(std::move(image));
    }
    AddSheet(sheets, "map-plane" + std::to_string(plane) + ".png", images);
  }
}

// Removes the sheets of an earlier run that this run does not write.
void RemoveStaleSheets(const std::vector<Sheet>& sheets, const std::filesystem::path& out_dir,
                       RenderResult* result) {
  // Only names in kSheetNames are candidates, so a new sheet name has to be added there to be
  // cleaned up.
  for (const char* name : kSheetNames) {
    const bool drawn = std::any_of(sheets.begin(), sheets.end(),
                                   [&](const Sheet& sheet) { return sheet.name == name; });
    const std::filesystem::path path = out_dir / name;
    std::error_code error;
    // symlink_status does not follow links, so a link with a sheet's name stays, as does a folder.
    if (drawn || !std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) {
      continue;
    }
    // remove gives false without an error if the file has gone meanwhile, and then nothing is
    // recorded.
    if (std::filesystem::remove(path, error)) {
      result->removed.push_back(path);
    } else if (error) {
      result->errors.push_back(path.string() +
                               ": cannot remove the sheet of an earlier run: " + error.message());
    }
  }
}

}  // namespace

Rgba MapValueColour(uint16_t value) {
  // Xor-shifts and odd multipliers each permute the 16-bit values, so the
  // mix is a permutation that scatters neighbouring values; it is spread over
  // red, green and blue as 5, 6 and 5 bits. Word 0 stays near black.
  uint32_t m = value;
  // Word 1 goes through 0x6979, 0x69AB and 0xC41F to 0xC4DB.
  m ^= m >> 8;
  m = m * 0x6979u & 0xFFFF;
  m ^= m >> 7;
  m = m * 0x235Du & 0xFFFF;
  m ^= m >> 8;
  // All 16 bits survive the split, so different words get different colours: 0xC4DB gives red 196,
  // green 154, blue 220. The fixed low bits make word 0 come out as 4, 2, 4.
  return {static_cast<uint8_t>((m >> 11) << 3 | 4), static_cast<uint8_t>((m >> 5 & 63) << 2 | 2),
          static_cast<uint8_t>((m & 31) << 3 | 4), 255};
}

std::vector<Sheet> DrawSheets(const ConvertedFiles& files, const SetSummary& summary,
                              const Variant& variant, const Palette& palette) {
  std::vector<Sheet> sheets;
  // The summary supplies the offsets and the file the bytes, so both must be there.
  if (files.vgagraph && summary.graphics) {
    DrawGraphics(*files.vgagraph, *summary.graphics, variant, palette, &sheets);
  }
  if (files.vswap && summary.pages) DrawPages(*files.vswap, *summary.pages, palette, &sheets);
  if (files.gamemaps) DrawMaps(*files.gamemaps, summary.maps, &sheets);
  return sheets;
}

bool WritePng(const Sheet& sheet, const std::filesystem::path& path, std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(sheet.width);
  image.height = static_cast<png_uint_32>(sheet.height);
  image.format = PNG_FORMAT_RGBA;
  // The row stride of 0 tells libpng that rows are packed, width x 4 bytes each.
  const bool written =
      png_image_write_to_file(&image, path.c_str(), 0, sheet.pixels.data(), 0, nullptr) != 0;
  if (!written) *error = image.message;
  png_image_free(&image);
  return written;
}

RenderResult RenderConvertedSet(const std::filesystem::path& dir, const Variant& variant,
                                const std::filesystem::path& out_dir, const Palette& palette) {
  RenderResult result;
  std::vector<Problem> read_problems;
  const ConvertedFiles files = ReadConvertedFiles(dir, variant, &read_problems);
  std::string folder = dir.string();
  // An empty path stays empty, as a slash would turn it into the root folder.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  result.check = CheckConvertedFiles(files, variant, folder);
  result.check.problems.insert(result.check.problems.begin(), read_problems.begin(),
                               read_problems.end());

  std::error_code made;
  std::filesystem::create_directories(out_dir, made);
  // A folder that already exists is no error here. On failure the caller still gets the check's
  // result.
  if (made) {
    result.errors.push_back(out_dir.string() + ": cannot create the folder: " + made.message());
    return result;
  }
  const std::vector<Sheet> sheets = DrawSheets(files, result.check.summary, variant, palette);
  // Runs once the drawn sheets are known and before any write; a sheet about to be rewritten is
  // left for WritePng to replace.
  RemoveStaleSheets(sheets, out_dir, &result);
  for (const Sheet& sheet : sheets) {
    const std::filesystem::path path = out_dir / sheet.name;
    std::string error;
    if (WritePng(sheet, path, &error)) {
      result.written.push_back({path, sheet.width, sheet.height, sheet.cells, sheet.left_out});
    } else {
      result.errors.push_back(path.string() + ": " + error);
    }
  }
  return result;
}

}  // namespace unpack::inspect

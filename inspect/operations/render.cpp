#include "inspect/operations/render.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "inspect/formats/file_bytes.hpp"
#include "inspect/formats/file_sets.hpp"
#include "inspect/formats/png_io.hpp"
#include "inspect/kinds/kind.hpp"

namespace unpack::inspect {
namespace {

static_assert(sizeof(Rgba) == 4, "RGBA sheets are written as packed RGBA bytes");

constexpr Rgba kBackground{40, 40, 48, 255};
constexpr Rgba kInk{230, 230, 230, 255};
constexpr Rgba kClear{0, 0, 0, 0};
constexpr int kPad = 6;         // between cells and around the sheet
constexpr int kDigitScale = 2;  // label digits are 3 x 5 font pixels, drawn 2 x 2
constexpr int kDigitAdvance = 4 * kDigitScale;
constexpr int kLabelHeight = 5 * kDigitScale + 3;
constexpr int kRowWidth = 1024;  // cells wrap to a new row beyond this
// The bound on one sheet, whatever sizes a damaged set claims; images beyond it are left out.
// 16 M pixels: a sheet is at most 64 MiB as RGBA in the viewer that opens it.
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

// A pixel's colour on a sheet, before it is looked up: a palette index or a
// map word, or one of the sheet's own colours.
using Key = uint32_t;
constexpr Key kClearKey = 0x10000;
constexpr Key kBackgroundKey = kClearKey + 1;
constexpr Key kInkKey = kClearKey + 2;
constexpr std::size_t kKeys = kInkKey + 1;

// The key of pixel (px, py) of an image.
Key KeyAt(const SheetImage& image, int px, int py) {
  const std::size_t w = static_cast<std::size_t>(image.width);
  switch (image.layout) {
    case SheetLayout::kRows:
      return image.bytes[static_cast<std::size_t>(py) * w + static_cast<std::size_t>(px)];
    case SheetLayout::kWords:
      return image.words[static_cast<std::size_t>(py) * w + static_cast<std::size_t>(px)];
    case SheetLayout::kColumns:
    case SheetLayout::kColumnsClear:
      break;
  }
  const std::size_t i = static_cast<std::size_t>(px) * 64 + static_cast<std::size_t>(py);
  if (i >= image.bytes.size()) return kClearKey;
  if (image.layout == SheetLayout::kColumnsClear && image.bytes[i] == kSpriteClear)
    return kClearKey;
  return image.bytes[i];
}

// A sheet laid out, with the images its cells show, to be drawn line by line.
struct Planned {
  Sheet sheet;  // without pixels
  std::span<const SheetImage> images;
  bool map_words = false;  // keys below kClearKey are map words, not palette indices
};

int LabelWidth(const std::string& label) {
  return static_cast<int>(label.size()) * kDigitAdvance;
}

// Lays the images out in rows, left to right, as many as the sheet's bounds
// take; `placed` is their number.
Sheet Compose(std::string name, std::span<const SheetImage> images, std::size_t* placed) {
  Sheet sheet;
  sheet.name = std::move(name);
  int x = kPad, y = kPad, row_height = 0, used_width = 0;
  int row_limit = kRowWidth;
  for (const SheetImage& image : images)
    row_limit = std::max(row_limit, image.width * image.scale + 2 * kPad);
  for (const SheetImage& image : images) {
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
  return sheet;
}

// Draws a planned sheet one line after another: labels in ink above their
// images, the rest background, each pixel the value `of_key` gives its key
// (a colour index, or an RGBA colour). Lines are asked for in order.
template <typename Out>
class LineDrawer {
 public:
  LineDrawer(const Planned& plan, std::span<const Out> of_key)
      : plan_(plan), of_key_(of_key), line_(static_cast<std::size_t>(plan.sheet.width)) {
    const std::vector<Cell>& cells = plan.sheet.cells;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const int bottom = cells[i].y + cells[i].height * cells[i].scale;
      if (i == 0 || cells[i].y != cells[i - 1].y) {
        rows_.push_back({i, i + 1, bottom});
      } else {
        rows_.back().end = i + 1;
        rows_.back().bottom = std::max(rows_.back().bottom, bottom);
      }
    }
  }

  std::span<const Out> Line(int y) {
    std::fill(line_.begin(), line_.end(), of_key_[kBackgroundKey]);
    while (row_ < rows_.size() && rows_[row_].bottom <= y) ++row_;
    if (row_ == rows_.size()) return line_;
    const Row& row = rows_[row_];
    if (plan_.sheet.cells[row.first].y - kLabelHeight > y) return line_;
    for (std::size_t i = row.first; i < row.end; ++i) {
      DrawCell(plan_.sheet.cells[i], plan_.images[i], y);
    }
    return line_;
  }

 private:
  // Cells of one y, [first, end), and the line below the lowest image.
  struct Row {
    std::size_t first, end;
    int bottom;
  };

  void Span(int x, int count, Out value) {
    const int end = std::min(x + count, static_cast<int>(line_.size()));
    for (int i = std::max(x, 0); i < end; ++i) line_[static_cast<std::size_t>(i)] = value;
  }

  void DrawCell(const Cell& cell, const SheetImage& image, int y) {
    const int label_row = (y - (cell.y - kLabelHeight)) / kDigitScale;
    if (y < cell.y && label_row < 5) {
      for (std::size_t d = 0; d < image.label.size(); ++d) {
        const uint8_t bits = GlyphRows(image.label[d])[label_row];
        for (int col = 0; col < 3; ++col) {
          if ((bits >> (2 - col) & 1) == 0) continue;
          Span(cell.x + static_cast<int>(d) * kDigitAdvance + col * kDigitScale, kDigitScale,
               of_key_[kInkKey]);
        }
      }
    }
    if (y < cell.y || y >= cell.y + image.height * image.scale) return;
    const int py = (y - cell.y) / image.scale;
    const int scale = image.scale;
    if (cell.x < 0 || cell.x + image.width * scale > static_cast<int>(line_.size())) {
      for (int px = 0; px < image.width; ++px)
        Span(cell.x + px * scale, scale, of_key_[KeyAt(image, px, py)]);
      return;
    }
    // The usual case, the whole image line inside the sheet: by layout.
    Out* out = line_.data() + cell.x;
    const auto put = [&](Key key) {
      const Out value = of_key_[key];
      for (int s = 0; s < scale; ++s) *out++ = value;
    };
    const std::size_t w = static_cast<std::size_t>(image.width);
    if (image.layout == SheetLayout::kRows) {
      for (const uint8_t byte : image.bytes.subspan(static_cast<std::size_t>(py) * w, w)) put(byte);
    } else if (image.layout == SheetLayout::kWords) {
      for (std::size_t px = 0; px < w; ++px)
        put(image.words[static_cast<std::size_t>(py) * w + px]);
    } else {
      for (int px = 0; px < image.width; ++px) put(KeyAt(image, px, py));
    }
  }

  const Planned& plan_;
  std::span<const Out> of_key_;
  std::vector<Out> line_;
  std::vector<Row> rows_;
  std::size_t row_ = 0;  // the first row not yet passed
};

// Every sheet of a set laid out, and the images they show.
struct Plan {
  std::list<std::vector<SheetImage>> kinds;  // the images of each kind, which the sheets show
  std::vector<Planned> sheets;
};

// One sheet of as many images as it takes; with `all`, as many sheets as all
// the images need ("textures-1.png", "textures-2.png", ...). An image larger
// than a whole sheet is left out either way.
void AddSheets(Plan* plan, const std::string& name, std::vector<SheetImage> kind, bool all,
               bool map_words = false) {
  if (kind.empty()) return;
  const std::vector<SheetImage>& images = plan->kinds.emplace_back(std::move(kind));
  std::size_t placed = 0;
  if (!all) {
    Sheet sheet = Compose(name, images, &placed);
    plan->sheets.push_back({std::move(sheet), std::span(images).first(placed), map_words});
    return;
  }
  std::vector<Planned> parts;
  int too_large = 0;
  for (std::size_t start = 0; start < images.size(); start += std::max<std::size_t>(placed, 1)) {
    Sheet sheet = Compose(name, std::span(images).subspan(start), &placed);
    if (placed == 0) {
      ++too_large;
      continue;
    }
    sheet.left_out = 0;
    parts.push_back({std::move(sheet), std::span(images).subspan(start, placed), map_words});
  }
  const std::string stem = name.substr(0, name.size() - 4);  // less ".png"
  for (std::size_t i = 0; i < parts.size() && parts.size() > 1; ++i) {
    parts[i].sheet.name = stem + "-" + std::to_string(i + 1) + ".png";
  }
  if (!parts.empty()) parts.back().sheet.left_out = too_large;
  for (Planned& part : parts) plan->sheets.push_back(std::move(part));
}

// Every kind's sheets, in the order of kSheetNames.
Plan PlanSheets(const ConvertedFiles& files, const SetSummary& summary, const Variant& variant,
                bool all) {
  std::vector<SheetImages> kinds;
  for (const Kind& kind : Kinds()) kind.sheets(files, summary, variant, all, &kinds);
  const auto order = [](const SheetImages& sheet) {
    return std::find_if(std::begin(kSheetNames), std::end(kSheetNames),
                        [&](const char* name) { return std::strcmp(name, sheet.name) == 0; }) -
           std::begin(kSheetNames);
  };
  std::stable_sort(kinds.begin(), kinds.end(),
                   [&](const SheetImages& a, const SheetImages& b) { return order(a) < order(b); });
  Plan plan;
  for (SheetImages& sheet : kinds)
    AddSheets(&plan, sheet.name, std::move(sheet.images), all, sheet.map_words);
  return plan;
}

// The colours of a sheet: the RGBA of every key, and where the sheet has at
// most 256 colours, the index of each in its colour table.
struct SheetColours {
  std::vector<Rgba> of_key;    // kKeys
  std::vector<uint8_t> index;  // kKeys; empty for an RGBA sheet
  std::vector<Rgba> table;     // the distinct colours the sheet shows
};

SheetColours ColoursOf(const Planned& plan, const Palette& palette) {
  SheetColours colours;
  colours.of_key.resize(kKeys);
  for (Key key = 0; key < kClearKey; ++key) {
    const Rgb c = palette[key & 0xFF];
    colours.of_key[key] =
        plan.map_words ? MapValueColour(static_cast<uint16_t>(key)) : Rgba{c.r, c.g, c.b, 255};
  }
  colours.of_key[kClearKey] = kClear;
  colours.of_key[kBackgroundKey] = kBackground;
  colours.of_key[kInkKey] = kInk;

  std::vector<uint8_t> used(kKeys);
  used[kBackgroundKey] = used[kInkKey] = 1;
  for (const SheetImage& image : plan.images) {
    if (image.layout == SheetLayout::kRows) {
      for (const uint8_t byte :
           image.bytes.first(static_cast<std::size_t>(image.width) * image.height))
        used[byte] = 1;
    } else if (image.layout == SheetLayout::kWords) {
      for (const uint16_t word : image.words) used[word] = 1;
    } else {
      // A 64 x 64 bitmap, column after column: its bytes, and clear for
      // those it lacks and (for a sprite) for 0xFF.
      const std::size_t held = std::min(image.bytes.size(), SPRITE_BITMAP_BYTES);
      const bool ff_clear = image.layout == SheetLayout::kColumnsClear;
      for (const uint8_t byte : image.bytes.first(held))
        used[ff_clear && byte == kSpriteClear ? kClearKey : byte] = 1;
      if (held < SPRITE_BITMAP_BYTES) used[kClearKey] = 1;
    }
  }
  std::vector<uint8_t> index(kKeys);
  for (Key key = 0; key < kKeys; ++key) {
    if (!used[key]) continue;
    const Rgba c = colours.of_key[key];
    const auto same = std::find(colours.table.begin(), colours.table.end(), c);
    if (same == colours.table.end() && colours.table.size() == 256) {
      colours.table.clear();  // more colours than a colour table holds: RGBA
      return colours;
    }
    index[key] = static_cast<uint8_t>(same - colours.table.begin());
    if (same == colours.table.end()) colours.table.push_back(c);
  }
  colours.index = std::move(index);
  return colours;
}

// A sheet to encode, by one job, and write in its turn.
struct SheetWork {
  const Planned* plan = nullptr;
  std::filesystem::path path;
  std::vector<uint8_t> png;  // the file, once encoded and until written
  std::string error;         // why the sheet could not be encoded or written
  bool encoded = false;      // (under the writer's lock)
  bool done = false;         // tried to write in its turn
  bool written = false;      // its file is in place

  SheetWork(const Planned& planned, std::filesystem::path file)
      : plan(&planned), path(std::move(file)) {}

  int64_t Pixels() const { return int64_t{plan->sheet.width} * plan->sheet.height; }

  // Draws the sheet a line at a time straight into the encoder: colour-mapped
  // where it has at most 256 colours, else RGBA.
  void Encode(const Palette& palette) {
    const SheetColours colours = ColoursOf(*plan, palette);
    const Sheet& sheet = plan->sheet;
    if (colours.index.empty()) {
      LineDrawer<Rgba> drawer(*plan, colours.of_key);
      error = EncodeRgbaSheetPng(
          sheet.width, sheet.height,
          [&](int y) { return reinterpret_cast<const uint8_t*>(drawer.Line(y).data()); }, &png);
      return;
    }
    std::vector<Rgb> table;
    std::vector<uint8_t> alphas;
    for (const Rgba& c : colours.table) {
      table.push_back({c.r, c.g, c.b});
      alphas.push_back(c.a);
    }
    LineDrawer<uint8_t> drawer(*plan, colours.index);
    error = EncodeIndexedSheetPng(
        sheet.width, sheet.height, table, alphas, [&](int y) { return drawer.Line(y).data(); },
        &png);
  }
};

// Encodes and writes every sheet, `jobs` threads each taking the largest
// sheet not yet taken. Files are written in the sheets' order, each once it
// and every sheet before it are encoded (an encoded sheet is held only until
// then), so the first sheet that cannot be encoded or written ends the run
// with nothing written after it; no sheet is taken after that either. Each
// sheet is one job's work, so its bytes do not depend on `jobs`.
void EncodeSheets(std::span<SheetWork*> sheets, const Palette& palette, int jobs) {
  std::vector<SheetWork*> largest_first(sheets.begin(), sheets.end());
  std::stable_sort(
      largest_first.begin(), largest_first.end(),
      [](const SheetWork* a, const SheetWork* b) { return a->Pixels() > b->Pixels(); });
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex writing;
  std::size_t next_write = 0;
  const auto write_in_turn = [&](SheetWork& encoded) {
    const std::lock_guard lock(writing);
    encoded.encoded = true;
    while (next_write < sheets.size() && sheets[next_write]->encoded && !failed) {
      SheetWork& sheet = *sheets[next_write++];
      if (sheet.error.empty()) sheet.error = WriteWhole(sheet.path, sheet.png);
      sheet.png = {};
      sheet.done = true;
      sheet.written = sheet.error.empty();
      if (!sheet.written) failed = true;
    }
  };
  const auto work = [&] {
    for (std::size_t i = next++; i < largest_first.size() && !failed; i = next++) {
      largest_first[i]->Encode(palette);
      write_in_turn(*largest_first[i]);
    }
  };
  const std::size_t threads = std::clamp<std::size_t>(static_cast<std::size_t>(jobs), 1,
                                                      std::max<std::size_t>(sheets.size(), 1));
  std::vector<std::jthread> helpers;
  helpers.reserve(threads - 1);
  // A thread the system cannot start (no room for its stack, too many
  // threads) leaves the work to those that did start, this one at least.
  try {
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  } catch (const std::system_error&) {
  }
  work();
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

// Removes the recorded sheets that this run did not write again (a link is
// removed itself); gives those that stay.
std::set<std::string> RemoveStaleSheets(const std::set<std::string>& recorded,
                                        const std::set<std::string>& drawn,
                                        const std::filesystem::path& out_dir,
                                        RenderResult* result) {
  std::vector<std::string> stale;
  for (const std::string& name : recorded) {
    if (drawn.count(name) == 0) stale.push_back(name);
  }
  const Removal removal = RemoveListed(out_dir, stale);
  for (const std::string& name : removal.removed) result->removed.push_back(out_dir / name);
  std::set<std::string> kept;
  for (const Removal::Failed& failed : removal.failed) {
    kept.insert(failed.name);
    result->errors.push_back(
        (out_dir / failed.name).string() +
        ": cannot remove the sheet of an earlier run: " + std::strerror(failed.error));
  }
  return kept;
}

}  // namespace

std::vector<Sheet> DrawSheets(const ConvertedFiles& files, const SetSummary& summary,
                              const Variant& variant, const Palette& palette, bool all) {
  const Plan plan = PlanSheets(files, summary, variant, all);
  std::vector<Sheet> sheets;
  for (const Planned& planned : plan.sheets) {
    const SheetColours colours = ColoursOf(planned, palette);
    Sheet& sheet = sheets.emplace_back(planned.sheet);
    sheet.pixels.reserve(static_cast<std::size_t>(sheet.width) * sheet.height);
    LineDrawer<Rgba> drawer(planned, colours.of_key);
    for (int y = 0; y < sheet.height; ++y) {
      const std::span<const Rgba> line = drawer.Line(y);
      sheet.pixels.insert(sheet.pixels.end(), line.begin(), line.end());
    }
  }
  return sheets;
}

int JobsAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

RenderResult RenderConvertedSet(const std::filesystem::path& dir, const Variant& variant,
                                const std::filesystem::path& out_dir, const Palette& palette,
                                bool all, int jobs) {
  RenderResult result;
  CheckedSet set = ReadCheckedSet(dir, variant);
  const ConvertedFiles& files = set.files;
  result.check = std::move(set.check);

  std::error_code made;
  std::filesystem::create_directories(out_dir, made);
  if (made) {
    result.errors.push_back(out_dir.string() + ": cannot create the folder: " + made.message());
    return result;
  }
  const Plan plan = PlanSheets(files, result.check.summary, variant, all);
  // A record of more than 1 MiB is none of ours.
  std::set<std::string> recorded = ReadNameRecord(out_dir / kRecordName, 1 << 20, IsOwnSheetName),
                        drawn;
  std::list<SheetWork> work;
  std::vector<SheetWork*> sheets;
  for (const Planned& planned : plan.sheets) {
    sheets.push_back(&work.emplace_back(planned, out_dir / planned.sheet.name));
  }
  EncodeSheets(sheets, palette, jobs > 0 ? jobs : JobsAvailable());
  for (const SheetWork* sheet : sheets) {
    const Sheet& s = sheet->plan->sheet;
    if (!sheet->done) continue;  // after the first that failed
    if (!sheet->written) {
      result.errors.push_back(sheet->path.string() + ": " + sheet->error);
    } else {
      result.written.push_back({sheet->path, s.width, s.height, s.cells, s.left_out});
      drawn.insert(s.name);
    }
  }
  if (result.errors.empty()) recorded = RemoveStaleSheets(recorded, drawn, out_dir, &result);
  recorded.insert(drawn.begin(), drawn.end());
  const std::string error = WriteNameRecord(out_dir / kRecordName, recorded);
  if (!error.empty() && result.errors.empty())
    result.errors.push_back((out_dir / kRecordName).string() + ": " + error);
  return result;
}

}  // namespace unpack::inspect

// romfiles-inspect: identifies an input set, checks a converted set, renders
// it as contact sheets, exports it to standard files and imports an export
// back into the original files.
//
//   romfiles-inspect identify [DIR]
//   romfiles-inspect check [DIR] [--variant V] [--partial] [--json] [-q] [--all]
//   romfiles-inspect render [DIR] --out OUTDIR [--variant V] [--palette FILE]
//                           [--palette-bits 6|8] [--all] [--jobs N]
//   romfiles-inspect export [DIR] --out OUTDIR [--variant V] [--palette FILE]
//                           [--only KINDS] [--sound-rate HZ] [--force]
//   romfiles-inspect import EXPORTDIR --out DIR [--variant V] [--nearest] [--all]
//   romfiles-inspect diff A B [--variant V] [--json] [--images DIR]
//
// Each command is one function with its own option table; the conventions
// they share (getopt_long, exit statuses, variant and palette) are in
// cli.hpp.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/commands/cli.hpp"
#include "inspect/commands/diff.hpp"
#include "inspect/formats/json_text.hpp"
#include "inspect/formats/shown_text.hpp"
#include "inspect/operations/export.hpp"
#include "inspect/operations/identify.hpp"
#include "inspect/operations/import.hpp"
#include "inspect/operations/render.hpp"
#include "inspect/set/check.hpp"

namespace unpack::inspect {
namespace {

using cli::kLongOnly;
using cli::kVersionOption;

constexpr const char* kUsage =
    "usage: romfiles-inspect identify [DIR]\n"
    "       romfiles-inspect check [DIR] [--variant V] [--partial] [--json] [-q] [--all]\n"
    "       romfiles-inspect render [DIR] --out OUTDIR [--variant V] [--palette FILE]\n"
    "                               [--palette-bits 6|8] [--all] [--jobs N]\n"
    "       romfiles-inspect export [DIR] --out OUTDIR [--variant V] [--only KINDS] ...\n"
    "       romfiles-inspect import EXPORTDIR --out DIR [--variant V]\n"
    "       romfiles-inspect diff A B [--variant V] [--json] [--images DIR]\n"
    "       romfiles-inspect COMMAND --help | --help | --version\n"
    "\n"
    "  identify   which variant an input set is, and what to run next\n"
    "  check      the structure of a converted set\n"
    "  render     PNG contact sheets of a converted set\n"
    "  export     every item of a converted set as PNG, TMX and raw files\n"
    "  import     the original files rebuilt from an export, edited or not\n"
    "  diff       the items that differ between two converted sets or exports\n"
    "\n"
    "Exit status: 0 all is well; 1 a problem was found in the data; 2 a usage error,\n"
    "or a file, a folder or standard output that cannot be used.\n";

// Problem lines shown without --all.
constexpr std::size_t kProblemCap = 100;

// Prints the problem lines, the first kProblemCap of them unless `all`.
void PrintProblems(const std::vector<Problem>& problems, bool all, const char* more_hint,
                   std::size_t cap = kProblemCap) {
  const std::size_t shown = all ? problems.size() : std::min(problems.size(), cap);
  for (std::size_t i = 0; i < shown; ++i) {
    std::printf("%s\n", FormatProblem(problems[i]).c_str());
  }
  if (shown < problems.size()) std::printf("… %zu more (%s)\n", problems.size() - shown, more_hint);
}

// Import's lines of what --nearest moved, capped as problems are, and their total.
void PrintMoved(const std::vector<Problem>& moved, std::size_t pixels, bool all) {
  if (moved.empty()) return;
  PrintProblems(moved, all, "--all lists them");
  std::printf("import: %zu pixel%s in %zu image%s moved to the nearest palette colour\n", pixels,
              pixels == 1 ? "" : "s", moved.size(), moved.size() == 1 ? "" : "s");
}

// ---- identify ----

constexpr const char* kIdentifyHelp =
    "usage: romfiles-inspect identify [DIR]\n"
    "\n"
    "Looks at an input set, the seven files a conversion reads (default folder\n"
    "data/original/): lists the files it finds, matching names regardless of case,\n"
    "and gives the mv lines that rename them to the lower-case names the programs\n"
    "open; names the variant from the extension and confirms it from the sizes of\n"
    "the graphics header (3 bytes an entry: 450, 471, 510 or 402 bytes for kra, krb,\n"
    "gpx, gpy) and of the map header table (242 bytes); prints the commands to run\n"
    "next. The programs ignore bytes after the header's entries: such bytes are a\n"
    "note, unless the header then holds exactly another variant's size. A folder of\n"
    "converted files is told in one line. Exits 1 when something does not fit: a\n"
    "file missing, misnamed or out of place, a graphics header of another variant's\n"
    "size or too short, a map header table or dictionary too short, or converted\n"
    "files.\n";

int IdentifyCommand(int argc, char** argv) {
  static const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, kVersionOption},
                                    {nullptr, 0, nullptr, 0}};
  cli::Arguments arguments = cli::ParseArguments(
      argc, argv, "h", kOptions, [](int, const char*) { return std::string("unexpected option"); });
  const bool defaulted = arguments.operands.empty();
  const std::string dir = cli::FolderOperand(&arguments, "data/original/");
  if (const auto status = cli::HandleCommon("identify", arguments, kIdentifyHelp)) return *status;
  const IdentifyReport report = IdentifyInputSet(dir, defaulted);
  for (const std::string& line : report.lines) std::printf("%s\n", line.c_str());
  return report.fits ? 0 : 1;
}

// ---- check ----

constexpr const char* kCheckHelp =
    "usage: romfiles-inspect check [DIR] [--variant V] [--partial] [--items] [--json] [-q]\n"
    "                              [--all]\n"
    "\n"
    "Checks the structure of the converted set in DIR (default romfiles/): every\n"
    "offset table inside its file and consistent with the sizes, the map file's\n"
    "magic and fixed layout, the graphics header against the data length, the page\n"
    "file's offsets (FORMAT.md, in share/doc/unpack-files/ where the tool is\n"
    "installed, lists every check). Prints in at most 25 lines a summary (files and\n"
    "sizes, the count and sizes of each kind), one line per problem, \"FILE: ITEM:\n"
    "WHAT\", as many as the 25 lines hold, and the verdict; exits 1 if there is any\n"
    "problem. A converted file of the variant that is missing is a problem, and so\n"
    "is a picture size table of exactly another variant's number of pictures (its\n"
    "files converted by this variant's program); a folder that holds an input set,\n"
    "not a converted one, is told in one line.\n"
    "\n"
    "  --variant V   kra, krb, gpx or gpy; by default the extension of the files in DIR\n"
    "  --partial     check only the files present; a missing file is no problem\n"
    "  --json        print one JSON object: variant, files, maps, chunks, pictures,\n"
    "                pages by kind and every problem as {file, item, what}\n"
    "  -q, --quiet   print only the problem lines\n"
    "  --items       list every map with its name, every picture and its size, and\n"
    "                every note on the graphics, as well\n"
    "  --all         print every problem line (by default as many as the 25 lines\n"
    "                of the summary hold, and the first 100 with -q or --items)\n";

struct CheckOptions {
  std::optional<std::string> variant;
  bool partial = false, json = false, quiet = false, all = false, items = false;
};

// The lines of check's text output without --items or -q, summary, verdict
// and problems together.
constexpr std::size_t kCheckLines = 25;

std::string FileName(std::string_view base, const Variant& v) {
  return std::string(base) + "." + v.EXTENSION;
}

// Why the folder looks like an input set rather than a converted one; empty
// when it does not.
std::vector<std::string> InputSetSigns(const std::string& dir, const Variant& v) {
  namespace fs = std::filesystem;
  std::vector<std::string> signs;
  std::error_code error;
  if (fs::exists(fs::path(dir) / FileName("vgadict", v), error)) {
    signs.push_back(FileName("vgadict", v) + " (the graphics dictionary) is present");
  }
  const auto size_is = [&](std::string_view base, uint64_t input, uint64_t converted) {
    const fs::path path = fs::path(dir) / FileName(base, v);
    std::error_code ignored;
    if (!fs::is_regular_file(path, ignored) || fs::file_size(path, ignored) != input) return;
    signs.push_back(FileName(base, v) + " holds " + std::to_string(input) +
                    " bytes (converted: " + std::to_string(converted) + ")");
  };
  size_is("maphead", 2 + 4 * MAP_TOTAL, 4 * MAP_TOTAL);
  const uint64_t entries = static_cast<uint64_t>(v.GRCHUNK_TOTAL) + 1;
  size_is("vgahead", 3 * entries, 4 * entries);
  return signs;
}

// The one line that tells an input set.
Problem InputSetProblem(const std::string& dir, const Variant& v,
                        const std::vector<std::string>& signs) {
  std::string what = "an input set, not a converted one: ";
  for (std::size_t i = 0; i < signs.size(); ++i) what += (i ? "; " : "") + signs[i];
  return {dir, "set", what + "; convert it with unpack-files-" + v.name + " and check romfiles/"};
}

// ---- JSON ----

Json ProblemsJson(const std::vector<Problem>& problems) {
  Json list = Json::array();
  for (const Problem& p : problems) {
    list.push_back(
        {{"file", JsonString(p.file)}, {"item", JsonString(p.item)}, {"what", JsonString(p.what)}});
  }
  return list;
}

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

Json PagesJson(const PageSummary& p) {
  Json pages = {
      {"count", p.page_count}, {"sprite_start", p.sprite_start}, {"sound_start", p.sound_start}};
  for (int kind = 0; kind < 3; ++kind) {
    pages[PageKindName(static_cast<PageKind>(kind))] = {{"pages", p.total[kind]},
                                                        {"with_data", p.present[kind]}};
  }
  return pages;
}

void AddSummary(const SetSummary& s, Json* out) {
  Json& json = *out;
  json["files"] = Json::array();
  for (const FileSize& f : s.files)
    json["files"].push_back({{"name", JsonString(f.name)}, {"bytes", f.bytes}});
  json["audio_words"] = s.audio_words ? Json(*s.audio_words) : Json();
  json["maps"] = Json::array();
  for (const MapInfo& m : s.maps) {
    json["maps"].push_back({{"slot", m.slot},
                            {"header_offset", m.header_offset},
                            {"width", m.width},
                            {"height", m.height},
                            {"name", JsonString(m.name)}});
  }
  json["graphics"] = s.graphics ? GraphicsJson(*s.graphics) : Json();
  json["pages"] = s.pages ? PagesJson(*s.pages) : Json();
}

void PrintJson(const std::string& dir, const Variant& v, const SetSummary* summary,
               const std::vector<Problem>& problems) {
  Json json = {{"folder", JsonString(dir)}, {"variant", v.name}};
  if (summary != nullptr) AddSummary(*summary, &json);
  json["problems"] = ProblemsJson(problems);
  std::fputs(DumpJson(json, -1).c_str(), stdout);
}

// ---- the text summary ----

// "3 (2 of 64x64, 1 of 32x16)": how many, and of which sizes, the most
// frequent first; of more than three sizes, the smallest and the largest
// ("132 (8x8 to 320x200)").
template <typename Sized>
std::string CountAndSizes(const std::vector<Sized>& items) {
  const auto shown = [](uint64_t w, uint64_t h) {
    return std::to_string(w) + "x" + std::to_string(h);
  };
  std::map<std::pair<uint64_t, uint64_t>, std::size_t> sizes;
  for (const Sized& item : items) ++sizes[{uint64_t(item.width), uint64_t(item.height)}];
  std::string text = std::to_string(items.size());
  if (sizes.empty()) return text;
  if (sizes.size() > 3) {
    const auto area = [](const auto& a, const auto& b) {
      return a.first.first * a.first.second < b.first.first * b.first.second;
    };
    const auto [least, most] = std::minmax_element(sizes.begin(), sizes.end(), area);
    return text + " (" + shown(least->first.first, least->first.second) + " to " +
           shown(most->first.first, most->first.second) + ")";
  }
  std::vector<std::pair<std::size_t, std::pair<uint64_t, uint64_t>>> by_count;
  for (const auto& [size, n] : sizes) by_count.push_back({n, size});
  std::stable_sort(by_count.begin(), by_count.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  text += " (";
  for (std::size_t i = 0; i < by_count.size(); ++i) {
    const auto& [n, size] = by_count[i];
    text += (i == 0 ? "" : ", ") + std::to_string(n) + " of " + shown(size.first, size.second);
  }
  return text + ")";
}

// The summary; with `items`, every map, picture and note as well. Gives the
// number of lines printed.
std::size_t PrintSummary(const std::string& dir, const Variant& v, const SetSummary& s,
                         bool items) {
  std::size_t lines = 0;
  const auto line = [&lines](const std::string& text) {
    std::printf("%s\n", text.c_str());
    ++lines;
  };
  line("converted set in " + ShownText(dir, kShownPathBytes) + ", variant " + v.name);
  line("files:");
  for (const FileSize& file : s.files) {
    char size[32];
    std::snprintf(size, sizeof size, "  %10llu  ", static_cast<unsigned long long>(file.bytes));
    line(size + file.name);
  }
  if (s.audio_words) line("audio header: " + std::to_string(*s.audio_words) + " words");
  if (s.has_maps) {
    line("maps: " + CountAndSizes(s.maps));
    for (const MapInfo& map : items ? s.maps : std::vector<MapInfo>{}) {
      char text[64];
      std::snprintf(text, sizeof text, "  map %2d  %dx%d  \"", map.slot, map.width, map.height);
      line(text + ShownText(map.name) + "\"");
    }
  }
  if (s.graphics) {
    const GraphicsSummary& g = *s.graphics;
    line("graphics: " + std::to_string(g.chunk_count) +
         " chunks; pictures: " + CountAndSizes(g.pictures) +
         (g.tiles_drawable ? ", " + std::to_string(v.TILE8_TOTAL) + " tiles of 8x8" : ""));
    if (items) {
      for (const PictureInfo& p : g.pictures) {
        char text[64];
        std::snprintf(text, sizeof text, "  chunk %3d  picture %3d  %ux%u", p.chunk,
                      p.chunk - v.PIC_FIRST, p.width, p.height);
        line(text);
      }
      if (g.tiles_drawable) {
        line("  chunk " + std::to_string(v.TILE8_CHUNK) + "  " + std::to_string(v.TILE8_TOTAL) +
             " tiles of 8x8");
      }
      for (const std::string& note : g.notes) line("  note: " + note);
    } else if (!g.notes.empty()) {
      line("  " + std::to_string(g.notes.size()) + (g.notes.size() == 1 ? " note" : " notes") +
           " on the graphics (--items lists them)");
    }
  }
  if (s.pages) {
    const PageSummary& p = *s.pages;
    line("pages: " + std::to_string(p.page_count) + " (sprites from " +
         std::to_string(p.sprite_start) + ", sounds from " + std::to_string(p.sound_start) + ")");
    for (int kind = 0; kind < 3; ++kind) {
      char text[64];
      std::snprintf(text, sizeof text, "  %-8s %5d pages, %5d with data",
                    PageKindName(static_cast<PageKind>(kind)), p.total[kind], p.present[kind]);
      line(text);
    }
  }
  return lines;
}

// Problems of the run itself: files of the variant that are missing, or a
// folder that holds an input set or none of the variant's files.
std::vector<Problem> SetProblems(const std::string& dir, const Variant& v, const CheckOptions& o,
                                 const CheckResult& result, bool* whole_set_wrong) {
  std::vector<Problem> problems;
  if (const std::vector<std::string> signs = InputSetSigns(dir, v); !signs.empty()) {
    problems.push_back(InputSetProblem(dir, v, signs));
    *whole_set_wrong = true;
    return problems;
  }
  if (result.summary.files.empty() && result.problems.empty()) {
    std::string others;
    for (const Variant* other : VariantsPresent(dir)) {
      others += std::string(others.empty() ? "" : ", ") + other->name;
    }
    problems.push_back({dir, "set",
                        std::string("holds no converted file of ") + v.name +
                            (others.empty() ? "" : " (it holds files of " + others + ")")});
    *whole_set_wrong = true;
    return problems;
  }
  if (o.partial) return problems;
  for (std::string_view base : kFileBases) {
    const std::string name = FileName(base, v);
    const std::string path = dir + name;
    const auto present = [&](const FileSize& f) { return f.name == name; };
    const auto unreadable = [&](const Problem& p) { return p.file == path; };
    if (std::none_of(result.summary.files.begin(), result.summary.files.end(), present) &&
        std::none_of(result.problems.begin(), result.problems.end(), unreadable)) {
      problems.push_back({path, "file", "missing (--partial checks only the files present)"});
    }
  }
  return problems;
}

int CheckCommand(int argc, char** argv) {
  enum { kVariant = kLongOnly, kPartial, kJson, kAll, kItems };
  static const option kOptions[] = {{"variant", required_argument, nullptr, kVariant},
                                    {"partial", no_argument, nullptr, kPartial},
                                    {"items", no_argument, nullptr, kItems},
                                    {"json", no_argument, nullptr, kJson},
                                    {"quiet", no_argument, nullptr, 'q'},
                                    {"all", no_argument, nullptr, kAll},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, kVersionOption},
                                    {nullptr, 0, nullptr, 0}};
  CheckOptions o;
  cli::Arguments arguments =
      cli::ParseArguments(argc, argv, "hq", kOptions, [&](int code, const char* value) {
        switch (code) {
          case kVariant:
            o.variant = value;
            break;
          case kPartial:
            o.partial = true;
            break;
          case kJson:
            o.json = true;
            break;
          case 'q':
            o.quiet = true;
            break;
          case kAll:
            o.all = true;
            break;
          case kItems:
            o.items = true;
            break;
        }
        return std::string();
      });
  std::string dir = cli::FolderOperand(&arguments, "romfiles/");
  if (o.json && o.quiet && arguments.error.empty())
    arguments.error = "--json and -q exclude each other";
  if (const auto status = cli::HandleCommon("check", arguments, kCheckHelp)) return *status;
  if (!cli::RequireFolder(dir)) return 2;
  const Variant* variant = cli::ChooseVariant(dir, o.variant);
  if (variant == nullptr) return 2;
  if (dir.back() != '/') dir += '/';

  CheckResult result = CheckConvertedSet(dir, *variant);
  bool whole_set_wrong = false;
  const std::vector<Problem> set_problems = SetProblems(dir, *variant, o, result, &whole_set_wrong);
  if (whole_set_wrong) result.problems.clear();
  result.problems.insert(result.problems.end(), set_problems.begin(), set_problems.end());

  if (o.json) {
    PrintJson(dir, *variant, whole_set_wrong ? nullptr : &result.summary, result.problems);
  } else {
    // The summary, the problems and the verdict: by default all within
    // kCheckLines, the last problem line saying how many more there are.
    const bool summed = !o.quiet && !whole_set_wrong;
    const std::size_t lines = summed ? PrintSummary(dir, *variant, result.summary, o.items) + 1 : 0;
    std::size_t cap = kProblemCap;
    if (!o.quiet && !o.items) {
      const std::size_t room = kCheckLines > lines ? kCheckLines - lines : 0;
      cap = result.problems.size() <= room ? room : (room > 0 ? room - 1 : 0);
    }
    PrintProblems(result.problems, o.all, "--all lists them", cap);
    if (summed) {
      if (result.ok()) {
        std::printf("check: no problems\n");
      } else {
        std::printf("check: %zu problem%s\n", result.problems.size(),
                    result.problems.size() == 1 ? "" : "s");
      }
    }
  }
  return result.ok() ? 0 : 1;
}

// ---- what render and export share ----

// [DIR] --out OUTDIR [--variant V] [--palette FILE] [--palette-bits 6|8]: the
// converted set read and the palette its images are drawn with.
enum { kVariantOption = kLongOnly, kPaletteOption, kPaletteBitsOption, kFirstOwnOption };

struct ImageSetOptions {
  std::optional<std::string> out, variant;
  cli::PaletteOptions palette;

  // Takes one of the shared options; false when `code` is none of them.
  bool Take(int code, const char* value, std::string* error) {
    switch (code) {
      case 'o':
        out = value;
        return true;
      case kVariantOption:
        variant = value;
        return true;
      case kPaletteOption:
        palette.file = value;
        return true;
      case kPaletteBitsOption:
        *error = cli::ParsePaletteBits(value, &palette);
        return true;
    }
    return false;
  }
};

struct ImageSet {
  std::string dir;  // ends in '/'
  const Variant* variant = nullptr;
  std::string out;
  Palette palette;
};

// The set the command's arguments name, or the exit status when the command
// ends here (help, version, a usage error, a folder, variant or palette that
// cannot be used).
std::optional<int> OpenImageSet(const char* command, const char* help, cli::Arguments& arguments,
                                const ImageSetOptions& options, ImageSet* set) {
  set->dir = cli::FolderOperand(&arguments, "romfiles/");
  if (!options.out && arguments.error.empty() && !arguments.help && !arguments.version) {
    arguments.error = std::string(command) + " needs --out OUTDIR";
  }
  if (const auto status = cli::HandleCommon(command, arguments, help)) return status;
  if (!cli::RequireFolder(set->dir)) return 2;
  set->variant = cli::ChooseVariant(set->dir, options.variant);
  if (set->variant == nullptr) return 2;
  const std::optional<Palette> palette = cli::LoadPalette(options.palette);
  if (!palette) return 2;
  set->palette = *palette;
  set->out = *options.out;
  if (set->dir.back() != '/') set->dir += '/';
  return std::nullopt;
}

// ---- render ----

// Parses a whole positive decimal number.
std::optional<long> PositiveNumber(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value <= 0) return std::nullopt;
  return value;
}

constexpr const char* kRenderHelp =
    "usage: romfiles-inspect render [DIR] --out OUTDIR [--variant V] [--palette FILE]\n"
    "                               [--palette-bits 6|8] [--all] [--jobs N]\n"
    "\n"
    "Writes PNG contact sheets of the converted set in DIR (default romfiles/) to\n"
    "OUTDIR: pictures.png, tiles.png, textures.png, sprites.png (0xFF is\n"
    "transparent), map-plane0.png and map-plane1.png (one colour per word value).\n"
    "Each image is labelled with the number of its export name (chunk-NNN, tile-NN,\n"
    "page-NNNN, sprite-NNN, map-NN and the map's name). A sheet of an earlier run\n"
    "that this run does not write again is removed, as OUTDIR/.romfiles-sheets records\n"
    "them; no other file is touched. Items that lie outside their files are left out;\n"
    "problems are listed as by check, and make the exit status 1; a sheet that cannot\n"
    "be written, 2.\n"
    "\n"
    "  -o, --out OUTDIR     folder for the sheets, created if needed\n"
    "  --variant V          kra, krb, gpx or gpy; by default the extension of the files in DIR\n"
    "  --palette FILE       a JASC-PAL or GIMP (.gpl) palette, a 772-byte ACT file or\n"
    "                       768 bytes of raw RGB; by default the standard VGA palette\n"
    "  --palette-bits 6|8   raw RGB values are 6-bit (0-63) or 8-bit; without it the\n"
    "                       tool guesses (6-bit when every value is at most 63) and says so\n"
    "  --all                every image, over as many sheets as it takes (textures-1.png, ...)\n"
    "  --jobs N             threads that draw and encode the sheets; by default one\n"
    "                       per CPU the process may run on (the files are the same)\n";

int RenderCommand(int argc, char** argv) {
  enum { kAll = kFirstOwnOption, kJobs };
  static const option kOptions[] = {
      {"out", required_argument, nullptr, 'o'},
      {"variant", required_argument, nullptr, kVariantOption},
      {"palette", required_argument, nullptr, kPaletteOption},
      {"palette-bits", required_argument, nullptr, kPaletteBitsOption},
      {"all", no_argument, nullptr, kAll},
      {"jobs", required_argument, nullptr, kJobs},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersionOption},
      {nullptr, 0, nullptr, 0}};
  ImageSetOptions options;
  bool all = false;
  int jobs = 0;
  cli::Arguments arguments =
      cli::ParseArguments(argc, argv, "ho:", kOptions, [&](int code, const char* value) {
        std::string error;
        if (options.Take(code, value, &error)) return error;
        if (code == kAll) all = true;
        if (code == kJobs) {
          const std::optional<long> count = PositiveNumber(value);
          if (!count || *count > 1024) return std::string("--jobs needs a number, 1 to 1024");
          jobs = static_cast<int>(*count);
        }
        return error;
      });
  ImageSet set;
  if (const auto status = OpenImageSet("render", kRenderHelp, arguments, options, &set)) {
    return *status;
  }
  const std::string& dir = set.dir;
  const Variant* variant = set.variant;

  if (const std::vector<std::string> signs = InputSetSigns(dir, *variant); !signs.empty()) {
    std::printf("%s\n", FormatProblem(InputSetProblem(dir, *variant, signs)).c_str());
    return 1;
  }
  const RenderResult result = RenderConvertedSet(dir, *variant, set.out, set.palette, all, jobs);
  PrintProblems(result.check.problems, false, "romfiles-inspect check --all lists them");
  for (const SheetFile& sheet : result.written) {
    std::printf("wrote %s (%dx%d, %zu images)\n", sheet.path.c_str(), sheet.width, sheet.height,
                sheet.cells.size());
    if (sheet.left_out > 0) {
      std::printf("  %d more images left out: %s\n", sheet.left_out,
                  all ? "each is larger than a whole sheet"
                      : "the sheet would be too large (--all draws every image)");
    }
  }
  for (const std::filesystem::path& path : result.removed) {
    std::printf("removed %s, a sheet of an earlier run: this set has nothing to draw on it\n",
                path.c_str());
  }
  if (result.written.empty() && result.errors.empty()) {
    std::printf("no sheets: %s holds no pictures, tiles, textures, sprites or maps of %s\n",
                dir.c_str(), variant->name);
  }
  for (const std::string& error : result.errors) cli::Fail(error);
  if (!result.check.ok()) {
    std::printf("render: %zu problem%s in the set\n", result.check.problems.size(),
                result.check.problems.size() == 1 ? "" : "s");
  }
  if (!result.errors.empty()) return 2;
  return result.check.ok() ? 0 : 1;
}

// ---- export and import ----

constexpr const char* kExportHelp =
    "usage: romfiles-inspect export [DIR] --out OUTDIR [--variant V] [--palette FILE]\n"
    "                               [--palette-bits 6|8] [--only KINDS] [--sound-rate HZ]\n"
    "                               [--force]\n"
    "\n"
    "Writes every item of the converted set in DIR (default romfiles/) to OUTDIR as a\n"
    "standard file: pictures, tiles, textures and sprites as colour-mapped PNG (the\n"
    "pixel values are the palette indices; sprites have 0xFF transparent), maps as\n"
    "Tiled maps (TMX), sounds as raw bytes, everything else as raw .bin files, with\n"
    "index.json listing every file and its source, and the palette as palette.pal,\n"
    "palette.gpl (GIMP) and palette.png (for ImageMagick's -remap), every index a\n"
    "colour of its own (repeats differ in the low bits). A set that check\n"
    "finds problems in is exported only with --force. Each file is written whole; the\n"
    "first that cannot be stops the export (exit status 2, no index.json). The files\n"
    "of an earlier export into OUTDIR that this one does not write again, as its\n"
    "index.json lists them, are removed. FORMAT.md and MODDING.md, in\n"
    "share/doc/unpack-files/ where the tool is installed, say more.\n"
    "\n"
    "  --out OUTDIR     folder for the export, created if needed\n"
    "  --variant V      kra, krb, gpx or gpy; by default the extension of the files in DIR\n"
    "  --palette FILE   the palette of the PNG files (formats as for render); by\n"
    "                   default the standard VGA palette\n"
    "  --palette-bits 6|8  how the values of a raw 768-byte palette are taken\n"
    "  --only KINDS     comma-separated: audio, maps, chunks, pictures, tiles, textures,\n"
    "                   sprites, sounds (import needs them all)\n"
    "  --sound-rate HZ  also write each sound as 8-bit unsigned mono WAV at HZ\n"
    "  --force          export a set with problems, as far as it lies in its files, and\n"
    "                   write over an export in OUTDIR whose files were edited (without\n"
    "                   it, such an export is kept and its edited files are named)\n";

constexpr const char* kImportHelp =
    "usage: romfiles-inspect import EXPORTDIR --out DIR [--variant V]\n"
    "                               [--nearest] [--all]\n"
    "\n"
    "Writes the seven original data files DIR/data/original/*.V from an export folder,\n"
    "edited or not, V the variant its index.json names: graphics Huffman-coded with a\n"
    "dictionary built for the data, maps RLEW and near/far compressed, sprites\n"
    "compiled to column shapes, the rest copied.\n"
    "Every item is checked first; on any problem one line names the file and nothing\n"
    "is written. The files are written under temporary names and put in place\n"
    "together: if one cannot be, the old ones are put back (exit status 2).\n"
    "An indexed PNG with the export's colour table keeps its pixel values; any other\n"
    "PNG is read colour by colour, each colour to the one index that has it; a colour\n"
    "of no index is listed with its pixel count.\n"
    "Then a line per difference of each edited item, counted against the converted\n"
    "set the export was made from (\"sprite 12: 36 pixels\"; \"changed\" when that set\n"
    "is no longer as it was), and \"N items changed, M unchanged\".\n"
    "\n"
    "  --out DIR     the files go to DIR/data/original/, created if needed\n"
    "  --variant V   kra, krb, gpx or gpy: refuse an export of another variant\n"
    "  --nearest     move each colour of no index to the nearest palette colour (least\n"
    "                squared RGB distance), and say how many pixels moved\n"
    "  --all         print every problem line (by default the first 100)\n";

// The kinds of a comma-separated --only list; an error text or "".
std::string ParseKinds(const char* value, std::vector<ExportKind>* kinds) {
  kinds->clear();
  std::string_view list = value;
  while (true) {
    const std::string_view name = list.substr(0, list.find(','));
    const std::optional<ExportKind> kind = ExportKindNamed(name);
    if (!kind) return "--only: unknown kind '" + std::string(name) + "'";
    kinds->push_back(*kind);
    if (name.size() == list.size()) return "";
    list.remove_prefix(name.size() + 1);
  }
}

int ExportCommand(int argc, char** argv) {
  enum { kOnly = kFirstOwnOption, kSoundRate, kForce };
  static const option kOptions[] = {
      {"out", required_argument, nullptr, 'o'},
      {"variant", required_argument, nullptr, kVariantOption},
      {"palette", required_argument, nullptr, kPaletteOption},
      {"palette-bits", required_argument, nullptr, kPaletteBitsOption},
      {"only", required_argument, nullptr, kOnly},
      {"sound-rate", required_argument, nullptr, kSoundRate},
      {"force", no_argument, nullptr, kForce},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersionOption},
      {nullptr, 0, nullptr, 0}};
  ImageSetOptions options;
  ExportOptions exporting;
  cli::Arguments arguments =
      cli::ParseArguments(argc, argv, "ho:", kOptions, [&](int code, const char* value) {
        std::string error;
        if (options.Take(code, value, &error)) return error;
        switch (code) {
          case kOnly:
            return ParseKinds(value, &exporting.kinds);
          case kSoundRate: {
            const std::optional<long> rate = PositiveNumber(value);
            if (!rate || *rate > 1000000)
              return std::string("--sound-rate needs a rate in Hz, 1 to 1000000");
            exporting.sound_rate = static_cast<int>(*rate);
            break;
          }
          case kForce:
            exporting.force = true;
            break;
        }
        return error;
      });
  ImageSet set;
  if (const auto status = OpenImageSet("export", kExportHelp, arguments, options, &set)) {
    return *status;
  }
  const std::string& dir = set.dir;
  exporting.dir = set.dir;
  exporting.variant = set.variant;
  exporting.out = set.out;
  exporting.palette = set.palette;
  if (isatty(STDERR_FILENO)) {
    exporting.progress = [](std::string_view kind, int files) {
      std::fprintf(stderr, "export: %.*s: %d files\n", static_cast<int>(kind.size()), kind.data(),
                   files);
    };
  }
  const ExportResult result = ExportConvertedSet(exporting);
  PrintProblems(result.problems, false, "romfiles-inspect check --all lists them");
  if (result.refused && result.edited.empty()) {
    std::printf("export: %zu problem%s in %s; nothing exported (--force exports it anyway)\n",
                result.problems.size(), result.problems.size() == 1 ? "" : "s", dir.c_str());
    return 1;
  }
  if (result.refused) {
    std::vector<Problem> edited;
    for (const std::string& name : result.edited)
      edited.push_back({(exporting.out / name).string(), "file", "edited since it was exported"});
    PrintProblems(edited, false, "all edited since they were exported");
    std::printf("export: %zu edited file%s in %s; nothing exported (--force writes over %s)\n",
                edited.size(), edited.size() == 1 ? "" : "s", exporting.out.c_str(),
                edited.size() == 1 ? "it" : "them");
    return 1;
  }
  for (const std::string& item : result.left_out) std::printf("not drawn: %s\n", item.c_str());
  if (!result.errors.empty()) {
    return cli::Fail(result.errors.front() +
                     (result.files == 0 ? "; nothing exported"
                                        : "; the export stopped (" + std::to_string(result.files) +
                                              " files written, no index.json)"));
  }
  for (const std::string& kept : result.kept) std::printf("kept %s\n", kept.c_str());
  std::printf("exported %d files to %s", result.files, exporting.out.c_str());
  if (result.removed > 0)
    std::printf("; removed %d files of the earlier export there", result.removed);
  std::printf("\n");
  return 0;
}

int ImportCommand(int argc, char** argv) {
  enum { kVariant = kLongOnly, kNearest, kAll };
  static const option kOptions[] = {{"out", required_argument, nullptr, 'o'},
                                    {"variant", required_argument, nullptr, kVariant},
                                    {"nearest", no_argument, nullptr, kNearest},
                                    {"all", no_argument, nullptr, kAll},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, kVersionOption},
                                    {nullptr, 0, nullptr, 0}};
  std::optional<std::string> out, variant_name;
  bool nearest = false, all = false;
  cli::Arguments arguments =
      cli::ParseArguments(argc, argv, "ho:", kOptions, [&](int code, const char* value) {
        if (code == 'o') out = value;
        if (code == kVariant) variant_name = value;
        nearest = nearest || code == kNearest;
        all = all || code == kAll;
        return std::string();
      });
  const bool runs = arguments.error.empty() && !arguments.help && !arguments.version;
  if (runs && arguments.operands.size() != 1) arguments.error = "import needs one EXPORTDIR";
  if (runs && !out && arguments.error.empty()) arguments.error = "import needs --out DIR";
  if (const auto status = cli::HandleCommon("import", arguments, kImportHelp)) return *status;
  const std::string export_dir = arguments.operands.front();
  if (!cli::RequireFolder(export_dir)) return 2;
  const Variant* variant = nullptr;
  if (variant_name && (variant = cli::ChooseVariant(export_dir, variant_name)) == nullptr) return 2;
  const ImportResult result = ImportExport({export_dir, variant, *out, nearest});
  PrintProblems(result.problems, all, "--all lists them");
  if (!result.ok()) {
    const bool off_palette = std::any_of(
        result.problems.begin(), result.problems.end(),
        [](const Problem& p) { return p.what.find("is not in the palette") != std::string::npos; });
    for (const auto& path : result.written) std::printf("wrote %s\n", path.c_str());
    std::printf(
        "import: %zu problem%s; %s%s\n", result.problems.size(),
        result.problems.size() == 1 ? "" : "s",
        result.written.empty() ? "nothing written" : "only the files above replaced the old ones",
        off_palette && !nearest ? " (--nearest moves colours not in the palette to the nearest one)"
                                : "");
    return result.write_failed ? 2 : 1;
  }
  PrintMoved(result.moved, result.moved_pixels, all);
  const ChangeSummary& changes = result.changes;
  for (const std::string& line : changes.lines) std::printf("%s\n", line.c_str());
  if (changes.source_differs)
    std::printf("changes not counted: the source set differs from the export's\n");
  if (!changes.counted)
    std::printf(
        "changes not counted: index.json records no digests (an export of an earlier "
        "version)\n");
  else if (changes.changed == 0)
    std::printf("no item changed, %d unchanged\n", changes.unchanged);
  else
    std::printf("%d item%s changed, %d unchanged\n", changes.changed,
                changes.changed == 1 ? "" : "s", changes.unchanged);
  for (const auto& path : result.written) std::printf("wrote %s\n", path.c_str());
  return 0;
}

// ---- the commands ----

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);  // argv[0] is the command's name
};

constexpr Command kCommands[] = {
    {"identify", IdentifyCommand}, {"check", CheckCommand},   {"render", RenderCommand},
    {"export", ExportCommand},     {"import", ImportCommand}, {"diff", DiffCommand},
};

// The program's own options, before any command: --help and --version.
int TopLevel(int argc, char** argv) {
  static const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, kVersionOption},
                                    {nullptr, 0, nullptr, 0}};
  cli::Arguments arguments = cli::ParseArguments(
      argc, argv, "h", kOptions, [](int, const char*) { return std::string("unexpected option"); });
  if (!arguments.operands.empty() && arguments.error.empty()) {
    arguments.error = "the command comes first: romfiles-inspect COMMAND [OPTIONS]";
  }
  if (!arguments.help && !arguments.version && arguments.error.empty()) {
    arguments.error = "no command given";
  }
  return *cli::HandleCommon("", arguments, kUsage);
}

int Main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return TopLevel(argc, argv);
  const std::string_view word = argv[1];
  for (const Command& command : kCommands) {
    if (word == command.name) return command.run(argc - 1, argv + 1);
  }
  if (word == "help") {
    std::printf("%s", kUsage);
    return 0;
  }
  return cli::UsageError("", kUsage, "unknown command '" + std::string(word) + "'");
}

}  // namespace
}  // namespace unpack::inspect

int main(int argc, char** argv) {
  unpack::inspect::cli::BufferOutput();
  return unpack::inspect::cli::FinishOutput(unpack::inspect::Main(argc, argv));
}

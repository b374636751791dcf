/*
 * Exports a converted set into a folder of editable files, with index.json describing them. The
 * set is read and checked first, and problems stop the export unless it is forced. Then the
 * folders and the palette are written, and each group of wanted kinds is exported by a helper that
 * adds its entry to the shared index and returns its counts for the progress callback. The index
 * is written last, once the helpers have filled it in.
 */
#include "tools/inspect/commands/export.hpp"

#include <algorithm>

#include "tools/inspect/formats/json_text.hpp"
#include "tools/inspect/kinds/audio.hpp"
#include "tools/inspect/kinds/export_folder.hpp"
#include "tools/inspect/kinds/graphics.hpp"
#include "tools/inspect/kinds/images.hpp"
#include "tools/inspect/kinds/maps.hpp"
#include "tools/inspect/kinds/pages.hpp"

namespace unpack::inspect {
namespace {

struct GraphicsCounts {
  int chunks = 0, pictures = 0, tiles = 0;
};

// What the export helpers share. It holds mostly references to locals of ExportConvertedSet, so it
// must not outlive that call; the helpers change the index and the result through it.
struct Context {
  const ExportOptions& options;
  const Variant& v;
  const ConvertedFiles& files;
  const SetSummary& summary;
  ExportWriter& writer;
  ExportResult& result;
  Json& index;
  const Palette& palette;  // the colours the images are written in

  bool Wants(ExportKind kind) const {
    return std::find(options.kinds.begin(), options.kinds.end(), kind) != options.kinds.end();
  }
};

// Returns 1 or 0 because audio has a single index entry, not a list; without a result the index
// gets no audio key.
int ExportAudioTo(Context& c) {
  std::optional<Json> entry = ExportAudio(c.files, c.writer);
  if (!entry) return 0;
  c.index[audio_entry::kEntry] = std::move(*entry);
  return 1;
}

int ExportMapsTo(Context& c) {
  std::optional<MapsExport> maps = ExportMaps(c.files, c.summary, c.writer, c.result.left_out);
  if (!maps) return 0;
  c.index[map_entry::kList] = std::move(maps->entries);
  return maps->files;
}

// Handles three kinds in one call, since their entries share one list in the index; the flags say
// which of them are wanted.
GraphicsCounts ExportGraphicsTo(Context& c) {
  const GraphicsKinds kinds{c.Wants(ExportKind::kChunks), c.Wants(ExportKind::kPictures),
                            c.Wants(ExportKind::kTiles)};
  std::optional<GraphicsExport> graphics =
      ExportGraphics(c.files, c.summary, c.v, kinds, c.palette, c.writer, c.result.left_out);
  if (!graphics) return {};
  c.index[chunk_entry::kList] = std::move(graphics->entries);
  return {graphics->chunks, graphics->pictures, graphics->tiles};
}

struct PageCounts {
  int textures = 0, sprites = 0, sounds = 0;
};

// Like ExportGraphicsTo, one call for three kinds under one index entry; the sound rate travels
// with the flags.
PageCounts ExportPagesTo(Context& c) {
  const PageKinds kinds{c.Wants(ExportKind::kTextures), c.Wants(ExportKind::kSprites),
                        c.Wants(ExportKind::kSounds), c.options.sound_rate};
  std::optional<PagesExport> pages =
      ExportPages(c.files, c.summary, kinds, c.palette, c.writer, c.result.left_out);
  if (!pages) return {};
  c.index[page_entry::kEntry] = std::move(pages->entry);
  return {pages->textures, pages->sprites, pages->sounds};
}

}  // namespace

const char* ExportKindName(ExportKind kind) {
  // Indexed by the enum's value, so the order must follow ExportKind. Import compares the same
  // names with the "kinds" list of index.json, so renaming one makes existing exports incomplete
  // to it.
  static constexpr const char* kNames[] = {"audio", "maps",     "chunks",  "pictures",
                                           "tiles", "textures", "sprites", "sounds"};
  return kNames[static_cast<int>(kind)];
}

std::optional<ExportKind> ExportKindNamed(std::string_view name) {
  for (const ExportKind kind : kExportKinds) {
    if (name == ExportKindName(kind)) return kind;
  }
  return std::nullopt;
}

// Needs options.variant to be set. With force, the problems found stay in the result although the
// export goes on.
ExportResult ExportConvertedSet(const ExportOptions& options) {
  ExportResult result;
  const Variant& v = *options.variant;
  std::vector<Problem> read_problems;
  const ConvertedFiles files = ReadConvertedFiles(options.dir, v, &read_problems);
  std::string folder = options.dir.string();
  // The folder becomes a prefix for paths: "set" turns into "set/". An empty one stays empty, as a
  // lone "/" would point at the root.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  CheckResult check = CheckConvertedFiles(files, v, folder);
  result.problems = std::move(read_problems);
  result.problems.insert(result.problems.end(), check.problems.begin(), check.problems.end());
  // Returns before anything is created, so a refused export leaves the output folder untouched.
  if (!result.problems.empty() && !options.force) {
    result.refused = true;
    return result;
  }
  const auto wants = [&](ExportKind kind) {
    return std::find(options.kinds.begin(), options.kinds.end(), kind) != options.kinds.end();
  };
  // The empty name stands for the output folder itself. The subfolders are made whatever kinds are
  // wanted.
  for (const char* sub :
       {"", "chunks", "pictures", "tiles", "textures", "sprites", "sounds", "maps"}) {
    std::error_code error;
    std::filesystem::create_directories(options.out / sub, error);
    if (error) {
      result.errors.push_back((options.out / sub).string() +
                              ": cannot create the folder: " + error.message());
      return result;
    }
  }
  ExportWriter writer(options.out, &result.files, &result.errors);
  Json index = {{"format", "romfiles-export"}, {"version", 1}, {"variant", v.name}};
  Json kinds = Json::array();
  // Walks kExportKinds rather than the options, so the list has a fixed order and no repeats
  // however the kinds were asked for.
  for (const ExportKind kind : kExportKinds) {
    if (wants(kind)) kinds.push_back(ExportKindName(kind));
  }
  index["kinds"] = std::move(kinds);
  const Palette palette = DistinctColours(options.palette);
  index["palette"] = "palette.pal";
  index["palette_files"] = WritePaletteFiles(writer, palette);
  Context c{options, v, files, check.summary, writer, result, index, palette};
  // A group's helper returns counts for all three of its kinds; the ones not asked for are dropped
  // here.
  const auto report = [&](ExportKind kind, int count) {
    if (options.progress && wants(kind)) options.progress(ExportKindName(kind), count);
  };
  if (wants(ExportKind::kAudio)) report(ExportKind::kAudio, ExportAudioTo(c));
  if (wants(ExportKind::kMaps)) report(ExportKind::kMaps, ExportMapsTo(c));
  if (wants(ExportKind::kChunks) || wants(ExportKind::kPictures) || wants(ExportKind::kTiles)) {
    const GraphicsCounts g = ExportGraphicsTo(c);
    report(ExportKind::kChunks, g.chunks);
    report(ExportKind::kPictures, g.pictures);
    report(ExportKind::kTiles, g.tiles);
  }
  if (wants(ExportKind::kTextures) || wants(ExportKind::kSprites) || wants(ExportKind::kSounds)) {
    const PageCounts p = ExportPagesTo(c);
    report(ExportKind::kTextures, p.textures);
    report(ExportKind::kSprites, p.sprites);
    report(ExportKind::kSounds, p.sounds);
  }
  writer.Text("index.json", DumpJson(index, 2));
  return result;
}

}  // namespace unpack::inspect

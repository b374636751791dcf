#include "tools/inspect/commands/export.hpp"

#include <array>
#include <cstdio>

#include "fileio/byte_order.hpp"
#include "tools/inspect/formats/file_bytes.hpp"
#include "tools/inspect/formats/json_text.hpp"
#include "tools/inspect/formats/png_io.hpp"
#include "tools/inspect/kinds/audio.hpp"
#include "tools/inspect/kinds/export_folder.hpp"
#include "tools/inspect/kinds/graphics.hpp"
#include "tools/inspect/kinds/maps.hpp"

namespace unpack::inspect {
namespace {

constexpr int kSide = 64;

// A 64 x 64 bitmap stored column after column, as rows for an image.
void Transpose(std::span<const uint8_t> columns, std::span<uint8_t, kSide * kSide> rows) {
  for (int x = 0; x < kSide; ++x) {
    for (int y = 0; y < kSide; ++y)
      rows[static_cast<std::size_t>(y * kSide + x)] =
          columns[static_cast<std::size_t>(x * kSide + y)];
  }
}

std::string JascPal(const Palette& palette) {
  std::string text = "JASC-PAL\r\n0100\r\n256\r\n";
  for (const Rgb& c : palette) {
    text += std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + "\r\n";
  }
  return text;
}

// 8-bit unsigned mono PCM in a RIFF WAVE file.
std::vector<uint8_t> Wav(std::span<const uint8_t> samples, int rate) {
  std::vector<uint8_t> out;
  out.reserve(44 + samples.size() + 1);
  const auto text = [&](const char* s) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(s[i]));
  };
  const auto le = [&](uint32_t v, std::size_t bytes) {
    out.resize(out.size() + bytes);
    if (bytes == 2) StoreLe16(out, out.size() - 2, static_cast<uint16_t>(v));
    if (bytes == 4) StoreLe32(out, out.size() - 4, v);
  };
  const auto size = static_cast<uint32_t>(samples.size());
  text("RIFF");
  le(36 + size + (size & 1), 4);
  text("WAVE");
  text("fmt ");
  le(16, 4), le(1, 2), le(1, 2), le(static_cast<uint32_t>(rate), 4),
      le(static_cast<uint32_t>(rate), 4);
  le(1, 2), le(8, 2);
  text("data");
  le(size, 4);
  out.insert(out.end(), samples.begin(), samples.end());
  if (size & 1) out.push_back(0x80);
  return out;
}

struct GraphicsCounts {
  int chunks = 0, pictures = 0, tiles = 0;
};

struct Context {
  const ExportOptions& options;
  const Variant& v;
  const ConvertedFiles& files;
  const SetSummary& summary;
  ExportWriter& writer;
  ExportResult& result;
  Json& index;

  bool Wants(ExportKind kind) const {
    return std::find(options.kinds.begin(), options.kinds.end(), kind) != options.kinds.end();
  }
};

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

GraphicsCounts ExportGraphicsTo(Context& c) {
  const GraphicsKinds kinds{c.Wants(ExportKind::kChunks), c.Wants(ExportKind::kPictures),
                            c.Wants(ExportKind::kTiles)};
  std::optional<GraphicsExport> graphics = ExportGraphics(
      c.files, c.summary, c.v, kinds, c.options.palette, c.writer, c.result.left_out);
  if (!graphics) return {};
  c.index[chunk_entry::kList] = std::move(graphics->entries);
  return {graphics->chunks, graphics->pictures, graphics->tiles};
}

struct PageCounts {
  int textures = 0, sprites = 0, sounds = 0;
};

PageCounts ExportPages(Context& c) {
  PageCounts counts;
  if (!c.files.vswap || !c.summary.pages) return counts;
  const PageFileView file(*c.files.vswap);
  const PageSummary& s = *c.summary.pages;
  Json list = Json::array();
  std::array<uint8_t, kSide * kSide> rows{};
  for (const PageInfo& page : s.pages) {
    const ExportKind kind = page.kind == PageKind::kTexture  ? ExportKind::kTextures
                            : page.kind == PageKind::kSprite ? ExportKind::kSprites
                                                             : ExportKind::kSounds;
    if (!c.Wants(kind)) continue;
    Json entry = {{"page", page.index}, {"kind", PageKindName(page.kind)}};
    if (page.kind == PageKind::kSprite) entry["sprite"] = page.kind_index;
    if (page.kind == PageKind::kSound) entry["sound"] = page.kind_index;
    if (page.offset == 0) {
      entry["absent"] = true;
      list.push_back(std::move(entry));
      continue;
    }
    const auto data = file.Bytes(page.offset, page.length);
    if (page.length == 0 || !data.ok()) {
      c.result.left_out.push_back("page " + std::to_string(page.index) +
                                  ": its data does not lie in the page file");
      entry["left_out"] = "data outside the page file";
      list.push_back(std::move(entry));
      continue;
    }
    const std::span<const uint8_t> bytes = *data;
    if (page.kind == PageKind::kSound) {
      const std::string raw = "sounds/" + Numbered("page", page.index, 4, "raw");
      c.writer.Raw(raw, bytes);
      entry.update({{"file", raw}, {"bytes", page.length}});
      ++counts.sounds;
      if (c.options.sound_rate) {
        const std::string wav = "sounds/" + Numbered("page", page.index, 4, "wav");
        c.writer.Raw(wav, Wav(bytes, *c.options.sound_rate));
        entry["wav"] = wav;
        ++counts.sounds;
      }
    } else if (page.length == SPRITE_BITMAP_BYTES) {
      const bool sprite = page.kind == PageKind::kSprite;
      const std::string name = sprite ? "sprites/" + Numbered("sprite", page.kind_index, 3, "png")
                                      : "textures/" + Numbered("page", page.index, 4, "png");
      Transpose(bytes, rows);
      c.writer.Png(name, kSide, kSide, rows, c.options.palette,
                   sprite ? std::optional<uint8_t>(kSpriteClear) : std::nullopt);
      entry.update({{"file", name}, {"bytes", page.length}});
      ++(sprite ? counts.sprites : counts.textures);
    } else if (page.kind == PageKind::kSprite) {
      // A bitmap is 4096 bytes; anything else would not import as a sprite.
      const std::string why =
          "sprite data of " + std::to_string(page.length) + " bytes, not a 64 x 64 bitmap";
      c.result.left_out.push_back("page " + std::to_string(page.index) + ": " + why);
      entry["left_out"] = why;
    } else {
      const std::string bin = "textures/" + Numbered("page", page.index, 4, "bin");
      c.result.left_out.push_back("page " + std::to_string(page.index) + ": " +
                                  std::to_string(page.length) +
                                  " bytes, not a 64 x 64 image; exported as " + bin);
      c.writer.Raw(bin, bytes);
      entry.update({{"file", bin}, {"bytes", page.length}, {"not_drawn", "not 4096 bytes"}});
      ++counts.textures;
    }
    list.push_back(std::move(entry));
  }
  c.index["pages"] = {{"count", s.page_count},
                      {"sprite_start", s.sprite_start},
                      {"sound_start", s.sound_start},
                      {"list", std::move(list)}};
  return counts;
}

}  // namespace

const char* ExportKindName(ExportKind kind) {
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

ExportResult ExportConvertedSet(const ExportOptions& options) {
  ExportResult result;
  const Variant& v = *options.variant;
  std::vector<Problem> read_problems;
  const ConvertedFiles files = ReadConvertedFiles(options.dir, v, &read_problems);
  std::string folder = options.dir.string();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  CheckResult check = CheckConvertedFiles(files, v, folder);
  result.problems = std::move(read_problems);
  result.problems.insert(result.problems.end(), check.problems.begin(), check.problems.end());
  if (!result.problems.empty() && !options.force) {
    result.refused = true;
    return result;
  }
  const auto wants = [&](ExportKind kind) {
    return std::find(options.kinds.begin(), options.kinds.end(), kind) != options.kinds.end();
  };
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
  for (const ExportKind kind : kExportKinds) {
    if (wants(kind)) kinds.push_back(ExportKindName(kind));
  }
  index["kinds"] = std::move(kinds);
  index["palette"] = "palette.pal";
  Context c{options, v, files, check.summary, writer, result, index};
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
    const PageCounts p = ExportPages(c);
    report(ExportKind::kTextures, p.textures);
    report(ExportKind::kSprites, p.sprites);
    report(ExportKind::kSounds, p.sounds);
  }
  writer.Text("palette.pal", JascPal(options.palette));
  writer.Text("index.json", DumpJson(index, 2));
  return result;
}

}  // namespace unpack::inspect

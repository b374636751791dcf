// Pages in an export: textures as textures/page-NNNN.png (64 x 64, pixel
// (x, y) = byte 64 x + y; one of another length as page-NNNN.bin), sprites
// as sprites/sprite-NNN.png (index 0xFF transparent), sounds as
// sounds/page-NNNN.raw (and .wav with a rate), and the entry "pages" of
// index.json with one entry per page. Export writes them and import reads
// them back through the field names below.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "inspect/kinds/export_folder.hpp"
#include "inspect/kinds/export_images.hpp"
#include "inspect/kinds/item.hpp"
#include "inspect/kinds/sheet_plan.hpp"
#include "pages/vswap_writer.hpp"

namespace unpack::inspect {

// The fields of the pages' index entry and of each page's.
namespace page_entry {
inline constexpr char kEntry[] = "pages";  // the member of index.json that holds them
inline constexpr char kCount[] = "count";
inline constexpr char kSpriteStart[] = "sprite_start";
inline constexpr char kSoundStart[] = "sound_start";
inline constexpr char kList[] = "list";
inline constexpr char kPage[] = "page";
inline constexpr char kKind[] = "kind";
inline constexpr char kSprite[] = "sprite";  // the sprite's number
inline constexpr char kSound[] = "sound";    // the sound's number
inline constexpr char kAbsent[] = "absent";
inline constexpr char kLeftOut[] = "left_out";  // why a page was not exported
inline constexpr char kFile[] = "file";
inline constexpr char kWav[] = "wav";
inline constexpr char kNotDrawn[] = "not_drawn";  // why a texture is exported as bytes
inline constexpr char kBytes[] = "bytes";
}  // namespace page_entry

// A sound's bytes as 8-bit unsigned mono PCM in a RIFF WAVE file at `rate`
// samples a second (a byte of padding after an odd count).
std::vector<uint8_t> Wav(std::span<const uint8_t> samples, int rate);

// The kinds of page asked for, and the rate of the sounds' WAV files.
struct PageKinds {
  bool textures = true, sprites = true, sounds = true;
  std::optional<int> sound_rate;
};

struct PagesExport {
  Json entry;                                 // the pages' index entry
  int textures = 0, sprites = 0, sounds = 0;  // the files of each kind
};

// Writes the pages of the kinds asked for; nullopt without the page file.
// A page that cannot be exported as an image goes to `left_out`.
std::optional<PagesExport> ExportPages(const ConvertedFiles& files, const SetSummary& summary,
                                       const PageKinds& kinds, const Palette& palette,
                                       ExportWriter& writer, std::vector<std::string>& left_out);

// The pages an export holds, read from their files.
struct PageSources {
  PageFileLayout layout;
  std::vector<std::string> files;    // the file of each present page
  std::vector<std::size_t> bitmaps;  // the sprite pages that hold bitmaps, not yet compiled
};

// Reads the pages' entry and the files it names; nullopt after reporting every
// problem to `folder` (a fault of the page file itself names `vswap_path`).
// The pages are as the converted page file holds them: sprites read from
// images are their 64 x 64 bitmaps, column after column, until CompileSprites.
std::optional<PageSources> ReadPages(const Json& index, const ExportFolder& folder,
                                     const ColourMatch& match, const std::string& vswap_path);

// Compiles the bitmaps of the sprite pages to their shapes, as the original
// page file holds them; false after reporting every sprite that cannot be.
bool CompileSprites(PageSources& sources, const ExportFolder& folder);

// The page file of the pages, its header and tables, which PageFileParts
// follow; nullopt after reporting the fault to `folder`.
std::optional<Bytes> EncodePageSources(const PageSources& sources, const ExportFolder& folder,
                                       const std::string& vswap_path);
// The bytes of the page file after its header and tables: the pages in
// order (as EncodePageSources lays them, without a storage order), where
// `sources` holds them.
std::vector<std::span<const uint8_t>> PageFileParts(const PageSources& sources);

// The pages as items, textures, sprites and sounds by their ranges; a
// texture or sprite of 64 x 64 bytes is an image of columns (of an export,
// only when its file was a PNG). Of an export `sources` before CompileSprites.
void ConvertedPageItems(const ConvertedFiles& files, const SetSummary& summary,
                        std::vector<Item>* items);
void ExportPageItems(const Json& index, const PageSources& sources, std::vector<Item>* items);

// The pages' part of check's summary: "pages" in the JSON object (the
// ranges and each kind's pages; null without the file), and their lines.
void PageSummaryJson(const SetSummary& s, Json* out);
void PageSummaryLines(const SetSummary& s, const Variant& v, bool items,
                      std::vector<std::string>* lines);

// The pages' sheets: the texture pages labelled by page, the sprites by
// their number (0xFF clear), each a 64 x 64 bitmap column after column;
// none without the page file.
void PageSheets(const ConvertedFiles& files, const SetSummary& summary, const Variant& v, bool all,
                std::vector<SheetImages>* sheets);

}  // namespace unpack::inspect

// The kinds of item a converted set and its export hold, behind one
// interface that the operations iterate over, in the order of the files:
//
//   kind       export kinds (--only)       converted files              sheets
//   audio      audio                       audiohed                     -
//   maps       maps                        maphead, gamemaps            map-plane0, map-plane1
//   graphics   chunks, pictures, tiles     vgahead, vgadict, vgagraph   pictures, tiles
//   pages      textures, sprites, sounds   vswap                        textures, sprites
//
// Each kind writes its files and its member of index.json (export), reads
// them back into its sources (import, diff) and encodes the original files
// from those (import), and makes its items (item.hpp) for diff and import's
// change summary, of the converted files and of what it read back, plans
// its images on render's contact sheets (sheet_plan.hpp), and gives its
// part of check's summary of a set (JSON and text). The
// modules of the kinds (audio.hpp, maps.hpp, graphics.hpp, pages.hpp) hold
// the formats of their files, their index entries and their items.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/variants.hpp"
#include "inspect/kinds/audio.hpp"
#include "inspect/kinds/export_folder.hpp"
#include "inspect/kinds/export_images.hpp"
#include "inspect/kinds/export_index.hpp"
#include "inspect/kinds/graphics.hpp"
#include "inspect/kinds/item.hpp"
#include "inspect/kinds/maps.hpp"
#include "inspect/kinds/pages.hpp"
#include "inspect/kinds/sheet_plan.hpp"

namespace unpack::inspect {

// A converted set as the kinds export it.
struct KindExport {
  const ConvertedFiles& files;
  const SetSummary& summary;
  const Variant& v;
  const Palette& palette;  // the colours the images are written in
  const std::vector<ExportKind>& wanted;
  std::optional<int> sound_rate;  // also write each sound as WAV at this rate
  ExportWriter& writer;
  std::vector<std::string>& left_out;  // items not exported as images, each with the reason
  Json& index;

  bool Wants(ExportKind kind) const;
};

// What the kinds read back from an export, which the items and the encoders
// point into; a kind that did not read has none.
struct ExportSources {
  Bytes audio;                    // audiohed.bin as read
  std::optional<Bytes> audiohed;  // the original audio header
  std::optional<MapSources> maps;
  std::optional<GraphicsSources> chunks;
  std::optional<PageSources> pages;
};

// An export as the kinds read it: its index, its folder (which takes the
// problems), the colours of its images, and the path that names a fault of
// an original file by its base name ("vswap"): the file import writes, or
// the index for diff.
struct KindImport {
  const Json& index;
  const Variant& v;
  const ExportFolder& folder;
  const ColourMatch& match;
  std::function<std::string(std::string_view base)> fault_path;
};

// One original file, by its base name: `bytes`, then the parts in `held`,
// which lie in the sources it was encoded from (a page file's pages, written
// from where they are read into) and so must outlive it.
struct OriginalFile {
  std::string base;
  Bytes bytes;
  std::vector<std::span<const uint8_t>> held = {};

  // The file's bytes, the parts in order.
  std::vector<std::span<const uint8_t>> Parts() const;
  uint64_t Size() const;
};

struct Kind {
  const char* name;
  std::span<const ExportKind> covers;  // the export kinds its files are, in order
  // Writes the kind's files and its member of the index, when the set holds
  // the kind; gives the files written of each kind it covers (none without).
  std::vector<int> (*write)(KindExport& run);
  // Reads the kind's entry and files into `sources`; problems go to the folder.
  void (*read)(const KindImport& from, ExportSources* sources);
  // Adds the kind's original files, in conversion order, from what it read;
  // nothing after reporting a fault to the folder.
  void (*encode)(const KindImport& from, ExportSources* sources, std::vector<OriginalFile>* files);
  // Adds the kind's items whose bytes lie in the converted files.
  void (*converted_items)(const ConvertedFiles& files, const SetSummary& summary, const Variant& v,
                          std::vector<Item>* items);
  // Adds the kind's items of what `read` gave (nothing when it read none),
  // which they point into.
  void (*export_items)(const Json& index, const Variant& v, const ExportSources& sources,
                       std::vector<Item>* items);
  // Adds the kind's sheets, by name (none for a kind without images), each
  // with the images the converted files hold of it; with `all` every one,
  // else within the bounds of sheet_plan.hpp.
  void (*sheets)(const ConvertedFiles& files, const SetSummary& summary, const Variant& v, bool all,
                 std::vector<SheetImages>* sheets);
  // Adds the kind's members to check's JSON object of the set's summary.
  void (*summary_json)(const SetSummary& summary, Json* out);
  // Adds the kind's lines of check's text summary; with `items`, its items too.
  void (*summary_lines)(const SetSummary& summary, const Variant& v, bool items,
                        std::vector<std::string>* lines);
};

// The kinds, in the order of the files.
std::span<const Kind> Kinds();

// Every kind read from the export, in order.
ExportSources ReadExportSources(const KindImport& from);

// The items of every kind, in the order of the files: those whose bytes lie
// in the converted files, as the checker's summary describes them, and
// those an export's kinds read (a kind that did not read has none; the
// pages before CompileSprites). They point into `files` or `sources`.
std::vector<Item> ConvertedItems(const ConvertedFiles& files, const SetSummary& summary,
                                 const Variant& v);
std::vector<Item> ExportItems(const Json& index, const Variant& v, const ExportSources& sources);

}  // namespace unpack::inspect

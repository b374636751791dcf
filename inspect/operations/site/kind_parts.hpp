// Each kind's part of a site: the files an item of the kind gets (its images,
// its page, its sound) and its card on its kind's page. One function a kind,
// so that each stays with the rest of its kind.
//
// Every file of a site lies in one folder, named after the item's export
// file: "sprite-012.html" and "sprite-012.png", "map-03.html" with
// "map-03-plane0.png", "map-03-plane1.png" and "map-03-both.png",
// "page-0300.wav".
#pragma once

#include <string>
#include <vector>

#include "base/variants.hpp"
#include "inspect/kinds/kind.hpp"
#include "inspect/operations/site/html.hpp"
#include "inspect/operations/site/site_files.hpp"

namespace unpack::inspect {

// The kinds' pages of a site, in the order of the index.
enum class SiteKind { kPictures, kTiles, kTextures, kSprites, kMaps, kSounds, kChunks };
inline constexpr int kSiteKinds = 7;

struct SiteKindInfo {
  const char* page;   // "sprites.html"
  const char* title;  // "Sprites"
  const char* noun;   // "sprite", for counts
};
const SiteKindInfo& KindInfo(SiteKind kind);
SiteKind SiteKindOf(const Item& item);

struct SiteContext {
  const Variant& variant;
  const Palette& palette;
  int sound_rate;
  SiteWriter& writer;
};

// The stem of the item's files in the site: "sprite-012", "map-03", "audiohed".
std::string SiteStem(const Item& item);
// The item's file in an export: the one it was read from, or the one export writes.
std::string ExportName(const Item& item, const Variant& v);
// The map words' colours, as render draws them: "#rrggbb".
std::string MapWordColour(uint16_t word);
// A palette index's colour: "#rrggbb".
std::string PaletteColour(const Palette& palette, uint8_t index);
// The pixels of an image item row after row (textures and sprites are held by columns).
std::vector<uint8_t> ImageRows(const Item& item);
// The palette as 768 hex digits, for a page's script.
std::string PaletteHex(const Palette& palette);
// A map plane's words as RGBA, one pixel a cell; `marked` cells magenta and
// the others dimmed to a third, when given.
std::vector<uint8_t> PlaneRgba(const std::vector<uint16_t>& words,
                               const std::vector<uint8_t>* marked = nullptr);

// The links from an item's page to its neighbours on its kind's page ("" at an end).
struct Neighbours {
  std::string previous, next;
};

// The navigation bar of a page: the index, each kind's page, and the
// neighbours of an item's page.
std::string NavBar(SiteKind current, const Neighbours* neighbours = nullptr);

// Writes an image item's PNG and its page; gives its card.
std::string ImageCard(const Item& item, const SiteContext& context, const Neighbours& around);
// Writes a map's three pictures and its page; gives its card.
std::string MapCard(const Item& item, const SiteContext& context, const Neighbours& around);
// Writes a sound's WAV file; gives its card, with the sound playable.
std::string SoundCard(const Item& item, const SiteContext& context);
// Another chunk or the audio header: its card, with a hex view of its start.
std::string ChunkCard(const Item& item, const SiteContext& context);

// The card of one item on its kind's page; `href` its own page, if any.
struct CardParts {
  std::string anchor, href, label, export_name, meta;
  std::string image;  // the picture file shown, if any
  int width = 0, height = 0;
  bool checker = false;  // transparent pixels over a checkerboard
  std::string extra;     // more HTML inside the card
  int number = 0;
  std::string search;  // more shown text that the filter matches (a map's name)
};
std::string Card(const CardParts& card);

}  // namespace unpack::inspect

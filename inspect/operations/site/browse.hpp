// The web site of a set (romfiles-inspect browse): static pages to open from
// the file system, offline, in any current browser.
//
//   index.html        the set: its variant, files and sizes, the items of
//                     each kind, and the problems check finds, each linked
//                     to its item
//   pictures.html ... one page a kind (pictures, tiles, textures, sprites,
//                     maps, sounds, other chunks): every item by its number
//                     and export name, a filter by name and a jump by number
//   sprite-012.html   one page an image or a map (kind_parts.hpp), its
//                     neighbours a key away
//   site.css, site.js the style sheet and the script, our own
//
// Images are PNG files beside the pages; every name from a file is text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "inspect/operations/site/kind_parts.hpp"

namespace unpack::inspect {

// The rate a sound is played at: the files hold none.
inline constexpr int kDefaultSoundRate = 7000;

// What a site shows of a set, which must outlive the call.
struct SiteSet {
  std::string folder;
  bool exported = false;
  const Variant* variant = nullptr;
  const Palette* palette = nullptr;
  const std::vector<Item>* items = nullptr;
  const std::vector<Problem>* problems = nullptr;
  std::vector<FileSize> files;       // the set's files (an export: the set it was made from)
  std::vector<std::string> notes{};  // the checker's notes: content that does not fit
};

// Writes the site of `set` into `out` (SiteWriter's rules).
SiteResult WriteSetSite(const SiteSet& set, const std::filesystem::path& out, int sound_rate);

// The site's own files and the two pieces of a page every site has.
void WriteSiteAssets(SiteWriter& writer);
// A page of a kind's items: its title, the filter and jump, the cards.
std::string KindPage(SiteKind kind, const std::string& cards, int count);

}  // namespace unpack::inspect

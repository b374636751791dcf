// The web page of a diff (romfiles-inspect diff --html DIR): diff's lines and
// count, and for each image or map plane that differs, A, B and the changes
// side by side: B dimmed to a third with each changed pixel or cell bright
// magenta (#ff00ff). Pointing at a pixel or cell says what it was in A and is
// in B. Written with the site's rules (site_files.hpp).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "inspect/operations/site/browse.hpp"

namespace unpack::inspect {

struct DiffSiteSide {
  std::string dir;
  const Palette* palette = nullptr;
};

SiteResult WriteDiffSite(const DiffSiteSide& a, const DiffSiteSide& b,
                         const std::vector<Difference>& differences, const std::string& summary,
                         const std::filesystem::path& out);

}  // namespace unpack::inspect

// The pieces every page of a site is made of: text escaped for HTML, data
// for the page's script, and the frame of a page, whose Content-Security-
// Policy lets it load its own folder's style sheet, script, images and
// sounds, and nothing else: no outside resource, no inline script or style.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "inspect/formats/json_text.hpp"

namespace unpack::inspect {

// `text` with &, <, >, " and ' as character references: safe as element
// content and as a quoted attribute value.
std::string Html(std::string_view text);
// Bytes from a file (a name, a path) as shown text (shown_text.hpp), escaped.
std::string ShownHtml(std::string_view bytes);

// `json` for a <script type="application/json"> element: every < written as
// \u003c, so that no text inside can end the element.
std::string ScriptData(const Json& json);

// Bytes as lower-case hexadecimal, two digits each.
std::string Hex(std::span<const uint8_t> bytes);

// A whole page: `title` (already escaped), the navigation and body HTML, and
// the page's data for site.js (none when null).
struct PageParts {
  std::string title;
  std::string nav;
  std::string body;
  Json data = nullptr;
};
std::string Page(const PageParts& parts);

// The style sheet and the script every page loads.
extern const char* const kSiteCss;
extern const char* const kSiteJs;

}  // namespace unpack::inspect

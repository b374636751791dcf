/*
 * Makes the text of a page from parts that are ready for it. Page copies title, navigation and
 * body unchanged, so whatever comes from a file must have gone through Html or ShownHtml before;
 * only the data is treated there, by ScriptData.
 */
#include "inspect/operations/site/html.hpp"

#include "inspect/formats/shown_text.hpp"

namespace unpack::inspect {

std::string Html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Escaping comes last, so that it also covers the characters ShownText puts in.
std::string ShownHtml(std::string_view bytes) {
  return Html(ShownText(bytes));
}

std::string ScriptData(const Json& json) {
  const std::string text = DumpJson(json, -1);
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '<')
      out += "\\u003c";
    else if (c != '\n')
      out += c;
  }
  return out;
}

// High digit first: the byte 63 gives "3f".
std::string Hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return out;
}

std::string Page(const PageParts& parts) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "script-src 'self'; style-src 'self'; img-src 'self'; media-src 'self'; "
      "base-uri 'none'; form-action 'none'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"referrer\" content=\"no-referrer\">\n<title>";
  page += parts.title;
  page += "</title>\n<link rel=\"stylesheet\" href=\"site.css\">\n</head>\n<body>\n<nav>";
  page += parts.nav;
  page += "</nav>\n<main>\n";
  page += parts.body;
  page += "</main>\n";
  // The data element comes before the script element, so it is already in the document when
  // site.js runs.
  if (!parts.data.is_null())
    page +=
        "<script type=\"application/json\" id=\"data\">" + ScriptData(parts.data) + "</script>\n";
  page += "<script src=\"site.js\"></script>\n</body>\n</html>\n";
  return page;
}

}  // namespace unpack::inspect

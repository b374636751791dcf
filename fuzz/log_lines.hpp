// What a line of the conversion's log may be: a progress line of some stage, a
// damage report "<input path>: <item>: <what is wrong>" that names one of the
// inputs and an item of that input, an open or write failure, or the summary
// that ends a conversion with damage reports. Fuzz
// harnesses and the damaged-input tests hold every log line to this.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/variants.hpp"

namespace unpack::fuzz {

// Matches `text` against `pattern`, in which "%d" stands for a decimal number
// (an optional '-' and at least one digit), "%x" for at least one lower-case
// hexadecimal digit and "%*" for at least one character of any kind up to the
// end. Every other character stands for itself.
inline bool MatchesPattern(std::string_view text, std::string_view pattern) {
  std::size_t t = 0;
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    if (pattern[p] != '%' || p + 1 == pattern.size()) {
      if (t == text.size() || text[t] != pattern[p]) return false;
      ++t;
      continue;
    }
    const char kind = pattern[++p];
    if (kind == '*') return t < text.size();
    if (kind == 'd' && t < text.size() && text[t] == '-') ++t;
    const std::size_t digits = t;
    while (t < text.size() && ((text[t] >= '0' && text[t] <= '9') ||
                               (kind == 'x' && text[t] >= 'a' && text[t] <= 'f')))
      ++t;
    if (t == digits) return false;
  }
  return t == text.size();
}

// Progress lines of every stage, as they stand once a line is complete.
inline constexpr std::string_view kProgressPatterns[] = {
    // maps
    "Processing map #%d",
    " %dx%d at %x(%d)/%x(%d)",
    " Cacheing map #%d",
    " Read compressed map (%d)",
    " Expanded map (%d)",
    " Decompressed map #%d",
    // graphics: a picture whose width is no multiple of 4 puts its message
    // right after "to", and its expanded length goes on a line of its own
    "Chunk %d expanded %d from %d to %d",
    "Chunk %d expanded %d from %d toNot divisible by 4?",
    " %d",
    "Graphics header not loaded; graphics not converted",
    // pages
    "ChunksInFile: %d, PMSpriteStart: %d, PMSoundStart: %d, SPR_TOTAL: %d",
    "Reading chunk %d (%x:%d)...done",
    "Sprite total (%d) exceeded!",
    "Decompiling sprite %d",
    " Getting sprite page... %x",
    " sprite decompiled",
    "Writing texture %d...done",
    "Writing sprite %d...done",
    "Writing sound %d...done",
};

// The items a damage report may name for each input.
struct DamageItems {
  std::string_view base;
  std::vector<std::string_view> items;
};

inline const std::vector<DamageItems>& DamageItemsByInput() {
  static const std::vector<DamageItems> table = {
      {"maphead", {"header"}},    {"gamemaps", {"map %d", "map %d plane %d"}},
      {"vgahead", {"header"}},    {"vgadict", {"dictionary"}},
      {"vgagraph", {"chunk %d"}}, {"vswap", {"header", "page %d", "sprite %d"}},
  };
  return table;
}

enum class LineKind { kProgress, kDamage, kOpenFailure, kWriteFailure, kSummary, kUnexpected };

// The last line of a conversion that reported damage.
inline constexpr std::string_view kSummaryPatterns[] = {
    "%d problems in %d files; see the lines above that name a file",
    "%d problems in 1 file; see the lines above that name a file",
    "1 problem in 1 file; see the lines above that name a file",
};

struct LogLine {
  std::string text;
  LineKind kind = LineKind::kUnexpected;
  std::string input;  // for a damage report: the base name of the input it names
};

inline LogLine ClassifyLine(std::string_view text, const Variant& v) {
  LogLine line{std::string(text), LineKind::kUnexpected, {}};
  for (std::string_view pattern : kProgressPatterns) {
    if (MatchesPattern(text, pattern)) {
      line.kind = LineKind::kProgress;
      return line;
    }
  }
  if (MatchesPattern(text, "Couldn't open %* to read") ||
      MatchesPattern(text, "Couldn't open %* to write")) {
    line.kind = LineKind::kOpenFailure;
    return line;
  }
  if (MatchesPattern(text, "Couldn't write %*")) {
    line.kind = LineKind::kWriteFailure;
    return line;
  }
  for (std::string_view pattern : kSummaryPatterns) {
    if (MatchesPattern(text, pattern)) {
      line.kind = LineKind::kSummary;
      return line;
    }
  }
  for (const DamageItems& input : DamageItemsByInput()) {
    const std::string prefix =
        "data/original/" + std::string(input.base) + "." + v.EXTENSION + ": ";
    if (text.substr(0, prefix.size()) != prefix) continue;
    for (std::string_view item : input.items) {
      if (MatchesPattern(text.substr(prefix.size()), std::string(item) + ": %*")) {
        line.kind = LineKind::kDamage;
        line.input = std::string(input.base);
        return line;
      }
    }
  }
  return line;
}

// Every line of `log`; a last line without its newline counts as a line too.
inline std::vector<LogLine> ClassifyLog(std::string_view log, const Variant& v) {
  std::vector<LogLine> lines;
  while (!log.empty()) {
    const std::size_t end = log.find('\n');
    lines.push_back(ClassifyLine(log.substr(0, end), v));
    if (end == std::string_view::npos) break;
    log.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace unpack::fuzz

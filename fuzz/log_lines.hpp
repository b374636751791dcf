// What a line of the conversion's log may be: a progress line of some stage, a
// damage report "<input path>: <item>: <what is wrong>" that names one of the
// inputs and an item of that input, an open or write failure, or the summary
// that ends a conversion with damage reports. Fuzz
// harnesses and the damaged-input tests hold every log line to this.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/variants.hpp"

namespace unpack::fuzz {

// Matches `text` against `pattern`, in which "%d" stands for a decimal number
// (an optional '-' and at least one digit), "%x" for at least one lower-case
// hexadecimal digit and "%*" for at least one character of any kind up to the
// end. Every other character stands for itself. With `numbers`, the values of
// the "%d" and "%x" numbers are stored there in order, as many as it has room
// for (a value too large for 48 bits is held at 2^48); with `prefix`, the
// pattern need only match the start of the text.
inline bool MatchesPattern(std::string_view text, std::string_view pattern,
                           std::span<int64_t> numbers = {}, bool prefix = false) {
  constexpr int64_t kHeld = int64_t{1} << 48;
  std::size_t t = 0;
  std::size_t stored = 0;
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    if (pattern[p] != '%' || p + 1 == pattern.size()) {
      if (t == text.size() || text[t] != pattern[p]) return false;
      ++t;
      continue;
    }
    const char kind = pattern[++p];
    if (kind == '*') return t < text.size();
    const bool negative = kind == 'd' && t < text.size() && text[t] == '-';
    if (negative) ++t;
    const std::size_t digits = t;
    int64_t value = 0;
    for (; t < text.size(); ++t) {
      const char c = text[t];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (kind == 'x' && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (digit < 0) break;
      value = std::min(kHeld, value * (kind == 'x' ? 16 : 10) + digit);
    }
    if (t == digits) return false;
    if (stored < numbers.size()) numbers[stored++] = negative ? -value : value;
  }
  return prefix || t == text.size();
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

// The items a damage report may name for each input, each followed by the
// ": " and the text of the report.
struct DamageItems {
  std::string_view base;
  std::vector<std::string_view> items;
};

inline const std::vector<DamageItems>& DamageItemsByInput() {
  static const std::vector<DamageItems> table = {
      // "file: " for an input of 2^31 bytes or more, in every input.
      {"audiohed", {"file: %*"}},
      {"maphead", {"file: %*", "header: %*"}},
      {"gamemaps", {"file: %*", "map %d: %*", "map %d plane %d: %*"}},
      {"vgahead", {"file: %*", "header: %*"}},
      {"vgadict", {"file: %*", "dictionary: %*"}},
      {"vgagraph", {"file: %*", "chunk %d: %*"}},
      {"vswap", {"file: %*", "header: %*", "page %d: %*", "sprite %d: %*"}},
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

// A classified line that views its text in the log and its input's base name
// in the table above: valid while the log is.
struct LineView {
  std::string_view text;
  LineKind kind = LineKind::kUnexpected;
  std::string_view input;  // for a damage report: the base name of the input it names
};

// A classified line that holds its text.
struct LogLine {
  std::string text;
  LineKind kind = LineKind::kUnexpected;
  std::string input;  // for a damage report: the base name of the input it names
};

// Whether `text` starts with `prefix`, and if so drops it. Compared a
// character at a time: a memcmp would hand the log's texts to the fuzzer's
// comparison hooks, to splice into inputs.
inline bool SkipPrefix(std::string_view& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (text[i] != prefix[i]) return false;
  }
  text.remove_prefix(prefix.size());
  return true;
}

inline LineView ClassifyText(std::string_view text, const Variant& v) {
  LineView line{text, LineKind::kUnexpected, {}};
  // "data/original/<base>.<EXTENSION>: <item>: <what>", which no other kind
  // of line starts with.
  if (std::string_view rest = text; SkipPrefix(rest, "data/original/")) {
    for (const DamageItems& input : DamageItemsByInput()) {
      std::string_view report = rest;
      if (!SkipPrefix(report, input.base) || !SkipPrefix(report, ".") ||
          !SkipPrefix(report, v.EXTENSION) || !SkipPrefix(report, ": ")) {
        continue;
      }
      for (std::string_view item : input.items) {
        if (MatchesPattern(report, item)) {
          line.kind = LineKind::kDamage;
          line.input = input.base;
          return line;
        }
      }
    }
    return line;
  }
  for (std::string_view pattern : kProgressPatterns) {
    if (text.empty() || text[0] != pattern[0]) continue;  // no pattern starts with a '%'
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
  // The line after "Couldn't open ... to write" for an output that is an input.
  constexpr std::string_view kIsAnInput = " itself; it is left as it is";
  if (text.starts_with("romfiles/") && text.ends_with(kIsAnInput) &&
      MatchesPattern(text.substr(0, text.size() - kIsAnInput.size()), "romfiles/%*")) {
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
  return line;
}

// Every line of `log`, viewed in it, into `lines` (cleared first, its memory
// kept); a last line without its newline counts as a line too.
inline void ClassifyLogViews(std::string_view log, const Variant& v, std::vector<LineView>& lines) {
  lines.clear();
  while (!log.empty()) {
    const std::size_t end = log.find('\n');
    lines.push_back(ClassifyText(log.substr(0, end), v));
    if (end == std::string_view::npos) break;
    log.remove_prefix(end + 1);
  }
}

// Every line of `log`, each holding its text.
inline std::vector<LogLine> ClassifyLog(std::string_view log, const Variant& v) {
  std::vector<LogLine> lines;
  std::vector<LineView> views;
  ClassifyLogViews(log, v, views);
  for (const LineView& line : views) {
    lines.push_back({std::string(line.text), line.kind, std::string(line.input)});
  }
  return lines;
}

}  // namespace unpack::fuzz

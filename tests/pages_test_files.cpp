/*
 * Runs the page file stage on given bytes and works out separately what it should produce.
 * RunPageStage puts the input in a scratch directory and returns the log, the converted file and
 * the page tables. On the expected side, ExpectedPageData derives page contents from the layout
 * and the encoded file, ConvertedPageFile puts the header and offsets before them, and
 * ExpectedPageLog builds the text. That text holds a placeholder for buffer addresses, so a real
 * log has to go through MaskAddresses before the two are compared.
 */
#include "tests/pages_test_files.hpp"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "fileio/byte_order.hpp"
#include "pages/pages.hpp"
#include "tests/support/run_stages.hpp"
#include "tests/support/scratch_dir.hpp"

namespace unpack::test {
namespace {

std::size_t Aligned(std::size_t stored) {
  return (stored + 3) / 4 * 4;
}

enum class Kind { kTexture, kSprite, kSound };

// With equal starts the sprite range is empty: for 1 and 1, page 0 is a texture and page 1 a
// sound. The starts must not be negative, as the casts would turn them into huge values.
Kind KindOf(const PageFileLayout& layout, std::size_t i) {
  if (i < static_cast<std::size_t>(layout.sprite_start)) return Kind::kTexture;
  if (i >= static_cast<std::size_t>(layout.sound_start)) return Kind::kSound;
  return Kind::kSprite;
}

std::string Format(const char* format, long a, long b = 0, long c = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

}  // namespace

PageStageRun RunPageStage(const Variant& v, const Bytes& input) {
  ScratchDir dir;
  dir.MakeLayout();
  WriteBytes(dir.Input("vswap", v), input);
  StagesRun stages = RunStages(v, dir, Stages::kPages);
  // Moving the tables keeps their buffers where they were, which the worked example needs to match
  // the logged address with sprite_pages.data().
  return {std::move(stages.log), ReadFileBytes(dir.Output("vswap", v)),
          std::move(stages.tables.pages)};
}

Bytes ConvertedPageFile(int32_t n, int32_t sprite_start, int32_t sound_start,
                        const std::vector<std::optional<Bytes>>& data) {
  Bytes out;
  AppendBe32(out, static_cast<uint32_t>(n));
  AppendBe32(out, static_cast<uint32_t>(sprite_start));
  AppendBe32(out, static_cast<uint32_t>(sound_start));
  // Contents begin after 12 header bytes and 4 a page, at 32 for five pages. An absent page gets
  // offset 0 and does not advance the next one.
  uint32_t offset = 12 + 4 * static_cast<uint32_t>(data.size());
  for (const std::optional<Bytes>& page : data) {
    AppendBe32(out, page ? offset : 0);
    if (page) offset += static_cast<uint32_t>(page->size());
  }
  for (const std::optional<Bytes>& page : data) {
    if (page) out.insert(out.end(), page->begin(), page->end());
  }
  return out;
}

std::vector<std::optional<Bytes>> ExpectedPageData(
    const PageFileLayout& layout, const EncodedPageFile& file,
    const std::vector<std::optional<SpriteBitmap>>& bitmaps) {
  std::vector<std::optional<Bytes>> data;
  for (std::size_t i = 0; i < layout.pages.size(); ++i) {
    const StoredPage& page = layout.pages[i];
    if (page.bytes.empty()) {
      data.emplace_back();
    } else if (KindOf(layout, i) == Kind::kSprite) {
      const auto& bitmap = bitmaps.at(i - static_cast<std::size_t>(layout.sprite_start));
      data.emplace_back(Bytes(bitmap->begin(), bitmap->end()));
    } else {
      Bytes bytes(Aligned(page.bytes.size()), 0);
      // Bytes are taken from the file and not from page.bytes, so the alignment bytes are those of
      // whatever follows. Past the end of the file the zero fill remains.
      for (std::size_t k = 0; k < bytes.size() && file.offsets[i] + k < file.bytes.size(); ++k) {
        bytes[k] = file.bytes[file.offsets[i] + k];
      }
      data.emplace_back(std::move(bytes));
    }
  }
  return data;
}

std::string ExpectedPageLog(const Variant& v, const PageFileLayout& layout,
                            const EncodedPageFile& file) {
  const std::size_t n = layout.pages.size();
  std::string log = Format("ChunksInFile: %ld, PMSpriteStart: %ld, PMSoundStart: %ld", long(n),
                           layout.sprite_start, layout.sound_start) +
                    Format(", SPR_TOTAL: %ld\n", v.SPR_TOTAL);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t stored = layout.pages[i].bytes.size();
    if (stored == 0) continue;
    log += Format("Reading chunk %ld (%lx:%ld)...done\n", long(i), long(file.offsets[i]),
                  long(Aligned(stored)));
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (KindOf(layout, i) != Kind::kSprite || layout.pages[i].bytes.empty()) continue;
    // Sprite numbers count absent pages too: with sprite_start 3, page 5 is sprite 2 even if pages
    // 3 and 4 are absent.
    const long s = long(i) - layout.sprite_start;
    if (s >= v.SPR_TOTAL) log += Format("Sprite total (%ld) exceeded!\n", v.SPR_TOTAL);
    log += Format("Decompiling sprite %ld\n", s);
    log += " Getting sprite page... <address>\n sprite decompiled\n";
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (layout.pages[i].bytes.empty()) continue;
    switch (KindOf(layout, i)) {
      case Kind::kTexture:
        log += Format("Writing texture %ld...done\n", long(i));
        break;
      case Kind::kSprite:
        log += Format("Writing sprite %ld...done\n", long(i) - layout.sprite_start);
        break;
      case Kind::kSound:
        log += Format("Writing sound %ld...done\n", long(i) - layout.sound_start);
        break;
    }
  }
  return log;
}

std::string MaskAddresses(const std::string& log) {
  static constexpr std::string_view kPrefix = " Getting sprite page... ";
  std::string masked;
  std::size_t from = 0;
  for (std::size_t at; (at = log.find(kPrefix, from)) != std::string::npos;) {
    const std::size_t digits = at + kPrefix.size();
    std::size_t end = digits;
    while (end < log.size() && std::isxdigit(static_cast<unsigned char>(log[end])) &&
           !std::isupper(static_cast<unsigned char>(log[end]))) {
      ++end;
    }
    masked.append(log, from, digits - from);
    // Only a run of lower-case hex digits that ends the line is an address.
    if (end > digits && end < log.size() && log[end] == '\n') {
      masked += "<address>";
      from = end;
    } else {
      // Text that is not an address stays as it is and the search goes on after the prefix, so a
      // log in the wrong form still differs from the expected one.
      from = digits;
    }
  }
  masked.append(log, from);
  return masked;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace unpack::test

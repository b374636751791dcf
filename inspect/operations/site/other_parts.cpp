// Sounds, other chunks and the audio header: a sound as a WAV file that its
// card plays, at the rate given (the files do not hold one); any other item
// as its size and a hex view of its first bytes.
#include <cstdio>

#include "inspect/operations/site/kind_parts.hpp"

namespace unpack::inspect {
namespace {

// The bytes a hex view shows: 16 lines, enough to tell a chunk by its first
// bytes, and a page of under 2 KB whatever the item's size (the whole item
// is its export file).
constexpr std::size_t kHexBytes = 256;

// Offset, 16 bytes in hex, and those bytes as ASCII ('.' for the others).
std::string HexView(std::span<const uint8_t> bytes) {
  std::string html = "<pre class=\"hex\">";
  const std::size_t shown = std::min(bytes.size(), kHexBytes);
  for (std::size_t at = 0; at < shown; at += 16) {
    char offset[16];
    std::snprintf(offset, sizeof offset, "%06zx ", at);
    std::string hex = offset, text;
    for (std::size_t i = at; i < at + 16; ++i) {
      if (i >= shown) {
        hex += "   ";
        continue;
      }
      hex += " " + Hex(bytes.subspan(i, 1));
      text += bytes[i] >= 0x20 && bytes[i] < 0x7f ? static_cast<char>(bytes[i]) : '.';
    }
    html += hex + "  " + Html(text) + "\n";
  }
  if (bytes.size() > shown) html += "&hellip;\n";
  return html + "</pre>";
}

std::string ByteCount(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

}  // namespace

std::string SoundCard(const Item& item, const SiteContext& context) {
  const std::string stem = SiteStem(item);
  const std::string wav = stem + ".wav";
  context.writer.Bytes(wav, Wav(item.bytes, context.sound_rate));
  char seconds[64];
  std::snprintf(seconds, sizeof seconds, "%.3f s at %d Hz",
                static_cast<double>(item.bytes.size()) / context.sound_rate, context.sound_rate);
  CardParts card;
  card.anchor = stem;
  card.label = item.Label();
  card.export_name = ExportName(item, context.variant);
  card.meta = ByteCount(item.bytes.size()) + " &middot; " + seconds + " &middot; page " +
              std::to_string(item.position);
  card.extra = "<audio controls preload=\"metadata\" src=\"" + wav + "\"></audio>";
  card.number = item.position;  // a sound is named by its page
  return Card(card);
}

std::string ChunkCard(const Item& item, const SiteContext& context) {
  std::string meta = ByteCount(item.bytes.size());
  if (item.kind == ItemKind::kTexture || item.kind == ItemKind::kSprite)
    meta += " &middot; page " + std::to_string(item.position) + ", not drawn";
  CardParts card;
  card.anchor = SiteStem(item);
  card.label = item.Label();
  card.export_name = ExportName(item, context.variant);
  card.meta = meta;
  card.extra = HexView(item.bytes);
  card.number = item.number;
  return Card(card);
}

}  // namespace unpack::inspect

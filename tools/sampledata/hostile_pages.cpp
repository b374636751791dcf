#include "tools/sampledata/hostile_pages.hpp"

#include "tools/sampledata/byte_builder.hpp"

namespace unpack::sample {
namespace {

constexpr uint32_t kPages = 32767;
constexpr uint32_t kTablesEnd = 6 + 6 * kPages;
constexpr uint32_t kLongest = 32767;  // stored length; aligned to 32768

// The header and tables of kPages pages of the longest length, page i at
// offset_of(i); sprite pages from `sprite_start` to the end.
template <typename OffsetOf>
ByteBuilder Tables(uint32_t sprite_start, OffsetOf offset_of) {
  ByteBuilder file;
  file.le16(kPages).le16(sprite_start).le16(kPages);
  for (uint32_t i = 0; i < kPages; ++i) file.le32(offset_of(i));
  for (uint32_t i = 0; i < kPages; ++i) file.le16(kLongest);
  return file;
}

}  // namespace

std::vector<uint8_t> SharedTexturePages() {
  return Tables(kPages, [](uint32_t) { return 6u; }).take();
}

std::vector<uint8_t> SpriteBomb() {
  ByteBuilder file = Tables(0, [](uint32_t) { return kTablesEnd; });
  // leftcolumn 0, rightcolumn 63, every column at the first post.
  constexpr uint32_t kFirstPost = 4 + 2 * 64;
  file.le16(0).le16(63);
  for (int x = 0; x < 64; ++x) file.le16(kFirstPost);
  // Posts of rows 0 to 63 from page bytes 0 to 63, up to the end word.
  uint32_t at = kFirstPost;
  for (; at + 6 + 2 <= kLongest; at += 6) file.u8(128).u8(0).le16(0).u8(0).u8(0);
  file.zeros(kLongest + 1 - at);
  return file.take();
}

std::vector<uint8_t> OverlappingSpritePages() {
  // Page k lies at 2 + 6 k past the tables' end, where the repeating bytes
  // 80 02 00 00 00 00 read as leftcolumn 0, rightcolumn 0 and the column
  // offset 0x0280, which lands on a post 80 02 0000 00 00 (rows 0 to 63).
  constexpr uint32_t kRunStart = kTablesEnd + (6 - kTablesEnd % 6) % 6;
  ByteBuilder file = Tables(0, [](uint32_t k) { return kRunStart + 2 + 6 * k; });
  file.zeros(kRunStart - kTablesEnd);
  for (uint32_t at = 0; at < 6 * kPages + kLongest + 1; at += 6) {
    file.u8(0x80).u8(0x02).le16(0).u8(0).u8(0);
  }
  return file.take();
}

std::vector<uint8_t> HostilePageFile(std::string_view name) {
  if (name == "shared-textures") return SharedTexturePages();
  if (name == "sprite-bomb") return SpriteBomb();
  if (name == "overlapping-sprites") return OverlappingSpritePages();
  return {};
}

}  // namespace unpack::sample

// The page file stage over page files built to amplify: many pages (up to
// 32767) whose offsets and lengths come from a few slots, so that pages share
// offsets, step through the file a few bytes apart and reach far, over a file
// whose bytes repeat a short unit (a sprite shape of thousands of posts needs
// only one post in the input).
//
// Input: integers (from the end) the variant [0, 3], the page count N
// [0, 32767], the sprite start [0, N] and the sound start [sprite start, N],
// the slot count K [1, 8] and for each slot whether its offset counts from
// the end of the tables [0, 1], the offset (up to 98304 when it does, any
// 32-bit value when not) and the stored length [-32768, 32767]; then the step
// between the offsets of successive pages [0, 64], the sizes of the slot
// pattern [1, 16], of the file's first bytes [0, 4096] and of the repeated
// unit [0, 64], and the size of the data after the tables [0, 98304]. From the
// front: the pattern (page i takes slot pattern[i % size] % K, at the slot's
// offset plus i times the step), the first bytes, the unit. Pages are cut
// from the end until texture and sound pages claim at most 32 MiB, and the
// sprite pages of distinct offset and length at most 32 MiB.
//
// Properties: those of stage_pages (structure, log lines, pages read), and
// sprite pages of one offset and length have the same bitmap, which for a
// page of up to 4 KB is what the plain post by post drawing draws.
//
// Limits: 30 s an input (the largest conversions it allows take up to 5 s
// under the sanitizers) and 1024 MB of memory. A conversion that drew each
// sprite page post by post (some 650 s for the sprite bomb seed, without
// sanitizers) or held every sprite page whole (1 GiB for it) fails them.
#include <fuzzer/FuzzedDataProvider.h>

#include <map>
#include <set>
#include <utility>

#include "fileio/byte_order.hpp"
#include "fuzz/harness.hpp"
#include "fuzz/page_stage_check.hpp"
#include "fuzz/sprite_reference.hpp"
#include "pages/pages.hpp"

namespace {

constexpr uint64_t kClaimLimit = uint64_t{32} << 20;

struct Slot {
  bool relative;  // the offset counts from the end of the tables
  uint32_t offset;
  int16_t stored;
};

struct Layout {
  int32_t count, sprite_start, sound_start;
  std::vector<uint32_t> offsets;
  std::vector<int16_t> lengths;
};

uint64_t Aligned(int16_t stored) {
  return stored < 0 ? 0 : (uint64_t(stored) + 3) & ~uint64_t{3};
}

// Cuts pages from the end until the claims fit the limits.
void CutToLimits(Layout& layout) {
  uint64_t claimed = 0, sprite_claimed = 0;
  std::set<std::pair<uint32_t, int16_t>> sprites;
  int32_t kept = 0;
  for (; kept < layout.count; ++kept) {
    const auto i = static_cast<std::size_t>(kept);
    const bool sprite = layout.sprite_start <= kept && kept < layout.sound_start;
    if (!sprite) {
      claimed += Aligned(layout.lengths[i]);
    } else if (sprites.insert({layout.offsets[i], layout.lengths[i]}).second) {
      sprite_claimed += Aligned(layout.lengths[i]);
    }
    if (claimed > kClaimLimit || sprite_claimed > kClaimLimit) break;
  }
  layout.count = kept;
  layout.sprite_start = std::min(layout.sprite_start, kept);
  layout.sound_start = std::min(layout.sound_start, kept);
  layout.offsets.resize(static_cast<std::size_t>(kept));
  layout.lengths.resize(static_cast<std::size_t>(kept));
}

std::vector<uint8_t> Build(const Layout& layout, std::vector<uint8_t> data) {
  std::vector<uint8_t> file;
  const auto put16 = [&file](uint16_t v) {
    file.resize(file.size() + 2);
    unpack::StoreLe16(file, file.size() - 2, v);
  };
  put16(uint16_t(layout.count));
  put16(uint16_t(layout.sprite_start));
  put16(uint16_t(layout.sound_start));
  for (const uint32_t offset : layout.offsets) {
    file.resize(file.size() + 4);
    unpack::StoreLe32(file, file.size() - 4, offset);
  }
  for (const int16_t length : layout.lengths) put16(uint16_t(length));
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

}  // namespace

// Freed memory waits in a smaller quarantine than the sanitizer's 256 MB, as
// one input may free some 300 MB of bitmaps and pages.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=32";
}

extern "C" char* const* UnpackFuzzLimits() {
  static char timeout[] = "-timeout=30";
  static char rss[] = "-rss_limit_mb=1024";
  static char malloc_limit[] = "-malloc_limit_mb=512";
  static char* const limits[] = {timeout, rss, malloc_limit, nullptr};
  return limits;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const unpack::fuzz::ScratchTree tree;
  FuzzedDataProvider input(data, size);
  const unpack::Variant& v = unpack::fuzz::ConsumeVariant(input);
  Layout layout{};
  layout.count = input.ConsumeIntegralInRange<int32_t>(0, 32767);
  layout.sprite_start = input.ConsumeIntegralInRange<int32_t>(0, layout.count);
  layout.sound_start = input.ConsumeIntegralInRange<int32_t>(layout.sprite_start, layout.count);
  std::vector<Slot> slots(input.ConsumeIntegralInRange<std::size_t>(1, 8));
  for (Slot& slot : slots) {
    slot.relative = input.ConsumeIntegralInRange<int>(0, 1) == 1;
    slot.offset = slot.relative ? input.ConsumeIntegralInRange<uint32_t>(0, 98304)
                                : input.ConsumeIntegral<uint32_t>();
    slot.stored = static_cast<int16_t>(input.ConsumeIntegralInRange<int32_t>(-32768, 32767));
  }
  const auto step = input.ConsumeIntegralInRange<uint32_t>(0, 64);
  const auto pattern_size = input.ConsumeIntegralInRange<std::size_t>(1, 16);
  const auto first_size = input.ConsumeIntegralInRange<std::size_t>(0, 4096);
  const auto unit_size = input.ConsumeIntegralInRange<std::size_t>(0, 64);
  const auto data_size = input.ConsumeIntegralInRange<std::size_t>(0, 98304);
  std::vector<uint8_t> pattern = input.ConsumeBytes<uint8_t>(pattern_size);
  if (pattern.empty()) pattern.push_back(0);
  std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(first_size);
  const std::vector<uint8_t> unit = input.ConsumeBytes<uint8_t>(unit_size);
  for (std::size_t k = 0; bytes.size() < data_size; ++k) {
    bytes.push_back(unit.empty() ? 0 : unit[k % unit.size()]);
  }
  bytes.resize(data_size);

  // Offsets that count from the end of the tables are placed once the page
  // count is final.
  const auto place = [&](uint32_t tables_end) {
    layout.offsets.clear();
    layout.lengths.clear();
    for (int32_t i = 0; i < layout.count; ++i) {
      const Slot& slot = slots[pattern[std::size_t(i) % pattern.size()] % slots.size()];
      layout.offsets.push_back((slot.relative ? tables_end : 0) + slot.offset + step * uint32_t(i));
      layout.lengths.push_back(slot.stored);
    }
  };
  place(0);
  CutToLimits(layout);
  place(6 + 6 * uint32_t(layout.count));
  const std::vector<uint8_t> vswap = Build(layout, std::move(bytes));
  unpack::PageTables t;
  unpack::fuzz::ConvertAndCheckPageFile(tree, v, vswap, t);

  // Sprite pages of one offset and length: one bitmap.
  std::map<std::pair<int32_t, int32_t>, const unpack::SpriteBitmap*> first;
  for (int32_t i = t.PMSpriteStart; i < t.PMSoundStart; ++i) {
    const unpack::SpriteBitmap* bitmap = t.spritegfx[i - t.PMSpriteStart].get();
    if (bitmap == nullptr) continue;
    const auto key = std::make_pair(t.PMOffsets[i], t.PMLengths[i]);
    const auto [earlier, inserted] = first.try_emplace(key, bitmap);
    if (!inserted) {
      FUZZ_CHECK(*earlier->second == *bitmap);
    } else if (key.second <= 4096) {
      std::vector<uint8_t> page(std::size_t(key.second), 0);
      for (std::size_t k = 0; k < page.size() && std::size_t(key.first) + k < vswap.size(); ++k) {
        page[k] = vswap[std::size_t(key.first) + k];
      }
      unpack::SpriteBitmap by_posts;
      by_posts.fill(0xFF);
      unpack::fuzz::DrawShapeByPosts(page, by_posts);
      FUZZ_CHECK(by_posts == *bitmap);
    }
  }
  return 0;
}

/*
 * Checks a page layout and turns it into page file bytes. The head step does all the checking
 * before it builds anything, then gives each page its offset. The full encoding starts from that
 * head, lengthens the same buffer and copies each page to its offset, so both agree on where pages
 * lie. A fault comes back with an empty file.
 */
#include "pages/vswap_writer.hpp"

#include <algorithm>

#include "fileio/byte_order.hpp"

namespace unpack {

std::string PageFileFaultText(const PageFileResult& result) {
  const std::string count = std::to_string(result.count);
  switch (result.fault) {
    case PageFileFault::kNone:
      break;
    case PageFileFault::kTooManyPages:
      return count + " pages, more than the " + std::to_string(kPageFileMostPages) +
             " a page file can count";
    case PageFileFault::kPageTooLong:
      return "length " + count + ", more than the " + std::to_string(kPageMostBytes) +
             " a page's 16-bit length holds";
    case PageFileFault::kNotAPermutation:
      return "the storage order does not name every page once";
  }
  return {};
}

PageFileResult EncodePageFileHead(const PageFileLayout& layout,
                                  std::span<const std::size_t> storage_order) {
  const std::size_t n = layout.pages.size();
  if (n > kPageFileMostPages) return {{}, PageFileFault::kTooManyPages, n};
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t bytes = layout.pages[i].bytes.size();
    if (bytes > kPageMostBytes) return {{}, PageFileFault::kPageTooLong, bytes, i};
  }
  std::vector<bool> seen(n);
  for (const std::size_t i : storage_order) {
    // The range test must come first: seen has only n entries.
    if (i >= n || seen[i]) return {{}, PageFileFault::kNotAPermutation};
    seen[i] = true;
  }
  // With repeats and strays ruled out, n entries name every page. An empty order stands for page
  // order.
  if (!storage_order.empty() && storage_order.size() != n)
    return {{}, PageFileFault::kNotAPermutation};

  PageFileResult result;
  EncodedPageFile& file = result.file;
  file.offsets.assign(n, 0);
  // The first page starts where the length table ends, at 6 + 6n. Two pages of 5 and 3 bytes
  // stored in order {1, 0} put page 1 at 18 and page 0 at 21.
  std::size_t at = LengthField(n, n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = storage_order.empty() ? k : storage_order[k];
    const StoredPage& page = layout.pages[i];
    // The limits checked above keep offsets below 2^31, so the cast loses nothing.
    if (!page.bytes.empty()) file.offsets[i] = static_cast<uint32_t>(at);
    at += page.bytes.size();
  }
  file.bytes.resize(LengthField(n, n));
  const std::span<uint8_t> out(file.bytes);
  StoreLe16(out, 0, static_cast<uint16_t>(n));
  StoreLe16(out, 2, static_cast<uint16_t>(layout.sprite_start));
  StoreLe16(out, 4, static_cast<uint16_t>(layout.sound_start));
  for (std::size_t i = 0; i < n; ++i) {
    const StoredPage& page = layout.pages[i];
    StoreLe32(out, OffsetField(i), file.offsets[i]);
    // A negative mark keeps its bits: -1 is stored as 0xFFFF.
    StoreLe16(out, LengthField(n, i),
              page.bytes.empty() ? static_cast<uint16_t>(page.absent_length)
                                 : static_cast<uint16_t>(page.bytes.size()));
  }
  return result;
}

PageFileResult EncodePageFile(const PageFileLayout& layout,
                              std::span<const std::size_t> storage_order) {
  PageFileResult result = EncodePageFileHead(layout, storage_order);
  if (!result.ok()) return result;
  EncodedPageFile& file = result.file;
  std::size_t end = file.bytes.size();
  for (const StoredPage& page : layout.pages) end += page.bytes.size();
  file.bytes.resize(end);
  // Page order serves for any storage order, which the offsets already reflect.
  for (std::size_t i = 0; i < layout.pages.size(); ++i) {
    const std::vector<uint8_t>& bytes = layout.pages[i].bytes;
    if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), file.bytes.begin() + file.offsets[i]);
  }
  return result;
}

}  // namespace unpack

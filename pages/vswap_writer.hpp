// The page file, written from its pages as stored: the inverse of the page
// file stage (layout in pages.hpp).
//
// Format notes: the file as the writer lays it out
//
//   The header (page count, sprite start, sound start: 16 bits each), the
//   offset of every page (32 bits; 0 for a page without bytes), the length of
//   every page (16 bits), then the pages back to back with nothing between
//   them: the bytes after a page whose length is not a multiple of 4 are the
//   first bytes of the next one. The pages are stored in page order, or in a
//   storage order given as a permutation of the page indices. Every integer
//   little-endian. The starts are written as given; a page without bytes has
//   the length field given for it (0, or a negative mark).
//
// The writer prints nothing and throws nothing: pages that the file cannot
// count or hold are a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace unpack {

inline constexpr std::size_t kPageFileMostPages = 32767;  // counted in a signed 16-bit field
inline constexpr std::size_t kPageMostBytes = 32767;      // a signed 16-bit length

// One page as the file stores it.
struct StoredPage {
  std::vector<uint8_t> bytes;  // the page's bytes; its length field is their count
  int16_t absent_length = 0;   // for a page without bytes: its length field, 0, -1, -2 or -3
};

struct PageFileLayout {
  int16_t sprite_start = 0;
  int16_t sound_start = 0;
  std::vector<StoredPage> pages;  // textures, then sprites, then sounds
};

struct EncodedPageFile {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> offsets;  // the offset field of each page; 0 for an absent page
};

enum class PageFileFault {
  kNone,
  kTooManyPages,     // more than kPageFileMostPages pages
  kPageTooLong,      // a page of more than kPageMostBytes bytes
  kNotAPermutation,  // the storage order does not name every page once
};

struct [[nodiscard]] PageFileResult {
  EncodedPageFile file;  // empty unless ok()
  PageFileFault fault = PageFileFault::kNone;
  std::size_t count = 0;  // for kTooManyPages the pages; for kPageTooLong the page's bytes
  std::size_t page = 0;   // for kPageTooLong: the page
  bool ok() const { return fault == PageFileFault::kNone; }
};

// What went wrong, for a report; empty when nothing.
std::string PageFileFaultText(const PageFileResult& result);

PageFileResult EncodePageFile(const PageFileLayout& layout,
                              std::span<const std::size_t> storage_order = {});

// The same file's header and tables alone, the bytes before its first page
// (`file.bytes`; the offsets as EncodePageFile gives them): the pages follow
// it in storage order, each as its bytes, for a writer that puts them out
// from where they are held rather than copying them into one buffer.
PageFileResult EncodePageFileHead(const PageFileLayout& layout,
                                  std::span<const std::size_t> storage_order = {});

// Where the offset field of page i, and its length field in a file of n pages,
// lie.
inline std::size_t OffsetField(std::size_t i) {
  return 6 + 4 * i;
}
inline std::size_t LengthField(std::size_t n, std::size_t i) {
  return 6 + 4 * n + 2 * i;
}

}  // namespace unpack

// The reader of a converted set: views of its files (docs/FORMAT.md, laid out
// by base/converted_layout.hpp), the one place where the inspection tool, its
// tests and the fuzz harnesses read them.
//
// A view holds the bytes of one file and reads its integers through
// fileio/byte_order.hpp. It never reads outside those bytes, whatever the
// offsets in them say: an item that does not lie whole in its file is not
// read, and comes back with a fault that says why (ViewFaultText gives the
// line the checker reports). A view reads; it judges nothing: whether the
// values it gives are the ones the layout asks for is the checker's question.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/converted_layout.hpp"

namespace unpack::inspect {

enum class ViewFault {
  kNone,
  kBeforeMagic,    // the map file ends before its magic
  kBeforeHeader,   // the page file ends before its header
  kHeaderPastEnd,  // a map header reaches past the end of the map file
  kTablePastEnd,   // the offset table of the page file reaches past its end
  kPastEnd,        // the item reaches past the end of its file
  kNotAfterStart,  // the item would end before it starts, or where it starts (a page)
};

// Where an item was looked for: the bytes from `at` up to `end` of a file of
// `file_bytes` bytes.
struct ItemPlace {
  uint64_t at = 0, end = 0, file_bytes = 0;
};

// An item of a file as a view reads it: its value, or the fault that kept it
// from being read (and then a value of nothing).
template <typename T>
struct Read {
  T value{};
  ViewFault fault = ViewFault::kNone;
  ItemPlace place;
  bool ok() const { return fault == ViewFault::kNone; }
  const T& operator*() const { return value; }
  const T* operator->() const { return &value; }
};

// What went wrong, as the checker says it of the item:
// "length 2, shorter than the 4-byte magic".
std::string ViewFaultText(ViewFault fault, const ItemPlace& place);
template <typename T>
std::string ViewFaultText(const Read<T>& read) {
  return ViewFaultText(read.fault, read.place);
}

// The bytes of one file.
class ByteView {
 public:
  ByteView() = default;
  explicit ByteView(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t size() const { return bytes_.size(); }
  // The `length` bytes at `at`, when they all lie in the file; else `fault`.
  Read<std::span<const uint8_t>> Bytes(uint64_t at, uint64_t length,
                                       ViewFault fault = ViewFault::kPastEnd) const;
  // The bytes from `at` up to `end`, likewise.
  Read<std::span<const uint8_t>> Range(uint64_t at, uint64_t end,
                                       ViewFault fault = ViewFault::kPastEnd) const;
  Read<uint32_t> Be32(uint64_t at, ViewFault fault = ViewFault::kPastEnd) const;

 private:
  std::span<const uint8_t> bytes_;
};

// ---- audio header ----

class AudioView : public ByteView {
 public:
  using ByteView::ByteView;
  uint64_t word_count() const { return size() / kAudioWordBytes; }  // bytes after them dropped
  std::vector<uint32_t> Words() const;
};

// ---- map header table and map file ----

class MapheadView : public ByteView {
 public:
  using ByteView::ByteView;
  // The slots whose entry the file holds whole, at most MAP_TOTAL.
  int32_t slots() const;
  Read<uint32_t> Entry(int32_t slot) const;
};

// A map header that lies whole in its file.
class MapHeaderView {
 public:
  explicit MapHeaderView(std::span<const uint8_t> bytes = {}) : bytes_(bytes) {}
  // Field f, 0 to 5, of the six: the offsets of planes 0, 1 and 2, then their
  // lengths.
  uint32_t PlaneField(int32_t f) const;
  int32_t width() const;
  int32_t height() const;
  std::span<const uint8_t> name() const;  // all 16 bytes, raw

 private:
  std::span<const uint8_t> bytes_;  // kConvertedMapHeaderBytes
};

// A plane that lies whole in its file: 64 x 64 words, row after row.
class PlaneView {
 public:
  explicit PlaneView(std::span<const uint8_t> bytes = {}) : bytes_(bytes) {}
  std::vector<uint16_t> Words() const;  // kMapPlaneWords

 private:
  std::span<const uint8_t> bytes_;  // MAP_PLANE_BYTES
};

class GamemapsView : public ByteView {
 public:
  using ByteView::ByteView;
  Read<uint32_t> Magic() const;
  // The map header at `at` (ConvertedMapHeaderAt) and the plane at `at`
  // (ConvertedPlaneAt).
  Read<MapHeaderView> Header(uint64_t at) const;
  Read<PlaneView> Plane(uint64_t at) const;
};

// ---- graphics header and data ----

// The picture size table (chunk 0).
class PictureSizesView {
 public:
  explicit PictureSizesView(std::span<const uint8_t> table = {}) : table_(table) {}
  std::size_t count() const { return table_.size() / kPictureSizeBytes; }  // entries held whole
  Read<PicSize> At(std::size_t i) const;

 private:
  std::span<const uint8_t> table_;
};

class GraphicsView {
 public:
  // The header, and the data when there is one (an empty span otherwise).
  GraphicsView(std::span<const uint8_t> header, std::span<const uint8_t> data)
      : header_(header), data_(data) {}
  uint64_t header_size() const { return header_.size(); }
  uint64_t data_size() const { return data_.size(); }
  std::size_t entries() const { return header_.size() / kGraphicsEntryBytes; }
  Read<uint32_t> Entry(std::size_t i) const;
  // Chunk i: the data from entry i up to entry i + 1.
  Read<std::span<const uint8_t>> Chunk(std::size_t i) const;
  // Chunk 0 as the picture size table; no entries when it is not in the data.
  PictureSizesView PictureSizes() const;

 private:
  ByteView header_, data_;
};

// The width x height bytes of a picture of `size` at the start of its chunk.
Read<std::span<const uint8_t>> PicturePixels(std::span<const uint8_t> chunk, PicSize size);
// Tile t of a tile block.
Read<std::span<const uint8_t>> TileBytes(std::span<const uint8_t> block, int32_t t);

// ---- page file ----

struct PageHeader {
  int32_t page_count = 0, sprite_start = 0, sound_start = 0;
};

// The offset table of a page file, whole in its file.
class PageOffsets {
 public:
  explicit PageOffsets(std::span<const uint8_t> table = {}) : table_(table) {}
  std::size_t size() const { return table_.size() / kPageEntryBytes; }
  uint32_t operator[](std::size_t i) const;  // i below size(); 0: page i has no data

 private:
  std::span<const uint8_t> table_;
};

class PageFileView : public ByteView {
 public:
  using ByteView::ByteView;
  Read<PageHeader> Header() const;
  // The offsets of `count` pages (the count of the header).
  Read<PageOffsets> Offsets(int64_t count) const;
  // A page's data: from `offset` up to `end` (where the next page's data
  // starts), or to the end of the file if that comes first.
  Read<std::span<const uint8_t>> Data(uint64_t offset, uint64_t end) const;
};

}  // namespace unpack::inspect

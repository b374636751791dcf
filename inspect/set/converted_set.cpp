/*
 * Turns raw file bytes into bounds-checked items: integers, spans of bytes, or small views laid
 * over such spans. Almost every read ends in Within, which either cuts a subspan or returns a
 * fault with the place it looked at; Bytes and Range lead there, and the typed readers wrap what
 * comes back. A fault passes upward unchanged, so ViewFaultText can word it later from the place
 * alone. The spans point into the caller's buffer, which has to outlive every view and result made
 * from it.
 */
#include "inspect/set/converted_set.hpp"

#include <algorithm>
#include <optional>

#include "fileio/byte_order.hpp"

namespace unpack::inspect {
namespace {

template <typename T>
Read<T> Fault(ViewFault fault, const ItemPlace& place) {
  // The value is a zero, an empty span or a view over no bytes, so callers test ok() before they
  // use it.
  return {T{}, fault, place};
}

template <typename T>
Read<T> Value(T value, const ItemPlace& place) {
  return {value, ViewFault::kNone, place};
}

// Bytes [at, end) of `bytes`, or `fault` when they do not all lie there.
Read<std::span<const uint8_t>> Within(std::span<const uint8_t> bytes, uint64_t at, uint64_t end,
                                      ViewFault fault) {
  const ItemPlace place{at, end, bytes.size()};
  // Tested first because end - at below is unsigned and would wrap. Equal bounds pass and give an
  // empty span, even at the very end of the file.
  if (end < at) return Fault<std::span<const uint8_t>>(ViewFault::kNotAfterStart, place);
  if (end > bytes.size()) return Fault<std::span<const uint8_t>>(fault, place);
  return Value(bytes.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(end - at)),
               place);
}

}  // namespace

std::string ViewFaultText(ViewFault fault, const ItemPlace& place) {
  const std::string file = std::to_string(place.file_bytes);
  const std::string at = std::to_string(place.at), end = std::to_string(place.end);
  switch (fault) {
    case ViewFault::kNone:
      break;
    case ViewFault::kBeforeMagic:
      return "length " + file + ", shorter than the " + end + "-byte magic";
    case ViewFault::kBeforeHeader:
      return "length " + file + ", shorter than the " + end + "-byte header";
    case ViewFault::kHeaderPastEnd:
      return "header at " + at + " reaches past the end of the file (" + file + " bytes)";
    case ViewFault::kTablePastEnd:
      // Works the page count back out of the table's end, undoing the sum made in Offsets, since
      // the place holds only byte positions.
      return "offset table of " + std::to_string((place.end - kPageHeaderBytes) / kPageEntryBytes) +
             " pages ends at " + end + ", past the end of the file (" + file + " bytes)";
    case ViewFault::kPastEnd:
      return "bytes " + at + " to " + end + " reach past the end of the file (" + file + " bytes)";
    case ViewFault::kNotAfterStart:
      return "ends at " + end + ", not after its start at " + at;
  }
  return "";
}

Read<std::span<const uint8_t>> ByteView::Bytes(uint64_t at, uint64_t length,
                                               ViewFault fault) const {
  // A sum that would overflow is pinned to the largest value, which no file reaches, so it faults
  // instead of wrapping round to a small end that looks valid.
  return Range(at, length <= UINT64_MAX - at ? at + length : UINT64_MAX, fault);
}

Read<std::span<const uint8_t>> ByteView::Range(uint64_t at, uint64_t end, ViewFault fault) const {
  return Within(bytes_, at, end, fault);
}

Read<uint32_t> ByteView::Be32(uint64_t at, ViewFault fault) const {
  const auto bytes = Bytes(at, 4, fault);
  if (!bytes.ok()) return Fault<uint32_t>(bytes.fault, bytes.place);
  return Value(LoadBe32(*bytes), bytes.place);
}

// ---- audio header ----

std::vector<uint32_t> AudioView::Words() const {
  std::vector<uint32_t> words;
  words.reserve(word_count());
  // Dereferenced without testing ok(): word_count() rounds down, so each index below it names a
  // word held whole.
  for (uint64_t i = 0; i < word_count(); ++i) words.push_back(*Be32(kAudioWordBytes * i));
  return words;
}

// ---- map header table and map file ----

int32_t MapheadView::slots() const {
  return static_cast<int32_t>(std::min<uint64_t>(MAP_TOTAL, size() / kMapheadEntryBytes));
}

Read<uint32_t> MapheadView::Entry(int32_t slot) const {
  const uint64_t at = uint64_t{kMapheadEntryBytes} * static_cast<uint32_t>(slot);
  // A negative slot has already become a large unsigned number in `at`, which here serves only to
  // fill the fault's place. A slot in range but beyond a short file is left to Be32 to refuse.
  if (slot < 0 || slot >= MAP_TOTAL) {
    return Fault<uint32_t>(ViewFault::kPastEnd, {at, at + kMapheadEntryBytes, size()});
  }
  return Be32(at);
}

uint32_t MapHeaderView::PlaneField(int32_t f) const {
  return LoadBe32(bytes_, 4 * static_cast<std::size_t>(f));
}

int32_t MapHeaderView::width() const {
  return static_cast<int32_t>(LoadBe32(bytes_, kMapWidthAt));
}

int32_t MapHeaderView::height() const {
  return static_cast<int32_t>(LoadBe32(bytes_, kMapHeightAt));
}

std::span<const uint8_t> MapHeaderView::name() const {
  return bytes_.subspan(kMapNameAt, kMapNameBytes);
}

std::vector<uint16_t> PlaneView::Words() const {
  std::vector<uint16_t> words(kMapPlaneWords);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = LoadBe16(bytes_, 2 * i);
  return words;
}

Read<uint32_t> GamemapsView::Magic() const {
  return Be32(0, ViewFault::kBeforeMagic);
}

Read<MapHeaderView> GamemapsView::Header(uint64_t at) const {
  const auto bytes = Bytes(at, kConvertedMapHeaderBytes, ViewFault::kHeaderPastEnd);
  if (!bytes.ok()) return Fault<MapHeaderView>(bytes.fault, bytes.place);
  return Value(MapHeaderView(*bytes), bytes.place);
}

Read<PlaneView> GamemapsView::Plane(uint64_t at) const {
  const auto bytes = Bytes(at, MAP_PLANE_BYTES);
  if (!bytes.ok()) return Fault<PlaneView>(bytes.fault, bytes.place);
  return Value(PlaneView(*bytes), bytes.place);
}

// ---- graphics header and data ----

Read<PicSize> PictureSizesView::At(std::size_t i) const {
  const ItemPlace place{kPictureSizeBytes * uint64_t{i}, kPictureSizeBytes * (uint64_t{i} + 1),
                        table_.size()};
  const std::optional<PicSize> size = PictureSizeAt(table_, i);
  if (!size) return Fault<PicSize>(ViewFault::kPastEnd, place);
  return Value(*size, place);
}

Read<uint32_t> GraphicsView::Entry(std::size_t i) const {
  return header_.Be32(uint64_t{kGraphicsEntryBytes} * i);
}

Read<std::span<const uint8_t>> GraphicsView::Chunk(std::size_t i) const {
  // A chunk needs the entry after it as its end, so n entries describe n - 1 chunks and asking for
  // the last entry's chunk faults. Equal entries give an empty chunk; a falling pair gives
  // kNotAfterStart.
  const Read<uint32_t> start = Entry(i), end = Entry(i + 1);
  if (!start.ok()) return Fault<std::span<const uint8_t>>(start.fault, start.place);
  if (!end.ok()) return Fault<std::span<const uint8_t>>(end.fault, end.place);
  return data_.Range(*start, *end);
}

PictureSizesView GraphicsView::PictureSizes() const {
  const auto table = Chunk(0);
  return PictureSizesView(table.ok() ? *table : std::span<const uint8_t>());
}

Read<std::span<const uint8_t>> PicturePixels(std::span<const uint8_t> chunk, PicSize size) {
  // The product is taken in 64 bits, where two 32-bit factors cannot overflow. A 320 x 200 picture
  // needs 64000 bytes; a longer chunk passes and its extra bytes are left out.
  const uint64_t pixels =
      uint64_t{static_cast<uint32_t>(size.width)} * static_cast<uint32_t>(size.height);
  return Within(chunk, 0, pixels, ViewFault::kPastEnd);
}

Read<std::span<const uint8_t>> TileBytes(std::span<const uint8_t> block, int32_t t) {
  const uint64_t at = uint64_t{kTileBytes} * static_cast<uint32_t>(t);
  return Within(block, at, at + kTileBytes, ViewFault::kPastEnd);
}

// ---- page file ----

uint32_t PageOffsets::operator[](std::size_t i) const {
  return LoadBe32(table_, kPageEntryBytes * i);
}

Read<PageHeader> PageFileView::Header() const {
  const auto bytes = Bytes(0, kPageHeaderBytes, ViewFault::kBeforeHeader);
  if (!bytes.ok()) return Fault<PageHeader>(bytes.fault, bytes.place);
  const PageHeader header{static_cast<int32_t>(LoadBe32(*bytes, 0)),
                          static_cast<int32_t>(LoadBe32(*bytes, 4)),
                          static_cast<int32_t>(LoadBe32(*bytes, 8))};
  return Value(header, bytes.place);
}

Read<PageOffsets> PageFileView::Offsets(int64_t count) const {
  // A negative count is taken as zero, giving an empty table, rather than turning into a huge
  // unsigned length.
  const uint64_t pages = count > 0 ? static_cast<uint64_t>(count) : 0;
  const auto bytes = Bytes(kPageHeaderBytes, kPageEntryBytes * pages, ViewFault::kTablePastEnd);
  if (!bytes.ok()) return Fault<PageOffsets>(bytes.fault, bytes.place);
  return Value(PageOffsets(*bytes), bytes.place);
}

Read<std::span<const uint8_t>> PageFileView::Data(uint64_t offset, uint64_t end) const {
  // Stricter than Range, which accepts equal bounds: a page must hold at least one byte.
  if (end <= offset) {
    return Fault<std::span<const uint8_t>>(ViewFault::kNotAfterStart, {offset, end, size()});
  }
  // Has to come before the clamp below. With a file of 100 bytes, offset 100 and end 120 would
  // otherwise clamp to an empty span and count as read, while offset 90 rightly gives the 10 bytes
  // that are left.
  if (offset >= size()) {
    return Fault<std::span<const uint8_t>>(ViewFault::kPastEnd, {offset, end, size()});
  }
  return Range(offset, std::min(end, size()));
}

}  // namespace unpack::inspect

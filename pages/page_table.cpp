// Loading the page file: the header, the page tables and every present page.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "base/heap_warmth.hpp"
#include "base/stage_files.hpp"
#include "pages/pages.hpp"

namespace unpack {
namespace {

constexpr int32_t kHeaderBytes = 6;
constexpr int32_t kOffsetFieldBytes = 4;
constexpr int32_t kLengthFieldBytes = 2;

std::string PageItem(int32_t i) {
  return "page " + std::to_string(i);
}

int32_t AlignedLength(int16_t stored) {
  return (int32_t{stored} + 3) & ~int32_t{3};
}

// Brings the header into range for a file of `file_size` bytes and gives the
// page count the tables were laid out for (the length fields start after that
// many offsets). ChunksInFile ends as the number of pages that are read.
int32_t BringHeaderIntoRange(Conversion& c, PageTables& t, const InputFile& in, int32_t file_size) {
  if (file_size < kHeaderBytes) {
    Report(c, in, "header", "the file holds %d of the %d header bytes; no pages are read",
           file_size, kHeaderBytes);
    t.ChunksInFile = t.PMSpriteStart = t.PMSoundStart = 0;
    return 0;
  }
  if (t.ChunksInFile < 0) {
    Report(c, in, "header", "page count %d is negative; taken as 0", t.ChunksInFile);
    t.ChunksInFile = 0;
  }
  const int32_t table_count = t.ChunksInFile;
  // At most 6 + 6 * 32767 bytes: no overflow.
  const int32_t table_end = kHeaderBytes + (kOffsetFieldBytes + kLengthFieldBytes) * table_count;
  if (table_end > file_size) {
    const int32_t lengths_start = kHeaderBytes + kOffsetFieldBytes * table_count;
    const int32_t kept =
        file_size < lengths_start ? 0 : (file_size - lengths_start) / kLengthFieldBytes;
    Report(c, in, "header",
           "the tables of %d pages need %d bytes, the file holds %d; pages kept: %d", table_count,
           table_end, file_size, kept);
    t.ChunksInFile = kept;
  }
  const int32_t count = t.ChunksInFile;
  if (!(0 <= t.PMSpriteStart && t.PMSpriteStart <= t.PMSoundStart && t.PMSoundStart <= count)) {
    const int32_t sprite_start = std::clamp(t.PMSpriteStart, 0, count);
    const int32_t sound_start = std::clamp(t.PMSoundStart, sprite_start, count);
    Report(c, in, "header",
           "sprite start %d and sound start %d are out of order or beyond the %d pages; taken as "
           "%d and %d",
           t.PMSpriteStart, t.PMSoundStart, count, sprite_start, sound_start);
    t.PMSpriteStart = sprite_start;
    t.PMSoundStart = sound_start;
  }
  return table_count;
}

// Reads the offset and the stored length of the first ChunksInFile pages of
// tables laid out for `table_count` pages; gives the stored lengths.
Table<int16_t> ReadTables(PageTables& t, InputFile& in, int32_t table_count) {
  t.PMPages.Reset(t.ChunksInFile);
  t.PMOffsets.Reset(t.ChunksInFile);
  t.PMLengths.Reset(t.ChunksInFile);
  Table<int16_t> stored;
  stored.Reset(t.ChunksInFile);
  in.ReadSeek(kHeaderBytes, SEEK_SET);
  for (int32_t& offset : t.PMOffsets) offset = in.ReadInt32();
  in.ReadSeek(kHeaderBytes + int64_t{kOffsetFieldBytes} * table_count, SEEK_SET);
  for (int32_t i = 0; i < t.ChunksInFile; ++i) {
    stored[i] = in.ReadInt16();
    t.PMLengths[i] = AlignedLength(stored[i]);
  }
  return stored;
}

// Whether page i can be read at all; reports it and marks it absent when not.
bool PageLiesInFile(Conversion& c, PageTables& t, const InputFile& in, int32_t i, int16_t stored,
                    int32_t file_size) {
  const std::string item = PageItem(i);
  const int32_t offset = t.PMOffsets[i];
  int32_t& length = t.PMLengths[i];
  if (length < 0) {
    Report(c, in, item, "negative length %d; the page is taken as absent", stored);
  } else if (offset < 0) {
    Report(c, in, item, "offset 0x%" PRIx32 " lies at or beyond 2^31; the page is taken as absent",
           static_cast<uint32_t>(offset));
  } else if (offset >= file_size && BeyondOffsets(in)) {
    Report(c, in, item,
           "offset 0x%" PRIx32
           " lies beyond what a 32-bit offset reaches; the page is taken as absent",
           static_cast<uint32_t>(offset));
  } else if (offset >= file_size) {
    Report(c, in, item,
           "offset 0x%" PRIx32
           " lies at or past the end of the file (%d bytes); the page is taken as absent",
           static_cast<uint32_t>(offset), file_size);
  } else {
    return true;
  }
  length = 0;
  return false;
}

// Logs page i and, but for a sprite page, makes its buffer; the bytes are read
// with all the others. A sprite page is read when it is drawn (DrawSprites).
void LoadPage(Conversion& c, PageTables& t, int32_t i, std::vector<InputFile::Range>& reads) {
  c.log.put("Reading chunk ", i, " (", Log::Hex{static_cast<uint32_t>(t.PMOffsets[i])}, ":",
            t.PMLengths[i], ")...");
  const bool sprite = t.PMSpriteStart <= i && i < t.PMSoundStart;
  if (!sprite) {
    ResultBytes& page = t.PMPages[i];  // filled whole by the reads below
    WarmHeapFor(static_cast<std::size_t>(t.PMLengths[i]));
    page.resize(static_cast<std::size_t>(t.PMLengths[i]));
    reads.push_back({t.PMOffsets[i], page});
  }
  c.log.line("done");
}

}  // namespace

void LoadPageTable(Conversion& c, PageTables& t, InputFile& in) {
  t = PageTables{};
  const int32_t file_size = ReadLength(c, in);
  in.ReadSeek(0, SEEK_SET);
  t.ChunksInFile = in.ReadInt16();
  t.PMSpriteStart = in.ReadInt16();
  t.PMSoundStart = in.ReadInt16();
  c.log.printf("ChunksInFile: %d, PMSpriteStart: %d, PMSoundStart: %d, SPR_TOTAL: %d\n",
               t.ChunksInFile, t.PMSpriteStart, t.PMSoundStart, c.variant.SPR_TOTAL);

  const int32_t table_count = BringHeaderIntoRange(c, t, in, file_size);
  const Table<int16_t> stored = ReadTables(t, in, table_count);

  // Pages may lie in the file in any order: they are read together, in file
  // order, each byte once and straight into the pages' buffers.
  std::vector<InputFile::Range> reads;
  for (int32_t i = 0; i < t.ChunksInFile; ++i) {
    const int16_t length = stored[i];
    if (t.PMLengths[i] == 0) continue;
    if (!PageLiesInFile(c, t, in, i, length, file_size)) continue;
    const int32_t offset = t.PMOffsets[i];
    if (length > file_size - offset) {
      // Only what the file holds is kept: no memory and no output for the rest.
      const int32_t held = file_size - offset;  // below length, so below 2^15
      t.PMLengths[i] = (held + 3) & ~int32_t{3};
      Report(c, in, PageItem(i),
             BeyondOffsets(in) ? "its %d bytes run beyond what a 32-bit offset reaches, which "
                                 "covers %d of them; only those are kept"
                               : "its %d bytes run past the end of the file, which holds %d of "
                                 "them; only those are kept",
             length, held);
    }
    LoadPage(c, t, i, reads);
  }
  in.ReadRanges(reads);  // past the end of the file the bytes read as 0
}

std::span<const uint8_t> PM_GetPage(Conversion& c, const PageTables& t, int32_t index) {
  if (index >= t.ChunksInFile || !t.PMPages.holds(index)) {
    c.log.printf("PM_GetPage: Invalid page request");
    return {};
  }
  return t.PMPages[index];
}

}  // namespace unpack

// The map header table: the RLEW tag (16 bits) and 60 map header offsets
// (signed 32 bits each), little-endian; an offset of 0 marks an empty slot.
// The converted table holds, big-endian, 0 for an empty slot and otherwise the
// offset of the map's header in the converted map file: 4 + 48 x k for the
// k-th present slot. The tag is not written.
#include <array>
#include <cstdio>

#include "base/stage_files.hpp"
#include "fileio/byte_order.hpp"
#include "maps/maps.hpp"

namespace unpack {

void process_maphead(Conversion& c, MapTables& maps) {
  auto [in, out] = OpenInputThenOutput(c, "data/original/maphead.", "romfiles/maphead.");
  if (!in.is_open() || !out.is_open()) return;

  // What was read is the truth, whatever the file's size said.
  std::array<uint8_t, kInputMapheadBytes> table;
  in.ReadSeek(0, SEEK_SET);
  const auto length = static_cast<int32_t>(in.ReadBytes(table));
  if (length < kInputMapheadBytes) {
    // The missing offsets read as 0: those slots are empty.
    Report(c, in, "header", "%d bytes, fewer than the %d of the tag and %d map offsets", length,
           kInputMapheadBytes, MAP_TOTAL);
  }
  maps.RLEWtag = LoadLe16(table);
  int32_t present = 0;
  for (int32_t slot = 0; slot < MAP_TOTAL; ++slot) {
    maps.mapstarts[slot] = static_cast<int32_t>(LoadLe32(table, 2 + 4 * std::size_t(slot)));
    if (maps.mapstarts[slot] == 0) {
      out.WriteInt32(0);
    } else {
      out.WriteInt32(static_cast<uint32_t>(ConvertedMapHeaderAt(present)));
      ++present;
    }
  }
  in.CloseRead();
  (void)CloseStageOutput(c, out);
}

}  // namespace unpack

// Map conversion: the map header table and the map file. The table names where
// each of the 60 map slots keeps its stored header in the map file; each map
// has three planes of 4096 16-bit words, of which the first two are stored
// compressed (near/far word copies over RLEW runs, see plane_decoders.hpp) and
// converted. The converted map file holds every present map in one fixed,
// uncompressed, big-endian layout, and the converted table points into it.
#pragma once

#include <cstdint>
#include <span>

#include "base/conversion.hpp"
#include "fileio/byte_stream.hpp"
#include "maps/maps_tables.hpp"

namespace unpack {

// Stage 2: "data/original/maphead.EXT" to "romfiles/maphead.EXT". Sets the
// RLEW tag and the map header offsets for stage 3.
void process_maphead(Conversion& c, MapTables& maps);

// Stage 3: "data/original/gamemaps.EXT" to "romfiles/gamemaps.EXT". Loads and
// expands every present map, then writes them all.
void process_gamemaps(Conversion& c, MapTables& maps);

// Expands planes 0 and 1 of a present slot whose MapHeader is loaded, from
// `compressed`: the bytes of each plane that the input map file `in` (of
// `in_length` bytes) holds, read already; empty for a plane that could not be
// read, which is reported.
void CA_CacheMap(Conversion& c, MapTables& maps, int slot, const InputFile& in, int64_t in_length,
                 std::span<const std::span<const uint8_t>, MAP_PLANES> compressed);

}  // namespace unpack

// Sample maps: rooms carved out of walls, joined by corridors with doors, and
// objects placed on the floor; some slots left empty, some maps not 64 x 64,
// names with bytes after their terminating zero.
#pragma once

#include <random>

#include "maps/gamemaps_writer.hpp"

namespace unpack::sample {

// One map's two planes (walls and floors; objects) and a sparse third plane.
MapContent MakeSampleMap(std::mt19937_64& random, int number);

// A whole table of maps with empty slots and gaps among the 60.
MapSet MakeSampleMaps(std::mt19937_64& random);

}  // namespace unpack::sample

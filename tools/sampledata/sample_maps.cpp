#include "tools/sampledata/sample_maps.hpp"

#include <cstdio>
#include <cstring>

namespace unpack::sample {
namespace {

constexpr int kSide = 64;

// Plane 0 values: walls 1 to 63, doors 70 and 71 (across and along), floor
// areas from 100 (the corridors) and 101 on (one per room).
constexpr uint16_t kCorridor = 100;
constexpr uint16_t kFirstRoomArea = 101;
constexpr uint16_t kDoor = 70;
// Plane 1 values: a start spot (1 to 4, its facing), static objects and guards.
constexpr uint16_t kStart = 1;
constexpr uint16_t kFirstObject = 10;
constexpr uint16_t kFirstGuard = 200;

struct Room {
  int x, y, w, h;
  int cx() const { return x + w / 2; }
  int cy() const { return y + h / 2; }
};

int Uniform(std::mt19937_64& random, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(random);
}

uint16_t& At(std::vector<uint16_t>& plane, int x, int y) {
  return plane[static_cast<std::size_t>(y * kSide + x)];
}

bool IsFloor(uint16_t tile) {
  return tile >= kCorridor;
}

// An L-shaped corridor from one room's centre to another's; a door where it
// leaves a room.
void Corridor(std::vector<uint16_t>& walls, const Room& from, const Room& to) {
  int x = from.cx();
  int y = from.cy();
  auto step = [&](int nx, int ny) {
    if (!IsFloor(At(walls, nx, ny))) {
      At(walls, nx, ny) = IsFloor(At(walls, x, y)) && At(walls, x, y) != kCorridor
                              ? static_cast<uint16_t>(kDoor + (nx != x ? 0 : 1))
                              : kCorridor;
    }
    x = nx;
    y = ny;
  };
  while (x != to.cx()) step(x + (to.cx() > x ? 1 : -1), y);
  while (y != to.cy()) step(x, y + (to.cy() > y ? 1 : -1));
}

}  // namespace

MapContent MakeSampleMap(std::mt19937_64& random, int number) {
  MapContent map;
  // Most maps are 64 x 64; some say smaller (the planes are 64 x 64 anyway).
  if (number % 5 == 2) {
    map.width = static_cast<int16_t>(Uniform(random, 20, 63));
    map.height = static_cast<int16_t>(Uniform(random, 20, 63));
  }
  char text[16] = {};
  std::snprintf(text, sizeof text, "Level %d", (number + 1) % 1000);
  std::memcpy(map.name.data(), text, sizeof text);
  // Bytes after the terminating zero, as an editor leaves them.
  for (std::size_t i = std::strlen(text) + 1; i < map.name.size(); i += 3) map.name[i] = 0xCD;

  std::vector<uint16_t> walls(kSide * kSide, static_cast<uint16_t>(Uniform(random, 1, 8)));
  std::vector<uint16_t> objects(kSide * kSide, 0);
  std::vector<Room> rooms;
  const int room_count = Uniform(random, 4, 9);
  for (int r = 0; r < room_count; ++r) {
    Room room{Uniform(random, 1, 50), Uniform(random, 1, 50), Uniform(random, 4, 12),
              Uniform(random, 4, 12)};
    room.w = std::min(room.w, kSide - 1 - room.x);
    room.h = std::min(room.h, kSide - 1 - room.y);
    const uint16_t area = static_cast<uint16_t>(kFirstRoomArea + r);
    for (int y = room.y; y < room.y + room.h; ++y) {
      for (int x = room.x; x < room.x + room.w; ++x) At(walls, x, y) = area;
    }
    rooms.push_back(room);
  }
  for (std::size_t r = 1; r < rooms.size(); ++r) Corridor(walls, rooms[r - 1], rooms[r]);
  // Some wall stretches in another texture.
  for (int stripe = 0; stripe < 6; ++stripe) {
    const int y = Uniform(random, 0, kSide - 1);
    const uint16_t texture = static_cast<uint16_t>(Uniform(random, 9, 63));
    for (int x = 0; x < kSide; ++x) {
      if (!IsFloor(At(walls, x, y)) && (At(walls, x, y) < kDoor)) At(walls, x, y) = texture;
    }
  }

  At(objects, rooms[0].cx(), rooms[0].cy()) = static_cast<uint16_t>(kStart + Uniform(random, 0, 3));
  const int object_count = Uniform(random, 60, 200);
  for (int o = 0; o < object_count; ++o) {
    const int x = Uniform(random, 0, kSide - 1);
    const int y = Uniform(random, 0, kSide - 1);
    if (!IsFloor(At(walls, x, y)) || At(objects, x, y) != 0) continue;
    At(objects, x, y) = o % 3 == 0 ? static_cast<uint16_t>(kFirstGuard + Uniform(random, 0, 35))
                                   : static_cast<uint16_t>(kFirstObject + Uniform(random, 0, 48));
  }

  std::vector<uint16_t> extra(kSide * kSide, 0);
  for (int i = 0; i < 8; ++i) extra[static_cast<std::size_t>(Uniform(random, 0, 4095))] = 0xFFFF;

  map.planes = {std::move(walls), std::move(objects), std::move(extra)};
  return map;
}

MapSet MakeSampleMaps(std::mt19937_64& random) {
  MapSet set;
  // Ten episodes of a few maps each, with the unused slots between them empty.
  int number = 0;
  for (int slot = 0; slot < MAP_TOTAL; ++slot) {
    const bool present = slot % 10 < 6 || slot == 59;
    if (present) set.slots[static_cast<std::size_t>(slot)] = MakeSampleMap(random, number++);
  }
  return set;
}

}  // namespace unpack::sample

// The game variants. The same source converts the data files of four variants
// that differ only in these constants; each program is built with exactly one
// column of this table (see main.cpp).
//
//   constant        meaning                                   kra  krb  gpx  gpy
//   EXTENSION       extension of every data file              kra  krb  gpx  gpy
//   GRCHUNK_TOTAL   graphics chunks                           149  156  169  133
//   PIC_TOTAL       pictures (entries of the picture table)   132  144  147  125
//   PIC_FIRST       chunk index of the first picture            3    3    3    3
//   TILE8_CHUNK     chunk of the 8 x 8 tile block             135  147  150  128
//   TILE8_TOTAL     tiles in that block                        35   35   35   35
//   SPR_TOTAL       capacity of the sprite table              437  437  422  422
#pragma once

#include <array>
#include <cstdint>

namespace unpack {

struct Variant {
  const char* name;       // "kra"
  const char* EXTENSION;  // three letters and a terminating zero byte
  int32_t GRCHUNK_TOTAL;
  int32_t PIC_TOTAL;
  int32_t PIC_FIRST;
  int32_t TILE8_CHUNK;  // always PIC_FIRST + PIC_TOTAL
  int32_t TILE8_TOTAL;
  int32_t SPR_TOTAL;

  // Whether graphics chunk `chunk` holds a picture, or the block of 8 x 8 tiles.
  constexpr bool IsPictureChunk(int32_t chunk) const {
    return chunk >= PIC_FIRST && chunk < TILE8_CHUNK;
  }
  constexpr bool IsTileBlock(int32_t chunk) const { return chunk == TILE8_CHUNK; }
  // The input graphics header: a 24-bit offset for each of the
  // GRCHUNK_TOTAL + 1 chunk starts.
  constexpr int32_t InputGraphicsHeaderBytes() const { return 3 * (GRCHUNK_TOTAL + 1); }
};

// Fixed in every variant.
inline constexpr int32_t MAP_TOTAL = 60;
inline constexpr int32_t MAP_PLANES = 2;
// The input map header table: the RLEW tag (16 bits), then one 32-bit offset
// for each of the MAP_TOTAL slots.
inline constexpr int32_t kInputMapheadBytes = 2 + 4 * MAP_TOTAL;

namespace variants {

inline constexpr Variant kra{"kra", "kra", 149, 132, 3, 135, 35, 437};
inline constexpr Variant krb{"krb", "krb", 156, 144, 3, 147, 35, 437};
inline constexpr Variant gpx{"gpx", "gpx", 169, 147, 3, 150, 35, 422};
inline constexpr Variant gpy{"gpy", "gpy", 133, 125, 3, 128, 35, 422};

// For tests and tools that handle every variant. A program converts with its
// own column only; it looks at the others solely to name the variant of a
// graphics header that has another variant's size.
inline constexpr std::array<const Variant*, 4> kAll{&kra, &krb, &gpx, &gpy};

}  // namespace variants
}  // namespace unpack

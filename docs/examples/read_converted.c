/* Reads one map plane and one sprite from a converted set, with no decoding:
 * every integer of the converted files is big-endian, so the same code runs
 * on any machine. C99 and the standard library only.
 *
 *   read_converted ROMFILES_DIR EXT MAP_SLOT SPRITE
 *
 * Prints plane 0 of the map in slot MAP_SLOT as 64 lines of 64 words (row
 * after row, in hexadecimal), then the bitmap of sprite number SPRITE as 64
 * lines of 64 bytes (line y holds row y of every column; ff is transparent).
 * Exits 1 with a message on standard error when a file or item is missing. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static uint32_t be32(const unsigned char* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

static void fail(const char* what) {
  fprintf(stderr, "read_converted: %s\n", what);
  exit(1);
}

/* Reads `size` bytes at `offset` of DIR/BASE.EXT into `out`. */
static void read_at(const char* dir, const char* base, const char* ext, uint32_t offset, void* out,
                    size_t size) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s.%s", dir, base, ext);
  FILE* file = fopen(path, "rb");
  if (file == NULL) fail(path);
  if (fseek(file, (long)offset, SEEK_SET) != 0 || fread(out, 1, size, file) != size) {
    fail("a file is shorter than its offsets say");
  }
  fclose(file);
}

int main(int argc, char** argv) {
  if (argc != 5) fail("usage: read_converted ROMFILES_DIR EXT MAP_SLOT SPRITE");
  const char *dir = argv[1], *ext = argv[2];
  const uint32_t slot = (uint32_t)strtoul(argv[3], NULL, 10);
  const uint32_t sprite = (uint32_t)strtoul(argv[4], NULL, 10);
  if (slot >= 60) fail("the map header table has 60 slots");

  /* maphead: 60 offsets into gamemaps; 0 marks an empty slot. */
  unsigned char entry[4];
  read_at(dir, "maphead", ext, 4 * slot, entry, 4);
  const uint32_t header_offset = be32(entry);
  if (header_offset == 0) fail("that map slot is empty");

  /* gamemaps: the map's 48-byte header names where its planes lie. */
  unsigned char header[48];
  read_at(dir, "gamemaps", ext, header_offset, header, 48);
  const uint32_t plane0 = be32(header), width = be32(header + 24), height = be32(header + 28);
  static unsigned char plane[8192]; /* 64 x 64 words, 2 bytes each */
  read_at(dir, "gamemaps", ext, plane0, plane, sizeof plane);
  printf("map %u \"%.16s\" %ux%u plane 0:\n", (unsigned)slot, (const char*)(header + 32),
         (unsigned)width, (unsigned)height);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const unsigned char* word = plane + 2 * (64 * y + x);
      printf("%s%04x", x == 0 ? "" : " ", (unsigned)(word[0] << 8 | word[1]));
    }
    printf("\n");
  }

  /* vswap: page count, first sprite page, first sound page, then one offset a page. */
  unsigned char pages[12];
  read_at(dir, "vswap", ext, 0, pages, 12);
  const uint32_t sprite_start = be32(pages + 4), sound_start = be32(pages + 8);
  if (sprite >= sound_start - sprite_start) fail("no such sprite");
  read_at(dir, "vswap", ext, 12 + 4 * (sprite_start + sprite), entry, 4);
  if (be32(entry) == 0) fail("that sprite has no bitmap");
  static unsigned char bitmap[4096]; /* 64 columns of 64 rows, column after column */
  read_at(dir, "vswap", ext, be32(entry), bitmap, sizeof bitmap);
  printf("sprite %u:\n", (unsigned)sprite);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) printf("%s%02x", x == 0 ? "" : " ", bitmap[64 * x + y]);
    printf("\n");
  }
  return 0;
}

// unpack-deflate-floor: the floor of rendering contact sheets, zlib deflating
// the bytes the sheets hold at the settings render gives a colour-mapped
// sheet (level 3, the default strategy and window, unfiltered rows).
//
//   unpack-deflate-floor rows SHEETS_DIR ROWS_DIR
//     writes, for every PNG of SHEETS_DIR, the rows its image data holds (a
//     filter byte and the row's bytes, as deflated), inflated from its IDAT
//     chunks, to ROWS_DIR/NAME.rows;
//   unpack-deflate-floor deflate ROWS_DIR
//     reads every .rows file of ROWS_DIR whole and deflates it into a 64 KiB
//     buffer (render's), and prints the bytes in and out.
//
// bench/floors times the second beside `romfiles-inspect render --jobs 1`.
#include <dirent.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fileio/byte_order.hpp"

namespace {

using unpack::LoadBe32;
using Bytes = std::vector<uint8_t>;

constexpr int kSheetLevel = 3;
constexpr std::size_t kBuffer = 64 * 1024;

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Names(const std::string& dir, const std::string& ending) {
  std::vector<std::string> names;
  if (DIR* folder = opendir(dir.c_str())) {
    while (const dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      if (name.size() > ending.size() && name.ends_with(ending)) names.push_back(name);
    }
    closedir(folder);
  }
  return names;
}

// The inflated image data of a PNG; empty when it is none.
Bytes Rows(const Bytes& png) {
  Bytes idat;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = LoadBe32(png, at);
    if (length > png.size() - at - 12) break;
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
      idat.insert(idat.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
    at += 12 + length;
  }
  Bytes rows;
  z_stream z{};
  if (idat.empty() || inflateInit(&z) != Z_OK) return rows;
  z.next_in = idat.data();
  z.avail_in = static_cast<uInt>(idat.size());
  unsigned char block[kBuffer];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = block;
    z.avail_out = sizeof block;
    status = inflate(&z, Z_NO_FLUSH);
    rows.insert(rows.end(), block, block + (sizeof block - z.avail_out));
  }
  inflateEnd(&z);
  return status == Z_STREAM_END ? rows : Bytes();
}

int WriteRows(const std::string& sheets, const std::string& out) {
  for (const std::string& name : Names(sheets, ".png")) {
    const Bytes rows = Rows(ReadAll(sheets + "/" + name));
    if (rows.empty()) {
      std::fprintf(stderr, "unpack-deflate-floor: %s/%s: no image data\n", sheets.c_str(),
                   name.c_str());
      return 1;
    }
    std::ofstream(out + "/" + name.substr(0, name.size() - 4) + ".rows", std::ios::binary)
        .write(reinterpret_cast<const char*>(rows.data()),
               static_cast<std::streamsize>(rows.size()));
  }
  return 0;
}

int Deflate(const std::string& dir) {
  uint64_t in = 0, out = 0;
  unsigned char block[kBuffer];
  for (const std::string& name : Names(dir, ".rows")) {
    Bytes rows = ReadAll(dir + "/" + name);
    z_stream z{};
    if (deflateInit(&z, kSheetLevel) != Z_OK) return 1;
    z.next_in = rows.data();
    z.avail_in = static_cast<uInt>(rows.size());
    int status = Z_OK;
    while (status == Z_OK) {
      z.next_out = block;
      z.avail_out = sizeof block;
      status = deflate(&z, Z_FINISH);
      out += sizeof block - z.avail_out;
    }
    deflateEnd(&z);
    in += rows.size();
  }
  std::printf("%llu bytes deflated to %llu\n", static_cast<unsigned long long>(in),
              static_cast<unsigned long long>(out));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "rows") == 0) return WriteRows(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "deflate") == 0) return Deflate(argv[2]);
  std::fprintf(stderr,
               "usage: unpack-deflate-floor rows SHEETS_DIR ROWS_DIR\n"
               "       unpack-deflate-floor deflate ROWS_DIR\n");
  return 2;
}

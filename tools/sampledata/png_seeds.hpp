// PNG files for the image loader's fuzz harness (fuzz/fuzz_decode_png.cpp),
// written here without libpng: the image data in stored deflate blocks, the
// checksums computed in this file. One file of each layout the loader takes
// apart: colour-mapped with and without transparency (as exported sprites,
// textures and pictures are), fewer bits a pixel, RGBA (as map tilesets are),
// grey, 16-bit channels, every row filter and Adam7 interlacing.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace unpack::sample {

// Each seed's name and bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> MakePngSeeds();

}  // namespace unpack::sample

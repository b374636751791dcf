// Indexed PNG files for export and import, through libpng's classic API.
//
// Written images are colour-mapped (colour type 3, 8 bits a pixel) so that a
// pixel's byte is its palette index and survives an image editor that keeps
// the colour table. No row filters (they do not suit colour indices); images
// larger than 64 x 64 are deflated at level 1 with run-length matches only,
// smaller ones stored as they are, as thousands of them are written per export.
//
// Read images come back as the file has them: for a colour-mapped file, its
// indices and its colour table (with the tRNS alphas); for any other colour
// type, 8-bit RGBA pixels (grey widened, 16-bit channels reduced).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/romfiles/palette.hpp"

namespace unpack::inspect {

// `indices` row after row, width x height bytes. With `clear`, that index is
// fully transparent (a tRNS entry). Returns "" or the reason it failed.
std::string WriteIndexedPng(const std::filesystem::path& path, int width, int height,
                            std::span<const uint8_t> indices, const Palette& palette,
                            std::optional<uint8_t> clear = std::nullopt);

// 8-bit RGBA pixels row after row (for the map tilesets and contact sheets).
std::string WriteRgbaPng(const std::filesystem::path& path, int width, int height,
                         std::span<const uint8_t> rgba);

struct PngImage {
  uint32_t width = 0, height = 0;
  bool indexed = false;
  std::vector<Rgb> colours;     // indexed: the colour table
  std::vector<uint8_t> alphas;  // indexed: tRNS alpha per entry (255 where the table has none)
  std::vector<uint8_t> pixels;  // indexed: one index a pixel; else RGBA, 4 bytes a pixel
};

// Reads a PNG file whole; nullopt with the reason in `error` ("not a PNG file",
// libpng's message, or the system's for a file that does not open).
std::optional<PngImage> ReadPng(const std::filesystem::path& path, std::string* error);

}  // namespace unpack::inspect

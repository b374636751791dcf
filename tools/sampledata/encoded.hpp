// The encoders' outputs for fixtures: each call returns what the encoder
// (maps/, graphics/, pages/) writes, in a vector of its own size, or throws
// std::runtime_error with the text of its fault. Sample sets, fuzz seeds and
// test fixtures are made with them; a test of an encoder calls it directly.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/variants.hpp"
#include "graphics/vgagraph_writer.hpp"
#include "maps/gamemaps_writer.hpp"
#include "pages/pages_tables.hpp"
#include "pages/vswap_writer.hpp"

namespace unpack::sample {

std::vector<uint16_t> Rlew(std::span<const uint16_t> words, uint16_t tag);
std::vector<uint8_t> Nearfar(std::span<const uint16_t> words);
std::vector<uint8_t> StoredPlane(std::span<const uint16_t> plane, uint16_t tag,
                                 uint16_t word0 = kPlaneWord0);
StoredMap Stored(const MapContent& map, uint16_t tag);
EncodedMaps Maps(uint16_t tag, std::span<const std::optional<StoredMap>> slots);
EncodedMaps Maps(const MapSet& set);

std::vector<uint8_t> Huffman(std::span<const uint8_t> data, const HuffmanTree& tree);
std::vector<uint8_t> Planar(std::span<const uint8_t> linear, int32_t width, int32_t height);
std::vector<uint8_t> PlanarTiles(std::span<const uint8_t> linear);
GraphicsFiles Graphics(std::span<const std::vector<uint8_t>> chunks, const Variant& variant);

std::vector<uint8_t> Compiled(std::span<const uint8_t, SPRITE_BITMAP_BYTES> bitmap,
                              uint8_t unread = 0);
EncodedPageFile Pages(const PageFileLayout& layout,
                      std::span<const std::size_t> storage_order = {});

}  // namespace unpack::sample

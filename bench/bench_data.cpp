/*
 * Builds benchmark inputs in memory, pairing encoded data with what is needed to decode it.
 * LoadSampleInputs makes one sample set and derives map planes, graphics chunks, planar pictures
 * and sprites from it. MakeLongCodeInputs instead encodes pseudo-random blocks with a tree built
 * from steeply falling frequencies. Each result carries the dictionary that belongs to its chunks,
 * so the two must stay together.
 */
#include "bench/bench_data.hpp"

#include <cmath>
#include <random>

#include "base/converted_layout.hpp"
#include "fileio/byte_order.hpp"
#include "graphics/chunk_encoders.hpp"
#include "graphics/vgagraph_writer.hpp"
#include "maps/gamemaps_writer.hpp"
#include "tools/sampledata/encoded.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace unpack::bench {
namespace {

constexpr int32_t kTileSide = 8;
constexpr std::size_t kTileBytes = 64;

void AddMapPlanes(const MapSet& maps, SampleInputs& inputs) {
  inputs.rlew_tag = maps.rlew_tag;
  for (const std::optional<MapContent>& map : maps.slots) {
    if (!map) continue;
    for (int plane = 0; plane < MAP_PLANES; ++plane) {
      const std::vector<uint16_t>& words = map->planes[static_cast<std::size_t>(plane)];
      const std::vector<uint8_t> stored = sample::StoredPlane(words, maps.rlew_tag);
      MapPlaneStreams streams;
      // The stored plane opens with its expanded length as a 16-bit word; only the bytes after it
      // go into nearfar.
      streams.expanded_bytes = LoadLe16(stored);
      streams.nearfar.assign(stored.begin() + 2, stored.end());
      streams.rlew = sample::Rlew(words, maps.rlew_tag);
      inputs.planes.push_back(std::move(streams));
    }
  }
}

void AddGraphics(const std::vector<std::vector<uint8_t>>& chunks, const Variant& variant,
                 SampleInputs& inputs) {
  const GraphicsFiles files = sample::Graphics(chunks, variant);
  inputs.dictionary = files.tree.nodes;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    // Chunk i runs from starts[i] up to starts[i + 1], so starts needs one entry more than there
    // are chunks. The first 4 bytes are left out, except for the tile chunk, which is taken from
    // its start.
    const auto first = files.vgagraph.begin() + files.starts[i];
    const auto last = files.vgagraph.begin() + files.starts[i + 1];
    const bool tiles = static_cast<int32_t>(i) == variant.TILE8_CHUNK;
    inputs.chunks.push_back(
        {{first + (tiles ? 0 : 4), last}, static_cast<int32_t>(chunks[i].size())});
  }

  for (int32_t p = 0; p < variant.PIC_TOTAL; ++p) {
    const auto [width, height] =
        PictureSizeAt(chunks[0], static_cast<std::size_t>(p)).value_or(PicSize{});
    // An entry the table does not hold reads as 0 x 0 and is skipped here, as is a width such as
    // 10 that 4 does not divide.
    if (width % 4 != 0 || width == 0 || height == 0) continue;
    const std::vector<uint8_t>& linear = chunks[static_cast<std::size_t>(variant.PIC_FIRST + p)];
    inputs.pictures.push_back({sample::Planar(linear, width, height), width, height});
  }
  const std::vector<uint8_t> tiles =
      sample::PlanarTiles(chunks[static_cast<std::size_t>(variant.TILE8_CHUNK)]);
  // Takes whole tiles only: 130 bytes would give tiles at 0 and 64 and drop the last 2 bytes.
  for (std::size_t at = 0; at + kTileBytes <= tiles.size(); at += kTileBytes) {
    inputs.pictures.push_back({{tiles.begin() + static_cast<std::ptrdiff_t>(at),
                                tiles.begin() + static_cast<std::ptrdiff_t>(at + kTileBytes)},
                               kTileSide,
                               kTileSide});
  }
}

}  // namespace

LongCodeInputs MakeLongCodeInputs() {
  constexpr int kBlocks = 16;
  constexpr std::size_t kBlockBytes = 16 * 1024;
  constexpr double kLightestInBits = 20;  // the rarest byte is 2^-20 as frequent as the commonest
  std::array<uint64_t, 256> frequencies{};
  // Falls from 2^40 for byte 0 to 2^20 for byte 255, so no frequency reaches zero.
  for (std::size_t byte = 0; byte < frequencies.size(); ++byte) {
    frequencies[byte] =
        static_cast<uint64_t>(std::exp2(40 - kLightestInBits * static_cast<double>(byte) / 255));
  }
  const HuffmanTree tree = BuildHuffmanTree(frequencies);
  LongCodeInputs inputs;
  inputs.dictionary = tree.nodes;
  std::mt19937_64 random(14);
  uint64_t code_bits = 0;
  for (int b = 0; b < kBlocks; ++b) {
    std::vector<uint8_t> block(kBlockBytes);
    for (uint8_t& byte : block) {
      // Drawn evenly rather than by the frequencies, so bytes with long codes are as likely as
      // those with short ones, which raises the mean code length.
      byte = static_cast<uint8_t>(random());
      code_bits += tree.codes[byte].size();
    }
    inputs.chunks.push_back({sample::Huffman(block, tree), static_cast<int32_t>(kBlockBytes)});
  }
  inputs.mean_code_bits = static_cast<double>(code_bits) / (kBlocks * kBlockBytes);
  return inputs;
}

SampleInputs LoadSampleInputs(const Variant& variant) {
  const sample::SampleSet set = sample::MakeSampleSet(variant);
  SampleInputs inputs;
  AddMapPlanes(set.maps, inputs);
  AddGraphics(set.graphics_chunks, variant, inputs);
  // Both lists skip empty slots alike, so entry i of one matches entry i of the other.
  for (const std::optional<SpriteBitmap>& sprite : set.pages.sprites) {
    if (!sprite) continue;
    inputs.sprite_pages.push_back(sample::Compiled(*sprite));
    inputs.sprites.push_back(*sprite);
  }
  return inputs;
}

}  // namespace unpack::bench

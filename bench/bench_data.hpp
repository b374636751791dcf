// Benchmarks: the throughput of each decoder on the sample data set, measured
// beside a plain reference decoder (and, for the map decoders, a memcpy of the
// same output) in the same run, so that every figure reads as a ratio; and
// `convert`, a script that times whole conversions against a copy of their
// output. Nothing here is part of the programs.
//
// This header: the decoders' inputs, taken from the sample data set of one
// variant as make-sample-data writes it.
#pragma once

#include <cstdint>
#include <vector>

#include "base/variants.hpp"
#include "graphics/chunk_decoders.hpp"
#include "pages/pages_tables.hpp"

namespace unpack::bench {

// One stored map plane, split into its two layers.
struct MapPlaneStreams {
  std::vector<uint8_t> nearfar;  // the near/far stream (after E)
  uint16_t expanded_bytes = 0;   // E
  std::vector<uint16_t> rlew;    // the RLEW stream (the near/far expansion from word 1 on)
};

// One Huffman-coded graphics chunk.
struct HuffChunk {
  std::vector<uint8_t> huffman;  // the coded bytes, after any length prefix
  int32_t length = 0;            // bytes it expands to
};

struct PlanarPicture {
  std::vector<uint8_t> bytes;  // width x height bytes, planar
  int32_t width = 0;
  int32_t height = 0;
};

// Huffman-coded blocks of a dictionary with long codes: byte frequencies that
// fall geometrically give codes of 4 to some 24 bits, and the blocks use every
// byte value alike, so most of their codes are longer than the lookup window.
struct LongCodeInputs {
  HuffDictionary dictionary{};
  std::vector<HuffChunk> chunks;
  double mean_code_bits = 0;
};

LongCodeInputs MakeLongCodeInputs();

struct SampleInputs {
  uint16_t rlew_tag = 0;
  std::vector<MapPlaneStreams> planes;  // planes 0 and 1 of every sample map
  HuffDictionary dictionary{};
  std::vector<HuffChunk> chunks;        // every graphics chunk
  std::vector<PlanarPicture> pictures;  // every picture that is stored planar, and each tile
  std::vector<std::vector<uint8_t>> sprite_pages;  // every compiled sprite
  std::vector<SpriteBitmap> sprites;               // what each draws
};

SampleInputs LoadSampleInputs(const Variant& variant);

}  // namespace unpack::bench

// The sample data set: stated content for every input file of a variant, and
// the encoders that turn it into the files under "data/original/". Tests check
// converted files against this content; the README's sample run converts it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/variants.hpp"
#include "maps/gamemaps_writer.hpp"
#include "tools/sampledata/sample_pages.hpp"
#include "tools/sampledata/sample_size.hpp"

namespace unpack::sample {

struct SampleSet {
  std::vector<uint32_t> audio_words;  // the audio header
  MapSet maps;                        // the map header table and map file
  // Every graphics chunk as the converter writes it: pictures and tiles linear.
  std::vector<std::vector<uint8_t>> graphics_chunks;
  PageFileContent pages;  // the page file
};

// Realistic content for every file of the variant, the same for the same seed.
SampleSet MakeSampleSet(const Variant& variant, uint64_t seed = 1,
                        SampleSize size = SampleSize::kFull);

struct EncodedFile {
  std::string base_name;  // "audiohed"; the file is data/original/<base>.<EXT>
  std::vector<uint8_t> bytes;
};

// Where the page file stores its pages: in page order, or shuffled, so that a
// reader meets them in no order at all.
enum class PageOrder { kPageOrder, kShuffled };

// Where the map file stores its maps: each map's planes and then its header,
// in slot order; or every stored header and plane at a place of its own, in a
// shuffled order (the table and the headers point at them wherever they lie).
enum class MapOrder { kSlotOrder, kShuffled };

// The maps of `set` as EncodeMaps stores them, but with every stored header and
// plane at a place of its own, in a shuffled order from a fixed seed.
EncodedMaps ShuffledMapFiles(const MapSet& set);

// Throws std::runtime_error, with the encoder's fault, for content that the
// files cannot hold.
std::vector<EncodedFile> EncodeSampleSet(const SampleSet& set, const Variant& variant,
                                         PageOrder page_order = PageOrder::kPageOrder,
                                         MapOrder map_order = MapOrder::kSlotOrder);

// Writes the encoded files to root/data/original/ and creates root/romfiles/.
void WriteSampleSet(const SampleSet& set, const Variant& variant, const std::filesystem::path& root,
                    PageOrder page_order = PageOrder::kPageOrder,
                    MapOrder map_order = MapOrder::kSlotOrder);

// Writes one file whole; throws std::runtime_error when it cannot.
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace unpack::sample

#include "tools/sampledata/sample_set.hpp"

#include <fstream>
#include <random>
#include <stdexcept>

#include "tools/sampledata/audio_encoder.hpp"
#include "tools/sampledata/graphics_encoder.hpp"
#include "tools/sampledata/page_encoder.hpp"
#include "tools/sampledata/sample_maps.hpp"

namespace unpack::sample {
namespace {

// An audio header as the game has it: the start of each sound in the audio
// data file, rising, and the data's total length last.
std::vector<uint32_t> MakeAudioWords(std::mt19937_64& random) {
  std::vector<uint32_t> words;
  uint32_t offset = 0;
  for (int sound = 0; sound < 288; ++sound) {
    words.push_back(offset);
    offset += static_cast<uint32_t>(random() % 3000);
  }
  words.push_back(offset);
  return words;
}

}  // namespace

SampleSet MakeSampleSet(const Variant& variant, uint64_t seed, SampleSize size) {
  std::mt19937_64 random(seed);
  SampleSet set;
  set.audio_words = MakeAudioWords(random);
  set.maps = MakeSampleMaps(random);
  set.graphics_chunks = MakeGraphicsChunks(variant, random, size);
  set.pages = MakeSamplePages(variant, random, size);
  return set;
}

std::vector<EncodedFile> EncodeSampleSet(const SampleSet& set, const Variant& variant,
                                         PageOrder page_order) {
  std::vector<EncodedFile> files;
  files.push_back({"audiohed", EncodeAudioHeader(set.audio_words)});
  EncodedMaps maps = EncodeMaps(set.maps);
  files.push_back({"maphead", std::move(maps.maphead)});
  files.push_back({"gamemaps", std::move(maps.gamemaps)});
  GraphicsFiles graphics = EncodeGraphics(set.graphics_chunks, variant);
  files.push_back({"vgahead", std::move(graphics.vgahead)});
  files.push_back({"vgadict", std::move(graphics.vgadict)});
  files.push_back({"vgagraph", std::move(graphics.vgagraph)});
  const PageFileLayout pages = LayOutPageFile(set.pages);
  const std::vector<std::size_t> order = page_order == PageOrder::kShuffled
                                             ? ShuffledStorageOrder(pages.pages.size())
                                             : std::vector<std::size_t>();
  files.push_back({"vswap", EncodePageFile(pages, order).bytes});
  return files;
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

void WriteSampleSet(const SampleSet& set, const Variant& variant, const std::filesystem::path& root,
                    PageOrder page_order) {
  const std::filesystem::path inputs = root / "data" / "original";
  std::filesystem::create_directories(inputs);
  std::filesystem::create_directories(root / "romfiles");
  for (const EncodedFile& file : EncodeSampleSet(set, variant, page_order)) {
    WriteFileBytes(inputs / (file.base_name + "." + variant.EXTENSION), file.bytes);
  }
}

}  // namespace unpack::sample

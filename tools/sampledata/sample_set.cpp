/*
 * Makes a full set of sample game data from one seed, encodes it as named files and writes them
 * below a root directory. MakeSampleSet holds the content unencoded, so EncodeSampleSet can store
 * the same set with its maps and pages in regular or shuffled order. ShuffledMapFiles is the map
 * encoder for the shuffled case; the regular one and the other formats come from the shared
 * encoders.
 */
#include "tools/sampledata/sample_set.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>

#include "audio/audiohed_writer.hpp"
#include "tools/sampledata/byte_builder.hpp"
#include "tools/sampledata/encoded.hpp"
#include "tools/sampledata/sample_graphics.hpp"
#include "tools/sampledata/sample_maps.hpp"

namespace unpack::sample {
namespace {

// An audio header as the game has it: the start of each sound in the audio
// data file, rising, and the data's total length last.
std::vector<uint32_t> MakeAudioWords(std::mt19937_64& random) {
  std::vector<uint32_t> words;
  uint32_t offset = 0;
  // 288 starts and the total make 289 words. A sound may have length 0, in which case two
  // neighbouring words are equal.
  for (int sound = 0; sound < 288; ++sound) {
    words.push_back(offset);
    offset += static_cast<uint32_t>(random() % 3000);
  }
  words.push_back(offset);
  return words;
}

// One stored header (plane -1) or stored plane of a map, as the shuffled map
// file places it.
struct MapItem {
  std::size_t slot;
  int plane;
};

constexpr int kHeaderItem = -1;
// Three 4-byte offsets, three 2-byte lengths, two 2-byte sizes and a 16-byte name. It must equal
// what the writing loop below puts out for a header, or the later offsets would be wrong.
constexpr std::size_t kStoredHeaderBytes = 38;

}  // namespace

EncodedMaps ShuffledMapFiles(const MapSet& set) {
  std::array<std::optional<StoredMap>, MAP_TOTAL> stored;
  std::vector<MapItem> items;
  for (std::size_t slot = 0; slot < MAP_TOTAL; ++slot) {
    if (!set.slots[slot]) continue;
    stored[slot] = Stored(*set.slots[slot], set.rlew_tag);
    items.push_back({slot, kHeaderItem});
    for (int plane = 0; plane < 3; ++plane) {
      // An empty plane gets no item, so its header keeps offset 0 and length 0.
      if (!stored[slot]->planes[plane].empty()) items.push_back({slot, plane});
    }
  }
  std::mt19937_64 random(0x3A95);
  std::shuffle(items.begin(), items.end(), random);

  // Where each item lies, first: a header names planes that may come after it.
  const std::string_view signature = "MAPFILE1";
  EncodedMaps encoded;
  std::array<std::array<uint32_t, 3>, MAP_TOTAL> plane_offsets{};
  // The first item follows the signature, at offset 8.
  std::size_t at = signature.size();
  for (const MapItem& item : items) {
    if (item.plane == kHeaderItem) {
      encoded.header_offsets[item.slot] = static_cast<int32_t>(at);
      at += kStoredHeaderBytes;
    } else {
      plane_offsets[item.slot][item.plane] = static_cast<uint32_t>(at);
      at += stored[item.slot]->planes[item.plane].size();
    }
  }

  ByteBuilder file;
  for (const char c : signature) file.u8(static_cast<uint8_t>(c));
  // The same order as in the loop above, and the same byte count for each item; the offsets hold
  // only while both loops agree.
  for (const MapItem& item : items) {
    const StoredMap& map = *stored[item.slot];
    if (item.plane != kHeaderItem) {
      file.bytes(map.planes[item.plane]);
      continue;
    }
    for (const uint32_t offset : plane_offsets[item.slot]) file.le32(offset);
    for (const auto& plane : map.planes) file.le16(static_cast<uint32_t>(plane.size()));
    file.le16(static_cast<uint16_t>(map.width)).le16(static_cast<uint16_t>(map.height));
    file.bytes(map.name);
  }
  encoded.gamemaps = file.take();

  ByteBuilder table;
  // The tag must be the one the planes were stored with, followed by an offset for each slot,
  // empty ones included.
  table.le16(set.rlew_tag);
  for (const int32_t offset : encoded.header_offsets) table.le32(static_cast<uint32_t>(offset));
  encoded.maphead = table.take();
  return encoded;
}

SampleSet MakeSampleSet(const Variant& variant, uint64_t seed, SampleSize size) {
  // One generator runs through all four steps, so an extra draw in one changes the content of
  // those after it. Audio and maps come first and take neither variant nor size, so a seed gives
  // the same ones for all variants and sizes.
  std::mt19937_64 random(seed);
  SampleSet set;
  set.audio_words = MakeAudioWords(random);
  set.maps = MakeSampleMaps(random);
  set.graphics_chunks = MakeGraphicsChunks(variant, random, size);
  set.pages = MakeSamplePages(variant, random, size);
  return set;
}

std::vector<EncodedFile> EncodeSampleSet(const SampleSet& set, const Variant& variant,
                                         PageOrder page_order, MapOrder map_order) {
  std::vector<EncodedFile> files;
  files.push_back({"audiohed", EncodeAudioHeader(set.audio_words)});
  EncodedMaps maps = map_order == MapOrder::kShuffled ? ShuffledMapFiles(set.maps) : Maps(set.maps);
  files.push_back({"maphead", std::move(maps.maphead)});
  files.push_back({"gamemaps", std::move(maps.gamemaps)});
  GraphicsFiles graphics = Graphics(set.graphics_chunks, variant);
  files.push_back({"vgahead", std::move(graphics.vgahead)});
  files.push_back({"vgadict", std::move(graphics.vgadict)});
  files.push_back({"vgagraph", std::move(graphics.vgagraph)});
  const PageFileLayout pages = LayOutPageFile(set.pages);
  // An empty order stands for page order.
  const std::vector<std::size_t> order = page_order == PageOrder::kShuffled
                                             ? ShuffledStorageOrder(pages.pages.size())
                                             : std::vector<std::size_t>();
  files.push_back({"vswap", Pages(pages, order).bytes});
  return files;
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // The stream does not throw by itself, so a failed open or write is noticed here; flushing first
  // brings out errors of bytes still buffered.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

void WriteSampleSet(const SampleSet& set, const Variant& variant, const std::filesystem::path& root,
                    PageOrder page_order, MapOrder map_order) {
  const std::filesystem::path inputs = root / "data" / "original";
  // An output stream does not create directories, so they have to exist before the first file is
  // opened. Directories already there are no error.
  std::filesystem::create_directories(inputs);
  std::filesystem::create_directories(root / "romfiles");
  // The whole set is encoded before the first file is written, so a failure in encoding leaves
  // existing files untouched; a failed write leaves the files before it in place.
  for (const EncodedFile& file : EncodeSampleSet(set, variant, page_order, map_order)) {
    WriteFileBytes(inputs / (file.base_name + "." + variant.EXTENSION), file.bytes);
  }
}

}  // namespace unpack::sample

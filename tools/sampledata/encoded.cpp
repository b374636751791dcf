/*
 * Runs the encoders and turns a failed result into an exception that carries the fault's text.
 * Some wrappers allocate a buffer for the encoder to fill and, where its size was only an upper
 * bound, cut it to the reported length. Others get a result that owns its data and move that data
 * out. Except in PlanarTiles, ok() is tested before the data is used.
 */
#include "tools/sampledata/encoded.hpp"

#include <array>
#include <stdexcept>
#include <string>

#include "graphics/chunk_encoders.hpp"
#include "maps/plane_encoders.hpp"
#include "pages/sprite_compiler.hpp"

namespace unpack::sample {
namespace {

// Being noreturn, it lets callers read the result straight after the check without an else branch.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what);
}

}  // namespace

std::vector<uint16_t> Rlew(std::span<const uint16_t> words, uint16_t tag) {
  // The bound depends on the word count alone, so the buffer starts at the worst case and is cut
  // to result.words afterwards.
  std::vector<uint16_t> out(RlewCompressBound(words.size()));
  const RlewEncodeResult result = RlewCompress(words, out, tag);
  if (!result.ok()) Fail(RlewEncodeFaultText(result.fault));
  out.resize(result.words);
  return out;
}

std::vector<uint8_t> Nearfar(std::span<const uint16_t> words) {
  std::vector<uint8_t> out(NearfarCompressBound(words.size()));
  const NearfarEncodeResult result = NearfarCompress(words, out);
  if (!result.ok()) Fail(NearfarEncodeFaultText(result.fault));
  out.resize(result.bytes);
  return out;
}

std::vector<uint8_t> StoredPlane(std::span<const uint16_t> plane, uint16_t tag, uint16_t word0) {
  // This buffer has a fixed size, whatever the plane's length.
  std::vector<uint8_t> out(kStoredPlaneMostBytes);
  const PlaneEncodeResult result = EncodeMapPlane(plane, tag, out, word0);
  if (!result.ok()) Fail(PlaneEncodeFaultText(result));
  out.resize(result.bytes);
  return out;
}

StoredMap Stored(const MapContent& map, uint16_t tag) {
  StoredMapResult result = CompressMap(map, tag);
  if (!result.ok()) {
    Fail("plane " + std::to_string(result.fault.plane) + ": " + MapFaultText(result.fault));
  }
  return std::move(result.map);
}

namespace {

// Shared by both Maps overloads. It takes the result by value so that the files can be moved out,
// and names the slot and plane before the fault's text.
EncodedMaps Unwrapped(MapFilesResult result) {
  if (!result.ok()) {
    Fail("map " + std::to_string(result.fault.slot) + " plane " +
         std::to_string(result.fault.plane) + ": " + MapFaultText(result.fault));
  }
  return std::move(result.files);
}

}  // namespace

EncodedMaps Maps(uint16_t tag, std::span<const std::optional<StoredMap>> slots) {
  return Unwrapped(EncodeMapFiles(tag, slots));
}

EncodedMaps Maps(const MapSet& set) {
  return Unwrapped(EncodeMaps(set));
}

std::vector<uint8_t> Huffman(std::span<const uint8_t> data, const HuffmanTree& tree) {
  // The byte counts and the tree's code lengths give the coded size beforehand. Nothing is trimmed
  // afterwards, so this must be the exact size.
  std::vector<uint8_t> out(HuffCodedBytes(CountBytes(data), tree));
  const HuffEncodeResult result = HuffmanEncode(data, tree, out);
  if (!result.ok()) Fail(HuffEncodeFaultText(result));
  return out;
}

std::vector<uint8_t> Planar(std::span<const uint8_t> linear, int32_t width, int32_t height) {
  // Planarising only reorders pixels, so the output has the input's size.
  std::vector<uint8_t> out(linear.size());
  const PlanarResult result = Planarise(linear, out, width, height);
  if (!result.ok()) Fail(PlanarFaultText(result.fault, width, height, linear.size()));
  return out;
}

std::vector<uint8_t> PlanarTiles(std::span<const uint8_t> linear) {
  std::vector<uint8_t> out(linear.size());
  (void)PlanariseTiles(linear, out);  // the sizes agree
  return out;
}

GraphicsFiles Graphics(std::span<const std::vector<uint8_t>> chunks, const Variant& variant) {
  GraphicsResult result = EncodeGraphics(chunks, variant);
  if (!result.ok()) Fail(GraphicsFaultText(result, variant));
  return std::move(result.files);
}

std::vector<uint8_t> Compiled(std::span<const uint8_t, SPRITE_BITMAP_BYTES> bitmap,
                              uint8_t unread) {
  // Left uninitialised: only the first result.bytes bytes, which the encoder reports as written,
  // are copied out.
  std::array<uint8_t, kCompiledSpriteMostBytes> page;
  const SpriteCompileResult result = CompileSprite(bitmap, page, unread);
  if (!result.ok()) Fail(SpriteCompileFaultText(result.fault));
  return {page.begin(), page.begin() + static_cast<std::ptrdiff_t>(result.bytes)};
}

EncodedPageFile Pages(const PageFileLayout& layout, std::span<const std::size_t> storage_order) {
  PageFileResult result = EncodePageFile(layout, storage_order);
  if (!result.ok()) Fail(PageFileFaultText(result));
  return std::move(result.file);
}

}  // namespace unpack::sample

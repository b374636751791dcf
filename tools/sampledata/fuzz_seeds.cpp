/*
 * Builds the starting inputs for the fuzz harnesses and writes them out as files. Small helpers
 * make tiny maps, graphics, pages, texts and WAV files. The encoders turn most of that content
 * into file bytes, and FuzzInput packs the bytes together with the integers that go with them.
 * Texts, PNG and WAV files and the audio header go in without FuzzInput. MakeFuzzSeeds gathers all
 * of it in one list, and WriteFuzzSeeds saves each entry under its harness's directory. The random
 * content comes from generators with fixed seeds, so the order of the calls that draw from them is
 * part of the result.
 */
#include "tools/sampledata/fuzz_seeds.hpp"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "audio/audiohed_writer.hpp"
#include "fileio/byte_order.hpp"
#include "pages/sprite_compiler.hpp"
#include "tools/sampledata/encoded.hpp"
#include "tools/sampledata/png_seeds.hpp"
#include "tools/sampledata/sample_graphics.hpp"
#include "tools/sampledata/sample_maps.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace unpack::sample {

// Byte runs gather at the front in call order, wherever the Integer calls stand between them. No
// length is recorded, so a run that something else follows needs its size passed as an Integer
// too, or a size that is known beforehand.
FuzzInput& FuzzInput::Bytes(std::span<const uint8_t> bytes) {
  front_.insert(front_.end(), bytes.begin(), bytes.end());
  return *this;
}

// Stores the distance of `value` from `min` in as few bytes as the range needs, so `min` and `max`
// are part of the layout: changing a bound can change the width and shifts the stored number. For
// 8192 in -4 to 90000 the range is 90004, which takes three bytes, and the stored 8196 (0x2004)
// becomes 04 20 00.
FuzzInput& FuzzInput::Integer(int64_t value, int64_t min, int64_t max) {
  if (value < min || value > max) throw std::invalid_argument("fuzz input integer out of range");
  // Subtracting as unsigned keeps a range as wide as all of int64_t from overflowing; a negative
  // `min` still gives the right distance, as -1 from -8 gives 7.
  const uint64_t range = static_cast<uint64_t>(max) - static_cast<uint64_t>(min);
  const uint64_t stored = static_cast<uint64_t>(value) - static_cast<uint64_t>(min);
  std::vector<uint8_t> bytes;
  // A range of 0 (min equal to max) stores no byte at all. The test on 64 comes first because
  // shifting a 64-bit value by 64 is undefined.
  for (int shift = 0; shift < 64 && (range >> shift) > 0; shift += 8) {
    bytes.push_back(static_cast<uint8_t>(stored >> shift));
  }
  // Each integer stays a group of its own, as Build reverses the order of the groups but not the
  // bytes inside them.
  integers_.push_back(std::move(bytes));
  return *this;
}

// The byte runs come first, then the integers from the last added to the first, so the first
// Integer call ends up at the very end. Integer A, Integer B and Bytes X give X, B, A, each
// integer with its low byte first. The object is left unchanged.
std::vector<uint8_t> FuzzInput::Build() const {
  std::vector<uint8_t> out = front_;
  for (auto it = integers_.rbegin(); it != integers_.rend(); ++it) {
    out.insert(out.end(), it->begin(), it->end());
  }
  return out;
}

namespace {

using Block = std::vector<uint8_t>;

// Low byte first whatever the host's order: the word 0xA7A8 becomes A8 A7.
Block WordBytes(std::span<const uint16_t> words) {
  Block bytes(2 * words.size());
  for (std::size_t i = 0; i < words.size(); ++i) StoreLe16(bytes, 2 * i, words[i]);
  return bytes;
}

// Small graphics content: tiny pictures (one 0 x 0, one 6 pixels wide), a
// tile block of few colours and short other chunks, so that the whole set
// stays a few kilobytes.
std::vector<Block> SmallGraphicsChunks(const Variant& v) {
  // Chunks that nothing below fills stay empty.
  std::vector<Block> chunks(static_cast<std::size_t>(v.GRCHUNK_TOTAL));
  std::vector<PictureSize> sizes;
  for (int32_t i = 0; i < v.PIC_TOTAL; ++i) {
    static constexpr PictureSize kCycle[] = {{8, 4}, {4, 2}, {0, 0}, {6, 2}, {16, 3}};
    // The sizes repeat every five pictures, so picture 5 is 8 x 4 again.
    sizes.push_back(kCycle[i % 5]);
  }
  // Chunk 0 is the size table of the pictures, made from the same `sizes` that set their lengths
  // below; the two must agree.
  chunks[0] = EncodePictureSizes(sizes);
  for (int32_t i = 0; i < v.PIC_TOTAL; ++i) {
    Block& picture = chunks[static_cast<std::size_t>(v.PIC_FIRST + i)];
    // The braces make the product a std::size_t. The 0 x 0 picture leaves its chunk empty, and the
    // loop over its pixels does not run.
    picture.resize(std::size_t{sizes[static_cast<std::size_t>(i)].width} *
                   sizes[static_cast<std::size_t>(i)].height);
    for (std::size_t p = 0; p < picture.size(); ++p) picture[p] = static_cast<uint8_t>(i + p);
  }
  Block& tiles = chunks[static_cast<std::size_t>(v.TILE8_CHUNK)];
  tiles.resize(std::size_t{64} * static_cast<std::size_t>(v.TILE8_TOTAL));
  // p / 64 is the number of the tile, so each tile has a single colour from 0 to 3: tile 5 covers
  // bytes 320 to 383 and is filled with 1.
  for (std::size_t p = 0; p < tiles.size(); ++p) tiles[p] = static_cast<uint8_t>(p / 64 % 4);
  chunks[1] = {1, 2, 3, 4, 5};
  chunks[2] = {9, 9, 9};
  for (int32_t i = v.TILE8_CHUNK + 1; i < v.GRCHUNK_TOTAL; ++i) {
    // Chunk i holds i % 7 bytes, each the low byte of i, so the lengths run from 0 to 6 and a
    // chunk whose number is a multiple of 7 is empty.
    chunks[static_cast<std::size_t>(i)] = Block(static_cast<std::size_t>(i % 7), uint8_t(i));
  }
  return chunks;
}

// Small page files: textures, sprites (a disc, an empty one, a missing one)
// and sounds, some absent.
PageFileContent SmallPages() {
  // The sizes 64 and 130 leave the textures unequal, with an empty one between them; the sounds
  // follow the same pattern with 5 and 33 bytes.
  PageFileContent content;
  content.textures = {Block(64, 0x21), {}, Block(130, 0x33)};
  SpriteBitmap disc;
  disc.fill(kSpriteTransparent);
  for (int x = 0; x < 64; ++x) {
    for (int y = 0; y < 64; ++y) {
      // The bitmap is stored column after column, hence 64 * x + y. The disc is centred on column
      // 20, row 30, and as squared distances stop at 49 it reaches columns 13 to 27 and rows 23 to
      // 37. Its colours x + y run from 41 to 59.
      if ((x - 20) * (x - 20) + (y - 30) * (y - 30) < 50) disc[64 * x + y] = uint8_t(x + y);
    }
  }
  SpriteBitmap empty;
  empty.fill(kSpriteTransparent);
  // The missing sprite is nullopt, while the empty one is a bitmap with every pixel transparent;
  // the two are different cases.
  content.sprites = {disc, std::nullopt, empty};
  content.sounds = {Block(5, 0x44), {}, Block(33, 0x55)};
  return content;
}

// A page file of `count` pages from one slot, in the layout of amplify_pages.
struct OneSlot {
  // The fields are filled by position in AddAmplifySeeds, so their order here must not change
  // without changing those lists.
  int64_t count, sprite_start, sound_start;
  int64_t offset;  // from the end of the tables
  int64_t stored, step;
  Block first, unit;
  int64_t data_size;
};

std::vector<uint8_t> AmplifyInput(const OneSlot& s) {
  // The order and bounds of the integers are the layout of the input. The bounds of sprite_start
  // and sound_start depend on the values before them, so their widths vary: with count and
  // sprite_start both 32767, sound_start has a range of 0 and takes no bytes. A start outside its
  // bounds throws. The lengths of `first` and `unit` are stored so that the two runs can be told
  // apart.
  return FuzzInput()
      .Integer(0, 0, 3)  // kra
      .Integer(s.count, 0, 32767)
      .Integer(s.sprite_start, 0, s.count)
      .Integer(s.sound_start, s.sprite_start, s.count)
      .Integer(1, 1, 8)
      .Integer(1, 0, 1)
      .Integer(s.offset, 0, 98304)
      .Integer(s.stored, -32768, 32767)
      .Integer(s.step, 0, 64)
      .Integer(1, 1, 16)
      .Integer(static_cast<int64_t>(s.first.size()), 0, 4096)
      .Integer(static_cast<int64_t>(s.unit.size()), 0, 64)
      .Integer(s.data_size, 0, 98304)
      .Bytes(Block{0})
      .Bytes(s.first)
      .Bytes(s.unit)
      .Build();
}

// The cases of hostile_pages.hpp as amplify_pages inputs: 32767 sprite pages
// sharing one shape whose 64 columns start one list of 5439 full-height posts;
// texture pages all at one offset; sprite pages 6 bytes apart over one run of
// posts.
void AddAmplifySeeds(std::vector<FuzzSeed>& seeds) {
  // Four bytes and 64 two-byte column offsets make 132 bytes, so the offset 132 in every column
  // points just past this header. Of 32768 bytes, 32636 are then left, enough for 5439 whole posts
  // of 6 bytes.
  Block header = {0, 0, 63, 0};
  for (int x = 0; x < 64; ++x) header.insert(header.end(), {132, 0});
  const Block full_post = {0x80, 0, 0, 0, 0, 0};
  // With sprite_start 0 and sound_start equal to the count, every page is a sprite; the step of 0
  // puts them all at one offset.
  seeds.push_back({"amplify_pages", "sprite-bomb",
                   AmplifyInput({32767, 0, 32767, 0, 32767, 0, header, full_post, 32768})});
  // A sprite_start equal to the count leaves no sprites and no sounds, so all 32767 pages are
  // textures.
  seeds.push_back({"amplify_pages", "shared-textures",
                   AmplifyInput({32767, 32767, 32767, 0, 32767, 0, {}, {1, 2, 3}, 32768})});
  seeds.push_back({"amplify_pages", "overlapping-sprites",
                   AmplifyInput({32767, 0, 32767, 2, 32767, 6, {}, {0x80, 2, 0, 0, 0, 0}, 98304})});
}

}  // namespace

namespace {

// A selector byte, then the text.
std::vector<uint8_t> Text(char selector, std::string_view text) {
  // The extra byte in front is the selector, and the text is copied without a terminating zero.
  std::vector<uint8_t> bytes(text.size() + 1);
  bytes[0] = static_cast<uint8_t>(selector);
  std::copy(text.begin(), text.end(), bytes.begin() + 1);
  return bytes;
}

// Covers each kind of JSON value: objects, arrays, strings, integers (one negative), true, false
// and null. It is a raw string, so the backslashes reach the parser as escapes to be read there,
// not by the compiler.
constexpr std::string_view kIndexSeed = R"({
  "format": "romfiles-export", "version": 1, "variant": "kra",
  "kinds": ["audio", "maps"], "palette": "palette.pal",
  "audio": {"file": "audiohed.bin", "bytes": 8},
  "maps": [{"slot": 0, "file": "maps/map-00.tmx", "name": "A\u00e9\"\\"}, {"slot": 1, "absent": true}],
  "pages": {"count": 2, "sprite_start": 1, "sound_start": 2, "list": [-1, true, null, false]}
}
)";

// The layers of TwoWordMap as Base64, compressed by zlib, gzip and zstd
// (both planes hold the same tiles).
constexpr std::pair<std::string_view, std::string_view> kCompressedLayers[] = {
    {"zlib",
     "eNrtyaEBAAAIA6C5/4/2AquJQKJJ5lDnnHPOOeecc84555xzzjnnnHPOOeecc84555xzzjnnnHPO"
     "Oeecc8693ALG2xJL"},
    {"gzip",
     "H4sIAAAAAAACA+3JoQEAAAgDoLn/j/YCq4lAoknmUOecc84555xzzjnnnHPOOeecc84555xzzjnn"
     "nHPOOeecc84555xzzr3cAsExJNEAQAAA"},
    {"zstd", "KLUv/QRofQAAKAIAAAABAgDh/ycP1FcLIceCcA=="},
};

// A map as an export writes it: two words, 7 and 0xA7A8, a tile each; its
// layers in CSV, or in Base64 compressed by `compression`.
std::string TwoWordMap(std::string_view compression = "") {
  // The tileset's firstgid is 1, so cell 1 in a layer means tile 0 (word 7) and cell 2 means tile
  // 1 (word 42920, which is 0xA7A8). The name property holds an entity and a character reference,
  // so reading it needs both kinds decoded.
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<map version=\"1.8\" orientation=\"orthogonal\" width=\"64\" height=\"64\" "
      "tilewidth=\"8\" tileheight=\"8\" infinite=\"0\">\n <properties>\n"
      "  <property name=\"name\" value=\"R&amp;D &#x41;\"/>\n"
      "  <property name=\"name-bytes\" value=\"52264420410000000000000000000000\"/>\n"
      "  <property name=\"width\" type=\"int\" value=\"-1\"/>\n"
      "  <property name=\"height\" type=\"int\" value=\"64\"/>\n </properties>\n"
      " <tileset firstgid=\"1\" name=\"words\" tilewidth=\"8\" tileheight=\"8\" "
      "tilecount=\"2\" columns=\"16\">\n  <image source=\"map-00-words.png\" width=\"128\" "
      "height=\"8\"/>\n"
      "  <tile id=\"0\"><properties><property name=\"value\" type=\"int\" value=\"7\"/>"
      "</properties></tile>\n"
      "  <tile id=\"1\"><properties><property name=\"value\" type=\"int\" value=\"42920\"/>"
      "</properties></tile>\n </tileset>\n";
  for (int plane = 0; plane < 2; ++plane) {
    xml += " <layer id=\"" + std::to_string(plane + 1) + "\" name=\"plane" + std::to_string(plane) +
           "\" width=\"64\" height=\"64\">\n  ";
    if (!compression.empty()) {
      // `compression` must be one of the names in kCompressedLayers, as the matching entry also
      // writes the tag that closes the layer. Both planes get the same text.
      for (const auto& [method, base64] : kCompressedLayers) {
        if (method == compression)
          xml += "<data encoding=\"base64\" compression=\"" + std::string(method) + "\">\n   " +
                 std::string(base64) + "\n  </data>\n </layer>\n";
      }
      continue;
    }
    xml += "<data encoding=\"csv\">\n";
    for (int cell = 0; cell < 4096; ++cell) {
      // The factors 3 and 4 share no divisor with 7, so in both planes exactly the cells whose
      // number is a multiple of 7 hold tile 2. That keeps the CSV planes alike, as in the
      // compressed form.
      xml += (cell * (plane + 3)) % 7 == 0 ? "2" : "1";
      // The last of the 64 x 64 cells ends the line instead of adding a comma, so no empty value
      // follows it.
      xml += cell + 1 < 4096 ? "," : "\n";
    }
    xml += "</data>\n </layer>\n";
  }
  return xml + "<!-- end -->\n</map>\n";
}

// A WAV file: "RIFF", its size, "WAVE", then each chunk (id, 32-bit size,
// bytes, a pad byte after an odd size), little-endian.
Block Riff(const std::vector<std::pair<std::string_view, Block>>& chunks) {
  Block file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const auto& [id, bytes] : chunks) {
    file.insert(file.end(), id.begin(), id.end());
    file.resize(file.size() + 4);
    // The size counts the body alone, without the pad byte added below.
    StoreLe32(file, file.size() - 4, static_cast<uint32_t>(bytes.size()));
    file.insert(file.end(), bytes.begin(), bytes.end());
    if (bytes.size() % 2 == 1) file.push_back(0);
  }
  // Filled in last, when the length is known; it leaves out the first 8 bytes but counts the pad
  // bytes. With a 16-byte fmt body and 7 samples the file is 12 + 24 + 16 = 52 bytes, so this is
  // 44, while the data chunk still says 7.
  StoreLe32(file, 4, static_cast<uint32_t>(file.size() - 8));
  return file;
}

// A fmt chunk's body: the format tag, channels, rate, bytes a second, block
// size and bits a sample, then `more` (an extensible format's part).
Block Fmt(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
          const Block& more = {}) {
  Block fmt(16 + more.size());
  // Bytes for one sample of all channels: 16-bit stereo gives 2 * 16 / 8 = 4, and at 44100 a
  // second that makes 176400 bytes a second.
  const auto block = static_cast<uint16_t>(channels * bits / 8);
  StoreLe16(fmt, 0, format);
  StoreLe16(fmt, 2, channels);
  StoreLe32(fmt, 4, rate);
  StoreLe32(fmt, 8, rate * block);
  StoreLe16(fmt, 12, block);
  StoreLe16(fmt, 14, bits);
  std::copy(more.begin(), more.end(), fmt.begin() + 16);
  return fmt;
}

// The WAV files a sound editor saves: a page's form (8-bit unsigned mono
// PCM, an odd count, with chunks around it), its extensible form, and the
// other forms that import names and refuses.
std::vector<std::pair<std::string, Block>> WavSeeds() {
  // Seven samples, an odd count, so that Riff has to add its pad byte.
  const Block samples = {0x80, 0x90, 0xA0, 0x90, 0x80, 0x70, 0x60};
  // The part that an extensible fmt chunk adds: a 2-byte size, so 22 of the 24 bytes follow it,
  // then 2 bytes of valid bits and 4 of channel mask, both left 0, then the sub-format from byte
  // 8.
  Block extensible(24, 0);
  extensible[0] = 22;  // the bytes that follow
  extensible[8] = 1;   // sub-format: PCM
  return {
      {"page", Riff({{"fmt ", Fmt(1, 1, 7000, 8)}, {"data", samples}})},
      {"page-chunks-around", Riff({{"LIST", {'I', 'N', 'F', 'O', 'x'}},
                                   {"fmt ", Fmt(1, 1, 11025, 8)},
                                   {"fact", {7, 0, 0, 0}},
                                   {"data", samples},
                                   {"cue ", {0, 0, 0, 0}}})},
      {"page-extensible", Riff({{"fmt ", Fmt(0xFFFE, 1, 7000, 8, extensible)}, {"data", samples}})},
      {"empty", Riff({{"fmt ", Fmt(1, 1, 7000, 8)}, {"data", {}}})},
      {"16-bit-stereo", Riff({{"fmt ", Fmt(1, 2, 44100, 16)}, {"data", {0, 1, 2, 3, 4, 5, 6, 7}}})},
      {"float", Riff({{"fmt ", Fmt(3, 1, 8000, 32)}, {"data", {0, 0, 0, 0}}})},
      {"compressed", Riff({{"fmt ", Fmt(2, 1, 8000, 4)}, {"data", samples}})},
  };
}

}  // namespace

std::vector<FuzzSeed> MakeFuzzSeeds() {
  std::vector<FuzzSeed> seeds;
  // One generator serves the map, the graphics chunks and the maps of each variant in turn.
  // Adding, dropping or moving a draw changes the content of the seeds made after it.
  std::mt19937_64 random(7);
  const MapContent map = MakeSampleMap(random, 1);

  // The decoders on their own.
  {
    // The braces make one word of value 8192, the size in bytes of the 4096 words of a plane;
    // parentheses would make 8192 zero words. The RLEW words follow it, and the whole is what
    // Nearfar encodes.
    std::vector<uint16_t> expanded{8192};
    const std::vector<uint16_t> rlew = Rlew(map.planes[0], kDefaultRlewTag);
    expanded.insert(expanded.end(), rlew.begin(), rlew.end());
    const auto words = static_cast<int64_t>(expanded.size());
    seeds.push_back({"decode_nearfar", "map-plane",
                     FuzzInput()
                         .Integer(words, 0, 40000)
                         .Integer(2 * words, 0, 65535)
                         .Bytes(Nearfar(expanded))
                         .Build()});
    const Block example = {0x34, 0x12, 0x78, 0x56, 0x02, 0xA7, 0x02, 0x03, 0xA8,
                           0x00, 0x00, 0x00, 0xA7, 0x55, 0x00, 0xA8, 0x66};
    seeds.push_back(
        {"decode_nearfar", "every-token",
         FuzzInput().Integer(9, 0, 40000).Integer(18, 0, 65535).Bytes(example).Build()});
    // The RLEW words go in without the leading size word; the sizes are given as integers instead,
    // 4096 words and 8192 bytes.
    seeds.push_back({"decode_rlew", "map-plane",
                     FuzzInput()
                         .Integer(4096, 0, 40000)
                         .Integer(8192, -4, 90000)
                         .Integer(kDefaultRlewTag, 0, 65535)
                         .Bytes(WordBytes(rlew))
                         .Build()});
  }
  {
    const std::vector<Block> chunks = MakeGraphicsChunks(variants::kra, random);
    // The dictionary and the tree come from the same result, so the bytes encoded with files.tree
    // below match the files.vgadict stored before them.
    const GraphicsFiles files = Graphics(chunks, variants::kra);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}}) {
      const Block& content = chunks[chunk];
      const auto length = static_cast<int64_t>(content.size());
      seeds.push_back({"decode_huffman", "chunk-" + std::to_string(chunk),
                       FuzzInput()
                           .Integer(length, 0, 16383)
                           .Integer(length, -2, 17000)
                           .Bytes(files.vgadict)
                           .Bytes(Huffman(content, files.tree))
                           .Build()});
    }
  }
  for (const auto& [width, height] : {std::pair{16, 8}, std::pair{22, 5}, std::pair{320, 4}}) {
    Block linear(static_cast<std::size_t>(width * height));
    for (std::size_t p = 0; p < linear.size(); ++p) linear[p] = static_cast<uint8_t>(p * 7);
    // A width that is not a multiple of 4 has no planar form here, so the 22 x 5 picture is stored
    // row after row as it is.
    const Block stored = width % 4 == 0 ? Planar(linear, width, height) : linear;
    seeds.push_back({"deplanarise", std::to_string(width) + "x" + std::to_string(height),
                     FuzzInput()
                         .Integer(width * height, 0, 65535)
                         .Integer(width, -8, 600)
                         .Integer(height, -8, 600)
                         .Bytes(stored)
                         .Build()});
  }
  {
    const PageFileContent pages = SmallPages();
    // Sprite 0 is the disc and is present; sprite 1 is nullopt and must not be dereferenced like
    // this.
    const Block shape = Compiled(*pages.sprites[0]);
    seeds.push_back({"draw_sprite", "disc",
                     FuzzInput()
                         .Integer(static_cast<int64_t>(shape.size()), 0, 70000)
                         .Integer(0, 0, 255)
                         .Bytes(shape)
                         .Build()});
  }

  // The stages over whole files, for each variant.
  const SampleSet sample = MakeSampleSet(variants::kra, 3);
  seeds.push_back({"stage_audio", "sample", EncodeAudioHeader(sample.audio_words)});
  for (std::size_t k = 0; k < variants::kAll.size(); ++k) {
    const Variant& v = *variants::kAll[k];
    // The variant is passed as its position in kAll. The bounds 0 to 3 used below allow four
    // variants; a fifth would make Integer throw.
    const auto variant = static_cast<int64_t>(k);

    MapSet maps;
    maps.rlew_tag = kDefaultRlewTag;
    maps.slots[0] = MakeSampleMap(random, 2);
    maps.slots[3] = MakeSampleMap(random, 3);
    const EncodedMaps encoded_maps = Maps(maps);
    // Only the length of maphead is stored: gamemaps comes last and takes the bytes up to the
    // integers. A maphead of more than 1023 bytes would throw.
    seeds.push_back({"stage_maps", std::string("two-maps-") + v.name,
                     FuzzInput()
                         .Integer(variant, 0, 3)
                         .Integer(static_cast<int64_t>(encoded_maps.maphead.size()), 0, 1023)
                         .Bytes(encoded_maps.maphead)
                         .Bytes(encoded_maps.gamemaps)
                         .Build()});

    const GraphicsFiles graphics = Graphics(SmallGraphicsChunks(v), v);
    // Two lengths are enough to split three files, as vgagraph is whatever remains after vgahead
    // and vgadict.
    seeds.push_back({"stage_graphics", std::string("small-") + v.name,
                     FuzzInput()
                         .Integer(variant, 0, 3)
                         .Integer(static_cast<int64_t>(graphics.vgahead.size()), 0, 1023)
                         .Integer(static_cast<int64_t>(graphics.vgadict.size()), 0, 2047)
                         .Bytes(graphics.vgahead)
                         .Bytes(graphics.vgadict)
                         .Bytes(graphics.vgagraph)
                         .Build()});

    seeds.push_back({"stage_pages", std::string("small-") + v.name,
                     FuzzInput()
                         .Integer(variant, 0, 3)
                         .Bytes(Pages(LayOutPageFile(SmallPages())).bytes)
                         .Build()});
  }
  AddAmplifySeeds(seeds);
  // The selector byte tells the two kinds of text apart: 0 for the index, 1 for a map.
  seeds.push_back({"read_export", "index", Text('\0', kIndexSeed)});
  seeds.push_back({"read_export", "map", Text('\1', TwoWordMap())});
  for (const auto& [method, base64] : kCompressedLayers)
    seeds.push_back({"read_export", "map-" + std::string(method), Text('\1', TwoWordMap(method))});
  for (auto& [name, png] : MakePngSeeds()) seeds.push_back({"decode_png", name, std::move(png)});
  // The list returned by WavSeeds lives until the loop ends, so its bytes can be moved out instead
  // of copied.
  for (auto& [name, wav] : WavSeeds()) seeds.push_back({"read_wav", name, std::move(wav)});
  return seeds;
}

// Names must be unique within a harness, as two seeds with the same name share one path.
// Directories that already exist are kept, along with the files in them that no seed names.
void WriteFuzzSeeds(const std::filesystem::path& dir) {
  for (const FuzzSeed& seed : MakeFuzzSeeds()) {
    std::filesystem::create_directories(dir / seed.harness);
    WriteFileBytes(dir / seed.harness / seed.name, seed.bytes);
  }
}

}  // namespace unpack::sample

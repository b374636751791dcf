/*
 * Moves the pages of a converted page file out to editable files with index entries, and back in.
 * ExportPages turns 64 x 64 column-order bitmaps into row-order PNGs and writes sounds and
 * odd-sized textures as bytes. On import ReadPages checks the index, takes a page's kind from its
 * position against the sprite and sound starts, and fills a PageSources that the later steps
 * share. CompileSprites rewrites bitmaps in that object, so it must run after ExportPageItems and
 * before EncodePageSources and PageFileParts when shapes are wanted. Import steps report a fault
 * to the folder and mostly carry on, so one run shows many faults. The remaining functions list,
 * summarise and draw the same pages.
 */
#include "inspect/kinds/pages.hpp"
#include <cstdio>

#include <algorithm>
#include <array>

#include "fileio/byte_order.hpp"
#include "inspect/formats/digest.hpp"
#include "inspect/formats/wav.hpp"
#include "inspect/kinds/export_index.hpp"
#include "inspect/set/converted_set.hpp"
#include "pages/sprite_compiler.hpp"

namespace unpack::inspect {
namespace {

constexpr int kSide = 64;
// ReadPages tests the count against this before it narrows the starts to int16_t, and the two
// loaders of raw bytes refuse a longer file with kMaxPageBytes.
constexpr int64_t kMaxPages = INT16_MAX;      // the page file counts pages in 16 bits
constexpr int64_t kMaxPageBytes = INT16_MAX;  // and stores each length in 16 bits

std::string Num(int64_t value) {
  return std::to_string(value);
}

// A 64 x 64 bitmap stored column after column, as rows for an image.
void Transpose(std::span<const uint8_t> columns, std::span<uint8_t, kSide * kSide> rows) {
  // Byte 64, the top of the second column, lands in rows[1], and byte 1 lands in rows[64].
  // `columns` has no fixed extent, so the caller must have checked that it holds 4096 bytes.
  for (int x = 0; x < kSide; ++x) {
    for (int y = 0; y < kSide; ++y)
      rows[static_cast<std::size_t>(y * kSide + x)] =
          columns[static_cast<std::size_t>(x * kSide + y)];
  }
}

// The compiled shape of a sprite read from `path`; false after reporting why not.
bool Compile(const SpriteBitmap& bitmap, const std::string& path, const std::string& item,
             const ExportFolder& folder, Bytes* page) {
  // The buffer has room for the largest shape and starts uninitialised; only the first
  // compiled.bytes of it are meaningful, and only those are copied out.
  std::array<uint8_t, kCompiledSpriteMostBytes> shape;
  const SpriteCompileResult compiled = CompileSprite(bitmap, shape);
  if (!compiled.ok()) {
    // `page` is not touched on this path, so a sprite that fails keeps its bitmap.
    folder.Report(path, item, SpriteCompileFaultText(compiled.fault));
    return false;
  }
  // Replaces the bitmap with the shape, which usually changes the page's length. The caller passes
  // a separate copy of the bitmap, so the source is not overwritten while it is in use.
  page->assign(shape.begin(), shape.begin() + static_cast<std::ptrdiff_t>(compiled.bytes));
  return true;
}

// A texture or sprite page from its image; false after reporting why not.
bool ReadImagePage(const std::string& name, const std::string& item, bool sprite,
                   const ExportFolder& folder, const ColourMatch& match, Bytes* bytes) {
  // The image arrives row after row and is turned back to column order, the inverse of Transpose:
  // rows[1], the second pixel of the top row, goes to byte 64.
  std::vector<uint8_t> rows;
  // The `sprite` flag goes to the loader because sprites have a transparent index and textures do
  // not.
  if (!LoadImage(folder, match, name, item, kSide, kSide, sprite, &rows)) return false;
  bytes->resize(SPRITE_BITMAP_BYTES);
  for (int x = 0; x < kSide; ++x) {
    for (int y = 0; y < kSide; ++y)
      (*bytes)[static_cast<std::size_t>(x * kSide + y)] =
          rows[static_cast<std::size_t>(y * kSide + x)];
  }
  return true;
}

// A page read from its file holds 32-bit words, at least one; false after
// reporting why not.
bool WholeWords(const std::string& name, const std::string& item, const ExportFolder& folder,
                const Bytes* bytes) {
  // Zero is a multiple of 4, so an empty file needs its own test. A page without data is expressed
  // by the absent mark in the index, never by an empty file.
  if (bytes->empty() || bytes->size() % 4 != 0) {
    folder.Report(folder.PathOf(name), item,
                  "length " + Num(static_cast<int64_t>(bytes->size())) +
                      (bytes->empty() ? " (an absent page is marked absent in the index)"
                                      : " is not a multiple of 4"));
    return false;
  }
  return true;
}

// A page of bytes as they are; false after reporting why not.
bool ReadRawPage(const std::string& name, const std::string& item, const ExportFolder& folder,
                 Bytes* bytes) {
  // The length test runs only after a successful load, so a file that could not be read is not
  // reported a second time as empty.
  return folder.Load(name, item, bytes, {kMaxPageBytes, "a page's 16-bit length holds"}) &&
         WholeWords(name, item, folder, bytes);
}

// `text` quoted for a shell when it holds anything but plain characters.
std::string Quoted(const std::string& text) {
  // An empty text is not plain: unquoted it would vanish from the command line, while '' stays an
  // argument.
  const bool plain = !text.empty() && text.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789._-/") == std::string::npos;
  if (plain) return text;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The digest index.json recorded for each file, by its name.
std::map<std::string, std::string> DigestsByName(const Json& index) {
  std::map<std::string, std::string> digests;
  for (const auto& [name, digest] : RecordedDigests(index)) {
    // Pairs that lack a name or a digest are skipped, and emplace keeps the first digest when a
    // name occurs twice.
    if (name != nullptr && digest != nullptr) digests.emplace(*name, *digest);
  }
  return digests;
}

// Whether the file `name` was edited since the export: it has a recorded
// digest, and its bytes another.
bool Edited(const std::map<std::string, std::string>& recorded, const std::string& name,
            std::span<const uint8_t> bytes) {
  // A file without a recorded digest counts as not edited. For a WAV this means that ReadSoundPage
  // uses the raw file instead.
  const auto it = recorded.find(name);
  return it != recorded.end() && it->second != DigestText(bytes);
}

// The samples of a sound's WAV file as a page's bytes, padded with silence
// to whole 32-bit words; nullopt after reporting why not. The file's rate is
// the editor's, and only noted: the page file holds none.
std::optional<Bytes> WavPage(const std::string& wav, std::span<const uint8_t> file,
                             const std::string& item, const ExportFolder& folder) {
  const std::string path = folder.PathOf(wav);
  std::string error;
  const std::optional<WavSound> sound = ParseWav(file, &error);
  // Built before the checks because two of the reports end with it. The command writes to a second
  // file and moves it over the first only when sox succeeds, so a failed conversion leaves the
  // sound as it was. The path is quoted since the user may paste the line into a shell.
  const std::string fix = "; import reads 8-bit unsigned mono PCM: sox " + Quoted(path) +
                          " -b 8 -e unsigned-integer -c 1 " + Quoted(path + ".u8.wav") + " && mv " +
                          Quoted(path + ".u8.wav") + " " + Quoted(path) + " converts it";
  if (!sound) {
    folder.Report(path, item, error + fix);
    return std::nullopt;
  }
  // The file parsed as a WAV, but its samples are not in the form a page stores, so they are
  // refused and not converted here.
  if (!sound->PageBytes()) {
    folder.Report(path, item, sound->Described() + fix);
    return std::nullopt;
  }
  Bytes bytes(sound->samples.begin(), sound->samples.end());
  // The limit is 32767 rounded down to whole words, 32764. Testing against it before padding keeps
  // the padded page within 16 bits: 32765 samples would pass a test against 32767 and then grow to
  // 32768.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(kMaxPageBytes & ~3)) {
    folder.Report(path, item,
                  Num(static_cast<int64_t>(bytes.size())) + " samples; a sound page holds 1 to " +
                      Num(kMaxPageBytes & ~3));
    return std::nullopt;
  }
  // The outer modulo turns 4 into 0 for a length that is already whole: 4097 samples get 3 more,
  // 4096 get none. Silence is 0x80 because unsigned 8-bit samples swing around the middle of their
  // range.
  const std::size_t padding = (4 - bytes.size() % 4) % 4;
  bytes.resize(bytes.size() + padding, 0x80);
  folder.Note(path, item,
              "read from the WAV (" + sound->Described() + "; the page file keeps no rate)" +
                  (padding == 0 ? std::string()
                                : ", padded with " + Num(static_cast<int64_t>(padding)) +
                                      " samples of silence to whole 32-bit words"));
  return bytes;
}

// A sound page from its raw file, or from its WAV when only the WAV was
// edited since the export (`used` then names the WAV). Both edited, to
// different samples, is a problem; so is a raw file edited into a WAV.
bool ReadSoundPage(const std::string& raw, const std::string* wav, const std::string& item,
                   const std::map<std::string, std::string>& recorded, const ExportFolder& folder,
                   Bytes* bytes, std::string* used) {
  // The raw file is loaded first even when the WAV will win: it is the fallback, and its edit
  // state decides whether the two conflict. `used` is written only when the WAV is taken, so the
  // caller sets it to the raw name beforehand.
  if (!folder.Load(raw, item, bytes, {kMaxPageBytes, "a page's 16-bit length holds"})) return false;
  const bool raw_edited = Edited(recorded, raw, *bytes);
  // Only an edited file is tested for the header, so exported samples that happen to begin like a
  // WAV still import.
  if (raw_edited && StartsWithWavHeader(*bytes)) {
    folder.Report(folder.PathOf(raw), item,
                  "a WAV file under the .raw name; save the sound as " +
                      (wav != nullptr ? *wav : std::string("a WAV beside it")) +
                      " (8-bit unsigned mono PCM), or the raw samples alone as this file");
    return false;
  }
  std::error_code error;
  // An entry without a WAV, or a WAV deleted since the export, is no fault: the raw file alone
  // gives the page. The error_code overload keeps a failing file query from throwing.
  if (wav == nullptr || !std::filesystem::is_regular_file(folder.dir / *wav, error)) {
    return WholeWords(raw, item, folder, bytes);
  }
  Bytes file;
  // The WAV of a page: its 44-byte head, the samples at up to 16 bits (an
  // editor may save them so; import names the form and refuses it), and
  // 64 KiB of an editor's other chunks.
  if (!folder.Load(*wav, item, &file, {44 + 2 * kMaxPageBytes + 65536, "a sound's WAV holds"}))
    return false;
  // An untouched WAV is ignored without being parsed, so an edit of the raw file does not have to
  // be repeated in it.
  if (!Edited(recorded, *wav, file)) return WholeWords(raw, item, folder, bytes);
  std::optional<Bytes> samples = WavPage(*wav, file, item, folder);
  if (!samples) return false;
  // The comparison is with the padded samples, as a page would hold them. When both files were
  // edited to the same bytes there is no conflict, and the WAV is named as the source.
  if (raw_edited && *samples != *bytes) {
    folder.Report(folder.PathOf(*wav), item,
                  "edited, and " + raw +
                      " too, differently: keep the edit in one of them (the other as exported)");
    return false;
  }
  *bytes = std::move(*samples);
  *used = *wav;
  return true;
}

}  // namespace

// Builds the 44-byte head field by field, then the samples. With 5 samples the data chunk states
// 5, the RIFF chunk 36 + 5 + 1 = 42, and the file is 50 bytes long: RIFF counts the padding byte
// and leaves out its own first 8 bytes.
std::vector<uint8_t> Wav(std::span<const uint8_t> samples, int rate) {
  std::vector<uint8_t> out;
  out.reserve(44 + samples.size() + 1);
  // Chunk names are exactly four characters, hence the space in "fmt "; a shorter literal would be
  // read past its end.
  const auto text = [&](const char* s) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(s[i]));
  };
  // Grows the output first and then stores into the new tail. Only widths of 2 and 4 are handled;
  // another width would leave zeros.
  const auto le = [&](uint32_t v, std::size_t bytes) {
    out.resize(out.size() + bytes);
    if (bytes == 2) StoreLe16(out, out.size() - 2, static_cast<uint16_t>(v));
    if (bytes == 4) StoreLe32(out, out.size() - 4, v);
  };
  const auto size = static_cast<uint32_t>(samples.size());
  text("RIFF");
  le(36 + size + (size & 1), 4);
  text("WAVE");
  text("fmt ");
  // In order: the length of the format chunk, PCM, one channel, the sample rate and the byte rate.
  // The last two are equal because a mono 8-bit frame is one byte, which is also the block size
  // that follows, before the 8 bits a sample.
  le(16, 4), le(1, 2), le(1, 2), le(static_cast<uint32_t>(rate), 4),
      le(static_cast<uint32_t>(rate), 4);
  le(1, 2), le(8, 2);
  text("data");
  le(size, 4);
  out.insert(out.end(), samples.begin(), samples.end());
  // RIFF chunks start at even offsets. The extra byte is not counted in the data length, so
  // readers do not play it.
  if (size & 1) out.push_back(0x80);
  return out;
}

std::optional<PagesExport> ExportPages(const ConvertedFiles& files, const SetSummary& summary,
                                       const PageKinds& kinds, const Palette& palette,
                                       ExportWriter& writer, std::vector<std::string>& left_out) {
  using namespace page_entry;
  if (!files.vswap || !summary.pages) return std::nullopt;
  const PageFileView file(*files.vswap);
  const PageSummary& s = *summary.pages;
  PagesExport counts;
  Json list = Json::array();
  // One buffer serves each image in turn; Transpose overwrites all 4096 bytes of it.
  std::array<uint8_t, kSide * kSide> rows{};
  for (const PageInfo& page : s.pages) {
    const bool wanted = page.kind == PageKind::kTexture  ? kinds.textures
                        : page.kind == PageKind::kSprite ? kinds.sprites
                                                         : kinds.sounds;
    // A page of an unwanted kind gets no entry, while the count still covers the whole page file.
    // ReadPages demands one entry per page, so it refuses an export made with a kind switched off.
    if (!wanted) continue;
    Json entry = {{kPage, page.index}, {kKind, PageKindName(page.kind)}};
    if (page.kind == PageKind::kSprite) entry[kSprite] = page.kind_index;
    if (page.kind == PageKind::kSound) entry[kSound] = page.kind_index;
    // Offset 0 marks a page that has no data. It must be tested before the length, or such a page
    // would be listed as left out instead of absent.
    if (page.offset == 0) {
      entry[kAbsent] = true;
      list.push_back(std::move(entry));
      continue;
    }
    const auto data = file.Bytes(page.offset, page.length);
    // A zero length at a real offset is left out too, since import would refuse an empty file. The
    // entry then carries neither a file nor the absent mark.
    if (page.length == 0 || !data.ok()) {
      left_out.push_back("page " + std::to_string(page.index) +
                         ": its data does not lie in the page file");
      entry[kLeftOut] = "data outside the page file";
      list.push_back(std::move(entry));
      continue;
    }
    const std::span<const uint8_t> bytes = *data;
    // Sounds are tested before the length, so one of exactly 4096 bytes is not taken for a bitmap.
    // The counter counts files, so a sound with a WAV adds 2.
    if (page.kind == PageKind::kSound) {
      const std::string raw = ExportName(ExportFile::kSound, page.index);
      writer.Raw(raw, bytes);
      entry.update({{kFile, raw}, {kBytes, page.length}});
      ++counts.sounds;
      if (kinds.sound_rate) {
        const std::string wav = ExportName(ExportFile::kSoundWav, page.index);
        writer.Raw(wav, Wav(bytes, *kinds.sound_rate));
        entry[kWav] = wav;
        ++counts.sounds;
      }
    } else if (page.length == SPRITE_BITMAP_BYTES) {
      const bool sprite = page.kind == PageKind::kSprite;
      // Sprites are named by their number among the sprites, textures by page: with sprites from
      // page 100, page 103 becomes sprite 3.
      const std::string name = sprite ? ExportName(ExportFile::kSprite, page.kind_index)
                                      : ExportName(ExportFile::kTexture, page.index);
      Transpose(bytes, rows);
      // Only sprites get a transparent index; in a texture the same value is an ordinary colour.
      writer.Png(name, kSide, kSide, rows, palette,
                 sprite ? std::optional<uint8_t>(kSpriteClear) : std::nullopt);
      entry.update({{kFile, name}, {kBytes, page.length}});
      ++(sprite ? counts.sprites : counts.textures);
    } else if (page.kind == PageKind::kSprite) {
      // A bitmap is 4096 bytes; anything else would not import as a sprite.
      const std::string why =
          "sprite data of " + std::to_string(page.length) + " bytes, not a 64 x 64 bitmap";
      left_out.push_back("page " + std::to_string(page.index) + ": " + why);
      entry[kLeftOut] = why;
    } else {
      // Such a texture is noted in `left_out` yet still written. Its name does not end in .png, so
      // ReadPages takes it back as plain bytes.
      const std::string bin = ExportName(ExportFile::kTextureBytes, page.index);
      left_out.push_back("page " + std::to_string(page.index) + ": " + std::to_string(page.length) +
                         " bytes, not a 64 x 64 image; exported as " + bin);
      writer.Raw(bin, bytes);
      entry.update({{kFile, bin}, {kBytes, page.length}, {kNotDrawn, "not 4096 bytes"}});
      ++counts.textures;
    }
    list.push_back(std::move(entry));
  }
  counts.entry = {{kCount, s.page_count},
                  {kSpriteStart, s.sprite_start},
                  {kSoundStart, s.sound_start},
                  {kList, std::move(list)}};
  return counts;
}

std::optional<PageSources> ReadPages(const Json& index, const ExportFolder& folder,
                                     const ColourMatch& match, const std::string& vswap_path) {
  using namespace page_entry;
  const Json* pages = Member(&index, kEntry);
  const std::optional<int64_t> count = IntOf(Member(pages, kCount));
  const std::optional<int64_t> sprite_start = IntOf(Member(pages, kSpriteStart));
  const std::optional<int64_t> sound_start = IntOf(Member(pages, kSoundStart));
  const Json::array_t* list = ArrayOf(Member(pages, kList));
  // The order of the starts is what lets a page's kind be read from its position. Equal values are
  // allowed and mean that a kind has no pages.
  if (!count || !sprite_start || !sound_start || list == nullptr ||
      !(0 <= *sprite_start && *sprite_start <= *sound_start && *sound_start <= *count)) {
    folder.IndexProblem(
        "pages",
        "expected the page count, the sprite and sound starts in order, and the list of pages");
    return std::nullopt;
  }
  if (*count > kMaxPages) {
    folder.Report(
        vswap_path, "header",
        Num(*count) + " pages, more than the " + Num(kMaxPages) + " a page file can count");
    return std::nullopt;
  }
  const Json::array_t& entries = *list;
  // Entries are matched to pages by position, so a list of another length cannot be used at all,
  // and reading stops here.
  if (entries.size() != static_cast<std::size_t>(*count)) {
    folder.IndexProblem("pages", "the list holds " + Num(static_cast<int64_t>(entries.size())) +
                                     " pages, the count says " + Num(*count));
    return std::nullopt;
  }
  const std::map<std::string, std::string> recorded = DigestsByName(index);
  PageSources sources;
  // The narrowing loses nothing: both starts are at most the count, which is at most 32767 by now.
  sources.layout.sprite_start = static_cast<int16_t>(*sprite_start);
  sources.layout.sound_start = static_cast<int16_t>(*sound_start);
  sources.layout.pages.resize(entries.size());
  sources.files.resize(entries.size());
  bool ok = true;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Json& entry = entries[i];
    const auto page = static_cast<int64_t>(i);
    const std::string item = "page " + Num(page);
    // Guards against entries that were moved, removed or doubled by hand: the number written in
    // the entry must equal its position.
    if (IntOf(Member(&entry, kPage)) != page) {
      folder.IndexProblem(item, "the entry is not for page " + Num(page));
      ok = false;
      continue;
    }
    // An absent page keeps its empty bytes and empty file name; ExportPageItems recognises it by
    // that empty name.
    if (IsTrue(Member(&entry, kAbsent))) continue;
    const std::string* name = folder.FileOf(entry, item, kFile);
    if (name == nullptr) {
      ok = false;
      continue;
    }
    sources.files[i] = *name;
    const bool sprite = page >= *sprite_start && page < *sound_start;
    // The file's name decides how it is read. The length test requires something before the
    // suffix, and the match is case-sensitive.
    const bool png = name->size() > 4 && name->compare(name->size() - 4, 4, ".png") == 0;
    Bytes& bytes = sources.layout.pages[i].bytes;
    if (png) {
      const std::string image_item = sprite ? "sprite " + Num(page - *sprite_start) : item;
      // The call stands before `&& ok` so that it runs even after an earlier fault; the other way
      // round, the first fault would silence the rest.
      ok = ReadImagePage(*name, image_item, sprite, folder, match, &bytes) && ok;
      // Recorded even when the image failed to load, which does no harm because `ok` is then false
      // and the sources are dropped.
      if (sprite) sources.bitmaps.push_back(i);
    } else if (page >= *sound_start) {
      const std::string* wav =
          Member(&entry, kWav) != nullptr ? folder.FileOf(entry, item, kWav) : nullptr;
      // `files[i]` already holds the raw name and is replaced only if the WAV gave the samples, so
      // later reports name the file that was really used.
      ok = ReadSoundPage(*name, wav, item, recorded, folder, &bytes, &sources.files[i]) && ok;
    } else {
      ok = ReadRawPage(*name, item, folder, &bytes) && ok;
    }
  }
  if (!ok) return std::nullopt;
  return sources;
}

// Works in place on the pages that ReadPages listed, which it made exactly one bitmap long. After
// a false result some pages hold shapes and others still bitmaps, so the sources should not be
// encoded.
bool CompileSprites(PageSources& sources, const ExportFolder& folder) {
  bool ok = true;
  for (const std::size_t i : sources.bitmaps) {
    Bytes& page = sources.layout.pages[i].bytes;
    const std::string item = "sprite " + Num(static_cast<int64_t>(i) - sources.layout.sprite_start);
    SpriteBitmap bitmap;
    // The bitmap is copied out because Compile writes the shape into the same page.
    std::copy_n(page.begin(), bitmap.size(), bitmap.begin());
    ok = Compile(bitmap, folder.PathOf(sources.files[i]), item, folder, &page) && ok;
  }
  // Emptying the list makes a second call do nothing, where it would otherwise read shapes as
  // bitmaps.
  sources.bitmaps.clear();
  return ok;
}

std::optional<Bytes> EncodePageSources(const PageSources& sources, const ExportFolder& folder,
                                       const std::string& vswap_path) {
  PageFileResult encoded = EncodePageFileHead(sources.layout);
  // Taken before the switch, while `encoded` is whole, since the success case moves the bytes out
  // of it.
  const std::string what = PageFileFaultText(encoded);
  switch (encoded.fault) {
    case PageFileFault::kNone:
      return std::move(encoded.file.bytes);
    case PageFileFault::kTooManyPages:
    case PageFileFault::kNotAPermutation:
      folder.Report(vswap_path, "header", what);
      break;
    case PageFileFault::kPageTooLong:
      // This fault belongs to one page, so it is reported against the file that page came from;
      // the two above concern the page file as a whole.
      folder.Report(folder.PathOf(sources.files[encoded.page]),
                    "page " + Num(static_cast<int64_t>(encoded.page)), what);
      break;
  }
  return std::nullopt;
}

// The spans point into `sources`, which must outlive them and stay unchanged: CompileSprites would
// replace the bytes they refer to. Absent pages add no part because they take no room in the file.
std::vector<std::span<const uint8_t>> PageFileParts(const PageSources& sources) {
  std::vector<std::span<const uint8_t>> parts;
  parts.reserve(sources.layout.pages.size());
  for (const StoredPage& page : sources.layout.pages) {
    if (!page.bytes.empty()) parts.emplace_back(page.bytes);
  }
  return parts;
}

namespace {

Item PageItem(int page, int sprite_start, int sound_start, std::span<const uint8_t> bytes,
              bool image) {
  // With sprites from 100 and sounds from 500, page 99 is texture 99, page 103 is sprite 3 and
  // page 500 is sound 0.
  const ItemKind kind = page < sprite_start  ? ItemKind::kTexture
                        : page < sound_start ? ItemKind::kSprite
                                             : ItemKind::kSound;
  const int number = kind == ItemKind::kTexture  ? page
                     : kind == ItemKind::kSprite ? page - sprite_start
                                                 : page - sound_start;
  Item item{kind, page, number, bytes};
  // The size alone does not make an image: a sound can be 4096 bytes long, and so can raw bytes
  // from an export, which the caller rules out through `image`.
  if (image && kind != ItemKind::kSound && item.bytes.size() == SPRITE_BITMAP_BYTES) {
    item.width = item.height = kSide;
    item.columns = true;
  }
  return item;
}

}  // namespace

void ConvertedPageItems(const ConvertedFiles& files, const SetSummary& summary,
                        std::vector<Item>* items) {
  if (!files.vswap || !summary.pages) return;
  const PageFileView file(*files.vswap);
  const PageSummary& s = *summary.pages;
  for (const PageInfo& page : s.pages) {
    if (page.offset == 0 || page.length == 0) continue;
    const auto data = file.Bytes(page.offset, page.length);
    if (!data.ok()) continue;
    // Passes true because a converted page file keeps sprites as bitmaps, leaving the size test to
    // decide.
    items->push_back(PageItem(page.index, s.sprite_start, s.sound_start, *data, true));
  }
}

void ExportPageItems(const Json& index, const PageSources& sources, std::vector<Item>* items) {
  const PageFileLayout& layout = sources.layout;
  const Json::array_t* list =
      ArrayOf(Member(Member(&index, page_entry::kEntry), page_entry::kList));
  for (std::size_t i = 0; i < layout.pages.size() && i < sources.files.size(); ++i) {
    if (sources.files[i].empty()) continue;  // absent
    Item item = PageItem(static_cast<int>(i), layout.sprite_start, layout.sound_start,
                         layout.pages[i].bytes, IsPngName(sources.files[i]));
    item.files.push_back(sources.files[i]);
    const Json* entry = list != nullptr && i < list->size() ? &(*list)[i] : nullptr;
    // The recorded length is taken only from an entry that names this very page, so a list out of
    // step with the sources leaves it unset.
    if (IntOf(Member(entry, page_entry::kPage)) == static_cast<int64_t>(i))
      item.recorded = IntOf(Member(entry, page_entry::kBytes));
    items->push_back(std::move(item));
  }
}

namespace {

Json PagesJson(const PageSummary& p) {
  Json pages = {
      {"count", p.page_count}, {"sprite_start", p.sprite_start}, {"sound_start", p.sound_start}};
  // The loop value serves as the PageKind and as the index into both count arrays, so the enum's
  // first three values must stay in step with them.
  for (int kind = 0; kind < 3; ++kind) {
    pages[PageKindName(static_cast<PageKind>(kind))] = {{"pages", p.total[kind]},
                                                        {"with_data", p.present[kind]}};
  }
  return pages;
}

}  // namespace

void PageSummaryJson(const SetSummary& s, Json* out) {
  (*out)["pages"] = s.pages ? PagesJson(*s.pages) : Json();
}

// The variant and the item switch are ignored: the lines are the same with or without them.
void PageSummaryLines(const SetSummary& s, const Variant&, bool, std::vector<std::string>* lines) {
  if (!s.pages) return;
  const PageSummary& p = *s.pages;
  lines->push_back("pages: " + std::to_string(p.page_count) + " (sprites from " +
                   std::to_string(p.sprite_start) + ", sounds from " +
                   std::to_string(p.sound_start) + ")");
  for (int kind = 0; kind < 3; ++kind) {
    char text[64];
    // The widths line the three rows up in columns; snprintf cuts a longer line to the buffer
    // instead of overrunning it.
    std::snprintf(text, sizeof text, "  %-8s %5d pages, %5d with data",
                  PageKindName(static_cast<PageKind>(kind)), p.total[kind], p.present[kind]);
    lines->push_back(text);
  }
}

void PageSheets(const ConvertedFiles& files, const SetSummary& summary, const Variant&, bool all,
                std::vector<SheetImages>* sheets) {
  if (!files.vswap || !summary.pages) return;
  const PageFileView file(*files.vswap);
  std::vector<SheetImage> textures, sprites;
  for (const PageInfo& page : summary.pages->pages) {
    if (page.offset == 0 || page.length == 0) continue;  // no data, or data not in the file
    const auto data = file.Bytes(page.offset, page.length);
    if (!data.ok()) continue;
    // The limit applies to each kind separately and counts only pages with data. The loop goes on
    // once the textures are full, because the sprites come later in the file.
    if (page.kind == PageKind::kTexture && (all || textures.size() < kMaxSheetImages)) {
      textures.push_back(
          {page.index, PaddedNumber(page.index, 4), 64, 64, 2, SheetLayout::kColumns, *data, {}});
    } else if (page.kind == PageKind::kSprite && (all || sprites.size() < kMaxSheetImages)) {
      sprites.push_back({page.kind_index,
                         PaddedNumber(page.kind_index, 3),
                         64,
                         64,
                         2,
                         SheetLayout::kColumnsClear,
                         *data,
                         {}});
    }
  }
  // Both sheets are added even when one has no images, so the caller gets two whenever the page
  // file is there.
  sheets->push_back({kTexturesSheet, std::move(textures)});
  sheets->push_back({kSpritesSheet, std::move(sprites)});
}

}  // namespace unpack::inspect

/*
 * Carries the audio header through an export: the converted bytes go out unchanged, and import
 * encodes them back into the original form. The index entry holds the file's name and its length,
 * but import goes by the name alone and leaves the length to the item made for the export.
 */
#include "inspect/kinds/audio.hpp"

#include <cstdint>

#include "audio/audiohed_writer.hpp"
#include "inspect/set/converted_set.hpp"

namespace unpack::inspect {

std::optional<Json> ExportAudio(const ConvertedFiles& files, ExportWriter& writer) {
  if (!files.audiohed) return std::nullopt;
  // A failed write is kept by the writer, not shown here: the entry is returned all the same.
  writer.Raw("audiohed.bin", *files.audiohed);
  return Json{{audio_entry::kFile, "audiohed.bin"}, {audio_entry::kBytes, files.audiohed->size()}};
}

std::optional<Bytes> ImportAudio(const Json& index, const ExportFolder& folder, Bytes* file) {
  const Json* audio = Member(&index, audio_entry::kEntry);
  if (audio == nullptr) {
    folder.IndexProblem("audio header", "missing from the index");
    return std::nullopt;
  }
  const std::string* name = folder.FileOf(*audio, "audio header", audio_entry::kFile);
  Bytes bytes;
  // The converter reads inputs up to what a 32-bit offset reaches.
  constexpr SizeLimit kLimit = {INT32_MAX, "bytes a 32-bit offset reaches"};
  // FileOf and Load report their own problems, so nothing is added here.
  if (name == nullptr || !folder.Load(*name, "audio header", &bytes, kLimit)) return std::nullopt;
  // The header is encoded from 4-byte words: a file of 10 bytes would leave two over. An empty
  // file passes this test.
  if (bytes.size() % 4 != 0) {
    folder.Report(folder.PathOf(*name), "audio header",
                  "length " + std::to_string(bytes.size()) + " is not a multiple of 4");
    return std::nullopt;
  }
  std::optional<Bytes> original = EncodeAudioHeader(AudioView(bytes).Words());
  // Moved out only after the encoding, which reads `bytes`. A caller gets the file's bytes even if
  // the encoding gave nullopt, but not after the earlier returns.
  if (file != nullptr) *file = std::move(bytes);
  return original;
}

void ConvertedAudioItems(const ConvertedFiles& files, std::vector<Item>* items) {
  if (files.audiohed) items->push_back({ItemKind::kAudio, 0, 0, *files.audiohed});
}

void ExportAudioItems(const Json& index, std::span<const uint8_t> file, std::vector<Item>* items) {
  const Json* entry = Member(&index, audio_entry::kEntry);
  const std::string* name = StringOf(Member(entry, audio_entry::kFile));
  if (name == nullptr) return;
  Item item{ItemKind::kAudio, 0, 0, file};
  item.files.push_back(*name);
  // The length the index states, which may differ from that of `file`, the bytes really read.
  item.recorded = IntOf(Member(entry, audio_entry::kBytes));
  items->push_back(std::move(item));
}

void AudioSummaryJson(const SetSummary& s, Json* out) {
  (*out)["audio_words"] = s.audio_words ? Json(*s.audio_words) : Json();
}

void AudioSummaryLines(const SetSummary& s, const Variant&, bool, std::vector<std::string>* lines) {
  if (s.audio_words) lines->push_back("audio header: " + std::to_string(*s.audio_words) + " words");
}

}  // namespace unpack::inspect

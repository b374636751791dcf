// The audio header in an export: the converted header as it is,
// audiohed.bin, and its entry "audio" of index.json. Export writes them and
// import reads them back through the field names below.
#pragma once

#include <optional>

#include "inspect/kinds/export_folder.hpp"
#include "inspect/kinds/item.hpp"

namespace unpack::inspect {

// The fields of the audio header's index entry.
namespace audio_entry {
inline constexpr char kEntry[] = "audio";  // the member of index.json that holds it
inline constexpr char kFile[] = "file";
inline constexpr char kBytes[] = "bytes";
}  // namespace audio_entry

// Writes the converted audio header and gives its entry; nullopt when the
// set has none.
std::optional<Json> ExportAudio(const ConvertedFiles& files, ExportWriter& writer);

// Reads the entry and the file it names, and gives the original audio
// header; nullopt after reporting the problem to `folder`.
// With `file`, the bytes of the entry's file as read (the converted header).
std::optional<Bytes> ImportAudio(const Json& index, const ExportFolder& folder,
                                 Bytes* file = nullptr);

// The audio header as an item: of the converted files when they hold it,
// and of an export from its file as ImportAudio read it (`file`).
void ConvertedAudioItems(const ConvertedFiles& files, std::vector<Item>* items);
void ExportAudioItems(const Json& index, std::span<const uint8_t> file, std::vector<Item>* items);

// The audio header's part of check's summary: its member of the JSON object
// ("audio_words", null without the file) and its line of the text.
void AudioSummaryJson(const SetSummary& s, Json* out);
void AudioSummaryLines(const SetSummary& s, const Variant& v, bool items,
                       std::vector<std::string>* lines);

}  // namespace unpack::inspect

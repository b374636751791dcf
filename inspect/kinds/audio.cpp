#include "inspect/kinds/audio.hpp"

#include <cstdint>

#include "audio/audiohed_writer.hpp"
#include "inspect/set/converted_set.hpp"

namespace unpack::inspect {

std::optional<Json> ExportAudio(const ConvertedFiles& files, ExportWriter& writer) {
  if (!files.audiohed) return std::nullopt;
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
  if (name == nullptr || !folder.Load(*name, "audio header", &bytes, kLimit)) return std::nullopt;
  if (bytes.size() % 4 != 0) {
    folder.Report(folder.PathOf(*name), "audio header",
                  "length " + std::to_string(bytes.size()) + " is not a multiple of 4");
    return std::nullopt;
  }
  std::optional<Bytes> original = EncodeAudioHeader(AudioView(bytes).Words());
  if (file != nullptr) *file = std::move(bytes);
  return original;
}

}  // namespace unpack::inspect

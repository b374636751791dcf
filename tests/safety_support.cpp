/*
 * Puts a variant's encoded sample inputs into a scratch directory, runs the stages that read one
 * of them, and judges the converted files and the log that come out. A test usually takes
 * SampleInputs, damages a copy, writes it with WriteInputs and calls RunGroup with the name of the
 * damaged input. GroupOf ties that name to its stages and to the outputs they write. The log then
 * goes through fuzz::ClassifyLog in both UnexpectedLines and DamageLines, while StructuralProblems
 * reads the outputs back from disk.
 */
#include "tests/safety_support.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <set>
#include <stdexcept>

#include "tools/sampledata/sample_set.hpp"

namespace unpack::test {

// Encodes the sample set on the first call for a variant name and hands out the cached set
// afterwards. References into a std::map stay valid when other variants are added, so a caller may
// keep the result.
const InputFiles& SampleInputs(const Variant& v) {
  static std::map<std::string, InputFiles> by_variant;
  InputFiles& files = by_variant[v.name];
  if (files.empty()) {
    for (sample::EncodedFile& file : sample::EncodeSampleSet(sample::MakeSampleSet(v), v)) {
      files[file.base_name] = std::move(file.bytes);
    }
  }
  return files;
}

void WriteInputs(const ScratchDir& dir, const Variant& v, const InputFiles& files) {
  dir.MakeLayout();
  for (const auto& [base, bytes] : files) WriteBytes(dir.Input(base, v), bytes);
}

// The groups are function statics, so the returned reference stays valid. "vgadict" is an input
// without an output of its own, and a name outside the four groups throws.
const StageGroup& GroupOf(const std::string& base) {
  static const StageGroup audio{{"audiohed"}, {"audiohed"}, Stages::kAudio};
  static const StageGroup maps{{"maphead", "gamemaps"}, {"maphead", "gamemaps"}, Stages::kMaps};
  static const StageGroup graphics{
      {"vgahead", "vgadict", "vgagraph"}, {"vgahead", "vgagraph"}, Stages::kGraphics};
  static const StageGroup pages{{"vswap"}, {"vswap"}, Stages::kPages};
  if (base == "audiohed") return audio;
  if (base == "maphead" || base == "gamemaps") return maps;
  if (base == "vswap") return pages;
  if (base == "vgahead" || base == "vgadict" || base == "vgagraph") return graphics;
  throw std::invalid_argument("no stage reads " + base);
}

std::string RunGroup(const ScratchDir& dir, const Variant& v, const std::string& base) {
  const StageGroup& group = GroupOf(base);
  // A file left by an earlier run must not pass for the result of this one. Removing a file that
  // is absent is no error here.
  for (const std::string& output : group.outputs) {
    std::error_code ignored;
    std::filesystem::remove(dir.Output(output, v), ignored);
  }
  return RunStages(v, dir, group.stages).log;
}

Bytes ReadWhole(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot read " + path.string());
  Bytes bytes;
  uint8_t chunk[1 << 16];
  for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  close(fd);
  return bytes;
}

std::vector<std::string> StructuralProblems(const ScratchDir& dir, const Variant& v,
                                            const std::vector<std::string>& bases) {
  inspect::ConvertedFiles files;
  // The pointers stand in the order of inspect::kFileBases, since index i pairs a name with its
  // slot. A change to that order has to be made here too.
  std::optional<Bytes>* by_base[] = {&files.audiohed, &files.maphead,  &files.gamemaps,
                                     &files.vgahead,  &files.vgagraph, &files.vswap};
  for (std::size_t i = 0; i < std::size(inspect::kFileBases); ++i) {
    const std::string base(inspect::kFileBases[i]);
    if (!bases.empty() && std::find(bases.begin(), bases.end(), base) == bases.end()) continue;
    // An output that does not exist leaves its optional empty, which the checker can tell from a
    // file of zero bytes.
    if (std::filesystem::exists(dir.Output(base, v))) *by_base[i] = ReadWhole(dir.Output(base, v));
  }
  std::vector<std::string> lines;
  for (const inspect::Problem& problem : inspect::CheckConvertedFiles(files, v).problems) {
    lines.push_back(inspect::FormatProblem(problem));
  }
  return lines;
}

namespace {

bool Named(const fuzz::LogLine& line, const std::vector<std::string>& inputs) {
  return std::find(inputs.begin(), inputs.end(), line.input) != inputs.end();
}

}  // namespace

// Works in two passes, because the summary can only be checked once the damage reports are
// counted. The count takes in reports that name other inputs as well; those are still returned as
// unexpected by the second pass.
std::vector<std::string> UnexpectedLines(const std::string& log, const Variant& v,
                                         const std::vector<std::string>& inputs) {
  std::vector<std::string> unexpected;
  const std::vector<fuzz::LogLine> lines = fuzz::ClassifyLog(log, v);
  int reports = 0;
  std::set<std::string> files;
  for (const fuzz::LogLine& line : lines) {
    if (line.kind == fuzz::LineKind::kDamage) {
      ++reports;
      // The file name is the text before the first ": ", and the set counts a file once however
      // many reports name it.
      files.insert(line.text.substr(0, line.text.find(": ")));
    }
  }
  // Two reports on one file give "2 problems in 1 file; see the lines above that name a file".
  const std::string summary =
      std::to_string(reports) + (reports == 1 ? " problem in " : " problems in ") +
      std::to_string(files.size()) + (files.size() == 1 ? " file" : " files") +
      "; see the lines above that name a file";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const fuzz::LogLine& line = lines[i];
    const bool allowed =
        line.kind == fuzz::LineKind::kProgress ||
        (line.kind == fuzz::LineKind::kDamage && Named(line, inputs)) ||
        (line.kind == fuzz::LineKind::kSummary && i + 1 == lines.size() && line.text == summary);
    if (!allowed) unexpected.push_back(line.text);
  }
  // An empty log passes; any other log has to end with a newline.
  if (!log.empty() && log.back() != '\n') unexpected.push_back("(the log ends inside a line)");
  return unexpected;
}

std::vector<std::string> DamageLines(const std::string& log, const Variant& v,
                                     const std::vector<std::string>& inputs) {
  std::vector<std::string> damage;
  for (const fuzz::LogLine& line : fuzz::ClassifyLog(log, v)) {
    if (line.kind == fuzz::LineKind::kDamage && Named(line, inputs)) damage.push_back(line.text);
  }
  return damage;
}

}  // namespace unpack::test

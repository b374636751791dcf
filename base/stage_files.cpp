/*
 * Opens and closes the files of a stage and puts what goes wrong with them into the run's log.
 * Failed opens and writes are plain log messages, while damage goes through Report, which also
 * feeds the tally that ReportDamageSummary turns into one closing line. All paths are resolved
 * against the root and variant held in the Conversion.
 */
#include "base/stage_files.hpp"

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace unpack {

InputFile OpenStageInput(Conversion& c, const char* prefix) {
  const Path path = BuildPath(prefix, c.variant);
  InputFile in = InputFile::OpenRead(c.root, path.c_str());
  if (!in.is_open()) {
    c.log.printf("Couldn't open %s to read\n", path.c_str());
    ++c.missing_inputs;
  } else if (BeyondOffsets(in)) {
    // Size() is known to hold a value here, since BeyondOffsets takes an unknown size as 0 and
    // answers false.
    Report(c, in, "file", "%lld bytes; a 32-bit offset reaches only the first %d",
           static_cast<long long>(*in.Size()), INT32_MAX);
  }
  return in;
}

bool BeyondOffsets(const InputFile& in) {
  return in.Size().value_or(0) > INT32_MAX;
}

OutputFile OpenStageOutput(Conversion& c, const char* prefix) {
  const Path path = BuildPath(prefix, c.variant);
  std::vector<FileId> inputs;
  std::vector<Path> input_paths;
  // An output that is one of the inputs (a link to it, or "romfiles" linked to
  // "data/original") is never opened to write.
  for (const char* input_prefix : kInputPrefixes) {
    input_paths.push_back(BuildPath(input_prefix, c.variant));
    const std::optional<FileId> id = IdOf(c.root, input_paths.back().c_str());
    if (!id) {
      // Keeps input_paths in step with inputs: if only audiohed is missing, maphead has index 0 in
      // both.
      input_paths.pop_back();
      continue;
    }
    inputs.push_back(*id);
  }
  // The count of inputs stands for "no match"; a smaller value after OpenWrite is the index of the
  // input that the output turned out to be.
  std::size_t kept = inputs.size();
  OutputFile out = OutputFile::OpenWrite(c.root, path.c_str(), inputs, &kept);
  if (!out.is_open()) c.log.printf("Couldn't open %s to write\n", path.c_str());
  if (kept < inputs.size()) {
    c.log.printf("%s is the input %s itself; it is left as it is\n", path.c_str(),
                 input_paths[kept].c_str());
  }
  return out;
}

StageFiles OpenInputThenOutput(Conversion& c, const char* in_prefix, const char* out_prefix) {
  StageFiles files;
  files.in = OpenStageInput(c, in_prefix);
  if (!files.in.is_open()) return files;
  files.out = OpenStageOutput(c, out_prefix);
  // The caller gets both files or neither, so a failed output gives up the input too.
  if (!files.out.is_open()) files.in.CloseRead();
  return files;
}

bool CloseStageOutput(Conversion& c, OutputFile& out) {
  if (out.CloseWrite()) return true;
  c.log.printf("Couldn't write %s\n", out.path());
  return false;
}

int32_t ReadLength(Conversion& c, const InputFile& in) {
  const std::optional<int32_t> length = in.ReadLength();
  if (!length) c.log.line("error getting filelength");
  return length.value_or(0);
}

void Report(Conversion& c, const InputFile& file, std::string_view item, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const FormattedText what(format, args);
  va_end(args);
  const std::string_view path = file.path();
  c.log.put_whole_line(path, ": ", item, ": ", what.view(), "\n");
  ++c.damage.reports;
  // The lookup by view comes first, so a string is built only for a file's first report; later
  // ones raise just the count.
  if (!c.damage.files.contains(path)) c.damage.files.emplace(path);
}

void ReportDamageSummary(Conversion& c) {
  if (c.damage.reports == 0) return;
  const std::size_t files = c.damage.files.size();
  c.log.whole_line(std::to_string(c.damage.reports) +
                   (c.damage.reports == 1 ? " problem in " : " problems in ") +
                   std::to_string(files) + (files == 1 ? " file" : " files") +
                   "; see the lines above that name a file\n");
}

}  // namespace unpack

#include "base/stage_files.hpp"

#include <cstdarg>
#include <string>

namespace unpack {

InputFile OpenStageInput(Conversion& c, const char* prefix) {
  const Path path = BuildPath(prefix, c.variant);
  InputFile in = InputFile::OpenRead(c.root, path.c_str());
  if (!in.is_open()) c.log.printf("Couldn't open %s to read\n", path.c_str());
  return in;
}

OutputFile OpenStageOutput(Conversion& c, const char* prefix) {
  const Path path = BuildPath(prefix, c.variant);
  OutputFile out = OutputFile::OpenWrite(c.root, path.c_str());
  if (!out.is_open()) c.log.printf("Couldn't open %s to write\n", path.c_str());
  return out;
}

StageFiles OpenInputThenOutput(Conversion& c, const char* in_prefix, const char* out_prefix) {
  StageFiles files;
  files.in = OpenStageInput(c, in_prefix);
  if (!files.in.is_open()) return files;
  files.out = OpenStageOutput(c, out_prefix);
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
  const std::string what = FormatV(format, args);
  va_end(args);
  std::string line = file.path();
  line.append(": ").append(item).append(": ").append(what).append("\n");
  c.log.whole_line(line);
  ++c.damage.reports;
  c.damage.files.insert(file.path());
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

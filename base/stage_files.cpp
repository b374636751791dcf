#include "base/stage_files.hpp"

namespace unpack {

InputFile OpenStageInput(Conversion& c, const Path& path) {
  InputFile in = InputFile::OpenRead(c.root, path.c_str());
  if (!in.is_open()) c.log.printf("Couldn't open %s to read\n", path.c_str());
  return in;
}

OutputFile OpenStageOutput(Conversion& c, const Path& path) {
  OutputFile out = OutputFile::OpenWrite(c.root, path.c_str());
  if (!out.is_open()) c.log.printf("Couldn't open %s to write\n", path.c_str());
  return out;
}

bool OpenInputThenOutput(Conversion& c, const Path& in_path, InputFile& in, const Path& out_path,
                         OutputFile& out) {
  in = OpenStageInput(c, in_path);
  if (!in.is_open()) return false;
  out = OpenStageOutput(c, out_path);
  if (out.is_open()) return true;
  in.CloseRead();
  return false;
}

bool CloseStageOutput(Conversion& c, OutputFile& out, const Path& path) {
  if (out.CloseWrite()) return true;
  c.log.printf("Couldn't write %s\n", path.c_str());
  return false;
}

int32_t ReadLength(Conversion& c, const InputFile& in) {
  const std::optional<int32_t> length = in.ReadLength();
  if (!length) c.log.line("error getting filelength");
  return length.value_or(0);
}

}  // namespace unpack

// Shared by the hostile-input tests: the sample data set as files, running
// the stages that read one input in process, and checking a converted set and
// a log against what damaged input may produce.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fuzz/log_lines.hpp"
#include "inspect/set/check.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/run_stages.hpp"
#include "tests/support/scratch_dir.hpp"

namespace unpack::test {

// The encoded sample data set of a variant, by base name ("vgadict").
using InputFiles = std::map<std::string, Bytes>;
const InputFiles& SampleInputs(const Variant& v);

// Writes every file of `files` to dir/data/original/ and creates romfiles/.
void WriteInputs(const ScratchDir& dir, const Variant& v, const InputFiles& files);

// The stages that read input `base`, in program order: stage 1 for the audio
// header, stages 2 and 3 for the map files, 4 and 5 for the graphics files,
// 6 for the page file; and the converted files they write.
struct StageGroup {
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  Stages stages;
};
const StageGroup& GroupOf(const std::string& base);

// Runs the group of `base` in process in `dir` (its outputs removed first) and
// returns the log.
std::string RunGroup(const ScratchDir& dir, const Variant& v, const std::string& base);

// A whole file, read with few system calls.
Bytes ReadWhole(const std::filesystem::path& path);

// The problems of the converted files `bases` in dir/romfiles/ (all six when
// empty), as "file: item: what" lines.
std::vector<std::string> StructuralProblems(const ScratchDir& dir, const Variant& v,
                                            const std::vector<std::string>& bases = {});

// What is wrong with a damaged conversion's log: lines that are neither
// progress nor damage reports naming one of `inputs`, and a summary line that
// is not the last line or does not count the log's damage reports and the
// files they name.
std::vector<std::string> UnexpectedLines(const std::string& log, const Variant& v,
                                         const std::vector<std::string>& inputs);
// The damage reports of the log that name `inputs`.
std::vector<std::string> DamageLines(const std::string& log, const Variant& v,
                                     const std::vector<std::string>& inputs);

}  // namespace unpack::test

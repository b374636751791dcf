// Running stages in this process, on fresh tables, as the program runs them:
// the one way a stage test runs its stage (see CONTRIBUTING.md). The whole
// program, in a child process, is test::RunProgram (run_program.hpp).
#pragma once

#include <string>

#include "base/variants.hpp"
#include "driver/unpack_files.hpp"
#include "tests/support/scratch_dir.hpp"

namespace unpack::test {

// The stages that read the same inputs, or all six, in program order.
enum class Stages { kAudio, kMaps, kGraphics, kPages, kAll };

struct StagesRun {
  std::string log;
  StageTables tables;  // as the stages left them
};

// Runs `stages` of `variant` with `dir` as the directory that
// "data/original/" and "romfiles/" lie in.
StagesRun RunStages(const Variant& variant, const ScratchDir& dir, Stages stages = Stages::kAll);

}  // namespace unpack::test

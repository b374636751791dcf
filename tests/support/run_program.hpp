// Runs one of the real unpack-files programs in a directory and collects what
// it printed and how it ended: for what only the whole program shows (exit
// status, standard error, another user's permissions, peak memory). A stage
// test runs its stage in process instead (run_stages.hpp).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/variants.hpp"

namespace unpack::test {

struct ProgramRun {
  int exit_status = -1;   // -1 when it did not exit normally
  int signal = 0;         // the signal that ended it, if any
  std::string out;        // standard output
  std::string err;        // standard error
  long peak_rss_kib = 0;  // with RunOptions::measure_peak: the largest resident set
};

struct RunOptions {
  // The child first takes the user and group ids 65534, so that file
  // permissions bind it even when the tests run as root; it then runs a copy
  // of the program in a folder that user can enter.
  bool as_nobody = false;
  // The program runs under /usr/bin/time, which reports its own peak memory
  // (a child forked from the test would count the test's pages too).
  bool measure_peak = false;
  // The descriptors (of 0, 1 and 2) that the child closes before it starts
  // the program; output it would print there is lost.
  std::vector<int> closed = {};
  // Standard output is a pipe that nobody reads: its read end is closed, so
  // every write to it fails (and raises SIGPIPE unless that is ignored).
  bool broken_pipe = false;
  // The arguments the program is given (none by default, as the sample runs).
  std::vector<std::string> args = {};
};

// True in a cross build, whose programs run under an emulator: what a test
// measures of the host process (its memory, its /proc files) is then the
// emulator's.
bool RunsUnderEmulator();

// Runs unpack-files-<variant> with `dir` as its working directory.
ProgramRun RunProgram(const Variant& variant, const std::filesystem::path& dir,
                      const RunOptions& options = {});

// `text` quoted for the shell, whatever it holds.
std::string ShellQuote(const std::string& text);

// What a command of the tools printed and its exit status.
struct CommandRun {
  int status = -1;  // -1 when it did not exit normally
  std::string out, err;
};

// Runs `program` with `args`, each quoted, in `dir` through the shell, its
// standard output and error collected through files in `dir` (removed again).
CommandRun RunCommand(const std::filesystem::path& dir, const std::string& program,
                      const std::vector<std::string>& args);

}  // namespace unpack::test

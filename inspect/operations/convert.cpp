/*
 * Finds the variant's converter, runs it as a child process and checks what it produced.
 * ConvertAndCheck returns early at the first step that fails, with `error` set, or with an empty
 * `program` when no converter was found. The check is filled in only after the child has exited
 * with status 0.
 */
#include "inspect/operations/convert.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace unpack::inspect {
namespace {

bool Executable(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindConverter(const Variant& v) {
  const std::string name = std::string("unpack-files-") + v.name;
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && Executable(self.parent_path() / name)) return (self.parent_path() / name).string();
  const char* path = std::getenv("PATH");
  for (std::string_view rest = path != nullptr ? path : ""; !rest.empty();) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    // Empty entries are passed over: "/a::/b" tries /a, skips "", then tries /b.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (!dir.empty() && Executable(std::filesystem::path(dir) / name)) {
      return (std::filesystem::path(dir) / name).string();
    }
  }
  return "";
}

ConversionRun ConvertAndCheck(const std::filesystem::path& dir, const Variant& v) {
  ConversionRun run;
  run.program = FindConverter(v);
  if (run.program.empty()) return run;
  run.log = dir / "conversion.log";
  std::error_code made;
  std::filesystem::create_directory(dir / "romfiles", made);
  if (made) {
    run.error = "cannot make " + (dir / "romfiles").string() + ": " + made.message();
    return run;
  }
  // Opened before the fork, so that a failure is reported with its reason. O_NOFOLLOW refuses a
  // link in the log's place instead of truncating its target.
  const int log =
      ::open(run.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (log < 0) {
    run.error = "cannot write " + run.log.string() + ": " + std::strerror(errno);
    return run;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    // The copy dup2 makes on standard output lacks close-on-exec and so survives execl. _exit
    // keeps the child from flushing the parent's buffered output.
    if (::chdir(dir.c_str()) != 0 || ::dup2(log, STDOUT_FILENO) < 0) ::_exit(126);
    ::execl(run.program.c_str(), run.program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Saved at once, since close may overwrite the errno that fork left.
  const int forked = errno;
  ::close(log);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) {
    run.error = std::string("cannot run it: ") + std::strerror(child < 0 ? forked : errno);
    return run;
  }
  // Death by a signal is told as 128 plus its number, so signal 9 gives 137.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    run.error =
        WIFEXITED(status) && WEXITSTATUS(status) == 127
            ? std::string("cannot run it")
            : "it ended with status " +
                  std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return run;
  }
  run.check = CheckConvertedSet(dir / "romfiles", v);
  return run;
}

}  // namespace unpack::inspect

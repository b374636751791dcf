/*
 * Runs programs as child processes and collects their output and how they ended. RunProgram forks,
 * redirects the child into two pipes, empties both with Drain and only then waits for it.
 * RunCommand goes through the shell instead and passes the output through two files in the working
 * folder.
 */
#include "tests/support/run_program.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <vector>

#include "emulator.hpp"
#include "tests/support/scratch_dir.hpp"

namespace unpack::test {
namespace {

// Reads both pipes together: reading one to its end first could leave the child blocked on the
// other once that is full. Closes both read ends.
void Drain(int fds[2], std::string* texts[2]) {
  pollfd polled[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
  int open_count = 2;
  char chunk[65536];
  while (open_count > 0) {
    // A failed poll, such as one interrupted by a signal, is tried again.
    if (poll(polled, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (polled[i].fd < 0 || polled[i].revents == 0) continue;
      const ssize_t got = read(polled[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        texts[i]->append(chunk, static_cast<std::size_t>(got));
      } else {
        close(polled[i].fd);
        // poll skips entries with a negative descriptor.
        polled[i].fd = -1;
        --open_count;
      }
    }
  }
}

// The command line of the child: /usr/bin/time when measuring, the emulator of
// a cross build, then the program.
std::vector<const char*> CommandLine(const std::string& program, const std::string& peak_file,
                                     bool measure_peak, const std::vector<std::string>& args) {
  // The words point into the caller's strings, which must live until execv; the closing null is
  // the end mark execv needs.
  std::vector<const char*> words;
  if (measure_peak) words = {"/usr/bin/time", "-f", "%M", "-o", peak_file.c_str()};
  for (const char* const* word = kEmulatorWords; *word != nullptr; ++word) words.push_back(*word);
  words.push_back(program.c_str());
  for (const std::string& arg : args) words.push_back(arg.c_str());
  words.push_back(nullptr);
  return words;
}

// A copy of a program in a fresh folder that every user may enter: a child that
// gives up root's ids may not reach the build folder (a checkout under /root).
class ReachableCopy {
 public:
  explicit ReachableCopy(const std::string& program)
      : path_(folder_.path() / std::filesystem::path(program).filename()) {
    using std::filesystem::perms;
    std::filesystem::permissions(folder_.path(), perms::owner_all | perms::group_read |
                                                     perms::group_exec | perms::others_read |
                                                     perms::others_exec);
    std::filesystem::copy_file(program, path_);
  }
  std::string path() const { return path_.string(); }

 private:
  // Declared before path_, whose initializer uses it.
  ScratchDir folder_;
  std::filesystem::path path_;
};

}  // namespace

bool RunsUnderEmulator() {
  return kEmulatorWords[0] != nullptr;
}

ProgramRun RunProgram(const Variant& variant, const std::filesystem::path& dir,
                      const RunOptions& options) {
  std::string program = std::string(UNPACK_FILES_BIN_DIR) + "/unpack-files-" + variant.name;
  const bool drop_root = options.as_nobody && getuid() == 0;
  // Lives to the end of the function, so the copy is there while the child runs.
  std::optional<ReachableCopy> copy;
  if (drop_root) program = copy.emplace(program).path();
  const std::string peak_file = (dir / "peak-rss-kib").string();
  const std::vector<const char*> command =
      CommandLine(program, peak_file, options.measure_peak, options.args);
  int out_pipe[2];
  int err_pipe[2];
  // The originals close at execv, while the copies dup2 makes stay open.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    if (drop_root) {
      const gid_t nobody_group = 65534;
      // Groups go first: after setuid the process may no longer change them. Each failing step in
      // the child has its own exit code, 124 to 127.
      if (setgroups(1, &nobody_group) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
    }
    if (chdir(dir.c_str()) != 0) _exit(126);
    // With the read end closed, the first write to stdout raises SIGPIPE. The default action is
    // restored because an ignored signal stays ignored across execv.
    if (options.broken_pipe) {
      int unread[2];
      signal(SIGPIPE, SIG_DFL);  // as a shell would start it, whatever this process does
      if (pipe(unread) != 0 || dup2(unread[1], STDOUT_FILENO) < 0) _exit(124);
      close(unread[0]);
      close(unread[1]);
    }
    // Comes after the redirections, so closing 1 or 2 closes the redirected stream.
    for (const int fd : options.closed) close(fd);
    execv(command[0], const_cast<char* const*>(command.data()));
    _exit(127);
  }
  // While the parent held a write end, Drain would never see the end of the output.
  close(out_pipe[1]);
  close(err_pipe[1]);
  ProgramRun run;
  int fds[2] = {out_pipe[0], err_pipe[0]};
  std::string* texts[2] = {&run.out, &run.err};
  Drain(fds, texts);
  int status = 0;
  // Waiting before draining could hang on a child blocked by a full pipe.
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  if (options.measure_peak) {
    std::ifstream peak(peak_file);
    peak >> run.peak_rss_kib;
    std::filesystem::remove(peak_file);
  }
  return run;
}

std::string ShellQuote(const std::string& text) {
  // Nothing is special inside single quotes except the quote itself, which closes the string, adds
  // an escaped quote and opens it again: it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

CommandRun RunCommand(const std::filesystem::path& dir, const std::string& program,
                      const std::vector<std::string>& args) {
  std::string command = "cd " + ShellQuote(dir.string()) + " && " + ShellQuote(program);
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
  command += " >command.out 2>command.err";
  const int status = std::system(command.c_str());
  CommandRun run;
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  // Removes each file once read, so the folder keeps only what the program left there.
  const auto take = [&](const char* name) {
    const std::filesystem::path path = dir / name;
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return text;
  };
  run.out = take("command.out");
  run.err = take("command.err");
  return run;
}

}  // namespace unpack::test

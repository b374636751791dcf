#include "tests/safety_support.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "audio/audiohed.hpp"
#include "graphics/graphics.hpp"
#include "maps/maps.hpp"
#include "pages/pages.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace unpack::test {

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

const StageGroup& GroupOf(const std::string& base) {
  static const StageGroup audio{{"audiohed"}, {"audiohed"}, process_audiohed};
  static const StageGroup maps{{"maphead", "gamemaps"}, {"maphead", "gamemaps"}, [](Conversion& c) {
                                 process_maphead(c);
                                 process_gamemaps(c);
                               }};
  static const StageGroup graphics{
      {"vgahead", "vgadict", "vgagraph"}, {"vgahead", "vgagraph"}, [](Conversion& c) {
        process_vgahead(c);
        process_vgagraph(c);
      }};
  static const StageGroup pages{{"vswap"}, {"vswap"}, process_vswap};
  if (base == "audiohed") return audio;
  if (base == "maphead" || base == "gamemaps") return maps;
  if (base == "vswap") return pages;
  if (base == "vgahead" || base == "vgadict" || base == "vgagraph") return graphics;
  throw std::invalid_argument("no stage reads " + base);
}

std::string RunGroup(const ScratchDir& dir, const Variant& v, const std::string& base) {
  const StageGroup& group = GroupOf(base);
  for (const std::string& output : group.outputs) {
    std::error_code ignored;
    std::filesystem::remove(dir.Output(output, v), ignored);
  }
  std::string log_text;
  Log log(&log_text);
  Conversion conversion(v, log, dir.fd());
  group.run(conversion);
  return log_text;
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
  std::optional<Bytes>* by_base[] = {&files.audiohed, &files.maphead,  &files.gamemaps,
                                     &files.vgahead,  &files.vgagraph, &files.vswap};
  for (std::size_t i = 0; i < std::size(inspect::kFileBases); ++i) {
    const std::string base(inspect::kFileBases[i]);
    if (!bases.empty() && std::find(bases.begin(), bases.end(), base) == bases.end()) continue;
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

std::vector<std::string> UnexpectedLines(const std::string& log, const Variant& v,
                                         const std::vector<std::string>& inputs) {
  std::vector<std::string> unexpected;
  for (const fuzz::LogLine& line : fuzz::ClassifyLog(log, v)) {
    const bool allowed = line.kind == fuzz::LineKind::kProgress ||
                         (line.kind == fuzz::LineKind::kDamage && Named(line, inputs));
    if (!allowed) unexpected.push_back(line.text);
  }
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

namespace {

void Drain(int fds[2], std::string* texts[2]) {
  pollfd polled[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
  int open_count = 2;
  char chunk[65536];
  while (open_count > 0) {
    if (poll(polled, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (polled[i].fd < 0 || polled[i].revents == 0) continue;
      const ssize_t got = read(polled[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        texts[i]->append(chunk, static_cast<std::size_t>(got));
      } else {
        close(polled[i].fd);
        polled[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

ChildRun RunChild(const Variant& v, const std::filesystem::path& dir, bool as_nobody,
                  bool measure_peak) {
  const std::string program = std::string(UNPACK_FILES_BIN_DIR) + "/unpack-files-" + v.name;
  const std::string peak_file = (dir / "peak-rss-kib").string();
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    if (as_nobody && getuid() == 0) {
      const gid_t nobody_group = 65534;
      if (setgroups(1, &nobody_group) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
    }
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (measure_peak) {
      execl("/usr/bin/time", "time", "-f", "%M", "-o", peak_file.c_str(), program.c_str(),
            static_cast<char*>(nullptr));
    } else {
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  ChildRun run;
  int fds[2] = {out_pipe[0], err_pipe[0]};
  std::string* texts[2] = {&run.out, &run.err};
  Drain(fds, texts);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  if (measure_peak) {
    const Bytes text = ReadFileBytes(peak_file);
    run.peak_rss_kib = std::stol(std::string(text.begin(), text.end()));
    std::filesystem::remove(peak_file);
  }
  return run;
}

}  // namespace unpack::test

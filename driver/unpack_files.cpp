#include "driver/unpack_files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "audio/audio.hpp"
#include "base/heap_warmth.hpp"
#include "base/stage_files.hpp"
#include "driver/terminal.hpp"
#include "graphics/graphics.hpp"
#include "maps/maps.hpp"
#include "pages/pages.hpp"

namespace unpack {

void RunStages(Conversion& c, StageTables& tables) {
  process_audiohed(c);                   // stage 1
  process_maphead(c, tables.maps);       // stage 2
  process_gamemaps(c, tables.maps);      // stage 3
  process_vgahead(c, tables.graphics);   // stage 4
  process_vgagraph(c, tables.graphics);  // stage 5
  process_vswap(c, tables.pages);        // stage 6
  ReportDamageSummary(c);
}

void PrepareStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is fd itself, as every lower one is open by now.
    int placeholder = open("/dev/null", O_RDWR);
    if (placeholder < 0) placeholder = open("/", O_RDONLY | O_DIRECTORY);  // no /dev here
    if (placeholder >= 0 && placeholder != fd) {
      dup2(placeholder, fd);
      close(placeholder);
    }
  }
  signal(SIGPIPE, SIG_IGN);
}

namespace {

// The results of the run, held to the end of the process, which reclaims them:
// freeing some ten thousand results one by one on the way out would only cost
// time.
StageTables* held_results = nullptr;

}  // namespace

int unpack_files(const Variant& variant) {
  PrepareStandardDescriptors();
  (void)KeepFreedHeapMemory();
  Log log(stdout);
  Conversion conversion(variant, log);
  delete held_results;  // only if called again
  held_results = new StageTables;
  RunStages(conversion, *held_results);
  std::fflush(stdout);
  if (const std::string missing = MissingInputsLine(conversion); !missing.empty()) {
    std::fprintf(stderr, "%s\n", missing.c_str());
  }
  return 0;
}

}  // namespace unpack

#include "driver/unpack_files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "audio/audio.hpp"
#include "base/heap_warmth.hpp"
#include "base/stage_files.hpp"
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

int unpack_files(const Variant& variant) {
  PrepareStandardDescriptors();
  (void)KeepFreedHeapMemory();
  Log log(stdout);
  Conversion conversion(variant, log);
  StageTables tables;
  RunStages(conversion, tables);
  std::fflush(stdout);
  return 0;
}

}  // namespace unpack

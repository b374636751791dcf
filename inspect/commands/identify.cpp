// romfiles-inspect identify: the front-end of the identify operation (its
// help and printing).
#include <cstdio>
#include <string>

#include "inspect/commands/cli.hpp"
#include "inspect/commands/commands.hpp"
#include "inspect/operations/identify.hpp"

namespace unpack::inspect {
namespace {

// Prints the report that IdentifyInputSet makes of one folder and turns its verdict into the exit
// status. The folder operand is settled before HandleCommon runs, which ends the command for help,
// version or a usage error, so the operation is reached only with a usable command line.
constexpr const char* kIdentifyHelp =
    "usage: romfiles-inspect identify [DIR]\n"
    "\n"
    "Looks at an input set, the seven files a conversion reads (default folder\n"
    "data/original/): lists the files it finds, matching names regardless of case,\n"
    "and gives the mv lines that rename them to the lower-case names the programs\n"
    "open; names the variant from the extension and confirms it from the sizes of\n"
    "the graphics header (3 bytes an entry: 450, 471, 510 or 402 bytes for kra, krb,\n"
    "gpx, gpy) and of the map header table (242 bytes); prints the commands to run\n"
    "next. The programs ignore bytes after the header's entries: such bytes are a\n"
    "note, unless the header then holds exactly another variant's size. A folder of\n"
    "converted files is told in one line. Exits 1 when something does not fit: a\n"
    "file missing, misnamed or out of place, a graphics header of another variant's\n"
    "size or too short, a map header table or dictionary too short, or converted\n"
    "files.\n";

}  // namespace

int IdentifyCommand(int argc, char** argv) {
  cli::Arguments arguments = cli::ParseOptions(argc, argv, {});
  // Must be asked before FolderOperand, which gets the arguments by pointer and supplies the
  // default; the operation is told whether the folder was the user's choice.
  const bool defaulted = arguments.operands.empty();
  const std::string dir = cli::FolderOperand(&arguments, "data/original/");
  if (const auto status = cli::HandleCommon("identify", arguments, kIdentifyHelp)) return *status;
  const IdentifyReport report = IdentifyInputSet(dir, defaulted);
  // Printed through %s, so a percent sign in a file name is not taken as a format.
  for (const std::string& line : report.lines) std::printf("%s\n", line.c_str());
  return report.fits ? 0 : 1;
}

}  // namespace unpack::inspect

// romfiles-inspect: identifies an input set, checks a converted set, renders
// it as contact sheets, exports it to standard files and imports an export
// back into the original files.
//
//   romfiles-inspect identify [DIR]
//   romfiles-inspect check [DIR] [--variant V] [--partial] [--json] [-q] [--all]
//   romfiles-inspect render [DIR] --out OUTDIR [--variant V] [--palette FILE]
//                           [--palette-bits 6|8] [--all] [--jobs N]
//   romfiles-inspect export [DIR] --out OUTDIR [--variant V] [--palette FILE]
//                           [--only KINDS] [--sound-rate HZ] [--force]
//   romfiles-inspect import EXPORTDIR --out DIR [--variant V] [--nearest] [--all]
//   romfiles-inspect diff A B [--variant V] [--json] [--images DIR] [--html DIR]
//   romfiles-inspect browse [DIR] --out SITE [--variant V] [--palette FILE]
//                           [--palette-bits 6|8] [--sound-rate HZ]
//
// This file is the table of the commands. Each command's front-end (its help,
// option table and printing) is a file of this folder (commands.hpp lists
// them) over an operation of ../operations/; the conventions they share
// (getopt_long, exit statuses, variant and palette) are in cli.hpp.
#include <cstdio>
#include <string>
#include <string_view>

#include "inspect/commands/cli.hpp"
#include "inspect/commands/commands.hpp"

namespace unpack::inspect {
namespace {

constexpr const char* kUsage =
    "usage: romfiles-inspect identify [DIR]\n"
    "       romfiles-inspect check [DIR] [--variant V] [--partial] [--json] [-q] [--all]\n"
    "       romfiles-inspect render [DIR] --out OUTDIR [--variant V] [--palette FILE]\n"
    "                               [--palette-bits 6|8] [--all] [--jobs N]\n"
    "       romfiles-inspect export [DIR] --out OUTDIR [--variant V] [--only KINDS] ...\n"
    "       romfiles-inspect import EXPORTDIR --out DIR [--variant V]\n"
    "       romfiles-inspect diff A B [--variant V] [--json] [--images DIR] [--html DIR]\n"
    "       romfiles-inspect browse [DIR] --out SITE [--variant V] [--sound-rate HZ] ...\n"
    "       romfiles-inspect COMMAND --help | --help | --version\n"
    "\n"
    "  identify   which variant an input set is, and what to run next\n"
    "  check      the structure of a converted set\n"
    "  render     PNG contact sheets of a converted set\n"
    "  export     every item of a converted set as PNG, TMX and raw files\n"
    "  import     the original files rebuilt from an export, edited or not\n"
    "  diff       the items that differ between two converted sets or exports\n"
    "  browse     a web site of a converted set or an export, to open in a browser\n"
    "\n"
    "Exit status: 0 all is well; 1 a problem was found in the data; 2 a usage error,\n"
    "or a file, a folder or standard output that cannot be used.\n";

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);  // argv[0] is the command's name
};

constexpr Command kCommands[] = {
    {"identify", IdentifyCommand}, {"check", CheckCommand},   {"render", RenderCommand},
    {"export", ExportCommand},     {"import", ImportCommand}, {"diff", DiffCommand},
    {"browse", BrowseCommand},
};

// The program's own options, before any command: --help and --version.
int TopLevel(int argc, char** argv) {
  cli::Arguments arguments = cli::ParseOptions(argc, argv, {});
  if (!arguments.operands.empty() && arguments.error.empty()) {
    arguments.error = "the command comes first: romfiles-inspect COMMAND [OPTIONS]";
  }
  if (!arguments.help && !arguments.version && arguments.error.empty()) {
    arguments.error = "no command given";
  }
  return *cli::HandleCommon("", arguments, kUsage);
}

int Main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return TopLevel(argc, argv);
  const std::string_view word = argv[1];
  for (const Command& command : kCommands) {
    if (word == command.name) return command.run(argc - 1, argv + 1);
  }
  if (word == "help") {
    std::printf("%s", kUsage);
    return 0;
  }
  return cli::UsageError("", kUsage, "unknown command '" + std::string(word) + "'");
}

}  // namespace
}  // namespace unpack::inspect

int main(int argc, char** argv) {
  unpack::inspect::cli::BufferOutput();
  return unpack::inspect::cli::FinishOutput(unpack::inspect::Main(argc, argv));
}

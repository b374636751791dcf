/*
 * Builds the text that the program shows besides its log. Before a conversion, the arguments are
 * searched for a request that can be answered at once; an empty result lets main go on to convert.
 * After one, the count of missing inputs kept in the Conversion decides whether there is a line to
 * give, and the directory is then probed once per variant to find a better fit.
 */
#include "driver/terminal.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "base/paths.hpp"
#include "base/stage_files.hpp"

namespace unpack {

namespace {

void PrintHelp(const Variant& v, std::FILE* out) {
  const char* n = v.name;
  // The ten %s take the same name: program, variant, seven file extensions, then the example
  // command.
  std::fprintf(out,
               "Usage: unpack-files-%s [--help | --version]\n"
               "\n"
               "Converts the seven data files of the %s variant, read from data/original/\n"
               "of the current folder, into romfiles/, which must exist:\n"
               "  audiohed.%s maphead.%s gamemaps.%s vgahead.%s vgadict.%s vgagraph.%s vswap.%s\n"
               "Files of other variants are left alone; their programs are unpack-files-kra,\n"
               "-krb, -gpx and -gpy. Other arguments are ignored.\n"
               "\n"
               "  mkdir -p romfiles && unpack-files-%s > conversion.log\n"
               "\n"
               "The log goes to standard output. When inputs cannot be opened, one line on\n"
               "standard error says so after the conversion. The exit status is 0.\n"
               "romfiles-inspect identify tells which program fits a set of files, and\n"
               "romfiles-inspect check checks the converted set.\n",
               n, n, n, n, n, n, n, n, n, n);
}

// How many of the inputs of `v` lie under "data/original/" of `root`.
int InputsPresent(int root, const Variant& v) {
  int present = 0;
  for (const char* prefix : kInputPrefixes) {
    struct stat st;
    // Only existence under `root` counts here, so a file that is present but cannot be opened is
    // still included.
    if (fstatat(root, BuildPath(prefix, v).c_str(), &st, 0) == 0) ++present;
  }
  return present;
}

}  // namespace

std::optional<int> AnswerArguments(const Variant& variant, const char* version, int argc,
                                   char** argv, std::FILE* out) {
  // Starts at 1 to pass over the program name; with "--version --help" the version is printed and
  // the help is not.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      PrintHelp(variant, out);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fprintf(out, "unpack-files-%s %s\n", variant.name, version);
      return 0;
    }
  }
  return std::nullopt;
}

std::string MissingInputsLine(const Conversion& c) {
  if (c.missing_inputs == 0) return "";
  const std::string program = std::string("unpack-files-") + c.variant.name;
  std::string line = program + ": " + std::to_string(c.missing_inputs) +
                     (c.missing_inputs == 1 ? " input" : " inputs") +
                     " could not be opened (see the log); ";
  const Variant* fits = nullptr;
  // Starting from the variant's own count means another must strictly beat it: with 3 files
  // against 3, `fits` stays null, and among equal rivals the earlier in kAll is kept.
  int most = InputsPresent(c.root, c.variant);
  for (const Variant* other : variants::kAll) {
    if (other == &c.variant) continue;
    const int present = InputsPresent(c.root, *other);
    if (present > most) {
      most = present;
      fits = other;
    }
  }
  if (fits != nullptr) {
    return line + "data/original/ holds files of the " + fits->name +
           " variant: convert them with unpack-files-" + fits->name;
  }
  return line + "romfiles-inspect identify tells what data/original/ holds and what to do";
}

}  // namespace unpack

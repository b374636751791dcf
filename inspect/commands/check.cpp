// romfiles-inspect check: the front-end of the check operation (its help,
// options and printing): the summary, the problem lines and the verdict as
// text, or one JSON object.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "inspect/commands/cli.hpp"
#include "inspect/commands/commands.hpp"
#include "inspect/formats/json_text.hpp"
#include "inspect/formats/shown_text.hpp"
#include "inspect/kinds/kind.hpp"
#include "inspect/operations/check.hpp"

namespace unpack::inspect {
namespace {

// Runs one structural check over a folder of converted files and reports the result on standard
// output. CheckCommand parses the options, settles the folder and the variant, calls CheckSet
// once, and hands its result either to PrintJson or to the text path of PrintSummary,
// PrintProblems and a verdict. What is said about the contents comes from the Kinds() table, whose
// entries add their own JSON keys or text lines. The text path counts the summary lines as they
// are printed, because that count decides how many problem lines follow. The exit status depends
// on the result alone, not on the form of output.
constexpr const char* kCheckHelp =
    "usage: romfiles-inspect check [DIR] [--variant V] [--partial] [--items] [--json] [-q]\n"
    "                              [--all]\n"
    "\n"
    "Checks the structure of the converted set in DIR (default romfiles/): every\n"
    "offset table inside its file and consistent with the sizes, the map file's\n"
    "magic and fixed layout, the graphics header against the data length, the page\n"
    "file's offsets (FORMAT.md, in share/doc/unpack-files/ where the tool is\n"
    "installed, lists every check). Prints in at most 25 lines a summary (files and\n"
    "sizes, the count and sizes of each kind), one line per problem, \"FILE: ITEM:\n"
    "WHAT\", as many as the 25 lines hold, and the verdict; exits 1 if there is any\n"
    "problem. A converted file of the variant that is missing is a problem, and so\n"
    "is a picture size table of exactly another variant's number of pictures (its\n"
    "files converted by this variant's program); a folder that holds an input set,\n"
    "not a converted one, is told in one line.\n"
    "\n"
    "  --variant V   kra, krb, gpx or gpy; by default the extension of the files in DIR\n"
    "  --partial     check only the files present; a missing file is no problem\n"
    "  --json        print one JSON object: variant, files, maps, chunks, pictures,\n"
    "                pages by kind and every problem as {file, item, what}\n"
    "  -q, --quiet   print only the problem lines\n"
    "  --items       list every map with its name, every picture and its size, and\n"
    "                every note on the graphics, as well\n"
    "  --all         print every problem line (by default as many as the 25 lines\n"
    "                of the summary hold, and the first 100 with -q or --items)\n";

// ParseOptions fills these fields through pointers taken in CheckCommand's option table, so the
// object must stay in place while argv is parsed.
struct CheckOptions {
  std::optional<std::string> variant;
  bool partial = false, json = false, quiet = false, all = false, items = false;
};

// The lines of check's text output without --items or -q, summary, verdict
// and problems together.
constexpr std::size_t kCheckLines = 25;

// ---- JSON ----

Json ProblemsJson(const std::vector<Problem>& problems) {
  // Starts as an explicit array so that a set without problems still gives a list, an empty one.
  Json list = Json::array();
  for (const Problem& p : problems) {
    list.push_back(
        {{"file", JsonString(p.file)}, {"item", JsonString(p.item)}, {"what", JsonString(p.what)}});
  }
  return list;
}

// Each kind writes its keys into the same object as "files", so a kind must choose key names that
// no other part of the object uses.
void AddSummary(const SetSummary& s, Json* out) {
  Json& json = *out;
  json["files"] = Json::array();
  for (const FileSize& f : s.files)
    json["files"].push_back({{"name", JsonString(f.name)}, {"bytes", f.bytes}});
  for (const Kind& kind : Kinds()) kind.summary_json(s, &json);
}

void PrintJson(const std::string& dir, const Variant& v, const SetSummary* summary,
               const std::vector<Problem>& problems) {
  Json json = {{"folder", JsonString(dir)}, {"variant", v.name}};
  // Without a summary, "files" and the keys of the kinds are absent rather than empty; "folder",
  // "variant" and "problems" are there in both cases.
  if (summary != nullptr) AddSummary(*summary, &json);
  json["problems"] = ProblemsJson(problems);
  std::fputs(DumpJson(json, -1).c_str(), stdout);
}

// ---- the text summary ----

// The summary; with `items`, every map, picture and note as well. Gives the
// number of lines printed.
std::size_t PrintSummary(const std::string& dir, const Variant& v, const SetSummary& s,
                         bool items) {
  std::size_t lines = 0;
  // Every line of the summary goes through this lambda, so that the count returned matches what
  // was printed. A text with a line break inside would count as one line and upset the limit
  // worked out in CheckCommand.
  const auto line = [&lines](const std::string& text) {
    std::printf("%s\n", text.c_str());
    ++lines;
  };
  line("converted set in " + ShownText(dir, kShownPathBytes) + ", variant " + v.name);
  line("files:");
  for (const FileSize& file : s.files) {
    char size[32];
    // The widest 64-bit size has 20 digits, which with the four spaces and the end mark takes 25
    // of the 32 bytes.
    std::snprintf(size, sizeof size, "  %10llu  ", static_cast<unsigned long long>(file.bytes));
    line(size + file.name);
  }
  std::vector<std::string> kind_lines;
  // The kinds only collect their lines; printing them afterwards through the lambda gets them
  // counted too.
  for (const Kind& kind : Kinds()) kind.summary_lines(s, v, items, &kind_lines);
  for (const std::string& text : kind_lines) line(text);
  return lines;
}

}  // namespace

int CheckCommand(int argc, char** argv) {
  CheckOptions o;
  const cli::Option options[] = {{"variant", 0, &o.variant}, {"partial", 0, &o.partial},
                                 {"items", 0, &o.items},     {"json", 0, &o.json},
                                 {"quiet", 'q', &o.quiet},   {"all", 0, &o.all}};
  cli::Arguments arguments = cli::ParseOptions(argc, argv, options);
  // Must come before HandleCommon, since a second folder is reported by setting arguments.error.
  std::string dir = cli::FolderOperand(&arguments, "romfiles/");
  // An error found earlier is kept, so the user reads about the first mistake.
  if (o.json && o.quiet && arguments.error.empty())
    arguments.error = "--json and -q exclude each other";
  if (const auto status = cli::HandleCommon("check", arguments, kCheckHelp)) return *status;
  if (!cli::RequireFolder(dir)) return 2;
  const Variant* variant = cli::ChooseVariant(dir, o.variant);
  if (variant == nullptr) return 2;
  // The slash is added only now, so that the messages of RequireFolder and ChooseVariant show the
  // folder as typed. back() needs a non-empty string, which holds because stat fails on an empty
  // path and RequireFolder has then ended the command.
  if (dir.back() != '/') dir += '/';

  const SetCheck check = CheckSet(dir, *variant, o.partial);
  const CheckResult& result = check.result;
  // When set, the summary and the closing verdict are both left out, and the problem lines stand
  // alone.
  const bool whole_set_wrong = check.whole_set_wrong;

  if (o.json) {
    // The JSON form passes on the whole problem list; neither the line limit nor --all plays a
    // part here.
    PrintJson(dir, *variant, whole_set_wrong ? nullptr : &result.summary, result.problems);
  } else {
    // The summary, the problems and the verdict: by default all within
    // kCheckLines, the last problem line saying how many more there are.
    const bool summed = !o.quiet && !whole_set_wrong;
    // The 1 added is the verdict line, reserved before the problems are printed. With no summary
    // there is no verdict either, and the count is 0.
    const std::size_t lines = summed ? PrintSummary(dir, *variant, result.summary, o.items) + 1 : 0;
    std::size_t cap = cli::kProblemCap;
    if (!o.quiet && !o.items) {
      // Both values are unsigned, so the comparison keeps a summary longer than the limit from
      // wrapping round to a huge room.
      const std::size_t room = kCheckLines > lines ? kCheckLines - lines : 0;
      // The line telling how many more there are needs a place of its own. With 14 summary lines
      // and the verdict, room is 10: ten problems are all shown, while eleven give a cap of 9 and
      // a last line for the other 2.
      cap = result.problems.size() <= room ? room : (room > 0 ? room - 1 : 0);
    }
    cli::PrintProblems(result.problems, o.all, "--all lists them", cap);
    if (summed) {
      if (result.ok()) {
        std::printf("check: no problems\n");
      } else {
        std::printf("check: %zu problem%s\n", result.problems.size(),
                    result.problems.size() == 1 ? "" : "s");
      }
    }
  }
  // Reached only once the check has run; trouble with arguments, folder or variant has returned 2
  // before.
  return result.ok() ? 0 : 1;
}

}  // namespace unpack::inspect

/*
 * Adds the findings about the folder as a whole to those of the structural checker. CheckSet runs
 * the checker first and passes its result to SetProblems, which looks for signs of an input set,
 * then for a folder with nothing of the variant, then for single missing files. Either of the
 * first two replaces the checker's problems; missing files are appended to them. InputSetProblem
 * uses the same signs and wording without running the checker.
 */
#include "inspect/operations/check.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace unpack::inspect {
namespace {

std::string FileName(std::string_view base, const Variant& v) {
  return std::string(base) + "." + v.EXTENSION;
}

// Why the folder looks like an input set rather than a converted one; empty
// when it does not.
std::vector<std::string> InputSetSigns(const std::string& dir, const Variant& v) {
  namespace fs = std::filesystem;
  std::vector<std::string> signs;
  std::error_code error;
  if (fs::exists(fs::path(dir) / FileName("vgadict", v), error)) {
    signs.push_back(FileName("vgadict", v) + " (the graphics dictionary) is present");
  }
  const auto size_is = [&](std::string_view base, uint64_t input, uint64_t converted) {
    const fs::path path = fs::path(dir) / FileName(base, v);
    std::error_code ignored;
    // When the size cannot be read, file_size returns the largest uintmax_t, which differs from
    // the input size, so the file gives no sign.
    if (!fs::is_regular_file(path, ignored) || fs::file_size(path, ignored) != input) return;
    signs.push_back(FileName(base, v) + " holds " + std::to_string(input) +
                    " bytes (converted: " + std::to_string(converted) + ")");
  };
  for (const SizeSign& sign : InputOrConvertedSizes(v))
    size_is(sign.base, sign.input, sign.converted);
  return signs;
}

// The one line that tells an input set.
Problem InputSetLine(const std::string& dir, const Variant& v,
                     const std::vector<std::string>& signs) {
  std::string what = "an input set, not a converted one: ";
  for (std::size_t i = 0; i < signs.size(); ++i) what += (i ? "; " : "") + signs[i];
  return {dir, "set", what + "; convert it with unpack-files-" + v.name + " and check romfiles/"};
}

// Problems of the run itself: files of the variant that are missing, or a
// folder that holds an input set or none of the variant's files.
std::vector<Problem> SetProblems(const std::string& dir, const Variant& v, bool partial,
                                 const CheckResult& result, bool* whole_set_wrong) {
  std::vector<Problem> problems;
  if (const std::vector<std::string> signs = InputSetSigns(dir, v); !signs.empty()) {
    problems.push_back(InputSetLine(dir, v, signs));
    *whole_set_wrong = true;
    return problems;
  }
  // Both lists must be empty: a file that only shows up through a problem still counts as present,
  // and the folder is then not reported as holding nothing.
  if (result.summary.files.empty() && result.problems.empty()) {
    std::string others;
    for (const Variant* other : VariantsPresent(dir)) {
      others += std::string(others.empty() ? "" : ", ") + other->name;
    }
    problems.push_back({dir, "set",
                        std::string("holds no converted file of ") + v.name +
                            (others.empty() ? "" : " (it holds files of " + others + ")")});
    *whole_set_wrong = true;
    return problems;
  }
  // `partial` waives only missing files; the two whole-set findings above are made either way.
  if (partial) return problems;
  for (std::string_view base : kFileBases) {
    const std::string name = FileName(base, v);
    const std::string path = dir + name;
    const auto present = [&](const FileSize& f) { return f.name == name; };
    const auto unreadable = [&](const Problem& p) { return p.file == path; };
    // A file named by a problem is not also called missing. The summary holds bare names but
    // problems hold `dir` + name, hence the two comparisons.
    if (std::none_of(result.summary.files.begin(), result.summary.files.end(), present) &&
        std::none_of(result.problems.begin(), result.problems.end(), unreadable)) {
      problems.push_back({path, "file", "missing (--partial checks only the files present)"});
    }
  }
  return problems;
}

}  // namespace

SetCheck CheckSet(const std::string& dir, const Variant& v, bool partial) {
  SetCheck check{CheckConvertedSet(dir, v)};
  CheckResult& result = check.result;
  const std::vector<Problem> set_problems =
      SetProblems(dir, v, partial, result, &check.whole_set_wrong);
  // This clearing has to follow SetProblems, which reads the checker's problems. Only the one
  // whole-set line is then left.
  if (check.whole_set_wrong) result.problems.clear();
  result.problems.insert(result.problems.end(), set_problems.begin(), set_problems.end());
  return check;
}

std::optional<Problem> InputSetProblem(const std::string& dir, const Variant& v) {
  const std::vector<std::string> signs = InputSetSigns(dir, v);
  if (signs.empty()) return std::nullopt;
  return InputSetLine(dir, v, signs);
}

}  // namespace unpack::inspect

// Check: the structural check of a converted set (set/check.hpp), with the
// problems of the run itself: a file of the variant that is missing (unless
// only the files present are checked), or a folder that is no converted set
// of the variant at all, told in one line:
//   - an input set: the graphics dictionary is there, or the map header
//     table or the graphics header holds its input size (2 + 4 x 60 bytes;
//     3 bytes an entry) rather than its converted one (4 x 60; 4 an entry);
//   - no converted file of the variant (naming the variants it holds).
#pragma once

#include <optional>
#include <string>

#include "base/variants.hpp"
#include "inspect/set/check.hpp"

namespace unpack::inspect {

struct SetCheck {
  CheckResult result;            // the checker's problems, then the run's own
  bool whole_set_wrong = false;  // no converted set of the variant: one problem, no summary
};

// `dir` ends in '/'. With `partial`, a missing file is no problem.
SetCheck CheckSet(const std::string& dir, const Variant& v, bool partial);

// The one line that tells an input set in `dir`, when it holds one.
std::optional<Problem> InputSetProblem(const std::string& dir, const Variant& v);

}  // namespace unpack::inspect

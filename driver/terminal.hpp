// What the program says at the terminal besides the log: --help and --version,
// and, after a conversion that could not open some of its inputs, one line on
// standard error that says what to do. The log on standard output and the exit
// status are the same with or without them.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "base/conversion.hpp"

namespace unpack {

// The first of the arguments that is "--help" or "--version" printed to `out`,
// giving the exit status 0; nothing when there is neither. Every other argument
// is ignored.
std::optional<int> AnswerArguments(const Variant& variant, const char* version, int argc,
                                   char** argv, std::FILE* out);

// The line for standard error after a conversion that could not open
// `c.missing_inputs` of its inputs: how many, and the program that fits when
// "data/original/" holds more of another variant's inputs than of its own,
// else `romfiles-inspect identify`. Empty when every input opened.
std::string MissingInputsLine(const Conversion& c);

}  // namespace unpack

// The conversion driver: the stages, run one after another in a fixed order.
// No stage's outcome is looked at; a stage that fails prints its message and
// the next one runs.
#pragma once

#include "driver/conversion.hpp"

namespace unpack {

void RunStages(Conversion& c);

// The whole program for one variant: converts the data files under the working
// directory, logging to standard output. Always returns 0, the exit status.
int unpack_files(const Variant& variant);

}  // namespace unpack

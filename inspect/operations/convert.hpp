// The modding loop's last step: the variant's converter run on the original
// files an import wrote, and its result checked.
#pragma once

#include <filesystem>
#include <string>

#include "base/variants.hpp"
#include "inspect/set/check.hpp"

namespace unpack::inspect {

// unpack-files-V beside the running program, else the first on the PATH; ""
// when there is none.
std::string FindConverter(const Variant& v);

struct ConversionRun {
  std::string program;  // the converter run; "" when none was found
  std::string error;    // why it could not be run, or ""
  std::filesystem::path log;
  CheckResult check;  // of dir/romfiles/, once it ran
  bool ran() const { return !program.empty() && error.empty(); }
};

// Runs the converter of `v` in `dir`, making dir/romfiles/ when it is missing,
// its log (standard output) to dir/conversion.log, its standard error left
// as this program's; then checks dir/romfiles/.
ConversionRun ConvertAndCheck(const std::filesystem::path& dir, const Variant& v);

}  // namespace unpack::inspect

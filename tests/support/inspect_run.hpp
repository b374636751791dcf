// What the toolkit's tests share: romfiles-inspect run as a user runs it, a
// sample set converted by the real program, and the JSON and PNG files the
// tools write read back. A helper that fails to read adds a test failure
// naming the file and gives an empty value.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/variants.hpp"
#include "inspect/formats/json_text.hpp"
#include "inspect/formats/png_io.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"

namespace unpack::test {

// Runs romfiles-inspect with `args` in `dir`.
CommandRun Inspect(const std::filesystem::path& dir, const std::vector<std::string>& args);
CommandRun Inspect(const ScratchDir& dir, const std::vector<std::string>& args);

// Converts root/data/original/ into root/romfiles/ with the real program,
// expecting it to exit 0.
void Convert(const Variant& v, const std::filesystem::path& root);

// The JSON document of a file, or of a text.
inspect::Json ReadJson(const std::filesystem::path& path);
inspect::Json ParsedJson(const std::string& text);

// The image of a PNG file.
inspect::PngImage ReadImage(const std::filesystem::path& path);

}  // namespace unpack::test

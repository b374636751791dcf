/*
 * Wraps RunCommand and RunProgram for the toolkit's tests, and reads JSON and PNG files back.
 * Failures are recorded with EXPECT, so the calling test carries on with an empty value.
 */
#include "tests/support/inspect_run.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace unpack::test {

CommandRun Inspect(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  return RunCommand(dir, ROMFILES_INSPECT, args);
}

CommandRun Inspect(const ScratchDir& dir, const std::vector<std::string>& args) {
  return Inspect(dir.path(), args);
}

// An existing romfiles folder is no error, so a root can be converted again.
void Convert(const Variant& v, const std::filesystem::path& root) {
  std::filesystem::create_directories(root / "romfiles");
  EXPECT_EQ(RunProgram(v, root).exit_status, 0) << root;
}

inspect::Json ReadJson(const std::filesystem::path& path) {
  const Bytes bytes = ReadFileBytes(path);
  std::string error;
  // The view points into `bytes`, which must therefore outlive the parse.
  std::optional<inspect::Json> json = inspect::ParseJson(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error);
  EXPECT_TRUE(json) << path << ": " << error;
  return json.value_or(inspect::Json());
}

inspect::Json ParsedJson(const std::string& text) {
  std::string error;
  std::optional<inspect::Json> json = inspect::ParseJson(text, &error);
  EXPECT_TRUE(json) << error;
  return json.value_or(inspect::Json());
}

inspect::PngImage ReadImage(const std::filesystem::path& path) {
  std::string error;
  std::optional<inspect::PngImage> image = inspect::ReadPng(path, &error);
  EXPECT_TRUE(image) << path << ": " << error;
  // Dereferencing an empty optional would be undefined, hence the default image.
  return image.value_or(inspect::PngImage{});
}

}  // namespace unpack::test

// Shared by the page file tests: running the stage on a stated input, and the
// converted page file and log that stated pages must give.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/variants.hpp"
#include "pages/pages_tables.hpp"
#include "pages/vswap_writer.hpp"

namespace unpack::test {

using Bytes = std::vector<uint8_t>;

struct PageStageRun {
  std::string log;
  Bytes output;
  PageTables tables;  // as the stage left them
};

// Runs the page file stage alone, in this process, on `input` as
// data/original/vswap.EXT of a scratch directory.
PageStageRun RunPageStage(const Variant& v, const Bytes& input);

// The converted page file of n pages with the given header values and the
// data of each page (none: the page has no data).
Bytes ConvertedPageFile(int32_t n, int32_t sprite_start, int32_t sound_start,
                        const std::vector<std::optional<Bytes>>& data);

// The data each page of an encoded, well-formed file must have in the output:
// textures and sounds their bytes in the input from their offset on, raised to
// a multiple of 4 (0 past the end of the input); sprite s the bitmap
// `bitmaps[s]`.
std::vector<std::optional<Bytes>> ExpectedPageData(
    const PageFileLayout& layout, const EncodedPageFile& file,
    const std::vector<std::optional<SpriteBitmap>>& bitmaps);

// The whole log of the stage for an encoded, well-formed file, with every
// sprite page address written as "<address>".
std::string ExpectedPageLog(const Variant& v, const PageFileLayout& layout,
                            const EncodedPageFile& file);

// The log with every sprite page address replaced by "<address>"; the address
// must be lower-case hex digits.
std::string MaskAddresses(const std::string& log);

// The lines of a log, each with its newline.
std::string Lines(const std::vector<std::string>& lines);

}  // namespace unpack::test

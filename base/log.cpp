#include "base/log.hpp"

#include <cstdarg>
#include <vector>

namespace unpack {

void Log::printf(const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
    write({small, static_cast<std::size_t>(length)});
  } else if (length > 0) {
    std::vector<char> large(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    write({large.data(), static_cast<std::size_t>(length)});
  }
  va_end(again);
}

void Log::line(std::string_view text) {
  write(text);
  write("\n");
}

void Log::write(std::string_view text) {
  if (capture_ != nullptr) {
    capture_->append(text);
  } else if (out_ != nullptr) {
    std::fwrite(text.data(), 1, text.size(), out_);
  }
}

}  // namespace unpack

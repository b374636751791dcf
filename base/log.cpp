#include "base/log.hpp"

#include <vector>

namespace unpack {

std::string FormatV(const char* format, va_list args) {
  char small[256];
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  std::string text;
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(length));
  } else if (length > 0) {
    std::vector<char> large(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    text.assign(large.data(), static_cast<std::size_t>(length));
  }
  va_end(again);
  return text;
}

Log::~Log() {
  if (!held_.empty()) emit(held_);
}

void Log::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  write(text);
}

void Log::line(std::string_view text) {
  write(text);
  write("\n");
}

void Log::whole_line(std::string_view text) {
  if (line_open_) {
    held_.append(text);
  } else {
    emit(text);
  }
}

void Log::write(std::string_view text) {
  if (text.empty()) return;
  emit(text);
  line_open_ = text.back() != '\n';
  if (!line_open_ && !held_.empty()) {
    emit(held_);
    held_.clear();
  }
}

void Log::emit(std::string_view text) {
  if (capture_ != nullptr) {
    capture_->append(text);
  } else if (out_ != nullptr) {
    std::fwrite(text.data(), 1, text.size(), out_);
  }
}

}  // namespace unpack

/*
 * Formats text and sends it to a string or a stdio stream. Ordinary text passes through write,
 * which records whether it left a line open; whole lines go through whole_line, which emits them
 * or adds them to held_. The write that ends the open line then flushes held_, and the destructor
 * emits what is left.
 */
#include "base/log.hpp"

#include <charconv>
#include <cstring>
#include <vector>

namespace unpack {

FormattedText::FormattedText(const char* format, va_list args) {
  va_list again;
  // The first vsnprintf uses up args, so a second pass needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(small_, sizeof small_, format, args);
  // A length of 255 still fits with its terminator; 256 takes the second pass. A negative length
  // leaves the text empty.
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof small_) {
    size_ = static_cast<std::size_t>(length);
  } else if (length > 0) {
    std::vector<char> large(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    large_.assign(large.data(), static_cast<std::size_t>(length));
  }
  va_end(again);
}

Log::~Log() {
  if (!held_.empty()) emit(held_);
}

void Log::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const FormattedText text(format, args);
  va_end(args);
  write(text.view());
}

void Log::line(std::string_view text) {
  char short_line[128];
  if (text.size() < sizeof short_line) {
    std::memcpy(short_line, text.data(), text.size());
    short_line[text.size()] = '\n';
    write({short_line, text.size() + 1});
    return;
  }
  write(text);
  write("\n");
}

void Log::Pieced::add(std::string_view text) {
  // Once long_ is in use, later pieces go there however short they are, which keeps the pieces in
  // order.
  if (long_.empty() && text.size() <= sizeof short_ - size_) {
    std::memcpy(short_ + size_, text.data(), text.size());
    size_ += text.size();
    return;
  }
  if (long_.empty()) long_.assign(short_, size_);
  long_.append(text);
}

void Log::Pieced::add(int32_t number) {
  char digits[16];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
  add(std::string_view(digits, static_cast<std::size_t>(end.ptr - digits)));
}

void Log::Pieced::add(Hex number) {
  char digits[16];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number.value, 16);
  add(std::string_view(digits, static_cast<std::size_t>(end.ptr - digits)));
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
  // Only the last byte decides: "a\nb" leaves the line open, so held_ keeps waiting.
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

#include "inspect/formats/shown_text.hpp"

#include <algorithm>

namespace unpack::inspect {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendEscaped(unsigned char byte, std::string* out) {
  out->append("\\x");
  out->push_back(kHexDigits[byte >> 4]);
  out->push_back(kHexDigits[byte & 15]);
}

// True for a well-formed sequence that is a control character: C0, DEL or
// C1; or one of the characters that break a line or turn the order of what
// follows: U+200E, U+200F, U+2028 to U+202E and U+2066 to U+2069.
bool IsControl(std::string_view sequence) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
  if (sequence.size() == 1) return byte(0) < 0x20 || byte(0) == 0x7F;
  if (sequence.size() == 2) return byte(0) == 0xC2 && byte(1) < 0xA0;
  if (sequence.size() != 3 || byte(0) != 0xE2) return false;
  const unsigned char third = byte(2);
  return (byte(1) == 0x80 &&
          (third == 0x8E || third == 0x8F || (third >= 0xA8 && third <= 0xAE))) ||
         (byte(1) == 0x81 && third >= 0xA6 && third <= 0xA9);
}

// The length of the piece at the start of `text`: a well-formed sequence, or
// one byte that is none.
std::size_t PieceLength(std::string_view text) {
  const std::size_t length = Utf8SequenceLength(text);
  return length > 0 ? length : 1;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  // The lowest and highest second byte each lead allows (no overlong forms,
  // no surrogates, nothing past U+10FFFF); every later byte is 80 to BF.
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  }
  if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

std::string EscapedText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = Utf8SequenceLength(bytes.substr(i));
    const std::string_view piece = bytes.substr(i, length > 0 ? length : 1);
    i += piece.size();
    if (length == 0 || IsControl(piece)) {
      for (const char c : piece) AppendEscaped(static_cast<unsigned char>(c), &text);
    } else if (piece == "\\") {
      text.append("\\\\");
    } else {
      text.append(piece);
    }
  }
  return text;
}

std::string CutText(std::string_view bytes, std::size_t most) {
  if (bytes.size() <= most) return std::string(bytes);
  std::size_t end = 0;
  while (end < bytes.size()) {
    const std::size_t length = PieceLength(bytes.substr(end));
    if (end + length > most) break;
    end += length;
  }
  return std::string(bytes.substr(0, end)) + "... (" + std::to_string(bytes.size()) + " bytes)";
}

std::string ShownText(std::string_view bytes, std::size_t most) {
  return EscapedText(CutText(bytes, most));
}

std::string_view NameBytes(std::span<const uint8_t> name) {
  const auto end = std::find(name.begin(), name.end(), uint8_t{0});
  return std::string_view(reinterpret_cast<const char*>(name.data()),
                          static_cast<std::size_t>(end - name.begin()));
}

std::string PrintableName(std::span<const uint8_t> name) {
  std::string text(NameBytes(name));
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
  }
  return text;
}

}  // namespace unpack::inspect

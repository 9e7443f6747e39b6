#include "visible_text.h"

#include <cstdint>
#include <cstdio>

namespace ardelink::tool {
namespace {

// The code point of the well-formed UTF-8 sequence at the front of `text`
// and its length; a length of 0 when the first byte starts none.
struct CodePoint {
  std::uint32_t value = 0;
  std::size_t length = 0;
};

CodePoint FirstCodePoint(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b = byte(0);
  if (b < 0x80) return {b, 1};
  std::size_t length;
  std::uint32_t value;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    value = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    value = b & 0x0F;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    value = b & 0x07;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {};
    value = (value << 6) | (byte(i) & 0x3F);
  }
  return {value, length};
}

bool IsC1OrBidi(std::uint32_t c) {
  return (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

void AppendHex(std::string& out, const char* format, unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, format, value);
  out += buffer;
}

void AppendControl(std::string& out, unsigned char c) {
  switch (c) {
    case '\a': out += "\\a"; break;
    case '\b': out += "\\b"; break;
    case '\t': out += "\\t"; break;
    case '\n': out += "\\n"; break;
    case '\v': out += "\\v"; break;
    case '\f': out += "\\f"; break;
    case '\r': out += "\\r"; break;
    default: AppendHex(out, "\\x%02x", c);
  }
}

}  // namespace

std::string Visible(std::string_view text, VisibleRules rules) {
  std::string out;
  AppendVisible(out, text, rules);
  return out;
}

void AppendVisible(std::string& out, std::string_view text, VisibleRules rules) {
  out.reserve(out.size() + text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      const bool line_end =
          c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
      if (rules.keep_line_ends && line_end) {
        out += static_cast<char>(c);
      } else {
        AppendControl(out, c);
      }
      ++i;
      continue;
    }
    if (c == '\\' && rules.escape_backslash) {
      out += "\\\\";
      ++i;
      continue;
    }
    const CodePoint point = FirstCodePoint(text.substr(i));
    if (point.length == 0) {
      AppendHex(out, "\\x%02x", c);
      ++i;
      continue;
    }
    if (IsC1OrBidi(point.value)) {
      AppendHex(out, "\\u%04x", point.value);
    } else {
      out.append(text.substr(i, point.length));
    }
    i += point.length;
  }
}

std::string JsonSafe(std::string json) {
  std::string out;
  std::size_t copied = 0;  // json[0, copied) is in `out`
  for (std::size_t i = 0; i < json.size();) {
    const CodePoint point = FirstCodePoint(std::string_view(json).substr(i));
    const std::size_t length = point.length == 0 ? 1 : point.length;
    if (point.value == 0x7F || IsC1OrBidi(point.value)) {
      if (out.empty()) out.reserve(json.size() + 16);
      out.append(json, copied, i - copied);
      AppendHex(out, "\\u%04x", point.value);
      copied = i + length;
    }
    i += length;
  }
  // Mostly nothing is escaped, and the text goes out as it came.
  if (copied == 0) return json;
  out.append(json, copied);
  return out;
}

}  // namespace ardelink::tool

#include "platform/codepage.h"

#include <cstdint>

#include "platform/cp932_characters.h"

namespace ardelink::detail {
namespace {

// The conversions follow what glibc's iconv does with the same text, so
// that its tables stay the authority; the test suite compares the two.

constexpr char16_t kReplacement = u'\uFFFD';

Text WidenAscii(std::string_view bytes) {
  return Text(bytes.begin(), bytes.end());
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

char32_t Combine(char16_t high, char16_t low) {
  return 0x10000 + ((char32_t{high} - 0xD800) << 10) + (char32_t{low} - 0xDC00);
}

// Bytes of the well-formed UTF-8 sequence at `p`, or 0: no overlong forms,
// no surrogates, nothing above U+10FFFF, nothing cut off.
std::size_t Utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char b = *p;
  if (b < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, top = 0xBF;  // bounds of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) top = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) top = 0x8F;
  } else {
    return 0;
  }
  if (end - p < static_cast<std::ptrdiff_t>(length) || p[1] < low || p[1] > top) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
  }
  return length;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The code points UTF-8 holds for the text: a surrogate pair as one, and
// a lone surrogate as U+FFFD. A high surrogate goes with the unit after it,
// whatever that is.
template <typename Visit>
void ForEachCodePoint(TextView text, Visit visit) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (!IsHighSurrogate(u) && !IsLowSurrogate(u)) {
      visit(char32_t{u});
      continue;
    }
    if (IsHighSurrogate(u) && i + 1 < text.size()) {
      const char16_t next = text[++i];
      if (IsLowSurrogate(next)) {
        visit(Combine(u, next));
        continue;
      }
    }
    visit(char32_t{kReplacement});
  }
}

}  // namespace

bool IsSevenBit(std::string_view bytes) {
  for (unsigned char b : bytes) {
    if (b >= 0x80) return false;
  }
  return true;
}

Text DecodeCp932(std::string_view bytes) {
  if (IsSevenBit(bytes)) return WidenAscii(bytes);
  Text out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    char16_t c = Cp932Single(p[i]);
    if (c == cp932::kLeadByte) {
      c = i + 1 < n ? Cp932Pair(p[i], p[i + 1]) : cp932::kNoCharacter;
      if (c != cp932::kNoCharacter) {
        out.push_back(c);
        i += 2;
        continue;
      }
    }
    // A byte without a character, or a lead byte without its pair.
    out.push_back(c == cp932::kNoCharacter ? kReplacement : c);
    ++i;
  }
  return out;
}

std::string EncodeCp932(TextView text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    const std::uint16_t code = Cp932Code(u);
    if (code != cp932::kNoCode) {
      if (code >= 0x100) out.push_back(static_cast<char>(code >> 8));
      out.push_back(static_cast<char>(code & 0xFF));
      continue;
    }
    // A high surrogate goes with the unit after it, whatever that is; the
    // tag characters are dropped, like iconv does.
    if (IsHighSurrogate(u) && i + 1 < text.size()) {
      const char16_t next = text[++i];
      if (IsLowSurrogate(next)) {
        const char32_t c = Combine(u, next);
        if (c >= cp932::kDroppedFirst && c <= cp932::kDroppedLast) continue;
      }
    }
    out.push_back('?');
  }
  return out;
}

int Cp932ByteLength(char16_t c) {
  const std::uint16_t code = Cp932Code(c);
  return code != cp932::kNoCode && code >= 0x100 ? 2 : 1;
}

Text DecodeUtf8(std::string_view bytes) {
  if (IsSevenBit(bytes)) return WidenAscii(bytes);
  Text out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    const std::size_t length = Utf8SequenceLength(p, end);
    if (length == 0) {
      out.push_back(kReplacement);
      ++p;
      continue;
    }
    char32_t c = length == 1 ? *p : *p & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) c = c << 6 | (p[k] & 0x3F);
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    p += length;
  }
  return out;
}

std::string EncodeUtf8(TextView text) {
  std::string out;
  out.reserve(text.size());
  ForEachCodePoint(text, [&out](char32_t c) { AppendUtf8(out, c); });
  return out;
}

std::size_t Utf8Length(TextView text) {
  std::size_t length = 0;
  ForEachCodePoint(text, [&length](char32_t c) {
    length += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  });
  return length;
}

bool IsUtf8WithHighByte(std::string_view bytes) {
  bool high = false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    const std::size_t length = Utf8SequenceLength(p, end);
    if (length == 0) return false;
    high = high || length > 1;
    p += length;
  }
  return high;
}

}  // namespace ardelink::detail

#include "transport/jis_decoding.h"

#include <array>
#include <optional>
#include <string_view>

#include "platform/cp932_characters.h"

namespace ardelink::detail {
namespace {

constexpr char16_t kEsc = 0x1B;

// The code of a character in code page 932 as one byte. Every character
// beyond 7 bits, one byte in code page 932 or two, lies outside the ranges
// JisToSjis maps, so all of them read as an out-of-range code. A byte of
// 7 bits is the character of the same code.
std::uint8_t JisCode(char16_t c) { return c < 0x80 ? static_cast<std::uint8_t>(c) : 0xFF; }
std::uint8_t JisCode(char c) { return JisCode(static_cast<char16_t>(static_cast<unsigned char>(c))); }

char16_t Character(char16_t c) { return c; }
char16_t Character(char c) { return static_cast<unsigned char>(c); }

// JisToSjis, usable at compile time.
constexpr void ToSjis(std::uint8_t& j1, std::uint8_t& j2) {
  int r = j1 - 32;
  int c = j2 - 32;
  if (r < 1 || r > 94 || c < 0 || c > 94) {
    j1 = j2 = 0;
    return;
  }
  if (r % 2 == 0) c += 94;
  r = (r - 1) / 2;
  if (c == 0) {
    j1 = j2 = 0;
    return;
  }
  j1 = static_cast<std::uint8_t>(r <= 30 ? r + 0x81 : r + 0xC1);
  j2 = static_cast<std::uint8_t>(c <= 63 ? c + 0x3F : c + 0x40);
}

// The character code page 932 gives for the Shift_JIS pair of a JIS pair,
// for every pair of 7-bit codes, built when the library is compiled:
// decoding a long two-byte run then costs a table look-up a character.
class JisPairTable {
 public:
  constexpr JisPairTable() {
    for (unsigned j1 = 0; j1 < 0x80; ++j1) {
      for (unsigned j2 = 0; j2 < 0x80; ++j2) {
        auto b1 = static_cast<std::uint8_t>(j1);
        auto b2 = static_cast<std::uint8_t>(j2);
        ToSjis(b1, b2);
        table_[j1 * 0x80 + j2] = SjisCharacter(b1, b2);
      }
    }
  }

  char16_t operator()(std::uint8_t j1, std::uint8_t j2) const {
    if (j1 >= 0x80 || j2 >= 0x80) return u'\0';  // out of range
    return table_[j1 * 0x80u + j2];
  }

 private:
  static constexpr char16_t SjisCharacter(std::uint8_t b1, std::uint8_t b2) {
    if (b1 == 0 && b2 == 0) return u'\0';
    // A pair code page 932 does not define still gives one character.
    const char16_t c = Cp932Pair(b1, b2);
    return c == cp932::kNoCharacter ? u'\uFFFD' : c;
  }

  std::array<char16_t, 0x80 * 0x80> table_{};
};

constexpr JisPairTable kPairTable;

bool EndsLine(char16_t c) { return c == u'\r' || c == u'\n'; }

// The mode the escape sequence at `at` designates: true for the two-byte
// set (JIS X 0208: ESC $ B, and ESC $ @ of its older edition), false for
// the one-byte ones (ASCII ESC ( B, and ESC ( J for JIS X 0201 Roman, whose
// bytes code page 932 reads as ASCII); nothing for any other sequence, or
// one cut off by the end of the text.
template <typename Char>
std::optional<bool> Designation(std::basic_string_view<Char> text, std::size_t at) {
  if (text.size() - at < 3) return std::nullopt;
  const char16_t set = Character(text[at + 1]);
  const char16_t last = Character(text[at + 2]);
  if (set == u'$' && (last == u'B' || last == u'@')) return true;
  if (set == u'(' && (last == u'B' || last == u'J')) return false;
  return std::nullopt;
}

template <typename Char>
Text DecodeJis(std::basic_string_view<Char> text) {
  Text out;
  out.reserve(text.size());
  bool two_byte = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char16_t c = Character(text[i]);
    if (c == kEsc) {
      if (const std::optional<bool> designated = Designation(text, i)) {
        two_byte = *designated;
        i += 3;
        continue;
      }
      // Designates nothing we read: a character like any other, and the
      // mode stays as it was.
      out.push_back(c);
      ++i;
    } else if (EndsLine(c)) {
      // Lines end in ASCII: a line that forgot to return there leaves the
      // next ones alone.
      two_byte = false;
      out.push_back(c);
      ++i;
    } else if (two_byte) {
      // A run cut off (by the end of the text, a line end or an escape)
      // drops its lone last character.
      if (i + 1 >= text.size()) break;
      const char16_t next = Character(text[i + 1]);
      if (next == kEsc || EndsLine(next)) {
        ++i;
        continue;
      }
      out.push_back(kPairTable(JisCode(text[i]), JisCode(text[i + 1])));
      i += 2;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

}  // namespace

void JisToSjis(std::uint8_t& j1, std::uint8_t& j2) { ToSjis(j1, j2); }

Text DecodeJisText(TextView text) {
  if (text.find(kEsc) == TextView::npos) return Text(text);
  return DecodeJis(text);
}

Text DecodeJisBytes(std::string_view bytes) { return DecodeJis(bytes); }

}  // namespace ardelink::detail

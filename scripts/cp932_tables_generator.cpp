// Writes src/platform/cp932_tables.h from glibc's iconv "CP932", so that
// iconv stays the authority on the mapping while a lookup runs without it.
// Run by scripts/generate-cp932-tables; the output is checked in.
//
// It asks iconv about every byte, every lead byte with every second byte
// and every UTF-16 unit, and stops with an error when iconv answers in a
// way the tables cannot hold (a byte that gives two characters, a code
// beyond two bytes, a character outside the Basic Multilingual Plane).

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr char16_t kLeadByte = 0xFFFE;
constexpr char16_t kNoCharacter = 0xFFFF;
constexpr std::uint16_t kNoCode = 0xFFFF;

[[noreturn]] void Fail(const char* what, unsigned value) {
  std::fprintf(stderr, "cp932_tables_generator: %s (0x%X)\n", what, value);
  std::exit(1);
}

enum class Outcome { kConverted, kIncomplete, kInvalid };

struct Conversion {
  Outcome outcome;
  std::string output;
  std::size_t consumed;
};

Conversion Convert(iconv_t cd, const std::string& input) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char out[16];
  char* in = const_cast<char*>(input.data());
  std::size_t in_left = input.size();
  char* dst = out;
  std::size_t dst_left = sizeof out;
  const std::size_t rc = iconv(cd, &in, &in_left, &dst, &dst_left);
  Conversion c{Outcome::kConverted, std::string(out, dst), input.size() - in_left};
  if (rc == static_cast<std::size_t>(-1)) {
    if (errno == EINVAL) {
      c.outcome = Outcome::kIncomplete;
    } else if (errno == EILSEQ) {
      c.outcome = Outcome::kInvalid;
    } else {
      Fail("unexpected iconv error", static_cast<unsigned>(errno));
    }
  }
  return c;
}

// The one UTF-16LE unit of a conversion's output.
char16_t OneUnit(const std::string& utf16, unsigned what) {
  if (utf16.size() != 2) Fail("not one UTF-16 unit", what);
  const auto unit = static_cast<char16_t>(static_cast<unsigned char>(utf16[0]) |
                                          static_cast<unsigned char>(utf16[1]) << 8);
  if (unit == kLeadByte || unit == kNoCharacter) Fail("a character the tables use as a mark", what);
  return unit;
}

std::string Utf16(unsigned unit) {
  return {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
}

// A table of `row` values a row (0: one flat row); each row of a
// two-dimensional table gets braces of its own.
void PrintTable(const char* declaration, const std::vector<std::uint16_t>& values, int per_line,
                std::size_t row = 0) {
  std::printf("%s = {", declaration);
  const char* indent = row == 0 ? "\n    " : "\n        ";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (row != 0 && i % row == 0) std::printf("%s{", i == 0 ? "\n    " : "\n    },\n    ");
    std::printf("%s0x%04X,", i % per_line == 0 ? indent : " ", values[i]);
  }
  std::printf("%s\n};\n\n", row != 0 && !values.empty() ? "\n    }," : "");
}

}  // namespace

int main() {
  iconv_t decoder = iconv_open("UTF-16LE", "CP932");
  iconv_t encoder = iconv_open("CP932", "UTF-16LE");
  if (decoder == reinterpret_cast<iconv_t>(-1) || encoder == reinterpret_cast<iconv_t>(-1)) {
    Fail("iconv has no CP932", 0);
  }

  // Decoding: each byte alone, then each lead byte with every second byte.
  std::vector<std::uint16_t> single(256);
  std::vector<unsigned> leads;
  for (unsigned b = 0; b < 256; ++b) {
    const Conversion c = Convert(decoder, std::string(1, static_cast<char>(b)));
    if (c.outcome == Outcome::kConverted) {
      single[b] = OneUnit(c.output, b);
    } else if (c.outcome == Outcome::kIncomplete) {
      single[b] = kLeadByte;
      leads.push_back(b);
    } else {
      single[b] = kNoCharacter;
    }
  }
  std::vector<std::uint16_t> lead_row(256, 0);
  std::vector<std::uint16_t> pairs;
  for (std::size_t row = 0; row < leads.size(); ++row) {
    lead_row[leads[row]] = static_cast<std::uint16_t>(row + 1);
    for (unsigned t = 0; t < 256; ++t) {
      const unsigned code = leads[row] << 8 | t;
      const Conversion c =
          Convert(decoder, std::string{static_cast<char>(leads[row]), static_cast<char>(t)});
      if (c.outcome == Outcome::kConverted && c.consumed == 2) {
        pairs.push_back(OneUnit(c.output, code));
      } else if (c.outcome == Outcome::kInvalid && c.consumed == 0) {
        pairs.push_back(kNoCharacter);
      } else {
        Fail("a pair iconv neither takes nor refuses whole", code);
      }
    }
  }

  // Encoding: every UTF-16 unit alone, in blocks of 256; blocks without a
  // code share the first block.
  std::vector<std::uint16_t> block_of(256, 0);
  std::vector<std::uint16_t> blocks(256, kNoCode);
  for (unsigned high = 0; high < 256; ++high) {
    std::vector<std::uint16_t> block(256, kNoCode);
    bool any = false;
    for (unsigned low = 0; low < 256; ++low) {
      const unsigned unit = high << 8 | low;
      const Conversion c = Convert(encoder, Utf16(unit));
      if (c.outcome != Outcome::kConverted) continue;
      if (unit >= 0xD800 && unit <= 0xDFFF) Fail("a lone surrogate with a code", unit);
      const auto& o = c.output;
      if (o.size() == 1) {
        block[low] = static_cast<unsigned char>(o[0]);
      } else if (o.size() == 2 && static_cast<unsigned char>(o[0]) >= 0x81) {
        block[low] = static_cast<std::uint16_t>(static_cast<unsigned char>(o[0]) << 8 |
                                                static_cast<unsigned char>(o[1]));
      } else {
        Fail("a code the tables cannot hold", unit);
      }
      any = true;
    }
    if (!any) continue;
    block_of[high] = static_cast<std::uint16_t>(blocks.size() / 256);
    blocks.insert(blocks.end(), block.begin(), block.end());
  }
  // Characters beyond the Basic Multilingual Plane have no code; iconv
  // drops the tag characters among them and writes nothing for them.
  unsigned ignored_first = 0, ignored_last = 0;
  for (unsigned hi = 0xD800; hi <= 0xDBFF; ++hi) {
    for (unsigned lo = 0xDC00; lo <= 0xDFFF; ++lo) {
      const Conversion c = Convert(encoder, Utf16(hi) + Utf16(lo));
      if (c.outcome == Outcome::kInvalid && c.consumed == 0) continue;
      const unsigned ch = 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
      if (c.outcome != Outcome::kConverted || !c.output.empty() || c.consumed != 4) {
        Fail("a character beyond the Basic Multilingual Plane with a code", ch);
      }
      if (ignored_first == 0) ignored_first = ch;
      if (ch != ignored_last + 1 && ignored_last != 0) Fail("dropped characters not in one run", ch);
      ignored_last = ch;
    }
  }

  std::printf(
      "// Generated by scripts/generate-cp932-tables from glibc's iconv \"CP932\"; do not edit.\n"
      "#ifndef ARDELINK_PLATFORM_CP932_TABLES_H\n"
      "#define ARDELINK_PLATFORM_CP932_TABLES_H\n\n"
      "#include <cstdint>\n\n"
      "namespace ardelink::detail::cp932 {\n\n"
      "// A byte that needs a second byte, and a byte or pair without a character.\n"
      "inline constexpr char16_t kLeadByte = 0x%04X;\n"
      "inline constexpr char16_t kNoCharacter = 0x%04X;\n"
      "// A character without a code.\n"
      "inline constexpr std::uint16_t kNoCode = 0x%04X;\n"
      "// Characters beyond the Basic Multilingual Plane that encoding drops.\n"
      "inline constexpr char32_t kDroppedFirst = 0x%X;\n"
      "inline constexpr char32_t kDroppedLast = 0x%X;\n\n",
      kLeadByte, kNoCharacter, kNoCode, ignored_first, ignored_last);
  std::printf("// The character of each byte on its own.\n");
  PrintTable("inline constexpr char16_t kSingle[256]", single, 8);
  std::printf("// The row of kPairs of each lead byte, counted from 1; 0 for other bytes.\n");
  PrintTable("inline constexpr std::uint8_t kLeadRow[256]", lead_row, 8);
  std::printf("// The character of each lead byte and second byte.\n");
  char declaration[96];
  std::snprintf(declaration, sizeof declaration, "inline constexpr char16_t kPairs[%zu][256]",
                leads.size());
  PrintTable(declaration, pairs, 8, 256);
  std::printf("// The block of kCodes of each high byte of a UTF-16 unit.\n");
  PrintTable("inline constexpr std::uint8_t kCodeBlock[256]", block_of, 8);
  std::printf("// The code of each UTF-16 unit, by high byte block and low byte: one\n"
              "// byte below 0x100, else the lead byte and the second byte.\n");
  std::snprintf(declaration, sizeof declaration, "inline constexpr std::uint16_t kCodes[%zu][256]",
                blocks.size() / 256);
  PrintTable(declaration, blocks, 8, 256);
  std::printf("}  // namespace ardelink::detail::cp932\n\n#endif\n");
  iconv_close(decoder);
  iconv_close(encoder);
  return 0;
}

// The compiled-in conversions against glibc's iconv, the authority on the
// mapping: every byte and byte pair, every UTF-16 unit, and random text.
// Skipped where iconv has no CP932.

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace ardelink::detail {
namespace {

// What the conversions did when they ran through iconv: an invalid or
// cut-off byte becomes U+FFFD and decoding goes on at the next byte; a
// character the target cannot hold becomes `unencodable` and encoding goes
// on after its UTF-16 unit, or after the unit that follows a high surrogate.
class IconvConversion {
 public:
  IconvConversion(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~IconvConversion() {
    if (available()) iconv_close(cd_);
  }
  IconvConversion(const IconvConversion&) = delete;
  IconvConversion& operator=(const IconvConversion&) = delete;

  bool available() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  Text Decode(std::string_view bytes) {
    const std::string out = Run(bytes.data(), bytes.size(), [](std::string& o, std::size_t) {
      o.append("\xFD\xFF");  // U+FFFD, little-endian
      return std::size_t{1};
    });
    Text text(out.size() / 2, u'\0');
    std::memcpy(text.data(), out.data(), text.size() * 2);
    return text;
  }

  std::string Encode(TextView text, std::string_view unencodable) {
    const auto* in = reinterpret_cast<const char*>(text.data());
    return Run(in, text.size() * 2, [&](std::string& o, std::size_t offset) {
      o.append(unencodable);
      char16_t unit;
      std::memcpy(&unit, in + offset, 2);
      const std::size_t left = text.size() * 2 - offset;
      return unit >= 0xD800 && unit <= 0xDBFF && left >= 4 ? std::size_t{4} : std::size_t{2};
    });
  }

 private:
  template <typename OnError>
  std::string Run(const char* in, std::size_t in_len, OnError on_error) {
    std::string out;
    const char* const start = in;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[4096];
    while (in_len > 0) {
      char* dst = buffer;
      std::size_t dst_left = sizeof buffer;
      const std::size_t rc = iconv(cd_, const_cast<char**>(&in), &in_len, &dst, &dst_left);
      out.append(buffer, dst);
      if (rc != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) continue;
      const std::size_t skip = on_error(out, static_cast<std::size_t>(in - start));
      in += skip;
      in_len -= skip;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

  iconv_t cd_;
};

std::string Hex(std::string_view bytes) {
  std::string s;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X ", c);
    s += b;
  }
  return s;
}

std::string Hex(TextView text) {
  std::string s;
  char b[6];
  for (char16_t c : text) {
    std::snprintf(b, sizeof b, "%04X ", static_cast<unsigned>(c));
    s += b;
  }
  return s;
}

std::string Bytes(std::initializer_list<unsigned> values) {
  std::string s;
  for (unsigned v : values) s.push_back(static_cast<char>(v));
  return s;
}

// Both directions of one encoding, compiled in and through iconv.
struct Encoding {
  const char* name;
  Text (*decode)(std::string_view);
  std::string (*encode)(TextView);
  std::string_view unencodable;
};

void PrintTo(const Encoding& e, std::ostream* os) { *os << e.name; }

constexpr Encoding kCp932{"CP932", DecodeCp932, EncodeCp932, "?"};
constexpr Encoding kUtf8{"UTF-8", DecodeUtf8, EncodeUtf8, "\xEF\xBF\xBD"};

class IconvComparison : public ::testing::TestWithParam<Encoding> {
 protected:
  void SetUp() override {
    if (!decoder_.available() || !encoder_.available()) {
      GTEST_SKIP() << "iconv has no " << GetParam().name;
    }
  }

  // Decodes with both and encodes the decoded text with both.
  void ExpectSameBothWays(std::string_view bytes) {
    const Text text = GetParam().decode(bytes);
    const Text expected = decoder_.Decode(bytes);
    if (text != expected) FAIL() << "decoding " << Hex(bytes) << ": " << Hex(text) << "!= " << Hex(expected);
    ExpectSameEncoding(text);
  }

  void ExpectSameEncoding(TextView text) {
    const std::string bytes = GetParam().encode(text);
    const std::string expected = encoder_.Encode(text, GetParam().unencodable);
    if (bytes != expected) FAIL() << "encoding " << Hex(text) << ": " << Hex(bytes) << "!= " << Hex(expected);
  }

  IconvConversion decoder_{"UTF-16LE", GetParam().name};
  IconvConversion encoder_{GetParam().name, "UTF-16LE"};
};

TEST_P(IconvComparison, EveryOneAndTwoByteSequence) {
  for (unsigned b1 = 0; b1 < 256; ++b1) {
    ASSERT_NO_FATAL_FAILURE(ExpectSameBothWays(Bytes({b1})));
    for (unsigned b2 = 0; b2 < 256; ++b2) ASSERT_NO_FATAL_FAILURE(ExpectSameBothWays(Bytes({b1, b2})));
  }
}

TEST_P(IconvComparison, EveryUtf16Unit) {
  for (unsigned u = 0; u < 0x10000; ++u) {
    const auto c = static_cast<char16_t>(u);
    ASSERT_NO_FATAL_FAILURE(ExpectSameEncoding(Text{c}));
    ASSERT_NO_FATAL_FAILURE(ExpectSameEncoding(Text{u'a', c, u'b'}));  // a high surrogate takes the unit after it
  }
}

TEST_P(IconvComparison, SurrogatePairs) {
  for (unsigned high = 0xD800; high <= 0xDBFF; ++high) {
    for (unsigned low = 0xDC00; low <= 0xDFFF; ++low) {
      // Every low surrogate with the highs of the tag characters and their
      // neighbours, and a spread of them with the others.
      if (!(high >= 0xDB3F && high <= 0xDB41) && low % 61 != 0 && low != 0xDFFF) continue;
      ASSERT_NO_FATAL_FAILURE(
          ExpectSameEncoding(Text{static_cast<char16_t>(high), static_cast<char16_t>(low)}));
    }
  }
}

// Three- and four-byte sequences: every lead byte of a long UTF-8 sequence
// (and the bytes of double-byte code page 932 text) with every second byte
// and a spread of the bytes after it.
TEST_P(IconvComparison, LongerSequences) {
  const unsigned spread[] = {0x00, 0x40, 0x7E, 0x7F, 0x80, 0x81, 0x8F, 0x90,
                             0x9F, 0xA0, 0xBF, 0xC0, 0xE0, 0xFC, 0xFD, 0xFF};
  for (unsigned b1 = 0x80; b1 < 256; ++b1) {
    for (unsigned b2 = 0; b2 < 256; ++b2) {
      for (unsigned b3 : spread) {
        ASSERT_NO_FATAL_FAILURE(ExpectSameBothWays(Bytes({b1, b2, b3})));
        if (b1 < 0xF0 || b1 > 0xF7) continue;
        for (unsigned b4 : spread) ASSERT_NO_FATAL_FAILURE(ExpectSameBothWays(Bytes({b1, b2, b3, b4})));
      }
    }
  }
}

TEST_P(IconvComparison, RandomText) {
  std::mt19937 random(20240915);
  // Bytes and units drawn mostly from where the mappings have their edges.
  const std::vector<std::pair<unsigned, unsigned>> byte_ranges = {
      {0x00, 0x7F}, {0x80, 0x80}, {0x81, 0x9F}, {0xA0, 0xDF}, {0xE0, 0xFC},
      {0xFD, 0xFF}, {0x40, 0x7E}, {0x80, 0xBF}, {0xC2, 0xF4}, {0x1B, 0x1B}};
  const std::vector<std::pair<unsigned, unsigned>> unit_ranges = {
      {0x0000, 0x007F}, {0x0080, 0x07FF}, {0x3000, 0x30FF}, {0x4E00, 0x9FFF},
      {0xAC00, 0xD7A3}, {0xD800, 0xDBFF}, {0xDC00, 0xDFFF}, {0xDB40, 0xDB40},
      {0xE000, 0xF8FF}, {0xFF00, 0xFFFF}, {0x0000, 0xFFFF}};
  auto draw = [&](const auto& ranges) {
    const auto& [low, high] = ranges[random() % ranges.size()];
    return low + random() % (high - low + 1);
  };
  for (int round = 0; round < 20000; ++round) {
    const std::size_t length = random() % 40;
    std::string bytes;
    Text text;
    for (std::size_t i = 0; i < length; ++i) {
      bytes.push_back(static_cast<char>(draw(byte_ranges)));
      text.push_back(static_cast<char16_t>(draw(unit_ranges)));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSameBothWays(bytes));
    ASSERT_NO_FATAL_FAILURE(ExpectSameEncoding(text));
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, IconvComparison, ::testing::Values(kCp932, kUtf8),
                         [](const auto& info) {
                           return std::string(info.param.name == kCp932.name ? "Cp932" : "Utf8");
                         });

TEST(Cp932ByteLength, CountsTheBytesIconvWrites) {
  IconvConversion encoder("CP932", "UTF-16LE");
  if (!encoder.available()) GTEST_SKIP() << "iconv has no CP932";
  for (unsigned u = 0; u < 0x10000; ++u) {
    const auto c = static_cast<char16_t>(u);
    ASSERT_EQ(Cp932ByteLength(c), static_cast<int>(encoder.Encode(TextView(&c, 1), "?").size()))
        << u;
  }
}

}  // namespace
}  // namespace ardelink::detail

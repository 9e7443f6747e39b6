#include "platform/codepage.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>

namespace ardelink::detail {
namespace {

static_assert(std::endian::native == std::endian::little,
              "UTF-16 units are exchanged with iconv in little-endian order");

constexpr char16_t kReplacement = u'\uFFFD';

// One iconv descriptor per direction and thread: iconv_t is not thread-safe.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts in one pass. On a byte sequence that cannot be converted,
  // `on_error` is told how far the input got and returns how many input
  // bytes to skip after writing its replacement into `out`.
  template <typename Out, typename OnError>
  void Run(const char* in, std::size_t in_len, Out& out, OnError on_error) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[4096];
    while (in_len > 0) {
      char* dst = buffer;
      std::size_t dst_left = sizeof buffer;
      std::size_t rc = iconv(cd_, const_cast<char**>(&in), &in_len, &dst, &dst_left);
      Append(out, buffer, static_cast<std::size_t>(dst - buffer));
      if (rc != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) continue;
      std::size_t skip = on_error(out, in, in_len);
      in += skip;
      in_len -= skip;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
  }

 private:
  static void Append(Text& out, const char* bytes, std::size_t n) {
    std::size_t units = n / 2;
    std::size_t old = out.size();
    out.resize(old + units);
    std::memcpy(out.data() + old, bytes, units * 2);
  }
  static void Append(std::string& out, const char* bytes, std::size_t n) {
    out.append(bytes, n);
  }

  iconv_t cd_;
};

Converter& Cp932Decoder() {
  thread_local Converter c("UTF-16LE", "CP932");
  return c;
}
Converter& Cp932Encoder() {
  thread_local Converter c("CP932", "UTF-16LE");
  return c;
}
Converter& Utf8Decoder() {
  thread_local Converter c("UTF-16LE", "UTF-8");
  return c;
}
Converter& Utf8Encoder() {
  thread_local Converter c("UTF-8", "UTF-16LE");
  return c;
}

bool IsAscii(std::string_view bytes) {
  for (unsigned char b : bytes) {
    if (b >= 0x80) return false;
  }
  return true;
}

Text WidenAscii(std::string_view bytes) {
  return Text(bytes.begin(), bytes.end());
}

Text DecodeWithReplacement(Converter& decoder, std::string_view bytes) {
  Text out;
  out.reserve(bytes.size());
  decoder.Run(bytes.data(), bytes.size(), out, [](Text& o, const char*, std::size_t) {
    o.push_back(kReplacement);
    return std::size_t{1};
  });
  return out;
}

// Input bytes of the UTF-16 unit at `in`: a surrogate pair goes whole.
std::size_t Utf16UnitBytes(const char* in, std::size_t in_len) {
  if (in_len >= 4) {
    char16_t unit;
    std::memcpy(&unit, in, 2);
    if (unit >= 0xD800 && unit <= 0xDBFF) return 4;
  }
  return in_len >= 2 ? 2 : in_len;
}

}  // namespace

Text DecodeCp932(std::string_view bytes) {
  if (IsAscii(bytes)) return WidenAscii(bytes);
  return DecodeWithReplacement(Cp932Decoder(), bytes);
}

std::string EncodeCp932(TextView text) {
  std::string out;
  out.reserve(text.size());
  Cp932Encoder().Run(reinterpret_cast<const char*>(text.data()), text.size() * 2, out,
                     [](std::string& o, const char* in, std::size_t in_len) {
                       o.push_back('?');
                       return Utf16UnitBytes(in, in_len);
                     });
  return out;
}

int Cp932ByteLength(char16_t c) {
  if (c < 0x80) return 1;
  return static_cast<int>(EncodeCp932(TextView(&c, 1)).size());
}

Text DecodeUtf8(std::string_view bytes) {
  if (IsAscii(bytes)) return WidenAscii(bytes);
  return DecodeWithReplacement(Utf8Decoder(), bytes);
}

std::string EncodeUtf8(TextView text) {
  std::string out;
  out.reserve(text.size());
  Utf8Encoder().Run(reinterpret_cast<const char*>(text.data()), text.size() * 2, out,
                    [](std::string& o, const char* in, std::size_t in_len) {
                      o.append("\xEF\xBF\xBD");  // a lone surrogate
                      return Utf16UnitBytes(in, in_len);
                    });
  return out;
}

bool IsUtf8WithHighByte(std::string_view bytes) {
  bool high = false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  auto continuation = [&](const unsigned char* at) { return at < end && (*at & 0xC0) == 0x80; };
  while (p < end) {
    const unsigned char b = *p;
    if (b < 0x80) {
      ++p;
      continue;
    }
    high = true;
    // Well-formed sequences only: no overlong forms, no surrogates, nothing
    // above U+10FFFF.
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
      return false;
    }
    if (p + 1 >= end || p[1] < low || p[1] > top) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if (!continuation(p + k)) return false;
    }
    p += length;
  }
  return high;
}

}  // namespace ardelink::detail

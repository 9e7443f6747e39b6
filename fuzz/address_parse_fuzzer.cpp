// The address reader over arbitrary text: what it reads, its canonical
// text reads back the same; it takes what inet_pton takes, as the same
// address, and refuses the rest but for zero-padded dotted numbers, which
// it reads as decimal where inet_pton refuses them.
#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "ardelink/address.h"
#include "fuzz_support.h"

namespace {

using ardelink::Address;

// A dotted number of two or three digits that begins with 0.
bool HasZeroPaddedNumber(const std::string& text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos) return false;
  const std::size_t start = text.rfind(':') == std::string::npos ? 0 : text.rfind(':') + 1;
  for (std::size_t at = start; at + 1 < text.size(); ++at) {
    const bool starts_number = at == start || text[at - 1] == '.';
    if (starts_number && text[at] == '0' && text[at + 1] >= '0' && text[at + 1] <= '9') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64) return 0;  // the longest address text is 45 characters
  const std::string text(ardelink::fuzzing::AsBytes(data, size));
  const auto address = Address::Parse(text);
  if (address) {
    const std::string canonical = address->ToString();
    const auto again = Address::Parse(canonical);
    if (!again || *again != *address || again->ToString() != canonical) __builtin_trap();
  }
  if (text.find('\0') != std::string::npos) {
    if (address) __builtin_trap();
    return 0;
  }
  const bool colons = text.find(':') != std::string::npos;
  unsigned char bytes[16] = {};
  const bool taken = inet_pton(colons ? AF_INET6 : AF_INET, text.c_str(), bytes) == 1;
  if (taken) {
    if (!address) __builtin_trap();
    Address::Bytes expected{};
    if (colons) {
      std::memcpy(expected.data(), bytes, 16);
    } else {
      expected[10] = expected[11] = 0xff;
      std::memcpy(expected.data() + 12, bytes, 4);
    }
    // An IPv4 address holds its mapped form's last 32 bits.
    Address::Bytes got = address->bytes();
    if (address->is_ipv4()) got[10] = got[11] = 0xff;
    if (got != expected) __builtin_trap();
  } else if (address && !HasZeroPaddedNumber(text)) {
    __builtin_trap();
  }
  return 0;
}

// Address extraction over arbitrary text: the text fed in pieces cut where
// its first bytes say gives what the whole text gives, and every address
// reported is in its canonical text.
#include <string>
#include <vector>

#include "ardelink/address.h"
#include "ardelink/address_extractor.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // The first four bytes seed the cuts; the rest is the text.
  std::uint32_t seed = 0;
  for (int i = 0; i < 4; ++i) seed = (seed << 8) | data[i];
  const std::string_view text = ardelink::fuzzing::AsBytes(data + 4, size - 4);

  const std::vector<std::string> whole = ardelink::ExtractAddresses(text);
  for (const std::string& found : whole) {
    const auto address = ardelink::Address::Parse(found);
    if (!address || address->ToString() != found) __builtin_trap();
  }

  std::vector<std::string> pieced;
  ardelink::AddressExtractor extractor([&](const std::string& a) { pieced.push_back(a); });
  for (std::size_t at = 0; at < text.size();) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t length = 1 + (seed >> 16) % 17;
    extractor.Feed(text.substr(at, length));
    at += length;
  }
  extractor.Finish();
  if (pieced != whole) __builtin_trap();
  return 0;
}

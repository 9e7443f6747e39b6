// Range notation over arbitrary text.
#include "address/range_notation.h"
#include "fuzz_support.h"
#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ardelink::detail;
  Text text = DecodeCp932(ardelink::fuzzing::AsBytes(data, size));
  (void)GetRangeEnd(text);
  Text first = u"unset", last = u"unset";
  if (CidrToRange(text, first, last)) {
    if (first == u"unset" || last == u"unset") __builtin_trap();
  } else if (last != u"unset") {
    __builtin_trap();  // the last address is written only on success
  }
  return 0;
}

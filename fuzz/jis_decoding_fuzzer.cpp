// The answer decoders: code page 932 or UTF-8 detection, then JIS.
#include "fuzz_support.h"
#include "platform/codepage.h"
#include "transport/jis_decoding.h"

// Encodes the decoded text back both ways and drops the results, so only a crash or sanitizer
// report fails a run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ardelink::detail;
  std::string_view bytes = ardelink::fuzzing::AsBytes(data, size);
  Text text = IsUtf8WithHighByte(bytes) ? DecodeUtf8(bytes) : DecodeCp932(bytes);
  Text decoded = DecodeJisText(text);
  (void)EncodeCp932(decoded);
  (void)EncodeUtf8(decoded);
  // Inputs under two bytes skip the pair conversion, as data[1] would read past their end.
  if (size >= 2) {
    std::uint8_t j1 = data[0], j2 = data[1];
    JisToSjis(j1, j2);
  }
  return 0;
}

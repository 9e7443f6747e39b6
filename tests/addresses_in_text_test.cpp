// The distinct addresses of logs, as the tool and the server read them.
#include "host/addresses_in_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/work_dir.h"

namespace ardelink::tool {
namespace {

using ::testing::ElementsAre;

// Reads addresses and AS numbers out of log text and checks which are reported, and in what order.
// AllOf opens a list of files, pulls from Next until it gives nothing, and only then checks
// read_error, since an empty result alone does not tell the end of the input from a failed read.
// AsNumberFinder is also driven directly, with text fed in pieces and each find handed to a
// callback.
std::vector<std::string> AllOf(const std::vector<std::string>& paths,
                               bool with_as_numbers = false) {
  auto opened = AddressesInText::Open(paths, with_as_numbers);
  if (auto* message = std::get_if<std::string>(&opened)) {
    ADD_FAILURE() << *message;
    return {};
  }
  auto& addresses = *std::get<std::unique_ptr<AddressesInText>>(opened);
  std::vector<std::string> found;
  while (auto address = addresses.Next()) found.push_back(*address);
  EXPECT_EQ(addresses.read_error(), "");
  return found;
}

// Binary mode keeps line ends as given on every platform. The temporary stream closes at the end
// of the statement, so the text is on disk before a test opens the file.
void Write(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

// One address however it is written, in one file or across files.
TEST(AddressesInText, AnAddressWrittenManyWaysIsOne) {
  testing::WorkDir dir;
  Write("access.log",
        "2001:DB8::1 - - \"GET /\" 200\n"
        "[2001:db8:0:0::1]:443 198.51.100.7\n"
        "::ffff:198.51.100.7 2001:0db8:0000:0000:0000:0000:0000:0001\n");
  Write("mail.log", "client=host[2001:db8::1] client=host[2001:db8::2] 198.51.100.7\n");
  // The order is that of first appearance over all files: the second log adds only 2001:db8::2.
  EXPECT_THAT(AllOf({"access.log", "mail.log"}),
              ElementsAre("2001:db8::1", "198.51.100.7", "2001:db8::2"));
}

// AS numbers come only when asked for, once each, in the order of the
// lines; within a line after its addresses.
TEST(AddressesInText, AsNumbersComeOnlyWhenAskedFor) {
  testing::WorkDir dir;
  Write("fw.log",
        "drop from 198.51.100.7 origin AS2497 (as2497)\n"
        "peer AS64496, 2001:db8::1 via as02497 and AS3333\n");
  EXPECT_THAT(AllOf({"fw.log"}), ElementsAre("198.51.100.7", "2001:db8::1"));
  // AS64496 stands before 2001:db8::1 in its line but is reported after it. "as02497" reads as
  // AS2497, which the first line already gave.
  EXPECT_THAT(AllOf({"fw.log"}, true),
              ElementsAre("198.51.100.7", "AS2497", "2001:db8::1", "AS64496", "AS3333"));
}

TEST(AsNumberFinder, FindsAsWordsInPiecesOfAnySize) {
  struct Case {
    std::string text;
    std::vector<std::string> found;
  };
  // 4294967295 is the largest number 32 bits hold, so one more is no AS number. Letters, digits,
  // "_" and "-" next to the candidate spoil it, while the bytes of a non-ASCII character do not.
  const std::vector<Case> cases = {
      {"AS2497", {"AS2497"}},
      {"as2497,As3333.aS1", {"AS2497", "AS3333", "AS1"}},
      {"(AS4294967295) AS4294967296", {"AS4294967295"}},
      {"AS99999999999 AS0000000000001", {}},
      {"MAS2497 AS2497x AS2497_1 _AS1 AS 2497 AS", {}},
      {"2497 ASN2497 AS-2497", {}},
      {"\xe7\xb5\x84" "AS2497" "\xe7\xb5\x84", {"AS2497"}},
  };
  for (const Case& c : cases) {
    // Trying each piece size from one byte to the whole text splits the words at many places, so
    // the finder has to carry a half-read word from one Feed to the next.
    for (std::size_t piece = 1; piece <= c.text.size(); ++piece) {
      std::vector<std::string> found;
      AsNumberFinder finder([&](const std::string& as) { found.push_back(as); });
      for (std::size_t at = 0; at < c.text.size(); at += piece) {
        finder.Feed(std::string_view(c.text).substr(at, piece));
      }
      // A number at the very end of the text could still go on in another piece; Finish tells the
      // finder that it is complete.
      finder.Finish();
      EXPECT_EQ(found, c.found) << c.text << " in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace ardelink::tool

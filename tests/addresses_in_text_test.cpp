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

std::vector<std::string> AllOf(const std::vector<std::string>& paths) {
  auto opened = AddressesInText::Open(paths);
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
  EXPECT_THAT(AllOf({"access.log", "mail.log"}),
              ElementsAre("2001:db8::1", "198.51.100.7", "2001:db8::2"));
}

}  // namespace
}  // namespace ardelink::tool

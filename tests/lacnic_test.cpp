#include <gtest/gtest.h>

#include "parsers/parsers.h"
#include "support/parser_run.h"

namespace ardelink::detail {
namespace {

using testing::CaptureCase;
using testing::ExpectCaptures;
using testing::ExpectReplies;
using testing::ExpectRun;
using testing::ReplyCase;
using testing::RunParser;
using testing::FoundBlock;
using testing::kOnlyLogIP;

TEST(Lacnic, ReadsTheFirstBlockAfterTheHeader) {
  const ReplyCase cases[] = {
      {"abbreviated block; every owner adds its text and a blank, quotes removed",
       R"(%
%
%
%
inetnum:     200.10.64/19
owner:       "Telefónica" Móviles
ownerid:     MX-TM-LACNIC
owner:       Segundo
country:     MX
owner:       Después)",
       {"true", FoundBlock("200.10.64.0", "200.10.95.255", "Telefónica Móviles Segundo ", "MX"),
        {"192.0.2.1:(200.10.64.0-200.10.95.255) Telefónica Móviles Segundo  (MX)"}}},
      {"an empty owner still adds its blank, one without the blank after its colon is none, "
       "and without a country line the country stays",
       "%\n%\n%\n%\ninetnum:     10.0.0.0/8\nowner: \nowner:X",
       {"true", FoundBlock("10.0.0.0", "10.255.255.255", " ", "ZZ"),
        {"192.0.2.1:(10.0.0.0-10.255.255.255)   (ZZ)"}}},
      {"no owner: the text an earlier registry left goes",
       "%\n%\n%\n%\ninetnum:     10.0.0.0/8\ncountry:     BR",
       {"true", FoundBlock("10.0.0.0", "10.255.255.255", "", "BR"),
        {"192.0.2.1:(10.0.0.0-10.255.255.255)  (BR)"}}},
      // Read from position 10 alone, this gave 0.1.0.0 - 0.1.255.255.
      {"a block value that begins before position 10 is read whole",
       "%\n%\n%\n%\ninetnum:10.1.0.0/16",
       {"true", FoundBlock("10.1.0.0", "10.1.255.255", "", "ZZ"),
        {"192.0.2.1:(10.1.0.0-10.1.255.255)  (ZZ)"}}},
  };
  ExpectReplies(Get_LACNIC, cases);
}

TEST(Lacnic, NoBlockOrAnUnreadableOneIsNothingHere) {
  const ReplyCase cases[] = {
      {"fewer than five lines", "%\n%\n%\ninetnum:     10.0.0.0/8", {"false", kOnlyLogIP, {}}},
      {"a block line before line 4 is not seen",
       "%\n%\n%\ninetnum:     10.0.0.0/8\nowner:       X\ncountry:     MX", {"false", kOnlyLogIP, {}}},
      {"an unreadable block is traced and a later one is not tried",
       "%\n%\n%\n%\ninetnum:     1.2.3.4/33\nowner:       X\ncountry:     US\n\ninetnum:     10.0.0.0/8",
       {"false", kOnlyLogIP, {"invalid inetnum:1.2.3.4/33"}}},
      {"the rate-limit answer", "% Joint Whois - whois.lacnic.net\n%\n \n\nQuery rate limit exceeded",
       {"false", kOnlyLogIP, {}}},
  };
  ExpectReplies(Get_LACNIC, cases);

  // An address of five parts is unreadable too, but with logging off not even the "invalid
  // inetnum" line may appear.
  testing::RecordingSession quiet(Settings{}, false);
  testing::SetReplyText(quiet, "%\n%\n%\n%\ninetnum:     1.2.3.4.5/8");
  EXPECT_FALSE(Get_LACNIC(quiet));
  EXPECT_TRUE(quiet.trace.empty());
}

TEST(Lacnic, RealReplies) {
  const CaptureCase cases[] = {
      {"real/lacnic/phpwhois-200.44.33.31-ve-cidr.txt",
       {"true", FoundBlock("200.44.0.0", "200.44.255.255", "CANTV Servicios, Venezuela ", "VE"),
        {"192.0.2.1:(200.44.0.0-200.44.255.255) CANTV Servicios, Venezuela  (VE)"}}},
      {"real/lacnic/ipwhois-200.57.141.161-mx-abbreviated-cidr.txt",
       {"true", FoundBlock("200.57.128.0", "200.57.159.255", "Triara.com, S.A. de C.V. ", "MX"),
        {"192.0.2.1:(200.57.128.0-200.57.159.255) Triara.com, S.A. de C.V.  (MX)"}}},
      {"real/lacnic/idx351320131-177.228.94.39-mx-abbreviated-cidr-utf8.crlf.txt",
       {"true", FoundBlock("177.224.0.0", "177.231.255.255", "Mega Cable, S.A. de C.V. ", "MX"),
        {"192.0.2.1:(177.224.0.0-177.231.255.255) Mega Cable, S.A. de C.V.  (MX)"}}},
      {"real/lacnic/phpwhois-200.165.206.74-br-served-by-nicbr.txt",
       {"true", FoundBlock("200.165.0.0", "200.165.255.255", "V tal ", "BR"),
        {"192.0.2.1:(200.165.0.0-200.165.255.255) V tal  (BR)"}}},
      {"real/lacnic/phpwhois-rate-limit-exceeded.txt", {"false", kOnlyLogIP, {}}},
  };
  ExpectCaptures(Get_LACNIC, cases);
}

// The capturing tool doubled the CR of every line end; put back what the
// server sent (CR LF) before reading it.
TEST(Lacnic, RealReplyWithTheCaptureToolsLineEndsUndone) {
  std::string answer = testing::ReadTestData("real/lacnic/idx351320131-138.36.27.5-do-abbreviated-cidr.txt");
  // Each pass removes one CR and searches on from the same place, so the text shrinks every time
  // and the loop ends.
  for (std::size_t at = answer.find("\r\r\n"); at != std::string::npos; at = answer.find("\r\r\n", at)) {
    answer.erase(at, 1);
  }
  testing::SetReplyText(answer);
  ExpectRun(RunParser(Get_LACNIC),
            {"true", FoundBlock("138.36.24.0", "138.36.27.255", "CABLEMAX C.X.A ", "DO"),
             {"192.0.2.1:(138.36.24.0-138.36.27.255) CABLEMAX C.X.A  (DO)"}});
}

}  // namespace
}  // namespace ardelink::detail

/*
 * Feeds whois replies to Get_APNIC and compares its result, the state fields it changed and its
 * result line with what each case expects. The reply is set first and the parser run second, since
 * the two calls share a fixture. In an expectation, an unset field means that the state keeps its
 * earlier value. The runs ask for the seeded address unless a case sets its own, and an address
 * that no object holds makes the parser take the first object.
 */
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "parsers/parsers.h"
#include "support/parser_run.h"

namespace ardelink::testing {
namespace {

const auto kApnic = [](detail::ParserSession& session) { return detail::Get_APNIC(session); };

const std::string kAsked = SeededState().strReqIP;

// Three lines, so the object after it starts on the fourth. The parser does not read a head on the
// first two lines of a reply.
constexpr const char* kHeader =
    "% [whois.apnic.net]\n"
    "% Whois data copyright terms    http://www.apnic.net/db/dbcopyright.html\n"
    "\n";

// An accepted object: its range, organisation and country (none: the
// country stays as it was), and the result line.
Expected AcceptedFor(const std::string& asked, const std::string& start, const std::string& end,
                     const std::string& org, std::optional<std::string> country = std::nullopt) {
  const std::string shown = country.value_or(SeededState().strCountry);
  return {"true",
          {.strLogIP = asked,
           .strRangeStart = start,
           .strRangeEnd = end,
           .strOrgJP = org,
           .strOrgName = org,
           .strCountry = country},
          {asked + ":(" + start + "-" + end + ") " + org + " (" + shown + ")"}};
}

Expected Accepted(const std::string& start, const std::string& end, const std::string& org,
                  std::optional<std::string> country = std::nullopt) {
  return AcceptedFor(kAsked, start, end, org, std::move(country));
}

// A refused object: what it stored before it was refused stays stored.
Expected Refused(const std::string& start, const std::string& end, const std::string& org = "",
                 std::optional<std::string> country = std::nullopt) {
  // strOrgName and the result line are left out, because a refused object gets neither. strOrgJP
  // is set even when it is empty: a head that was read has already cleared it.
  return {"false",
          {.strLogIP = kAsked,
           .strRangeStart = start,
           .strRangeEnd = end,
           .strOrgJP = org,
           .strCountry = country}};
}

// One reply with its expectation; the name labels failures through SCOPED_TRACE.
struct ApnicCase {
  const char* name;
  std::string lines;  // after the header
  Expected expected;
};

void ExpectObjects(const std::vector<ApnicCase>& cases) {
  for (const ApnicCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetReplyText(kHeader + c.lines);
    ExpectRun(RunParser(kApnic), c.expected);
  }
}

TEST(ApnicParser, ReadsTheFirstInetnumObject) {
  ExpectObjects({
      {"plain object",
       "inetnum:      202.12.28.0 - 202.12.29.255\n"
       "netname:      EXAMPLE\n"
       "descr:        Example Corp.\n"
       "descr:        Tokyo\n"
       "country:      jp\n"
       "source:       APNIC\n",
       Accepted("202.12.28.0", "202.12.29.255", "Example Corp.", "JP")},
      {"head without a dash takes its end from the network address",
       "inetnum:      202.0.0.0\n"
       "descr:        Example\n",
       Accepted("202.0.0.0", "202.255.255.255", "Example")},
      {"the head empties the organisation; no description leaves it empty",
       "inetnum:      1.2.3.0 - 1.2.3.255\n"
       "country:      AU\n",
       Accepted("1.2.3.0", "1.2.3.255", "", "AU")},
      {"an HZ description gives way to the next plain one",
       "inetnum:      1.2.3.0 - 1.2.3.255\n"
       "descr:        ~{VPQE~}\n"
       "descr:        China Example\n"
       "descr:        Beijing\n",
       Accepted("1.2.3.0", "1.2.3.255", "China Example")},
      {"HZ descriptions alone leave the last of them",
       "inetnum:      1.2.3.0 - 1.2.3.255\n"
       "descr:        ~{VPQE~}\n"
       "descr:        ~{1175~}\n",
       Accepted("1.2.3.0", "1.2.3.255", "~{1175~}")},
      {"an empty description gives way to the next one",
       "inetnum:      1.2.3.0 - 1.2.3.255\n"
       "descr:\n"
       "descr:        \n"
       "descr:        Second\n",
       Accepted("1.2.3.0", "1.2.3.255", "Second")},
      {"double quotes are removed",
       "inetnum:      1.2.3.0 - 1.2.3.255\n"
       "descr:        \"Quoted\" Networks\n",
       Accepted("1.2.3.0", "1.2.3.255", "Quoted Networks")},
      {"descr: without a blank after the colon is no description",
       "inetnum:      1.2.3.0 - 1.2.3.255\n"
       "descr:Glued\n",
       Accepted("1.2.3.0", "1.2.3.255", "")},
      {"the value starts at column 10 whatever stands before it",
       "inetnum:      1.2.3.0 - 1.2.3.255\n"
       "descr: ABCDEF\n",
       Accepted("1.2.3.0", "1.2.3.255", "CDEF")},
      {"source: closes the object",
       "inetnum:      1.2.3.0 - 1.2.3.255\n"
       "country:      AU\n"
       "source:       APNIC\n"
       "descr:        After the end\n"
       "country:      NZ\n",
       Accepted("1.2.3.0", "1.2.3.255", "", "AU")},
      {"without source: the object ends at its blank line, a later object's country is not its own",
       "inetnum:      1.2.3.0 - 1.2.3.255\n"
       "descr:        First\n"
       "country:      AU\n"
       "\n"
       "role:         Someone\n"
       "country:      nz\n",
       Accepted("1.2.3.0", "1.2.3.255", "First", "AU")},
      {"a second object is never read",
       "inetnum:      1.2.0.0 - 1.2.255.255\n"
       "descr:        Outer\n"
       "source:       APNIC\n"
       "\n"
       "inetnum:      1.2.3.0 - 1.2.3.255\n"
       "descr:        Inner\n"
       "country:      KR\n",
       Accepted("1.2.0.0", "1.2.255.255", "Outer")},
      {"a placeholder value must match as a whole",
       "inetnum:      1.2.3.0 - 1.2.3.255\n"
       "descr:        Not allocated by APNIC.\n",
       Accepted("1.2.3.0", "1.2.3.255", "Not allocated by APNIC.")},
  });
}

TEST(ApnicParser, PlaceholdersAreRefused) {
  // Reading stops at the placeholder, so the order of the lines decides what stays stored: in the
  // first case AU comes after it and is not kept, in the second "Some Registry" and JP come before
  // it and are. Without an inetnum head only the log address is written.
  ExpectObjects({
      {"a placeholder refuses the object; its range stays stored",
       "inetnum:      210.0.0.0 - 210.255.255.255\n"
       "descr:        Not allocated by APNIC\n"
       "country:      AU\n",
       Refused("210.0.0.0", "210.255.255.255")},
      {"a placeholder after the organisation still refuses, keeping what was read",
       "inetnum:      202.0.0.0 - 202.255.255.255\n"
       "descr:        Some Registry\n"
       "country:      jp\n"
       "descr:        Japan Network Information Center\n",
       Refused("202.0.0.0", "202.255.255.255", "Some Registry", "JP")},
      {"a refused first object is not replaced by a later one",
       "inetnum:      27.0.0.0 - 27.255.255.255\n"
       "descr:          Early registration addresses  \n"
       "source:       APNIC\n"
       "\n"
       "inetnum:      27.80.0.0 - 27.95.255.255\n"
       "descr:        KDDI\n",
       Refused("27.0.0.0", "27.255.255.255")},
      {"no inetnum object",
       "person:       Someone\n"
       "country:      AU\n",
       {"false", {.strLogIP = kAsked}}},
  });
  // Each of these texts must refuse the object by itself, even with blanks after it. The trimmed
  // value must match in full, so "Not allocated by APNIC." with its full stop is an organisation
  // above.
  for (const char* value : {"Not allocated by APNIC", "This network range is not allocated to APNIC.",
                            "Japan Network Information Center", "Root inetnum object",
                            "Early registration addresses"}) {
    SCOPED_TRACE(value);
    SetReplyText(std::string(kHeader) + "inetnum:      1.0.0.0 - 1.255.255.255\n" +
                 "descr:        " + value + "   \n");
    ExpectRun(RunParser(kApnic), Refused("1.0.0.0", "1.255.255.255"));
  }
}

TEST(ApnicParser, HeadsOnTheFirstTwoLinesAreNotRead) {
  // Without the header both heads stand on the two lines that are skipped. The description after
  // them then belongs to no object, and only the log address is written.
  SetReplyLines({"inetnum:      1.2.3.0 - 1.2.3.255", "inetnum:      1.2.3.0 - 1.2.3.255",
                 "descr:        Example"});
  ExpectRun(RunParser(kApnic), {"false", {.strLogIP = kAsked}});
}

TEST(ApnicParser, WithoutFileLogNothingIsTraced) {
  // A session of its own with the file log off. The object is one that is accepted, since a
  // refused one writes no result line and would prove nothing here.
  RecordingSession quiet({}, false);
  SetReplyText(quiet, std::string(kHeader) + "inetnum:      1.2.3.0 - 1.2.3.255\n");
  EXPECT_TRUE(detail::Get_APNIC(quiet));
  EXPECT_TRUE(quiet.trace.empty());
}

// Today APNIC answers every address it does not manage with one object for
// the whole IPv4 space; it must not become the answer.
TEST(ApnicParser, WholeSpacePlaceholderIsRefusedAtItsHead) {
  // The range is expected as stored, the organisation as empty and the country as unchanged: the
  // head alone settles the refusal.
  SetReplyText(ReadTestData("made-up/apnic-whole-space.txt"));
  ExpectRun(RunParser(kApnic), Refused("0.0.0.0", "255.255.255.255"));
  ExpectObjects({
      {"a head at 0.0.0.0 without a dash",
       "inetnum:        0.0.0.0\n"
       "descr:          Anything\n",
       Refused("0.0.0.0", "0.255.255.255")},
  });
}

TEST(ApnicParser, OldLayoutStartingElsewhereIsUnchanged) {
  ExpectObjects({
      {"start 0.0.0.1",
       "inetnum:      0.0.0.1 - 0.255.255.255\n"
       "descr:        Odd\n",
       Accepted("0.0.0.1", "0.255.255.255", "Odd")},
      {"start 10.0.0.0",
       "inetnum:      10.0.0.0 - 10.255.255.255\n"
       "descr:        Private\n",
       Accepted("10.0.0.0", "10.255.255.255", "Private")},
      {"old root object refused by its description, as before",
       "inetnum:      0.0.0.0 - 255.255.255.255\n"
       "descr:        Root inetnum object\n"
       "country:      AU\n",
       Refused("0.0.0.0", "255.255.255.255")},
  });
}

TEST(ApnicParser, RealRepliesGiveTheirFirstObject) {
  const CaptureCase cases[] = {
      {"real/apnic/idx57905757211-101.203.70.90-jp-with-jpnic-mirror.txt",
       Accepted("101.203.64.0", "101.203.79.255", "BBIX, Inc.", "JP")},
      {"real/apnic/ipwhois-210.107.73.73-kr-with-krnic-mirror.txt",
       Accepted("210.107.0.0", "210.107.127.255", "DACOM Corp.", "KR")},
      {"real/apnic/phpwhois-210.178.148.129-kornet-with-krnic-mirror.txt",
       Accepted("210.178.148.0", "210.178.151.255", "Korea Telecom", "KR")},
      {"real/apnic/phpwhois-218.165.121.114-hinet-with-twnic-mirror.txt",
       Accepted("218.160.0.0", "218.175.255.255", "Data Communication Business Group,", "TW")},
  };
  ExpectCaptures(kApnic, cases);
}

// Of several objects that hold the asked address, the smallest is read; a
// tie, or no object that holds it, keeps the first.
TEST(ApnicParser, TheMostSpecificObjectThatHoldsTheAddress) {
  // ApnicCase holds no address, and ExpectObjects puts the header before each text, so this table
  // has its own type and loop.
  struct Case {
    const char* name;
    std::string reply;
    std::string asked;
    Expected expected;
  };
  const std::string kTaiwan =
      ReadTestData("real/apnic/phpwhois-218.165.121.114-hinet-with-twnic-mirror.txt");
  // A range of 16777216 addresses with one of 65536 inside it. The outer object has no country, so
  // an answer taken from it must show the seeded one and not JP.
  const std::string kTwo = std::string(kHeader) +
                           "inetnum:      10.0.0.0 - 10.255.255.255\ndescr:        Wide\n"
                           "source:       APNIC\n\n"
                           "inetnum:      10.1.0.0 - 10.1.255.255\ndescr:        Narrow\n"
                           "country:      JP\nsource:       APNIC\n";
  const Case cases[] = {
      // The /12 allocation first, the /16 assignment second.
      {"Taiwan: the assignment and its holder", kTaiwan, "218.165.121.114",
       AcceptedFor("218.165.121.114", "218.165.0.0", "218.165.255.255", "Chunghwa Telecom Co.,Ltd.",
                   "TW")},
      {"Taiwan: an address of the allocation alone", kTaiwan, "218.160.0.1",
       AcceptedFor("218.160.0.1", "218.160.0.0", "218.175.255.255",
                   "Data Communication Business Group,", "TW")},
      {"the JPNIC mirror is wider: the first stays",
       ReadTestData("real/apnic/idx57905757211-101.203.70.90-jp-with-jpnic-mirror.txt"),
       "101.203.70.90",
       AcceptedFor("101.203.70.90", "101.203.64.0", "101.203.79.255", "BBIX, Inc.", "JP")},
      {"the second is smaller", kTwo, "10.1.2.3",
       AcceptedFor("10.1.2.3", "10.1.0.0", "10.1.255.255", "Narrow", "JP")},
      {"only the first holds the address", kTwo, "10.2.0.1",
       AcceptedFor("10.2.0.1", "10.0.0.0", "10.255.255.255", "Wide")},
      {"none holds it: the first", kTwo, "192.0.2.1",
       AcceptedFor("192.0.2.1", "10.0.0.0", "10.255.255.255", "Wide")},
      {"an address that is not four numbers: the first", kTwo, " 10.1.2.3",
       AcceptedFor(" 10.1.2.3", "10.0.0.0", "10.255.255.255", "Wide")},
      {"a tie: the first",
       std::string(kHeader) + "inetnum:      10.1.0.0 - 10.1.255.255\ndescr:        One\n\n"
                              "inetnum:      10.1.0.0 - 10.1.255.255\ndescr:        Two\n",
       "10.1.2.3", AcceptedFor("10.1.2.3", "10.1.0.0", "10.1.255.255", "One")},
      {"a head that cannot be read is passed over",
       std::string(kHeader) + "inetnum:      banana - pie\ndescr:        Fruit\n\n"
                              "inetnum:      10.1.0.0 - 10.1.255.255\ndescr:        Net\n",
       "10.1.2.3", AcceptedFor("10.1.2.3", "10.1.0.0", "10.1.255.255", "Net")},
      {"no head can be read: the first",
       std::string(kHeader) + "inetnum:      banana - pie\ndescr:        Fruit\n\n"
                              "inetnum:      10.1.0.0 -\ndescr:        Net\n",
       "10.1.2.3", AcceptedFor("10.1.2.3", "banana", "pie", "Fruit")},
      {"the whole-space placeholder before the assignment",
       ReadTestData("made-up/apnic-whole-space.txt") +
           "\ninetnum:        10.1.0.0 - 10.1.255.255\ndescr:          Net\n",
       "10.1.2.3", AcceptedFor("10.1.2.3", "10.1.0.0", "10.1.255.255", "Net")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StateTexts before = SeededState();
    // ExpectRun needs the same altered state as RunParser, because unset fields are compared with
    // it.
    before.strReqIP = c.asked;
    SetReplyText(c.reply);
    ExpectRun(RunParser(kApnic, before), c.expected, before);
  }
}

}  // namespace
}  // namespace ardelink::testing

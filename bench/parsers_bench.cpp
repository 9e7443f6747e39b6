// The cost of one parser pass over the reply lines of a large answer:
// lines no parser takes for a record, up to 1 or 10 MiB, then a real record
// of the parser's registry, so each parser reads every line before it finds
// what it wants. JPNIC's answer is read by its fixed line numbers and then
// to the end, so there the record comes first. The work must grow no faster
// than the answer.
#include <benchmark/benchmark.h>

#include "parsers/parsers.h"
#include "parsers/parser_session.h"
#include "platform/codepage.h"
#include "support/recording_session.h"
#include "support/registry_servers.h"
#include "support/reply_fixture.h"
#include "transport/answer_lines.h"
#include "transport/reply_lines.h"

namespace ardelink {
namespace {

constexpr char kFiller[] =
    "remarks:        -----------------------------------------------\r\n"
    "remarks:        Unsolicited bulk mail is not welcome here.\r\n"
    "\r\n";

class QuietSession : public testing::RecordingSession {
 public:
  QuietSession() : RecordingSession(Quick(), false) {}

 private:
  static Settings Quick() {
    Settings s;
    s.jpnic_busy_wait = std::chrono::milliseconds(0);
    return s;
  }
};

enum class Record { kLast, kFirst };

std::string Real(const char* path) { return testing::ReadTestData(path); }

// The captured JPNIC record after the banner the server puts first.
std::string JpnicRecord() {
  const std::string banner = testing::NothingHere(Registry::kJpnic).bytes;
  return banner.substr(0, banner.find("No match!!")) +
         Real("real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.txt");
}

// Puts `mib` MiB of filler and the record into the session's reply lines;
// the size in bytes.
std::size_t LoadLines(QuietSession& session, std::size_t mib, const std::string& record,
                      Record where) {
  const std::string filler = kFiller;
  const std::size_t size = mib << 20;
  std::string answer;
  answer.reserve(size + filler.size() + record.size());
  if (where == Record::kFirst) answer += record;
  while (answer.size() + record.size() < size) answer += filler;
  if (where == Record::kLast) answer += record;
  session.reply_lines.Clear();
  detail::StoreReplyLines(session, detail::DecodeUtf8(answer));
  return size;
}

template <typename Parser>
void BM_Parse(benchmark::State& state, Parser parse, const std::string& record,
              Record where = Record::kLast) {
  QuietSession session;
  const std::size_t size =
      LoadLines(session, static_cast<std::size_t>(state.range(0)), record, where);
  for (auto _ : state) {
    session.results = detail::LookupResults{};
    session.results.asked_address = u"192.0.2.1";
    benchmark::DoNotOptimize(parse(session));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The parsers of the chain, in its order; KRNIC's own probe needs a server,
// so only its reading of the organisation is measured here.
#define ARDELINK_PARSER_BENCH(name, call, ...)                                           \
  BENCHMARK_CAPTURE(BM_Parse, name, [](detail::ParserSession& s) { return call; }, __VA_ARGS__) \
      ->Arg(1)                                                                      \
      ->Arg(10)                                                                     \
      ->Unit(benchmark::kMillisecond)

ARDELINK_PARSER_BENCH(Get_JPNIC, detail::Get_JPNIC(s), JpnicRecord(), Record::kFirst);
ARDELINK_PARSER_BENCH(Get_KRORG, detail::Get_KRORG(s),
                      Real("real/krnic/idx76299059178-211.222.66.x-oldest-format-fragment.txt"));
ARDELINK_PARSER_BENCH(Get_APNIC, detail::Get_APNIC(s),
                      Real("real/apnic/phpwhois-218.165.121.114-hinet-with-twnic-mirror.txt"));
ARDELINK_PARSER_BENCH(
    Get_ARIN, detail::Get_ARIN(s),
    Real("real/arin/idx73853159352-100.43.x-multirecord-start-end-custname-2024.txt"));
ARDELINK_PARSER_BENCH(Get_ARINCountry, detail::Get_ARINCountry(s),
                      Real("real/arin/ipwhois-74.125.225.229-google-2015.txt"));
ARDELINK_PARSER_BENCH(Get_RIPE, detail::Get_RIPE(s),
                      Real("real/ripe/ipwhois-62.239.237.1-bt-inetnum-route.txt"));
ARDELINK_PARSER_BENCH(Get_LACNIC, detail::Get_LACNIC(s),
                      Real("real/lacnic/ipwhois-200.57.141.161-mx-abbreviated-cidr.txt"));
ARDELINK_PARSER_BENCH(Get_RADB, detail::Get_RADB(s),
                      Real("real/radb/idx74711386113-44.30.122.0-24-less-and-more-specific.txt"));

}  // namespace
}  // namespace ardelink

BENCHMARK_MAIN();

// Every registry parser over the reply lines of an arbitrary answer.
#include "fuzz_support.h"
#include "parsers/parsers.h"
#include "parsers/parser_session.h"
#include "support/recording_session.h"
#include "transport/answer_lines.h"
#include "transport/reply_lines.h"

namespace {

// The KRNIC probe connects: point it at a loopback port nobody serves and
// let every wait give up at once; the busy reply must not sleep.
ardelink::Settings QuickSettings() {
  ardelink::Settings s;
  s.server(ardelink::Registry::kKrnic) = {"127.0.0.1", 1};
  s.wait_limit = std::chrono::milliseconds(0);
  s.clock_tick = std::chrono::milliseconds(1);
  s.jpnic_busy_wait = std::chrono::milliseconds(0);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ardelink::detail;
  static ardelink::testing::RecordingSession session(QuickSettings());
  session.trace.clear();
  session.logs.clear();

  session.reply_lines.Clear();
  const auto bytes = ardelink::fuzzing::AsBytes(data, size);
  StoreReplyLines(session, ardelink::fuzzing::DecodeAsAnswer(session, bytes));

  session.results = LookupResults{};
  session.results.asked_address = u"192.0.2.1";
  (void)Get_JPNIC(session);
  (void)Get_APNIC(session);
  (void)Get_ARIN(session);
  (void)Get_ARINCountry(session);
  (void)Get_RIPE(session);
  (void)Get_AFRINIC(session);
  (void)Get_LACNIC(session);
  (void)Get_RADB(session);
  (void)Get_RADBDescr(session);
  (void)Get_KRORG(session);
  (void)Get_KRNIC(session);  // last: its probe replaces the reply lines
  return 0;
}

// The cost of turning a whole answer into reply lines: decoding (UTF-8 or
// code page 932, then JIS), splitting, and the copies to the list and to
// WhoisLogs. It must grow linearly with the answer.
#include <benchmark/benchmark.h>

#include <memory>

#include "support/recording_session.h"
#include "transport/answer_lines.h"
#include "transport/connection.h"
#include "transport/reply_lines.h"
#include "transport/socket_events.h"

namespace ardelink {
namespace {

// Lines of a registry's answer, repeated up to `size` bytes.
std::string Answer(std::size_t size, const std::string& kind) {
  std::string block;
  if (kind == "cp932") {
    block =
        "inetnum:        192.0.2.0 - 192.0.2.255\r\n"
        "netname:        EXAMPLE-NET\r\n"
        "descr:          \x93\xfa\x96\x7b\x83\x6c\x83\x62\x83\x67\x83\x8f\x81\x5b\x83\x4e\r\n"
        "country:\tJP\r\n\r\n";
  } else if (kind == "jis") {
    block =
        "a. [IP\x1b$B%M%C%H%o!<%/%\"%I%l%9\x1b(B]     192.41.192.0/24\r\n"
        "f. [\x1b$BAH?%L>\x1b(B]   \x1b$B<RCDK!?M\x1b(B JPNIC\r\n\r\n";
  } else {
    block =
        "owner:       Mega Cable, S.A. de C.V.\r\n"
        "responsible: Hector Javier Villa Monta\xc3\xb1" "ez\r\n"
        "country:     MX\r\n\r\n";
  }
  std::string answer;
  answer.reserve(size + block.size());
  while (answer.size() < size) answer += block;
  answer.resize(size);
  return answer;
}

class NoTraceSession : public testing::RecordingSession {
 public:
  NoTraceSession() : RecordingSession(Settings{}, false) {}
};

void BM_AnswerToReplyLines(benchmark::State& state, std::string kind) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  const std::string bytes = Answer(size, kind);
  std::unique_ptr<NoTraceSession> session;
  for (auto _ : state) {
    state.PauseTiming();
    // The last answer's lines go away untimed, as each query clears them.
    session = std::make_unique<NoTraceSession>();
    detail::Connection& connection = session->connection;
    connection.received_bytes.Append(bytes);
    state.ResumeTiming();
    detail::SockEvent(*session, 0, detail::kFdClose);  // decodes the whole answer
    detail::StoreReplyLines(*session, std::move(connection.answer));
    benchmark::DoNotOptimize(session->logs.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK_CAPTURE(BM_AnswerToReplyLines, cp932, std::string("cp932"))
    ->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnswerToReplyLines, utf8, std::string("utf8"))
    ->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnswerToReplyLines, jis, std::string("jis"))
    ->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ardelink

BENCHMARK_MAIN();

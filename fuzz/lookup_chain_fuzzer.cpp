// A whole lookup through the seven registries on loopback, every answer
// taken from the input. The input is a list of answers separated by form
// feeds (0x0C); the n-th exchange of the lookup, whichever server it goes
// to, gets the n-th answer, and the last one repeats. A single answer
// without a form feed (a real capture, say) is thus what every server says.
// One lookup object serves every run, as in a long-lived process.
#include <string>
#include <string_view>
#include <vector>

#include "ardelink/who.h"
#include "fuzz_support.h"
#include "scripted_chain.h"

namespace {

constexpr char kSeparator = '\f';
constexpr char kAddress[] = "192.0.2.1";
// Small enough for generated answers to reach the bound.
constexpr std::size_t kAnswerSizeLimit = 16 * 1024;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

std::vector<std::string> Answers(std::string_view input) {
  std::vector<std::string> answers;
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find(kSeparator, start);
    answers.emplace_back(input.substr(start, end - start));
    if (end == std::string_view::npos) return answers;
    start = end + 1;
  }
}

ardelink::Settings ChainSettings(const ardelink::fuzzing::ScriptedChain& chain) {
  ardelink::Settings s = chain.MakeSettings();
  s.answer_size_limit = kAnswerSizeLimit;
  return s;
}

struct Lookup {
  Lookup() : who(ChainSettings(chain)) { who.AllLog(ardelink::kTrue); }

  bool IsChainHost(const std::string& host) const {
    for (std::size_t i = 0; i < ardelink::kRegistryCount; ++i) {
      if (host == chain.host(i)) return true;
    }
    return false;
  }

  ardelink::fuzzing::ScriptedChain chain;
  ardelink::Who who;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Lookup* lookup = new Lookup;  // kept for the whole process
  lookup->chain.Script(Answers(ardelink::fuzzing::AsBytes(data, size)));

  ardelink::Who& who = lookup->who;
  const std::string status = who.GetIPInfo(kAddress);
  const std::string server = who.WhoisServer();
  Require(!status.empty());
  Require(server.empty() || lookup->IsChainHost(server));
  Require((status == "OK") == !server.empty());
  (void)who.Organization();
  (void)who.IPRange();
  (void)who.Country();
  (void)who.WhoisLogs();
  return 0;
}

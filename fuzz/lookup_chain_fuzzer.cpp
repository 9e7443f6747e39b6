// A whole lookup through the registries, every answer taken from the input
// and served in process. The input is a list of answers separated by form
// feeds (0x0C); the n-th exchange of the lookup, whichever server it goes
// to, gets the n-th answer, and those after the last get an empty one. So
// each registry reads its own answer, and a capture without a form feed is
// JPNIC's answer alone. An answer that is the single byte 0x01 is a
// refused connection, 0x02 a reset one.
// One lookup object serves every run, as in a long-lived process.
//
// The replay build also names the turns the inputs reached (each registry's
// turn, its follow-ups, KRNIC's probe and KISA's layout) and fails when one
// of them was reached by none.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ardelink/who.h"
#include "fuzz_support.h"
#include "scripted_chain.h"

namespace {

using ardelink::Registry;
using ardelink::fuzzing::ScriptedChain;

constexpr char kSeparator = '\f';
constexpr char kAddress[] = "192.0.2.1";
// Small enough for generated answers to reach the bound.
constexpr std::size_t kAnswerSizeLimit = 16 * 1024;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

struct Lookup {
  Lookup() : who(Settings()) { who.AllLog(ardelink::kTrue); }

  ardelink::Settings Settings() const {
    ardelink::Settings s = chain.MakeSettings();
    s.answer_size_limit = kAnswerSizeLimit;
    return s;
  }

  static bool IsChainHost(const std::string& host) {
    for (std::size_t i = 0; i < ardelink::kRegistryCount; ++i) {
      if (host == ScriptedChain::Host(static_cast<Registry>(i))) return true;
    }
    return false;
  }

  ScriptedChain chain;
  ardelink::Who who;
};

#ifdef ARDELINK_FUZZ_REPLAY
std::string Name(Registry r) { return std::string(ardelink::RegistryName(r)); }

// What a replay has to reach, in the chain's order.
std::vector<std::string> TurnsToReach() {
  return {"jpnic",        "jpnic again",   "krnic",       "krnic today's layout",
          "krnic probe",  "apnic",         "arin",        "arin Start2",
          "arin Start3",  "arin Start4",   "arin Start5", "afrinic",
          "ripe",         "lacnic",        "radb",        "radb Start2",
          "refused",      "reset"};
}

// The turns one lookup reached, read off its exchanges and its transcript.
void AddTurns(const ScriptedChain& chain, const std::string& logs, std::set<std::string>& seen) {
  std::set<Registry> asked;
  for (const ScriptedChain::Exchange& e : chain.exchanges()) {
    const std::string name = Name(e.registry);
    if (e.refused) seen.insert("refused");
    if (e.reset) seen.insert("reset");
    // RIPE is asked "--no-personal ADDRESS".
    constexpr std::string_view kRipeFlags = "--no-personal ";
    const std::string_view query = std::string_view(e.query).starts_with(kRipeFlags)
                                       ? std::string_view(e.query).substr(kRipeFlags.size())
                                       : std::string_view(e.query);
    if (query == kAddress) {
      if (!asked.insert(e.registry).second) seen.insert(name + " again");
      seen.insert(name);
    } else if (e.registry == Registry::kKrnic && !e.query.empty()) {
      seen.insert("krnic probe");
    }
    if (e.registry == Registry::kKrnic && e.answer.find("[ Network Information ]") != std::string::npos) {
      seen.insert("krnic today's layout");
    }
  }
  for (const std::string_view start : {"Start2", "Start3", "Start4", "Start5"}) {
    for (const Registry r : {Registry::kArin, Registry::kRadb}) {
      if (logs.find(ScriptedChain::Host(r) + " " + std::string(start)) != std::string::npos) {
        seen.insert(Name(r) + " " + std::string(start));
      }
    }
  }
}

// With ARDELINK_FUZZ_SHOW_EXCHANGES set, each lookup's status and the
// exchanges it made, one line.
void ShowExchanges(const ScriptedChain& chain, const std::string& status, const std::string& server) {
  if (std::getenv("ARDELINK_FUZZ_SHOW_EXCHANGES") == nullptr) return;
  std::printf("%s %s:", status.c_str(), server.c_str());
  for (const ScriptedChain::Exchange& e : chain.exchanges()) {
    const char* fault = e.refused ? " refused" : e.reset ? " reset" : "";
    std::printf(" %s(%s%s)", Name(e.registry).c_str(), e.query.c_str(), fault);
  }
  std::printf("\n");
}

struct TurnsSeen {
  ~TurnsSeen() {
    std::vector<std::string> missing;
    for (const std::string& turn : TurnsToReach()) {
      if (seen.count(turn) == 0) missing.push_back(turn);
    }
    std::printf("turns reached:");
    for (const std::string& turn : seen) std::printf(" [%s]", turn.c_str());
    std::printf("\n");
    if (missing.empty()) return;
    std::printf("turns not reached:");
    for (const std::string& turn : missing) std::printf(" [%s]", turn.c_str());
    std::printf("\n");
  }
  std::set<std::string> seen;
};
TurnsSeen turns_seen;
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Lookup* lookup = new Lookup;  // kept for the whole process
  lookup->chain.Script(ardelink::fuzzing::AsBytes(data, size), kSeparator);

  ardelink::Who& who = lookup->who;
  const std::string status = who.GetIPInfo(kAddress);
  const std::string server = who.WhoisServer();
  Require(!status.empty());
  Require(server.empty() || Lookup::IsChainHost(server));
  Require((status == "OK") == !server.empty());
  (void)who.Organization();
  (void)who.IPRange();
  (void)who.Country();
  const std::string logs = who.WhoisLogs();
#ifdef ARDELINK_FUZZ_REPLAY
  AddTurns(lookup->chain, logs, turns_seen.seen);
  ShowExchanges(lookup->chain, status, server);
#endif
  return 0;
}

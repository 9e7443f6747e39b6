// bench_whois_server SCENARIO [DELAY_MS] [LARGE_MIB]
//
// The registries as loopback fake servers (127.0.0.2 ... 127.0.0.9)
// for the whole-process benchmarks. Prints one `--server` argument a line
// (NAME=HOST:PORT), then an empty line, and serves until SIGTERM or SIGINT;
// then prints how many exchanges each registry had. Each answer waits
// DELAY_MS (default 0) after the query before it is sent. The fake servers
// live for two minutes at most.
//
// Scenarios (every address gets the same answers):
//   jpnic  JPNIC holds the address: one exchange a lookup.
//   apnic  JPNIC and KRNIC have nothing, APNIC holds it: three exchanges.
//   large  JPNIC answers with LARGE_MIB (default 10) MiB of records.
//   lineends  JPNIC answers with LARGE_MIB (default 16) MiB of LF alone,
//          the answer that costs the most memory a byte.
//   NAME=FILE  the registry NAME answers with the bytes of FILE (a real
//          capture, say); the others have nothing.
//
// bench_whois_server networks DELAY_MS NETWORKS ADDRESSES FOLDER
//   The registries hold NETWORKS networks (APNIC and RIPE, a /16 or a /24
//   each). Writes FOLDER/log.txt, ADDRESSES addresses drawn Zipf-like from
//   them, and FOLDER/one-each.txt, one address of each network; at the end
//   prints "queries N", the queries of all registries together.
#include <pthread.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "ardelink/settings.h"
#include "support/network_registries.h"
#include "support/registry_servers.h"
#include "support/reply_fixture.h"

namespace {

using ardelink::Registry;
using ardelink::testing::RegistryServers;
using ardelink::testing::Reply;

constexpr char kJpnicRecord[] = "real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.iso2022jp.bin";
constexpr char kApnicRecord[] = "real/apnic/phpwhois-218.165.121.114-hinet-with-twnic-mirror.txt";

Reply Delayed(Reply reply, std::chrono::milliseconds delay) {
  if (delay.count() > 0) {
    reply.chunks = {0};  // a write of nothing, then the pause, then the rest
    reply.pause = delay;
  }
  return reply;
}

std::string Repeated(const std::string& block, std::size_t size) {
  std::string out;
  out.reserve(size + block.size());
  while (out.size() < size) out += block;
  out.resize(size);
  return out;
}

int Usage() {
  std::fputs(
      "usage: bench_whois_server jpnic|apnic|large|lineends|NAME=FILE [DELAY_MS] [LARGE_MIB]\n"
      "       bench_whois_server networks DELAY_MS NETWORKS ADDRESSES FOLDER\n",
      stderr);
  return 2;
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path);
  for (const std::string& line : lines) out << line << '\n';
}

void PrintServers(const ardelink::Settings& settings) {
  for (std::size_t i = 0; i < ardelink::kRegistryCount; ++i) {
    const auto r = static_cast<Registry>(i);
    std::printf("%s=%s:%u\n", std::string(ardelink::RegistryName(r)).c_str(),
                settings.server(r).host.c_str(), static_cast<unsigned>(settings.server(r).port));
  }
  std::printf("\n");
  std::fflush(stdout);
}

int ServeNetworks(char** argv, const sigset_t& stop_signals) {
  const std::chrono::milliseconds delay(std::atoi(argv[2]));
  const ardelink::testing::NetworkRegistries registries(std::strtoul(argv[3], nullptr, 10), delay);
  const std::string folder = argv[5];
  WriteLines(folder + "/log.txt", registries.ZipfLog(std::strtoul(argv[4], nullptr, 10), 16));
  WriteLines(folder + "/one-each.txt", registries.OneAddressEach());
  PrintServers(registries.MakeSettings());
  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  std::printf("queries %zu\n", registries.Exchanges());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool networks = argc > 1 && std::string_view(argv[1]) == "networks";
  if (networks ? argc != 6 : argc < 2 || argc > 4) return Usage();
  const std::string_view scenario = argv[1];
  const std::chrono::milliseconds delay(argc > 2 ? std::atoi(argv[2]) : 0);
  const std::size_t large_mib =
      argc > 3 ? std::strtoul(argv[3], nullptr, 10) : scenario == "lineends" ? 16 : 10;

  // The signals are waited for below, not delivered to a server thread.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  if (networks) return ServeNetworks(argv, stop_signals);

  std::array<Reply, ardelink::kRegistryCount> answers;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    answers[i] = ardelink::testing::NothingHere(static_cast<Registry>(i));
  }
  auto answer = [&answers](Registry r) -> Reply& { return answers[static_cast<std::size_t>(r)]; };
  if (scenario == "jpnic") {
    answer(Registry::kJpnic) = Reply::Send(ardelink::testing::ReadTestData(kJpnicRecord));
  } else if (scenario == "apnic") {
    answer(Registry::kApnic) = Reply::Send(ardelink::testing::ReadTestData(kApnicRecord));
  } else if (scenario == "large") {
    answer(Registry::kJpnic) =
        Reply::Send(Repeated(ardelink::testing::ReadTestData(kJpnicRecord), large_mib << 20));
  } else if (scenario == "lineends") {
    answer(Registry::kJpnic) = Reply::Send(std::string(large_mib << 20, '\n'));
  } else if (const auto equals = scenario.find('='); equals != std::string_view::npos) {
    const auto registry = ardelink::RegistryFromName(scenario.substr(0, equals));
    std::FILE* file = std::fopen(std::string(scenario.substr(equals + 1)).c_str(), "rb");
    if (!registry || file == nullptr) return Usage();
    std::string bytes;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
    std::fclose(file);
    answer(*registry) = Reply::Send(std::move(bytes));
  } else {
    return Usage();
  }

  RegistryServers servers;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const auto r = static_cast<Registry>(i);
    servers.Answer(r, Delayed(answers[i], delay));
  }
  PrintServers(servers.MakeSettings());

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);

  for (std::size_t i = 0; i < answers.size(); ++i) {
    const auto r = static_cast<Registry>(i);
    std::printf("%s %zu\n", std::string(ardelink::RegistryName(r)).c_str(),
                servers[r].ConnectionCount());
  }
  std::fflush(stdout);
  return 0;
}

// Lookup after lookup on one thread: descriptors and memory stay flat.

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ardelink/who.h"
#include "platform/clock.h"
#include "support/fake_whois_server.h"
#include "support/registry_servers.h"
#include "support/reply_fixture.h"
#include "support/work_dir.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ARDELINK_SANITIZED_HEAP 1
// From the sanitizers' allocator interface (GCC installs no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define ARDELINK_UNDER_VALGRIND (RUNNING_ON_VALGRIND != 0)
#else
#define ARDELINK_UNDER_VALGRIND false
#endif

namespace ardelink {
namespace {

using testing::FakeWhoisServer;
using testing::RegistryServers;
using testing::Reply;
using std::chrono::milliseconds;

// The descriptors open in this process.
int OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int n = 0;
  while (readdir(dir) != nullptr) ++n;
  closedir(dir);
  return n - 3;  // ".", ".." and the directory's own
}

// A fake server closes its side of a connection once it has seen ours
// close, a moment after the lookup ended.
constexpr milliseconds kDescriptorPoll{10};

// The descriptors open with no connection lingering: the fewest seen over
// a short while.
int SettledDescriptors() {
  int fewest = OpenDescriptors();
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(kDescriptorPoll);
    fewest = std::min(fewest, OpenDescriptors());
  }
  return fewest;
}

// The descriptors open once every lingering connection is closed, or after
// two seconds: no more than `baseline` unless some were left open.
int DescriptorsAfter(int baseline) {
  int now = OpenDescriptors();
  for (int i = 0; i < 200 && now > baseline; ++i) {
    std::this_thread::sleep_for(kDescriptorPoll);
    now = OpenDescriptors();
  }
  return now;
}

// Under valgrind resident size is valgrind's; it checks the heap itself.
[[maybe_unused]] bool UnderValgrind() { return ARDELINK_UNDER_VALGRIND; }

// Bytes handed out by the allocator and not yet given back.
std::size_t HeapInUse() {
#ifdef ARDELINK_SANITIZED_HEAP
  // Freed blocks that the sanitizer holds back count as given back.
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

std::size_t ResidentBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  unsigned long size = 0, resident = 0;
  const int read = std::fscanf(f, "%lu %lu", &size, &resident);
  std::fclose(f);
  return read == 2 ? resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

constexpr int kWarmUp = 200;
constexpr int kLookups = 10000;
// Heap growth allowed over the whole run: less than 13 bytes a lookup.
constexpr std::size_t kHeapGrowth = 128 * 1024;
// Resident growth allowed: the allocator keeps some freed pages.
constexpr std::size_t kResidentGrowth = std::size_t{16} << 20;

TEST(LookupResources, DescriptorsAndMemoryStayFlatOverTenThousandLookups) {
  RegistryServers rig;
  // A JPNIC of its own, whose records of the queries can be dropped.
  FakeWhoisServer jpnic(RegistryServers::Host(Registry::kJpnic));
  jpnic.AlwaysReply(Reply::Send(testing::ReadTestData(
      "real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.iso2022jp.bin")));
  Settings settings = rig.MakeSettings(milliseconds(5000));
  settings.server(Registry::kJpnic).port = jpnic.port();

  auto look_up = [&settings] {
    Who who(settings);
    return who.GetIPInfo("192.41.192.10") == "OK" && who.IPRange() == "192.41.192.0 ～ 192.41.192.255";
  };
  // What the first lookups set up once (per-thread state, tables) is not growth.
  for (int i = 0; i < kWarmUp; ++i) ASSERT_TRUE(look_up());
  jpnic.ForgetQueries();
  const int descriptors_before = SettledDescriptors();
  const std::size_t heap_before = HeapInUse();
  const std::size_t resident_before = ResidentBytes();
  ASSERT_GT(descriptors_before, 0);

  const std::int64_t start = detail::NowMs();
  int failed = 0;
  for (int i = 0; i < kLookups; ++i) failed += look_up() ? 0 : 1;
  const std::int64_t lasted = detail::NowMs() - start;
  EXPECT_EQ(failed, 0);
  // How long it took is recorded below as a figure, not checked: a loaded
  // machine may be slow.
  EXPECT_EQ(jpnic.ConnectionCount(), std::size_t{kWarmUp + kLookups});

  jpnic.ForgetQueries();
  const int descriptors_after = DescriptorsAfter(descriptors_before);
  const std::size_t heap_after = HeapInUse();
  const std::size_t resident_after = ResidentBytes();
  EXPECT_LE(descriptors_after, descriptors_before);
  EXPECT_LT(heap_after, heap_before + kHeapGrowth)
      << "heap " << heap_before << " -> " << heap_after;
  // The address sanitizer holds back freed memory by design (its
  // quarantine), and so does valgrind: resident size says nothing there.
#ifndef __SANITIZE_ADDRESS__
  if (!UnderValgrind()) {
    EXPECT_LT(resident_after, resident_before + kResidentGrowth)
        << "resident " << resident_before << " -> " << resident_after;
  }
#endif

  RecordProperty("lookups", kLookups);
  RecordProperty("elapsed_ms", static_cast<int>(lasted));
  RecordProperty("descriptors", std::to_string(descriptors_before) + " -> " +
                                    std::to_string(descriptors_after));
  RecordProperty("heap_bytes", std::to_string(heap_before) + " -> " + std::to_string(heap_after));
  RecordProperty("resident_bytes",
                 std::to_string(resident_before) + " -> " + std::to_string(resident_after));
}

// Every way a lookup goes, failures included, round after round: each gives
// back what it took. Also the batch the leak check runs under valgrind, so
// it asserts no timing: an exchange meant to succeed has a long limit.
TEST(LookupResources, EveryKindOfLookupGivesBackWhatItTook) {
  testing::WorkDir dir;  // for the trace files
  RegistryServers rig;
  testing::HoldCapturedAnswers(rig);
  // An organisation without a range: the KRNIC parser probes the /24.
  rig.Hold(Registry::kKrnic, "211.42.90.",
           Reply::Send(testing::ReadTestData(
               "real/krnic/idx56970272251-211.42.90.126-2005-english-web-copy.txt")));
  rig.Hold(Registry::kJpnic, "192.0.2.99", testing::JpnicBusy());
  rig.Hold(Registry::kKrnic, "198.18.0.", Reply::NeverClose());
  rig.Hold(Registry::kKrnic, "198.18.1.", Reply::ResetAfter("IP Address : 198.18.1.0\r\n"));
  rig.Hold(Registry::kKrnic, "198.18.2.", Reply::Flood(std::string(4096, 'x')));
  rig.Hold(Registry::kKrnic, "198.18.3.", Reply::Send(std::string("a\0b\x1b$B%\xff\r\n", 10)));

  const Settings ordinary = rig.MakeSettings(milliseconds(5000));
  // Meant to fail: short waits, small answers.
  Settings hostile = rig.MakeSettings(milliseconds(20));
  hostile.answer_size_limit = 16 * 1024;
  Settings refused = hostile;
  refused.server(Registry::kKrnic).port = testing::RefusingPort(RegistryServers::Host(Registry::kKrnic));

  struct Kind {
    const Settings* settings;
    std::string ip;
  };
  std::vector<Kind> kinds;
  for (const std::string& block : testing::HeldBlocks()) kinds.push_back({&ordinary, block + "7"});
  kinds.push_back({&ordinary, "211.42.90.126"});
  kinds.push_back({&ordinary, "192.0.2.99"});
  kinds.push_back({&ordinary, ""});
  for (const char* ip : {"198.18.0.1", "198.18.1.1", "198.18.2.1", "198.18.3.1"}) {
    kinds.push_back({&hostile, ip});
  }
  kinds.push_back({&refused, "198.18.4.1"});

  auto round = [&kinds](bool file_log) {
    for (const Kind& k : kinds) {
      Who who(*k.settings);
      who.AllLog(kTrue);
      who.FileLog(file_log ? kTrue : kFalse);
      who.GetIPInfo(k.ip);
      who.WhoisLogs();
    }
  };
  round(true);
  const int descriptors_before = SettledDescriptors();
  const std::size_t heap_before = HeapInUse();
  round(false);
  round(true);

  const int descriptors_after = DescriptorsAfter(descriptors_before);
  EXPECT_LE(descriptors_after, descriptors_before);
  // The rig keeps a record of every query, some 20 KiB a round: only a
  // large leak shows here; valgrind finds the small ones.
  const std::size_t heap_after = HeapInUse();
  EXPECT_LT(heap_after, heap_before + kHeapGrowth);
  RecordProperty("descriptors", std::to_string(descriptors_before) + " -> " +
                                    std::to_string(descriptors_after));
  RecordProperty("heap_bytes", std::to_string(heap_before) + " -> " + std::to_string(heap_after));
}

}  // namespace
}  // namespace ardelink

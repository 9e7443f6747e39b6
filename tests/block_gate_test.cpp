// One lookup at a time for the addresses of one block.

#include "service/block_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace ardelink::detail {
namespace {

Address At(const std::string& text) { return Address::Parse(text).value(); }

TEST(BlockGate, NamesTheBlockByItsLeadingBits) {
  struct Case {
    int ipv4_bits;
    int ipv6_bits;
    const char* address;
    const char* block;
  } const cases[] = {
      {16, 48, "192.0.2.1", "192.0.0.0"},
      {8, 48, "192.0.2.1", "192.0.0.0"},
      {24, 48, "192.0.2.1", "192.0.2.0"},
      {12, 48, "172.31.200.9", "172.16.0.0"},
      {16, 48, "2001:db8:1234:5678::1", "2001:db8:1234::"},
      {16, 32, "2001:db8:1234:5678::1", "2001:db8::"},
      {16, 52, "2001:db8:1234:5678::1", "2001:db8:1234:5000::"},
      {16, 48, "::ffff:10.9.8.7", "10.9.0.0"},
  };
  for (const Case& c : cases) {
    const Address block = BlockGate(c.ipv4_bits, c.ipv6_bits).BlockOf(At(c.address));
    EXPECT_EQ(block.ToString(), c.block) << c.address << " " << c.ipv4_bits << " " << c.ipv6_bits;
  }
  // Of two families, never one block.
  EXPECT_NE(BlockGate(0, 0).BlockOf(At("0.0.0.1")), BlockGate(0, 0).BlockOf(At("::1")));
}

TEST(BlockGate, OnePassABlockAtATimeWhileOtherBlocksGoOn) {
  BlockGate gate;
  std::mutex mutex;
  std::map<Address, int> inside;
  int highest_same = 0;
  int highest_all = 0;
  int all = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 12; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        // Three blocks: two IPv4 /16s and one IPv6 /48.
        const int block = (t + i) % 3;
        const Address address =
            block == 2 ? At("2001:db8:7:" + std::to_string(i) + "::1")
                       : At("10." + std::to_string(block) + ".0." + std::to_string(i));
        auto pass = gate.Enter(address);
        {
          std::lock_guard lock(mutex);
          highest_same = std::max(highest_same, ++inside[gate.BlockOf(address)]);
          highest_all = std::max(highest_all, ++all);
        }
        std::this_thread::yield();
        std::lock_guard lock(mutex);
        --inside[gate.BlockOf(address)];
        --all;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(highest_same, 1);
  EXPECT_LE(highest_all, 3);
}

TEST(BlockGate, AHolderThatKeptNoRangeLetsItsWaitersGoTogether) {
  BlockGate gate;
  constexpr int kWaiters = 6;
  std::mutex mutex;
  std::condition_variable changed;
  int entered = 0;
  bool all_inside_at_once = true;
  auto holder = std::make_unique<BlockGate::Pass>(gate.Enter(At("10.1.0.1")));
  std::vector<std::thread> threads;
  for (int t = 0; t < kWaiters; ++t) {
    threads.emplace_back([&, t] {
      auto pass = gate.Enter(At("10.1.2." + std::to_string(t)));
      std::unique_lock lock(mutex);
      ++entered;
      changed.notify_all();
      // Each stays inside until all are: a gate that let them in one by
      // one would keep the others out until this bounded wait ran out.
      if (!changed.wait_for(lock, std::chrono::seconds(5), [&] { return entered == kWaiters; })) {
        all_inside_at_once = false;
      }
    });
  }
  for (int i = 0; i < 500 && gate.WaitingFor(At("10.1.0.1")) < kWaiters; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(gate.WaitingFor(At("10.1.0.1")), std::size_t{kWaiters});
  holder->KeptNoRange();
  holder.reset();
  for (auto& th : threads) th.join();
  EXPECT_TRUE(all_inside_at_once);
  // The block is free again for the next lookup of its own.
  auto next = gate.Enter(At("10.1.9.9"));
}

TEST(BlockGate, TellsWhetherAnotherPassLeftTheBlockSince) {
  BlockGate gate;
  const std::uint64_t before = gate.Departures();
  bool others = true;
  { auto pass = gate.Enter(At("2001:db8:2::1"), before, &others); }
  EXPECT_FALSE(others);  // another block
  { auto pass = gate.Enter(At("2001:db8:1:ffff::9"), before, &others); }
  EXPECT_FALSE(others);  // nobody had left this /48 yet
  { auto pass = gate.Enter(At("2001:db8:1::5"), before, &others); }
  EXPECT_TRUE(others);  // the pass before left the same /48
  const std::uint64_t now = gate.Departures();
  { auto pass = gate.Enter(At("2001:db8:1::5"), now, &others); }
  EXPECT_FALSE(others);
}

TEST(BlockGate, ForgetsIdleBlocksButStillTellsOfDepartures) {
  BlockGate gate;
  const std::uint64_t before = gate.Departures();
  for (int i = 0; i < 5000; ++i) {
    Address::Bytes bytes{0x20, 0x01, 0x0d, 0xb8, static_cast<std::uint8_t>(i >> 8),
                         static_cast<std::uint8_t>(i & 0xFF)};
    auto pass = gate.Enter(Address::IPv6(bytes));
  }
  // The last blocks were forgotten as they left; that they left still shows.
  bool others = false;
  auto pass = gate.Enter(At("2001:db8:1194::7"), before, &others);  // the block of i = 4500
  EXPECT_TRUE(others);
}

}  // namespace
}  // namespace ardelink::detail

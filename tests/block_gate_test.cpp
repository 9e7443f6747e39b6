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

TEST(BlockGate, NamesTheBlockByItsLeadingNumbers) {
  EXPECT_EQ(BlockGate().BlockOf("192.0.2.1"), "192.0.");
  EXPECT_EQ(BlockGate(1).BlockOf("192.0.2.1"), "192.");
  EXPECT_EQ(BlockGate(3).BlockOf("192.0.2.1"), "192.0.2.");
  EXPECT_EQ(BlockGate().BlockOf("not an address"), "not an address");
}

TEST(BlockGate, OnePassABlockAtATimeWhileOtherBlocksGoOn) {
  BlockGate gate;
  std::mutex mutex;
  std::map<std::string, int> inside;
  int highest_same = 0;
  int highest_all = 0;
  int all = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 12; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        const std::string address = "10." + std::to_string((t + i) % 3) + ".0." + std::to_string(i);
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
  auto holder = std::make_unique<BlockGate::Pass>(gate.Enter("10.1.0.1"));
  std::vector<std::thread> threads;
  for (int t = 0; t < kWaiters; ++t) {
    threads.emplace_back([&, t] {
      auto pass = gate.Enter("10.1.2." + std::to_string(t));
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
  for (int i = 0; i < 500 && gate.WaitingFor("10.1.0.1") < kWaiters; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(gate.WaitingFor("10.1.0.1"), std::size_t{kWaiters});
  holder->KeptNoRange();
  holder.reset();
  for (auto& th : threads) th.join();
  EXPECT_TRUE(all_inside_at_once);
  // The block is free again for the next lookup of its own.
  auto next = gate.Enter("10.1.9.9");
}

}  // namespace
}  // namespace ardelink::detail

// One lookup at a time for the addresses of one block.

#include "block_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace ardelink::tool {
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

}  // namespace
}  // namespace ardelink::tool

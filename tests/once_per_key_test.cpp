// Work done once per key by many threads: the tool's within-run reuse of an
// answer for an address that appears again.

#include "service/once_per_key.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ardelink::detail {
namespace {

// 3200 calls share 13 keys. As 7 and 13 have no common factor, any 13 successive values of i go
// through every key, so each thread asks for all of them, and t shifts where each thread starts.
TEST(OncePerKey, ManyThreadsAskingForFewKeysRunEachOnce) {
  OncePerKey<std::string> once;
  std::atomic<int> made{0};
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const std::string key = "10.0.0." + std::to_string((i * 7 + t) % 13);
        const std::string value = once.Get(key, [&] {
          ++made;
          // Giving way while the answer is being made lets other threads ask for the same key
          // before it is ready.
          std::this_thread::yield();
          return "answer for " + key;
        });
        if (value != "answer for " + key) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(made, 13);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(once.size(), 13u);
}

// The second call must throw too, whether the failure was remembered or the work was run again;
// the test allows both. Another key is not affected.
TEST(OncePerKey, AFailureReachesEveryCallerOfTheKey) {
  OncePerKey<int> once;
  for (int i = 0; i < 2; ++i) {
    EXPECT_THROW(once.Get("k", []() -> int { throw std::runtime_error("no"); }), std::runtime_error);
  }
  EXPECT_EQ(once.Get("other", [] { return 7; }), 7);
}

// Each value is the running count of results made, so a repeated number means reuse. Reading "a"
// again does not make it younger: it is still the first to go when "c" arrives, since age counts
// from when a result was made.
TEST(OncePerKey, KeepsAtMostItsCapacityOfResultsTheOldestDroppedFirst) {
  OncePerKey<int> once(2);
  int made = 0;
  auto get = [&](const std::string& key) { return once.Get(key, [&] { return ++made; }); };
  EXPECT_EQ(get("a"), 1);
  EXPECT_EQ(get("b"), 2);
  EXPECT_EQ(get("a"), 1);
  EXPECT_EQ(get("c"), 3);  // drops "a"
  EXPECT_EQ(once.size(), 2u);
  EXPECT_EQ(get("b"), 2);
  EXPECT_EQ(get("a"), 4);  // made again
}

// A total equal to the limit still fits: 6 + 4 = 10 keeps both. Adding 1 makes 11, so "a" goes and
// 5 remain; making "a" again gives 11 once more, so "b" goes and 7 remain.
TEST(OncePerKey, AWeightBoundsTheResultsKept) {
  OncePerKey<std::string> once(10, [](const std::string& v) { return v.size(); });
  int made = 0;
  auto get = [&](const std::string& key, std::size_t size) {
    return once.Get(key, [&] {
      ++made;
      return std::string(size, 'x');
    });
  };
  get("a", 6);
  get("b", 4);
  EXPECT_EQ(made, 2);
  get("a", 6);
  EXPECT_EQ(made, 2);
  get("c", 1);  // 11 over 10: "a" goes
  EXPECT_EQ(once.size(), 2u);
  get("a", 6);
  EXPECT_EQ(made, 4);
}

// Counts the copies made of it, so that a large answer is seen not to be
// copied more than the reuse needs.
struct Counted {
  explicit Counted(std::size_t size, int* copies) : size(size), copies(copies) {}
  Counted(const Counted& other) : size(other.size), copies(other.copies) { ++*copies; }
  // Moves are left uncounted: handing a result on by move costs no copy of a large answer.
  Counted(Counted&&) = default;
  Counted& operator=(const Counted& other) {
    size = other.size;
    copies = other.copies;
    ++*copies;
    return *this;
  }
  Counted& operator=(Counted&&) = default;
  std::size_t size;
  int* copies;
};

// The one copy counted is the one kept while the caller gets the original. A result of weight 11
// can never fit under 10, so it is passed straight through and must not push out the lighter one
// already kept.
TEST(OncePerKey, AResultIsCopiedOnceToBeKeptAndNotAtAllWhenTooHeavyToKeep) {
  OncePerKey<Counted> once(10, [](const Counted& v) { return v.size; });
  int copies = 0;
  int made = 0;
  auto get = [&](const std::string& key, std::size_t size) {
    return once.Get(key, [&] {
      ++made;
      return Counted(size, &copies);
    }).size;
  };
  EXPECT_EQ(get("kept", 4), 4u);
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(get("heavy", 11), 11u);
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(once.size(), 1u);  // the kept result stays
  EXPECT_EQ(get("kept", 4), 4u);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(get("heavy", 11), 11u);  // made again
  EXPECT_EQ(made, 3);
}

}  // namespace
}  // namespace ardelink::detail

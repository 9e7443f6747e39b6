#ifndef ARDELINK_SERVICE_BLOCK_GATE_H
#define ARDELINK_SERVICE_BLOCK_GATE_H

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace ardelink::detail {

// One lookup at a time for the addresses of one block (by default the /16:
// the first two numbers of the address). A worker that missed the cache
// enters the gate of its address's block, asks the cache again, and only
// then the registries: when another worker was just looking up an address
// of the same network, its answer is kept by then and no second query goes
// out. A holder that kept no range lets its waiters go on together. Blocks
// larger than the gate's still run side by side.
class BlockGate {
 public:
  // `numbers`: how many leading numbers of the address name its block (1 to 3).
  explicit BlockGate(int numbers = 2) : numbers_(numbers) {}

  class Pass {
   public:
    Pass(BlockGate& gate, std::string block, bool holds)
        : gate_(holds ? &gate : nullptr), block_(std::move(block)) {}
    ~Pass() {
      if (gate_ != nullptr) gate_->Leave(block_, opens_);
    }
    Pass(Pass&& other) noexcept
        : gate_(std::exchange(other.gate_, nullptr)),
          block_(std::move(other.block_)),
          opens_(other.opens_) {}
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    Pass& operator=(Pass&&) = delete;

    // The lookup kept no range its neighbours could be answered from (a
    // "NotFound", a failure): those waiting for this block go on together
    // when it leaves, since waiting for one another gains them nothing.
    void KeptNoRange() { opens_ = true; }

   private:
    BlockGate* gate_;
    std::string block_;
    bool opens_ = false;
  };

  // Waits (blocked, not spinning) while another pass holds the block. A
  // pass let through by a holder that kept no range holds nothing itself.
  // How many passes have left the block of the address so far.
  std::uint64_t Departures(std::string_view dotted_address) {
    const std::lock_guard lock(mutex_);
    const auto found = blocks_.find(BlockOf(dotted_address));
    return found == blocks_.end() ? 0 : found->second.departures;
  }

  // `others` (when given) tells whether another pass held the block since
  // Departures gave `departures`: only then may its answer have come.
  Pass Enter(std::string_view dotted_address, std::uint64_t departures = 0,
             bool* others = nullptr) {
    std::string block = BlockOf(dotted_address);
    std::unique_lock lock(mutex_);
    Block& state = blocks_[block];
    const std::uint64_t openings = state.openings;
    if (others != nullptr) *others = state.held || state.departures != departures;
    ++state.waiting;
    left_.wait(lock, [&] { return !state.held || state.openings != openings; });
    --state.waiting;
    if (state.openings != openings) return Pass(*this, std::move(block), false);
    state.held = true;
    return Pass(*this, std::move(block), true);
  }

  // How many passes wait for the block of the address.
  std::size_t WaitingFor(std::string_view dotted_address) {
    const std::lock_guard lock(mutex_);
    const auto found = blocks_.find(BlockOf(dotted_address));
    return found == blocks_.end() ? 0 : found->second.waiting;
  }

  // The leading numbers with their dots ("192.0." for the /16).
  std::string BlockOf(std::string_view dotted_address) const {
    std::size_t end = 0;
    for (int i = 0; i < numbers_; ++i) {
      const std::size_t dot = dotted_address.find('.', end);
      if (dot == std::string_view::npos) return std::string(dotted_address);
      end = dot + 1;
    }
    return std::string(dotted_address.substr(0, end));
  }

 private:
  // Kept for every block seen: at most 65,536 for the /16.
  struct Block {
    bool held = false;
    std::uint64_t openings = 0;
    std::uint64_t departures = 0;
    std::size_t waiting = 0;
  };

  void Leave(const std::string& block, bool opens) {
    {
      std::lock_guard lock(mutex_);
      Block& state = blocks_[block];
      state.held = false;
      ++state.departures;
      if (opens) ++state.openings;
    }
    left_.notify_all();
  }

  const int numbers_;
  std::mutex mutex_;
  std::condition_variable left_;
  std::map<std::string, Block> blocks_;
};

}  // namespace ardelink::detail

#endif

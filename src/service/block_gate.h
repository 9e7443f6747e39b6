#ifndef ARDELINK_SERVICE_BLOCK_GATE_H
#define ARDELINK_SERVICE_BLOCK_GATE_H

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "ardelink/address.h"

namespace ardelink::detail {

// One lookup at a time for the addresses of one block (by default the /16
// of an IPv4 address, the /48 of an IPv6 one: what one holder is usually
// given at least). A worker that missed the cache enters the gate of its
// address's block, asks the cache again, and only then the registries:
// when another worker was just looking up an address of the same network,
// its answer is kept by then and no second query goes out. A holder that
// kept no range lets its waiters go on together. Blocks larger than the
// gate's still run side by side.
class BlockGate {
 public:
  // How many leading bits of an address name its block.
  explicit BlockGate(int ipv4_bits = 16, int ipv6_bits = 48)
      : ipv4_bits_(std::clamp(ipv4_bits, 0, 32)), ipv6_bits_(std::clamp(ipv6_bits, 0, 128)) {}

  class Pass {
   public:
    Pass(BlockGate& gate, const Address& block, bool holds)
        : gate_(holds ? &gate : nullptr), block_(block) {}
    ~Pass() {
      if (gate_ != nullptr) gate_->Leave(block_, opens_);
    }
    Pass(Pass&& other) noexcept
        : gate_(std::exchange(other.gate_, nullptr)), block_(other.block_), opens_(other.opens_) {}
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    Pass& operator=(Pass&&) = delete;

    // The lookup kept no range its neighbours could be answered from (a
    // "NotFound", a failure): those waiting for this block go on together
    // when it leaves, since waiting for one another gains them nothing.
    void KeptNoRange() { opens_ = true; }

   private:
    BlockGate* gate_;
    Address block_;
    bool opens_ = false;
  };

  // A mark of the passes that have left so far, for Enter to tell whether
  // one left the block of its address since.
  std::uint64_t Departures() {
    const std::lock_guard lock(mutex_);
    return departures_;
  }

  // Waits (blocked, not spinning) while another pass holds the block. A
  // pass let through by a holder that kept no range holds nothing itself.
  // `others` (when given) tells whether another pass held the block since
  // Departures gave `departures`: only then may its answer have come.
  Pass Enter(const Address& address, std::uint64_t departures = 0, bool* others = nullptr) {
    const Address block = BlockOf(address);
    std::unique_lock lock(mutex_);
    Block& state = StateOf(block);
    const std::uint64_t openings = state.openings;
    if (others != nullptr) *others = state.held || state.last_departure > departures;
    ++state.waiting;
    left_.wait(lock, [&] { return !state.held || state.openings != openings; });
    --state.waiting;
    if (state.openings != openings) return Pass(*this, block, false);
    state.held = true;
    return Pass(*this, block, true);
  }

  // How many passes wait for the block of the address.
  std::size_t WaitingFor(const Address& address) {
    const std::lock_guard lock(mutex_);
    const auto found = blocks_.find(BlockOf(address));
    return found == blocks_.end() ? 0 : found->second.waiting;
  }

  // The first address of the block ("192.0.0.0" for the /16 of 192.0.2.1).
  Address BlockOf(const Address& address) const {
    Address::Bytes bytes = address.bytes();
    const int bits = address.is_ipv4() ? 96 + ipv4_bits_ : ipv6_bits_;
    for (int i = 0; i < 16; ++i) {
      const int kept = std::clamp(bits - 8 * i, 0, 8);
      bytes[i] = static_cast<std::uint8_t>(bytes[i] & (0xFF00 >> kept));
    }
    if (!address.is_ipv4()) return Address::IPv6(bytes);
    std::uint32_t number = 0;
    for (int i = 12; i < 16; ++i) number = (number << 8) | bytes[i];
    return Address::IPv4(number);
  }

 private:
  // IPv6 has far more blocks than a run meets again: above this many, a
  // block nobody holds or waits for is forgotten when its pass leaves.
  static constexpr std::size_t kRememberedBlocks = 4096;

  struct Block {
    bool held = false;
    std::uint64_t openings = 0;
    std::uint64_t last_departure = 0;
    std::size_t waiting = 0;
  };

  // A forgotten block counts as left at the latest forgetting, which at
  // worst costs a lookup one more look at the cache.
  Block& StateOf(const Address& block) {
    const auto [at, made] = blocks_.try_emplace(block);
    if (made) at->second.last_departure = forgotten_departure_;
    return at->second;
  }

  void Leave(const Address& block, bool opens) {
    {
      std::lock_guard lock(mutex_);
      const auto at = blocks_.find(block);
      Block& state = at->second;
      state.held = false;
      state.last_departure = ++departures_;
      if (opens) ++state.openings;
      if (state.waiting == 0 && blocks_.size() > kRememberedBlocks) {
        forgotten_departure_ = state.last_departure;
        blocks_.erase(at);
      }
    }
    left_.notify_all();
  }

  const int ipv4_bits_;
  const int ipv6_bits_;
  std::mutex mutex_;
  std::condition_variable left_;
  std::map<Address, Block> blocks_;
  std::uint64_t departures_ = 0;
  std::uint64_t forgotten_departure_ = 0;
};

}  // namespace ardelink::detail

#endif

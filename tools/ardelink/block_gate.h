#ifndef ARDELINK_TOOL_BLOCK_GATE_H
#define ARDELINK_TOOL_BLOCK_GATE_H

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace ardelink::tool {

// One lookup at a time for the addresses of one block (by default the /16:
// the first two numbers of the address). A worker that missed the cache
// enters the gate of its address's block, asks the cache again, and only
// then the registries: when another worker was just looking up an address
// of the same network, its answer is kept by then and no second query goes
// out. Blocks larger than the gate's still run side by side.
class BlockGate {
 public:
  // `numbers`: how many leading numbers of the address name its block (1 to 3).
  explicit BlockGate(int numbers = 2) : numbers_(numbers) {}

  class Pass {
   public:
    Pass(BlockGate& gate, std::string block) : gate_(&gate), block_(std::move(block)) {}
    ~Pass() {
      if (gate_ != nullptr) gate_->Leave(block_);
    }
    Pass(Pass&& other) noexcept
        : gate_(std::exchange(other.gate_, nullptr)), block_(std::move(other.block_)) {}
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    Pass& operator=(Pass&&) = delete;

   private:
    BlockGate* gate_;
    std::string block_;
  };

  // Waits (blocked, not spinning) while another pass holds the block.
  Pass Enter(std::string_view dotted_address) {
    std::string block = BlockOf(dotted_address);
    std::unique_lock lock(mutex_);
    left_.wait(lock, [&] { return busy_.count(block) == 0; });
    busy_.insert(block);
    return Pass(*this, std::move(block));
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
  void Leave(const std::string& block) {
    {
      std::lock_guard lock(mutex_);
      busy_.erase(block);
    }
    left_.notify_all();
  }

  const int numbers_;
  std::mutex mutex_;
  std::condition_variable left_;
  std::set<std::string> busy_;
};

}  // namespace ardelink::tool

#endif

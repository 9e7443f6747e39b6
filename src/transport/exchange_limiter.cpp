#include "ardelink/exchange_limit.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace ardelink {

// Shared by the limiter and its permits, so a permit may outlive the
// limiter (a thread's last connection closed after its settings went away).
struct ExchangeLimiter::Permit::State {
  explicit State(std::size_t limit) : per_server(std::max<std::size_t>(limit, 1)) {}

  const std::size_t per_server;
  mutable std::mutex mutex;
  std::condition_variable freed;
  std::unordered_map<std::string, std::size_t> in_use;  // servers with no place taken are absent
};

namespace {

std::string ServerKey(const std::string& host, std::uint16_t port) {
  return host + ":" + std::to_string(port);
}

}  // namespace

ExchangeLimiter::ExchangeLimiter(std::size_t per_server)
    : state_(std::make_shared<Permit::State>(per_server)) {}

ExchangeLimiter::~ExchangeLimiter() = default;

std::size_t ExchangeLimiter::per_server() const { return state_->per_server; }

ExchangeLimiter::Permit ExchangeLimiter::Acquire(const std::string& host, std::uint16_t port,
                                                 std::chrono::milliseconds wait_limit) {
  std::string server = ServerKey(host, port);
  std::unique_lock lock(state_->mutex);
  const bool free = state_->freed.wait_for(lock, wait_limit, [&] {
    const auto it = state_->in_use.find(server);
    return it == state_->in_use.end() || it->second < state_->per_server;
  });
  if (!free) return Permit();
  ++state_->in_use[server];
  return Permit(state_, std::move(server));
}

std::size_t ExchangeLimiter::InUse(const std::string& host, std::uint16_t port) const {
  std::lock_guard lock(state_->mutex);
  const auto it = state_->in_use.find(ServerKey(host, port));
  return it == state_->in_use.end() ? 0 : it->second;
}

ExchangeLimiter::Permit::Permit(std::shared_ptr<State> state, std::string server)
    : state_(std::move(state)), server_(std::move(server)) {}

ExchangeLimiter::Permit::~Permit() { Reset(); }

ExchangeLimiter::Permit::Permit(Permit&& other) noexcept
    : state_(std::move(other.state_)), server_(std::move(other.server_)) {}

ExchangeLimiter::Permit& ExchangeLimiter::Permit::operator=(Permit&& other) noexcept {
  if (this != &other) {
    Reset();
    state_ = std::move(other.state_);
    server_ = std::move(other.server_);
  }
  return *this;
}

void ExchangeLimiter::Permit::Reset() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    const auto it = state_->in_use.find(server_);
    if (--it->second == 0) state_->in_use.erase(it);
  }
  // Waiters for other servers wake too and wait again; the threads of one
  // process are few enough for that to cost nothing.
  state_->freed.notify_all();
  state_.reset();
}

}  // namespace ardelink

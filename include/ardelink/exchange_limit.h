#ifndef ARDELINK_EXCHANGE_LIMIT_H
#define ARDELINK_EXCHANGE_LIMIT_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ardelink/export.h"

namespace ardelink {

// At most `per_server` exchanges at the same time with any one server (a
// host and port), shared by every lookup whose Settings point to this
// limiter, on any thread. An exchange holds its place from before its
// connect until its socket is closed.
class ARDELINK_API ExchangeLimiter {
 public:
  // A limit of 0 counts as 1.
  explicit ExchangeLimiter(std::size_t per_server);
  ~ExchangeLimiter();
  ExchangeLimiter(const ExchangeLimiter&) = delete;
  ExchangeLimiter& operator=(const ExchangeLimiter&) = delete;

  std::size_t per_server() const;

  // One exchange's place; given back when the permit is destroyed or
  // reset. An empty permit holds no place.
  class ARDELINK_API Permit {
   public:
    Permit() = default;
    ~Permit();
    Permit(Permit&& other) noexcept;
    Permit& operator=(Permit&& other) noexcept;
    explicit operator bool() const { return state_ != nullptr; }
    void Reset();

   private:
    friend class ExchangeLimiter;
    struct State;
    Permit(std::shared_ptr<State> state, std::string server);
    std::shared_ptr<State> state_;
    std::string server_;
  };

  // Waits until the server has a free place and takes it. The wait blocks
  // (no spinning) and lasts at most `wait_limit`; an empty permit when the
  // limit passed first.
  Permit Acquire(const std::string& host, std::uint16_t port, std::chrono::milliseconds wait_limit);

  // Places the server's exchanges hold now.
  std::size_t InUse(const std::string& host, std::uint16_t port) const;

 private:
  std::shared_ptr<Permit::State> state_;
};

}  // namespace ardelink

#endif

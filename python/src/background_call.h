#ifndef ARDELINK_PYTHON_BACKGROUND_CALL_H
#define ARDELINK_PYTHON_BACKGROUND_CALL_H

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace ardelink::python {

// A call run on a thread of its own, so that its caller may stop waiting
// for it (Ctrl-C) and leave it to end on its own. The work owns what it
// uses, and the thread shares the outcome with every copy of this object:
// nothing it touches goes away while it runs. Nothing here touches Python.
template <typename Result>
class BackgroundCall {
 public:
  // Starts the thread (std::system_error when the system gives none).
  explicit BackgroundCall(std::function<Result()> work) : state_(std::make_shared<State>()) {
    std::thread([state = state_, work = std::move(work)]() mutable {
      std::optional<Result> result;
      std::exception_ptr error;
      try {
        result.emplace(work());
      } catch (...) {
        error = std::current_exception();
      }
      work = nullptr;  // what the work held goes here, not with the last copy
      std::lock_guard<std::mutex> lock(state->mutex);
      state->result = std::move(result);
      state->error = error;
      state->ended = true;
      state->end.notify_all();
    }).detach();
  }

  // Waits at most `wait`; whether the call has ended.
  bool WaitFor(std::chrono::milliseconds wait) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->end.wait_for(lock, wait, [&] { return state_->ended; });
  }

  // The result of an ended call, once; rethrows what the call threw.
  Result Take() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->error) std::rethrow_exception(state_->error);
    return std::move(*state_->result);
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable end;
    bool ended = false;
    std::optional<Result> result;
    std::exception_ptr error;
  };
  std::shared_ptr<State> state_;
};

}  // namespace ardelink::python

#endif

#ifndef ARDELINK_TESTS_SUPPORT_REPLACED_CALL_H
#define ARDELINK_TESTS_SUPPORT_REPLACED_CALL_H

namespace ardelink::testing {

// Replaces one of the socket layer's system calls (platform/system_calls.h)
// for the life of the object and puts the previous one back at its end.
template <typename F>
class Replaced {
 public:
  Replaced(F (*set)(F), F f) : set_(set), previous_(set(f)) {}
  ~Replaced() { set_(previous_); }
  Replaced(const Replaced&) = delete;
  Replaced& operator=(const Replaced&) = delete;

 private:
  F (*set_)(F);
  F previous_;
};

}  // namespace ardelink::testing

#endif

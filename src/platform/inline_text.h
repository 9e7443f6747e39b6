#ifndef ARDELINK_PLATFORM_INLINE_TEXT_H
#define ARDELINK_PLATFORM_INLINE_TEXT_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/text.h"

namespace ardelink::detail {

// A short text held in the object itself. A table of them is constant data
// without pointers, so the program's start has nothing to relocate in it
// and its pages are read only when a lookup reads them.
template <std::size_t Capacity>
class InlineText {
  static_assert(Capacity < 256, "the size is kept in one byte");

 public:
  // Implicit, so that a table's rows are written as string literals.
  template <std::size_t N>
  consteval InlineText(const char16_t (&literal)[N])  // NOLINT(google-explicit-constructor)
      : size_(static_cast<std::uint8_t>(N - 1)) {
    static_assert(N - 1 <= Capacity, "the text is longer than its room");
    for (std::size_t i = 0; i + 1 < N; ++i) units_[i] = literal[i];
  }

  constexpr TextView view() const { return {units_.data(), size_}; }
  constexpr operator TextView() const { return view(); }  // NOLINT(google-explicit-constructor)

 private:
  std::array<char16_t, Capacity> units_{};
  std::uint8_t size_;
};

}  // namespace ardelink::detail

#endif

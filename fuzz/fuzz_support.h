#ifndef ARDELINK_FUZZ_FUZZ_SUPPORT_H
#define ARDELINK_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ardelink::fuzzing {

inline std::string_view AsBytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace ardelink::fuzzing

#endif

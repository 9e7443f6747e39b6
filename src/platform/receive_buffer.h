#ifndef ARDELINK_PLATFORM_RECEIVE_BUFFER_H
#define ARDELINK_PLATFORM_RECEIVE_BUFFER_H

#include <cstddef>
#include <string>
#include <string_view>

namespace ardelink::detail {

// Bytes that arrive in pieces, kept in one piece. A small answer lives on
// the heap. One that grows past that moves once into a region of address
// space reserved for the most it may hold, where it fills without being
// copied again: a page is only taken when a byte lands on it. So a large
// answer is never held twice while it grows.
class ReceiveBuffer {
 public:
  ReceiveBuffer() = default;
  ~ReceiveBuffer();
  ReceiveBuffer(const ReceiveBuffer&) = delete;
  ReceiveBuffer& operator=(const ReceiveBuffer&) = delete;

  // The most bytes the buffer is expected to hold; appending past it still
  // works, at the cost of a copy.
  void SetMost(std::size_t most) { most_ = most; }
  void Append(std::string_view bytes);

  std::string_view view() const;
  std::size_t size() const { return region_ != nullptr ? used_ : heap_.size(); }
  bool empty() const { return size() == 0; }

  // Empties the buffer and gives back the memory of a large answer.
  void Release();

 private:
  void MoveToRegion(std::size_t needed);

  std::size_t most_ = 0;
  std::string heap_;
  char* region_ = nullptr;
  std::size_t region_size_ = 0;
  std::size_t used_ = 0;
};

}  // namespace ardelink::detail

#endif

#include "platform/receive_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace ardelink::detail {
namespace {

// Answers up to this size stay on the heap, where growing copies little.
constexpr std::size_t kLargestOnHeap = std::size_t{64} << 10;

std::size_t WholePages(std::size_t size) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

}  // namespace

ReceiveBuffer::~ReceiveBuffer() { Release(); }

void ReceiveBuffer::Append(std::string_view bytes) {
  const std::size_t needed = size() + bytes.size();
  if (region_ == nullptr && needed <= kLargestOnHeap) {
    heap_.append(bytes);
    return;
  }
  if (needed > region_size_) MoveToRegion(needed);
  std::memcpy(region_ + used_, bytes.data(), bytes.size());
  used_ = needed;
}

std::string_view ReceiveBuffer::view() const {
  if (region_ != nullptr) return {region_, used_};
  return heap_;
}

void ReceiveBuffer::Release() {
  if (region_ != nullptr) munmap(region_, region_size_);
  region_ = nullptr;
  region_size_ = used_ = 0;
  // The heap part is small enough to keep for the next answer.
  heap_.clear();
}

void ReceiveBuffer::MoveToRegion(std::size_t needed) {
  // Once as large as the most expected; only an answer past it grows again.
  const std::size_t size = WholePages(std::max({needed, most_, 2 * region_size_}));
  void* region = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) throw std::bad_alloc();
  const std::string_view held = view();
  std::memcpy(region, held.data(), held.size());
  const std::size_t used = held.size();
  if (region_ != nullptr) munmap(region_, region_size_);
  std::string().swap(heap_);
  region_ = static_cast<char*>(region);
  region_size_ = size;
  used_ = used;
}

}  // namespace ardelink::detail

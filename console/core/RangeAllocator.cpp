#include "console/core/internal/RangeAllocator.h"

namespace console {

uint32_t RangeAllocator::AllocFirst(uint32_t size, uint32_t alignment) {
  if (size == 0) return 0;
  std::lock_guard<std::mutex> lock(mu_);
  for (const auto& [start, len] : free_) {
    uint64_t at = (uint64_t{start} + alignment - 1) & ~uint64_t{alignment - 1};
    if (at + size <= uint64_t{start} + len) return Take(static_cast<uint32_t>(at), size);
  }
  return 0;
}

uint32_t RangeAllocator::AllocLast(uint32_t size, uint32_t alignment) {
  if (size == 0) return 0;
  std::lock_guard<std::mutex> lock(mu_);
  for (auto it = free_.rbegin(); it != free_.rend(); ++it) {
    uint64_t end = uint64_t{it->first} + it->second;
    if (end < size) continue;
    uint64_t at = (end - size) & ~uint64_t{alignment - 1};
    if (at >= it->first) return Take(static_cast<uint32_t>(at), size);
  }
  return 0;
}

uint32_t RangeAllocator::AllocAt(uint32_t at, uint32_t size) {
  if (size == 0) return 0;
  std::lock_guard<std::mutex> lock(mu_);
  auto it = free_.upper_bound(at);
  if (it == free_.begin()) return 0;
  --it;
  if (uint64_t{at} + size > uint64_t{it->first} + it->second) return 0;
  return Take(at, size);
}

uint32_t RangeAllocator::Take(uint32_t at, uint32_t size) {
  auto it = std::prev(free_.upper_bound(at));
  uint32_t start = it->first, len = it->second;
  free_.erase(it);
  if (at > start) free_[start] = at - start;
  if (at + size < start + len) free_[at + size] = start + len - (at + size);
  used_[at] = size;
  return at;
}

bool RangeAllocator::Free(uint32_t start) {
  std::lock_guard<std::mutex> lock(mu_);
  auto u = used_.find(start);
  if (u == used_.end()) return false;
  uint32_t len = u->second;
  used_.erase(u);
  auto next = free_.find(start + len);
  if (next != free_.end()) {
    len += next->second;
    free_.erase(next);
  }
  auto prev = free_.lower_bound(start);
  if (prev != free_.begin() && std::prev(prev)->first + std::prev(prev)->second == start) {
    --prev;
    start = prev->first;
    len += prev->second;
    free_.erase(prev);
  }
  free_[start] = len;
  return true;
}

uint32_t RangeAllocator::MaxFree() const {
  std::lock_guard<std::mutex> lock(mu_);
  uint32_t best = 0;
  for (const auto& [start, len] : free_)
    if (len > best) best = len;
  return best;
}

void RangeAllocator::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  used_.clear();
  free_.clear();
  free_[base_] = size_;
}

}  // namespace console

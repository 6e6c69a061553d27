// A heap array aligned for vector loads, allocated without throwing.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <utility>

namespace stereo_matching {

// Owns `Size()` elements of a trivially copyable type T, aligned to kAlignment bytes (enough
// for aligned 16- and 32-byte vector loads and whole cache lines). Allocation failure is a
// return value, never an exception: the matcher's buffers can reach gigabytes. Buffers of
// kHugeBytes or more are aligned to 2 MiB and offered to the kernel for transparent huge pages,
// which spares most page faults when they are first written. Contents are not initialised.
// Move-only; not thread-safe for concurrent mutation.
template <typename T>
class CAlignedBuffer {
 public:
  static constexpr std::size_t kAlignment = 64;
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
  static constexpr std::size_t kHugeBytes = std::size_t{4} << 20;

  CAlignedBuffer() = default;
  ~CAlignedBuffer() { Release(); }
  CAlignedBuffer(const CAlignedBuffer&) = delete;
  CAlignedBuffer& operator=(const CAlignedBuffer&) = delete;
  CAlignedBuffer(CAlignedBuffer&& other) noexcept
      : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}
  CAlignedBuffer& operator=(CAlignedBuffer&& other) noexcept {
    if (this != &other) {
      Release();
      m_data = std::exchange(other.m_data, nullptr);
      m_size = std::exchange(other.m_size, 0);
    }
    return *this;
  }

  // Replaces the contents by `count` uninitialised elements; false (and empty) when the memory
  // cannot be had or the byte size overflows. A count of 0 succeeds and holds nothing.
  bool Allocate(std::size_t count) {
    Release();
    if (count == 0) return true;
    if (count > (static_cast<std::size_t>(-1) - kHugePage) / sizeof(T)) return false;
    std::size_t bytes = count * sizeof(T);
    const std::size_t alignment = bytes >= kHugeBytes ? kHugePage : kAlignment;
    bytes = (bytes + alignment - 1) / alignment * alignment;
    void* memory = nullptr;
    if (posix_memalign(&memory, alignment, bytes) != 0) return false;
    if (alignment == kHugePage) madvise(memory, bytes, MADV_HUGEPAGE);  // a hint: failure changes nothing
    m_data = static_cast<T*>(memory);
    m_size = count;
    return true;
  }

  void Release() {
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
  }

  T* Data() { return m_data; }
  const T* Data() const { return m_data; }
  std::size_t Size() const { return m_size; }
  bool Empty() const { return m_size == 0; }

 private:
  T* m_data = nullptr;
  std::size_t m_size = 0;
};

}  // namespace stereo_matching

// peaks/work_memory.cpp: the blocks behind the work tables.
#include "peaks/work_memory.hpp"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tessaryne {

namespace {

constexpr std::size_t whole_page = std::size_t{2} << 20;
// Below this a block comes from malloc: its pages are shared with other
// small blocks, and a whole page would be mostly waste. Above it a block of
// up to 2 MB takes one whole page, which costs one fault where its small
// pages would cost 64 to 512.
constexpr std::size_t large_block = std::size_t{256} << 10;

std::size_t mapped_size(std::size_t bytes) { return (bytes + whole_page - 1) / whole_page * whole_page; }

}  // namespace

void* work_pages_allocate(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= large_block) {
    const std::size_t size = mapped_size(bytes);
    // One page more than the block, so that a 2 MB boundary lies within the
    // first; the parts before and after the aligned block go back at once.
    void* m = mmap(nullptr, size + whole_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    const auto base = reinterpret_cast<std::uintptr_t>(m);
    const std::uintptr_t start = (base + whole_page - 1) / whole_page * whole_page;
    if (start > base) munmap(m, start - base);
    const std::uintptr_t end = start + size, mapped_end = base + size + whole_page;
    if (mapped_end > end) munmap(reinterpret_cast<void*>(end), mapped_end - end);
    // A hint: where the system has no whole page to give, small ones serve.
    madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
  }
#endif
  void* p = std::malloc(bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void work_pages_free(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  if (bytes == 0) bytes = 1;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= large_block) {
    munmap(p, mapped_size(bytes));
    return;
  }
#endif
  std::free(p);
}

}  // namespace tessaryne

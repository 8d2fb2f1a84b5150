// vorx/text_math/whole_pages.cpp: the hints of whole_pages.hpp, on Linux.
#include "vorx/text_math/whole_pages.hpp"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vorx {

void advise_whole_pages([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t whole = std::uintptr_t{1} << 21;
  // From 4 MB up, at least one aligned 2 MB block fits inside, wherever p falls.
  if (bytes < 2 * whole) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  // Start rounds up and end down, so only blocks wholly inside the range are advised: 6 MB from
  // address 3 MB gives 4 MB to 8 MB.
  const std::uintptr_t first = (begin + whole - 1) & ~(whole - 1);
  const std::uintptr_t last = (begin + bytes) & ~(whole - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

void fault_in([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr std::uintptr_t page = 4096;
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t last = (begin + bytes) & ~(page - 1);
  // A range holding no full page can leave last below first (100 bytes at 4100 give 8192 and
  // 4096), and the unsigned length would wrap. Failure is ignored: the pages then fault in when
  // touched.
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
}

}  // namespace vorx

// peaks/work_memory.hpp: storage for the work tables of the peak searches
// and the integration, and the records in which a caller keeps them from one
// call to the next.
//
// A table of a few megabytes taken fresh costs one page fault per 4 kB on
// its first touch, some tens of microseconds each on a virtual machine: the
// tables of one search of a full image came to some 1,900 faults, a third of
// the search's time. Kept by the caller, the tables of the next call are
// already in memory; and a large table is taken in whole 2 MB pages where the
// system gives them, so that even the first call of a process faults a few
// times instead of hundreds.
#ifndef TESSARYNE_PEAKS_WORK_MEMORY_HPP
#define TESSARYNE_PEAKS_WORK_MEMORY_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessaryne {

// Blocks from the system for the large tables, whole 2 MB pages asked for;
// malloc for the small ones. Its blocks start on a 2 MB boundary, so that
// the system can back every whole page of them.
void* work_pages_allocate(std::size_t bytes);
void work_pages_free(void* p, std::size_t bytes) noexcept;

// Its vectors leave the new elements of a resize default-initialised (a
// number is not cleared): every table of a work record is written before it
// is read, and a table of tens of megabytes is not written twice.
template <class T>
struct work_allocator {
  using value_type = T;
  work_allocator() = default;
  template <class U>
  work_allocator(const work_allocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(work_pages_allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { work_pages_free(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  template <class U>
  bool operator==(const work_allocator<U>&) const noexcept {
    return true;
  }
};

// A growable table of a work record: once sized for an image it keeps its
// storage, and resizing it to the same size again touches nothing. Use
// assign() where a table must start from a value.
template <class T>
using work_vector = std::vector<T, work_allocator<T>>;

// What a search or the integration keeps between calls. Each is opaque (its
// tables are the business of its source file) and serves one call at a time;
// a caller that treats the images of a series keeps one of each for the
// whole run. Without one a call sets up its own, at the cost of fresh pages.
// The tables of each are defined, and the record instantiated, in the
// source file of its search. No explicit instantiation is declared here: it
// would instantiate the record before its source file specialises the
// tables, which the language does not allow (GCC lets it pass, Clang does
// not); elsewhere the constructor and destructor are only declared, so
// nothing but that source file can instantiate them.
template <class Tag>
class work_record {
 public:
  work_record();
  ~work_record();
  work_record(const work_record&) = delete;
  work_record& operator=(const work_record&) = delete;
  struct tables;
  tables& get() { return *t_; }

 private:
  std::unique_ptr<tables> t_;
};

struct threshold_work_tag;
struct slope_work_tag;
struct integration_work_tag;
struct background_work_tag;
// The threshold search's block tables, seed band and working list.
using threshold_work = work_record<threshold_work_tag>;
// The slope search's (and the surroundings of peaks') vertical sums, box-sum
// tables of a strip, steep pixels, column maxima and exclusion map.
using slope_work = work_record<slope_work_tag>;
// The integration of a peak list: the peak pixels, the disks in progress.
using integration_work = work_record<integration_work_tag>;
// The background under peaks: the grown flags and the skewed copy of the
// smoothing, tens of megabytes for a full image, and the local means.
using background_work = work_record<background_work_tag>;

}  // namespace tessaryne

#endif

// laue/job/image_stack.hpp: the owning arrays of the image stack. A
// pixel_array holds nimg images of nrow x ncol pixels in one zero-filled
// block, each image contiguous and column-major (row index fastest), so one
// image is a plain span the readers fill directly and the peak routines view
// without a copy. A per_image_array holds one element per image. Both count
// images, rows and columns from 1 at their accessors. A pixel_array is
// move-only: a stack of 100 full-size images is 4 GB and is never copied by
// accident. A per_image_array copies its elements: they are the job's own
// records of each image (its instrument, peaks, reflections), which a copy
// of the job keeps.
#ifndef TESSARYNE_LAUE_JOB_IMAGE_STACK_HPP
#define TESSARYNE_LAUE_JOB_IMAGE_STACK_HPP

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "peaks/image_view.hpp"

namespace tessaryne {

// Zero-filled memory for pixel arrays. Blocks of a stack size come straight
// from the system as fresh zero pages, aligned for large pages where the
// system offers them: a first load touches every page of the stack once,
// and with 4 kB pages that fault count, not the reading, sets the time of a
// 4 GB load. Blocks below 4 MB come from calloc.
class zeroed_block {
 public:
  zeroed_block() = default;
  zeroed_block(const zeroed_block&) = delete;
  zeroed_block& operator=(const zeroed_block&) = delete;
  zeroed_block(zeroed_block&& o) noexcept { swap(o); }
  zeroed_block& operator=(zeroed_block&& o) noexcept {
    zeroed_block t(std::move(o));
    swap(t);
    return *this;
  }
  ~zeroed_block() { reset(); }

  bool make(std::size_t bytes) {
    reset();
    if (bytes == 0) bytes = 1;
    if (bytes > SIZE_MAX - large_page) return false;
#if __has_include(<sys/mman.h>)
    if (bytes >= large_block) {
      const std::size_t length = bytes + large_page;
      void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (base != MAP_FAILED) {
        const auto at = (reinterpret_cast<std::uintptr_t>(base) + large_page - 1) & ~(large_page - 1);
        data_ = reinterpret_cast<void*>(at);
#ifdef MADV_HUGEPAGE
        ::madvise(data_, bytes, MADV_HUGEPAGE);
#endif
        map_base_ = base;
        map_length_ = length;
        return true;
      }
    }
#endif
    data_ = std::calloc(bytes, 1);
    return data_ != nullptr;
  }
  void reset() {
#if __has_include(<sys/mman.h>)
    if (map_base_)
      ::munmap(map_base_, map_length_);
    else
#endif
      std::free(data_);
    data_ = map_base_ = nullptr;
    map_length_ = 0;
  }
  void* get() const { return data_; }

  // The first `bytes` back to zero. In a block from the system only the
  // pages in memory are written; the others are handed back (they read as
  // zero again), so that clearing a block a load never touched, as the
  // peak marks and the background of a stack only read, brings none of its
  // pages in.
  void clear(std::size_t bytes) {
#if __has_include(<sys/mman.h>)
    if (map_base_) {
      const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
      auto* const p = static_cast<unsigned char*>(data_);  // on a page boundary
      const std::size_t pages = (bytes + page - 1) / page;
      constexpr std::size_t chunk = 4096;
      unsigned char in[chunk];
      for (std::size_t first = 0; first < pages; first += chunk) {
        const std::size_t n = std::min(chunk, pages - first);
        if (::mincore(p + first * page, n * page, in) != 0) {
          std::memset(p + first * page, 0, std::min(n * page, bytes - first * page));
          continue;
        }
        for (std::size_t i = 0; i < n;) {
          std::size_t j = i;
          while (j < n && (in[j] & 1) == (in[i] & 1)) ++j;
          unsigned char* const from = p + (first + i) * page;
          const std::size_t length = std::min((j - i) * page, bytes - (first + i) * page);
          if ((in[i] & 1) == 0 && ::madvise(from, (j - i) * page, MADV_DONTNEED) == 0) {
            i = j;
            continue;
          }
          std::memset(from, 0, length);
          i = j;
        }
      }
      return;
    }
#endif
    std::memset(data_, 0, bytes);
  }

 private:
  static constexpr std::size_t large_block = std::size_t{4} << 20;
  static constexpr std::size_t large_page = std::size_t{2} << 20;
  void swap(zeroed_block& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(map_base_, o.map_base_);
    std::swap(map_length_, o.map_length_);
  }
  void* data_ = nullptr;
  void* map_base_ = nullptr;
  std::size_t map_length_ = 0;
};

template <class T>
class pixel_array {
  static_assert(std::is_trivially_copyable_v<T>, "pixels are plain numbers");

 public:
  pixel_array() = default;
  pixel_array(pixel_array&& o) noexcept { *this = std::move(o); }
  pixel_array& operator=(pixel_array&& o) noexcept {
    if (this != &o) {
      block_ = std::move(o.block_);
      p_ = std::exchange(o.p_, nullptr);
      nrow_ = std::exchange(o.nrow_, 0);
      ncol_ = std::exchange(o.ncol_, 0);
      nimg_ = std::exchange(o.nimg_, 0);
      plane_ = std::exchange(o.plane_, 0);
      size_ = std::exchange(o.size_, 0);
      generation_ = std::max(generation_, o.generation_) + 1;
      ++o.generation_;
    }
    return *this;
  }
  pixel_array(const pixel_array&) = delete;
  pixel_array& operator=(const pixel_array&) = delete;

  // Makes nimg images of nrow x ncol zeros, discarding what was held
  // (extents below 1 count as 0: an allocated, empty array). False, with
  // nothing held, when the memory cannot be had. A block of the same size
  // as the one held is cleared and kept: loading a series like the last one
  // then costs a clear instead of touching fresh pages again, and the pages
  // the last one never touched stay out of memory.
  bool allocate(int32_t nrow, int32_t ncol, int32_t nimg = 1) {
    const std::size_t r = extent(nrow), c = extent(ncol), n = extent(nimg);
    std::size_t plane = 0, total = 0, bytes = 0;
    if (__builtin_mul_overflow(r, c, &plane) || __builtin_mul_overflow(plane, n, &total) ||
        __builtin_mul_overflow(total, sizeof(T), &bytes)) {
      release();
      return false;
    }
    ++generation_;
    if (allocated() && total == size_) {
      block_.clear(bytes);
    } else {
      release();
      if (!block_.make(bytes)) return false;
    }
    p_ = static_cast<T*>(block_.get());
    nrow_ = static_cast<int32_t>(r);
    ncol_ = static_cast<int32_t>(c);
    nimg_ = static_cast<int32_t>(n);
    plane_ = plane;
    size_ = total;
    return true;
  }
  void release() {
    block_.reset();
    p_ = nullptr;
    nrow_ = ncol_ = nimg_ = 0;
    plane_ = size_ = 0;
    ++generation_;
  }

  bool allocated() const { return p_ != nullptr; }
  // Changes whenever the array is made, released or replaced (never when its
  // pixels are written): whether it still holds the pixels it held before.
  uint64_t generation() const { return generation_; }
  int32_t nrow() const { return nrow_; }
  int32_t ncol() const { return ncol_; }
  int32_t nimg() const { return nimg_; }
  std::size_t size() const { return size_; }         // all pixels
  std::size_t plane_size() const { return plane_; }  // pixels of one image

  // Pixel (row, col) of image img, all from 1.
  T& operator()(int32_t row, int32_t col, int32_t img = 1) { return p_[index(row, col, img)]; }
  const T& operator()(int32_t row, int32_t col, int32_t img = 1) const { return p_[index(row, col, img)]; }

  T* data() { return p_; }
  const T* data() const { return p_; }
  std::span<T> all() { return {p_, size_}; }
  std::span<const T> all() const { return {p_, size_}; }
  // Image img (from 1), contiguous.
  std::span<T> image(int32_t img) { return {p_ + offset(img), plane_}; }
  std::span<const T> image(int32_t img) const { return {p_ + offset(img), plane_}; }
  image_view<T> plane(int32_t img) { return {p_ + offset(img), nrow_, ncol_}; }
  image_view<const T> plane(int32_t img) const { return {p_ + offset(img), nrow_, ncol_}; }

 private:
  static std::size_t extent(int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }
  std::size_t offset(int32_t img) const { return static_cast<std::size_t>(img - 1) * plane_; }
  std::size_t index(int32_t row, int32_t col, int32_t img) const {
    return static_cast<std::size_t>(row - 1) + static_cast<std::size_t>(nrow_) * static_cast<std::size_t>(col - 1) +
           offset(img);
  }

  zeroed_block block_;
  T* p_ = nullptr;
  int32_t nrow_ = 0, ncol_ = 0, nimg_ = 0;
  std::size_t plane_ = 0, size_ = 0;
  uint64_t generation_ = 0;
};

template <class T>
class per_image_array {
 public:
  per_image_array() = default;
  per_image_array(per_image_array&&) noexcept = default;
  per_image_array& operator=(per_image_array&&) noexcept = default;
  per_image_array(const per_image_array& o) { copy_from(o); }
  per_image_array& operator=(const per_image_array& o) {
    if (this != &o) {
      per_image_array t(o);
      *this = std::move(t);
    }
    return *this;
  }

  // Frees what is held, then makes n elements (below 1: an allocated, empty
  // array), each a copy of value. False, with nothing held, on failure.
  bool allocate(int32_t n, const T& value = T{}) {
    release();
    const std::size_t m = n > 0 ? static_cast<std::size_t>(n) : 0;
    T* p = new (std::nothrow) T[m ? m : 1];
    if (!p) return false;
    p_.reset(p);
    n_ = static_cast<int32_t>(m);
    for (std::size_t i = 0; i < m; ++i) p_[i] = value;
    return true;
  }
  void release() {
    p_.reset();
    n_ = 0;
  }

  bool allocated() const { return p_ != nullptr; }
  int32_t size() const { return n_; }
  // Element of image img, from 1.
  T& operator()(int32_t img) { return p_[static_cast<std::size_t>(img - 1)]; }
  const T& operator()(int32_t img) const { return p_[static_cast<std::size_t>(img - 1)]; }
  std::span<T> all() { return {p_.get(), static_cast<std::size_t>(n_)}; }
  std::span<const T> all() const { return {p_.get(), static_cast<std::size_t>(n_)}; }
  T* begin() { return p_.get(); }
  T* end() { return p_.get() + n_; }
  const T* begin() const { return p_.get(); }
  const T* end() const { return p_.get() + n_; }

 private:
  void copy_from(const per_image_array& o) {
    if (!o.allocated()) return;
    p_.reset(new T[o.n_ > 0 ? static_cast<std::size_t>(o.n_) : 1]);
    n_ = o.n_;
    std::copy(o.begin(), o.end(), p_.get());
  }

  std::unique_ptr<T[]> p_;
  int32_t n_ = 0;
};

}  // namespace tessaryne

#endif

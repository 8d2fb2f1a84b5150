// app/state/image_stack.hpp: the owning arrays of the image stack. A
// pixel_array holds nimg images of nrow x ncol pixels in one zero-filled
// block, each image contiguous and column-major (row index fastest), so one
// image is a plain span the readers fill directly and the peak routines view
// without a copy. A per_image_array holds one element per image. Both count
// images, rows and columns from 1 at their accessors and are move-only: a
// stack of 100 full-size images is 4 GB and is never copied by accident.
#ifndef TESSARYNE_APP_STATE_IMAGE_STACK_HPP
#define TESSARYNE_APP_STATE_IMAGE_STACK_HPP

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <type_traits>

#include "peaks/image_view.hpp"

namespace tessaryne {

template <class T>
class pixel_array {
  static_assert(std::is_trivially_copyable_v<T>, "pixels are plain numbers");

 public:
  pixel_array() = default;
  pixel_array(pixel_array&&) noexcept = default;
  pixel_array& operator=(pixel_array&&) noexcept = default;
  pixel_array(const pixel_array&) = delete;
  pixel_array& operator=(const pixel_array&) = delete;

  // Frees what is held, then makes nimg images of nrow x ncol zeros (extents
  // below 1 count as 0: an allocated, empty array). False, with nothing
  // held, when the memory cannot be had. The zeros come from calloc, so the
  // pages of a large stack are only touched when the images are read in.
  bool allocate(int32_t nrow, int32_t ncol, int32_t nimg = 1) {
    release();
    const std::size_t r = extent(nrow), c = extent(ncol), n = extent(nimg);
    std::size_t plane = 0, total = 0;
    if (__builtin_mul_overflow(r, c, &plane) || __builtin_mul_overflow(plane, n, &total)) return false;
    // One element at least, so that an empty array is still allocated.
    T* p = static_cast<T*>(std::calloc(total ? total : 1, sizeof(T)));
    if (!p) return false;
    p_.reset(p);
    nrow_ = static_cast<int32_t>(r);
    ncol_ = static_cast<int32_t>(c);
    nimg_ = static_cast<int32_t>(n);
    plane_ = plane;
    size_ = total;
    return true;
  }
  void release() {
    p_.reset();
    nrow_ = ncol_ = nimg_ = 0;
    plane_ = size_ = 0;
  }

  bool allocated() const { return p_ != nullptr; }
  int32_t nrow() const { return nrow_; }
  int32_t ncol() const { return ncol_; }
  int32_t nimg() const { return nimg_; }
  std::size_t size() const { return size_; }         // all pixels
  std::size_t plane_size() const { return plane_; }  // pixels of one image

  // Pixel (row, col) of image img, all from 1.
  T& operator()(int32_t row, int32_t col, int32_t img = 1) { return p_.get()[index(row, col, img)]; }
  const T& operator()(int32_t row, int32_t col, int32_t img = 1) const { return p_.get()[index(row, col, img)]; }

  T* data() { return p_.get(); }
  const T* data() const { return p_.get(); }
  std::span<T> all() { return {p_.get(), size_}; }
  std::span<const T> all() const { return {p_.get(), size_}; }
  // Image img (from 1), contiguous.
  std::span<T> image(int32_t img) { return {p_.get() + offset(img), plane_}; }
  std::span<const T> image(int32_t img) const { return {p_.get() + offset(img), plane_}; }
  image_view<T> plane(int32_t img) { return {p_.get() + offset(img), nrow_, ncol_}; }
  image_view<const T> plane(int32_t img) const { return {p_.get() + offset(img), nrow_, ncol_}; }

 private:
  struct free_block {
    void operator()(T* p) const { std::free(p); }
  };
  static std::size_t extent(int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }
  std::size_t offset(int32_t img) const { return static_cast<std::size_t>(img - 1) * plane_; }
  std::size_t index(int32_t row, int32_t col, int32_t img) const {
    return static_cast<std::size_t>(row - 1) + static_cast<std::size_t>(nrow_) * static_cast<std::size_t>(col - 1) +
           offset(img);
  }

  std::unique_ptr<T, free_block> p_;
  int32_t nrow_ = 0, ncol_ = 0, nimg_ = 0;
  std::size_t plane_ = 0, size_ = 0;
};

template <class T>
class per_image_array {
 public:
  per_image_array() = default;
  per_image_array(per_image_array&&) noexcept = default;
  per_image_array& operator=(per_image_array&&) noexcept = default;
  per_image_array(const per_image_array&) = delete;
  per_image_array& operator=(const per_image_array&) = delete;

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
  std::unique_ptr<T[]> p_;
  int32_t n_ = 0;
};

}  // namespace tessaryne

#endif

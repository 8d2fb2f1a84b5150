// vorx/text_math/shared_vector.hpp: a vector whose copies share their
// elements until one of them is changed. A program that copies a large state
// whole (the Laue application keeps a copy of its job before every command,
// so that a failed one can be undone, and the job holds reflection lists of
// 10^5 to 10^6 records and per-pixel masks) would otherwise pay a pass over
// every list for each copy. Here a copy costs a counter, and the
// elements are copied once, by the first change made to one of the copies.
//
// Reading through a const vector never copies. Every non-const access
// (operator[], begin, data, resize, ...) first makes the elements this
// vector's own, so a reference or iterator taken from it may be written
// through as with std::vector. A copy taken while such a reference is held
// shares the elements written through it afterwards: take copies before
// the references. One thread only, but for held(): the elements held so
// may be read on another thread, which lets them go when done (the counter
// is atomic, and a change here copies them while they are held).
#ifndef VORX_TEXT_MATH_SHARED_VECTOR_HPP
#define VORX_TEXT_MATH_SHARED_VECTOR_HPP

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace vorx {

template <class T>
class shared_vector {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;

  shared_vector() = default;
  explicit shared_vector(size_type n) : v_(std::make_shared<std::vector<T>>(n)) {}
  shared_vector(size_type n, const T& value) : v_(std::make_shared<std::vector<T>>(n, value)) {}
  shared_vector(std::initializer_list<T> values) : v_(std::make_shared<std::vector<T>>(values)) {}
  // A vector built aside is taken as it stands, without a copy.
  shared_vector(std::vector<T>&& values) : v_(std::make_shared<std::vector<T>>(std::move(values))) {}
  shared_vector(const std::vector<T>& values) : v_(std::make_shared<std::vector<T>>(values)) {}

  size_type size() const { return v_ ? v_->size() : 0; }
  bool empty() const { return size() == 0; }
  size_type capacity() const { return v_ ? v_->capacity() : 0; }
  // Whether another vector holds these elements too: a change copies them.
  bool shared() const { return v_ && v_.use_count() > 1; }
  // The elements as they stand, held for as long as the pointer is kept:
  // no change made here afterwards reaches them.
  std::shared_ptr<const std::vector<T>> held() const { return v_; }

  const T& operator[](size_type i) const { return (*v_)[i]; }
  T& operator[](size_type i) { return own()[i]; }
  const T& front() const { return v_->front(); }
  T& front() { return own().front(); }
  const T& back() const { return v_->back(); }
  T& back() { return own().back(); }

  const T* data() const { return v_ ? v_->data() : nullptr; }
  T* data() { return v_ ? own().data() : nullptr; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  const T* cbegin() const { return begin(); }
  const T* cend() const { return end(); }
  T* begin() { return data(); }
  T* end() { return data() + size(); }

  // The changes that drop the elements held make no copy of them first.
  void clear() { v_.reset(); }
  void assign(size_type n, const T& value) { *this = shared_vector(n, value); }
  template <class It>
  void assign(It first, It last) {
    *this = shared_vector(std::vector<T>(first, last));
  }
  shared_vector& operator=(std::vector<T>&& values) { return *this = shared_vector(std::move(values)); }
  shared_vector& operator=(std::initializer_list<T> values) { return *this = shared_vector(values); }

  // A shared vector cut shorter copies only the elements it keeps.
  void resize(size_type n) {
    keep_first(n);
    own().resize(n);
  }
  void resize(size_type n, const T& value) {
    keep_first(n);
    own().resize(n, value);
  }
  void reserve(size_type n) { own().reserve(n); }
  // Shared, the copy that makes them its own is already as small as can be.
  void shrink_to_fit() {
    if (v_ && !shared()) v_->shrink_to_fit();
  }
  void push_back(const T& value) { own().push_back(value); }
  void push_back(T&& value) { own().push_back(std::move(value)); }
  template <class... A>
  T& emplace_back(A&&... a) {
    return own().emplace_back(std::forward<A>(a)...);
  }
  // The offsets are taken before the elements are made this vector's own:
  // a position read through a const view points into the shared elements.
  T* insert(const T* at, const T& value) {
    const difference_type k = at - std::as_const(*this).data();
    std::vector<T>& v = own();
    return v.data() + (v.insert(v.begin() + k, value) - v.begin());
  }
  T* erase(const T* first, const T* last) {
    const T* base = std::as_const(*this).data();
    const difference_type k = first - base, m = last - base;
    std::vector<T>& v = own();
    return v.data() + (v.erase(v.begin() + k, v.begin() + m) - v.begin());
  }

  friend bool operator==(const shared_vector& a, const shared_vector& b) {
    return a.v_ == b.v_ || std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  // The elements, this vector's alone.
  std::vector<T>& own() {
    if (!v_)
      v_ = std::make_shared<std::vector<T>>();
    else if (v_.use_count() > 1)
      v_ = std::make_shared<std::vector<T>>(*v_);
    else
      // Alone: a reader on another thread that held them has let them go,
      // and its reads come before the writes from here.
      std::atomic_thread_fence(std::memory_order_acquire);
    return *v_;
  }
  void keep_first(size_type n) {
    if (shared() && n < v_->size()) v_ = std::make_shared<std::vector<T>>(v_->begin(), v_->begin() + n);
  }

  std::shared_ptr<std::vector<T>> v_;
};

}  // namespace vorx

#endif

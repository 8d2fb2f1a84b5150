// vorx/text_math/vector_lanes.hpp: the compiler's vector types of the
// machine kernels of every layer, by lane type and width, and what every
// kernel file does with them: unaligned loads and stores and the numbers of
// the lanes. For the kernel files alone, whose bodies are compiled at
// several instruction sets; everything here is inlined into them.
#ifndef VORX_TEXT_MATH_VECTOR_LANES_HPP
#define VORX_TEXT_MATH_VECTOR_LANES_HPP

#include <cstdint>

namespace vorx::lanes {

template <class T, int N>
struct vector_of {
  typedef T type __attribute__((vector_size(N * sizeof(T))));
  // The same, at any address and of any type of memory.
  typedef T unaligned __attribute__((vector_size(N * sizeof(T)), aligned(1), may_alias));
};
// An alias template drops the attribute: the types are named through it.
template <class T, int N>
using vec = typename vector_of<T, N>::type;

template <int W>
using i32s = vec<int32_t, W>;
template <int W>
using u32s = vec<uint32_t, W>;
template <int W>
using f32s = vec<float, W>;
template <int W>
using i64s = vec<int64_t, W>;
template <int W>
using u64s = vec<uint64_t, W>;
template <int W>
using f64s = vec<double, W>;

template <class T, int N>
[[gnu::always_inline]] inline vec<T, N> load(const T* p) {
  return *reinterpret_cast<const typename vector_of<T, N>::unaligned*>(p);
}
template <class T, int N>
[[gnu::always_inline]] inline void store(T* p, const vec<T, N>& v) {
  *reinterpret_cast<typename vector_of<T, N>::unaligned*>(p) = v;
}

template <int W>
[[gnu::always_inline]] inline i32s<W> lane_numbers() {
  i32s<W> v{};
  for (int i = 0; i < W; ++i) v[i] = i;
  return v;
}

}  // namespace vorx::lanes

#endif

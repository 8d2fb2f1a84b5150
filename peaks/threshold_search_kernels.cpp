// peaks/threshold_search_kernels.cpp: the threshold search's kernels, each
// one body over its lane width W (32-bit lanes), and the tables that take
// each body at a width and an instruction set.
//
// The bodies use the compiler's vector types alone, and SSE2 (every x86-64
// processor has it) where a vector's sign bits are gathered into a word or
// its lanes are narrowed to bytes or spread from them, which the compiler
// would do lane by lane. A table's entry points are the bodies compiled for
// its instruction set by a target attribute; a body wider than the set's
// registers compiles to narrower operations (slowly: its vectors are kept in
// memory), so that the sixteen lanes of AVX-512 run on any processor.
#include "peaks/threshold_search_kernels.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#include "peaks/instruction_sets.hpp"
#include "peaks/vector_lanes.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaryne {

namespace {

// ---------------------------------------------------------------------------
// Lanes
// ---------------------------------------------------------------------------

using lanes::f32s;
using lanes::i32s;
using lanes::i64s;
using lanes::lane_numbers;
using lanes::load;
using lanes::store;
using lanes::u32s;
using lanes::vec;

template <class V>
[[gnu::always_inline]] inline auto lane_sum(const V& v) {
  std::remove_cvref_t<decltype(v[0])> s = 0;
  for (std::size_t i = 0; i < sizeof v / sizeof s; ++i) s += v[i];
  return s;
}

// What the vector types leave lane by lane, where GCC compiles each lane
// apart: gathering the sign bits of a vector into a word, narrowing masks
// of 32-bit lanes to bytes and spreading bytes over 32-bit lanes. These are
// SSE2 on quarters of a vector, which every x86-64 processor has, and the
// wider sets encode the same.

// The 128-bit quarters of a vector, and a vector from its quarters.
#if defined(__SSE2__)
template <std::size_t N>
struct sse_quarters {
  __m128i q[N];
};
template <class V>
[[gnu::always_inline]] inline sse_quarters<sizeof(V) / 16> quarters(const V& v) {
  sse_quarters<sizeof(V) / 16> q;
  std::memcpy(q.q, &v, sizeof v);
  return q;
}
template <class V, std::size_t N>
[[gnu::always_inline]] inline V from_quarters(const sse_quarters<N>& q) {
  V v;
  std::memcpy(&v, q.q, sizeof v);
  return v;
}
#endif

// The sign bits of W 32-bit lanes (lane i at bit i).
template <int W>
[[gnu::always_inline]] inline uint32_t sign_bits(const i32s<W>& m) {
  uint32_t bits = 0;
#if defined(__SSE2__)
  const auto q = quarters(m);
  for (int i = 0; i < W / 4; ++i) bits |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(q.q[i]))) << (4 * i);
#else
  for (int i = 0; i < W; ++i) bits |= (static_cast<uint32_t>(m[i]) >> 31) << i;
#endif
  return bits;
}

// The sign bits of B bytes (byte i at bit i), B a multiple of 16.
template <int B>
[[gnu::always_inline]] inline uint64_t byte_sign_bits(const vec<int8_t, B>& m) {
  uint64_t bits = 0;
#if defined(__SSE2__)
  const auto q = quarters(m);
  for (int i = 0; i < B / 16; ++i)
    bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(q.q[i]))) << (16 * i);
#else
  for (int i = 0; i < B; ++i) bits |= static_cast<uint64_t>(static_cast<uint8_t>(m[i]) >> 7) << i;
#endif
  return bits;
}

// W masks (each lane all ones or zero) stored as W bytes -1 or 0: packed
// with signed saturation, which keeps both.
template <int W>
[[gnu::always_inline]] inline void store_mask_bytes(int8_t* p, const i32s<W>& m) {
#if defined(__SSE2__)
  const auto q = quarters(m);
  __m128i b;
  if constexpr (W == 4) {
    b = _mm_packs_epi32(q.q[0], q.q[0]);
    b = _mm_packs_epi16(b, b);
  } else if constexpr (W == 8) {
    b = _mm_packs_epi32(q.q[0], q.q[1]);
    b = _mm_packs_epi16(b, b);
  } else {
    b = _mm_packs_epi16(_mm_packs_epi32(q.q[0], q.q[1]), _mm_packs_epi32(q.q[2], q.q[3]));
  }
  std::memcpy(p, &b, W);
#else
  for (int i = 0; i < W; ++i) p[i] = static_cast<int8_t>(m[i]);
#endif
}

// W bytes from p, each over its 32-bit lane four times: a lane is 0 or all
// ones (-1) exactly when its byte is.
template <int W>
[[gnu::always_inline]] inline i32s<W> spread_bytes(const void* p) {
#if defined(__SSE2__)
  sse_quarters<W / 4> q;
  if constexpr (W == 4) {
    int32_t four;
    std::memcpy(&four, p, 4);
    const __m128i b = _mm_cvtsi32_si128(four);
    const __m128i w = _mm_unpacklo_epi8(b, b);
    q.q[0] = _mm_unpacklo_epi16(w, w);
  } else if constexpr (W == 8) {
    const __m128i b = _mm_loadl_epi64(static_cast<const __m128i*>(p));
    const __m128i w = _mm_unpacklo_epi8(b, b);
    q.q[0] = _mm_unpacklo_epi16(w, w);
    q.q[1] = _mm_unpackhi_epi16(w, w);
  } else {
    const __m128i b = _mm_loadu_si128(static_cast<const __m128i*>(p));
    const __m128i lo = _mm_unpacklo_epi8(b, b), hi = _mm_unpackhi_epi8(b, b);
    q.q[0] = _mm_unpacklo_epi16(lo, lo);
    q.q[1] = _mm_unpackhi_epi16(lo, lo);
    q.q[2] = _mm_unpacklo_epi16(hi, hi);
    q.q[3] = _mm_unpackhi_epi16(hi, hi);
  }
  return from_quarters<i32s<W>>(q);
#else
  i32s<W> v;
  for (int i = 0; i < W; ++i) v[i] = static_cast<const int8_t*>(p)[i];
  return v;
#endif
}

// The exact sum of 32-bit lanes in 64-bit lanes, the first and the second
// half of the lanes apart, so that each half's sums take a vector as wide
// as the lanes they sum (one wider than the registers would be kept in
// memory).
template <int W>
struct wide_sum {
  i64s<W / 2> lo{}, hi{};

  template <int... I>
  [[gnu::always_inline]] void add(const i32s<W>& x, std::integer_sequence<int, I...>) {
    lo += __builtin_convertvector(__builtin_shufflevector(x, x, I...), i64s<W / 2>);
    hi += __builtin_convertvector(__builtin_shufflevector(x, x, (I + W / 2)...), i64s<W / 2>);
  }
  [[gnu::always_inline]] void add(const i32s<W>& x) { add(x, std::make_integer_sequence<int, W / 2>{}); }
  [[gnu::always_inline]] int64_t total() const { return lane_sum(lo + hi); }
};

// Lanes i of W whose bit i of k is set, as a mask of all ones.
template <int W>
[[gnu::always_inline]] inline i32s<W> lanes_of_bits(uint32_t k) {
  const i32s<W> one = i32s<W>{} + 1;
  return ((i32s<W>{} + static_cast<int32_t>(k)) & (one << lane_numbers<W>())) != 0;
}

// The four lanes from lane 4 Q of v.
template <int Q, class V>
[[gnu::always_inline]] inline lanes4 quarter(const V& v) {
  return __builtin_shufflevector(v, v, 4 * Q, 4 * Q + 1, 4 * Q + 2, 4 * Q + 3);
}

// W records (a[i], b[i], c[i], d[i]) from four vectors, four at a time by a
// transpose of four lanes of each.
template <int W, int... Q>
[[gnu::always_inline]] inline void interleave(const f32s<W>& a, const f32s<W>& b, const f32s<W>& c,
                                              const f32s<W>& d, lanes4* out, std::integer_sequence<int, Q...>) {
  const auto four = [&]<int P>(std::integral_constant<int, P>) {
    const lanes4 a4 = quarter<P>(a), b4 = quarter<P>(b), c4 = quarter<P>(c), d4 = quarter<P>(d);
    const lanes4 ab0 = __builtin_shufflevector(a4, b4, 0, 4, 1, 5), ab1 = __builtin_shufflevector(a4, b4, 2, 6, 3, 7);
    const lanes4 cd0 = __builtin_shufflevector(c4, d4, 0, 4, 1, 5), cd1 = __builtin_shufflevector(c4, d4, 2, 6, 3, 7);
    lanes4* const o = out + 4 * P;
    o[0] = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
    o[1] = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
    o[2] = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
    o[3] = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
  };
  (four(std::integral_constant<int, Q>{}), ...);
}

// The lanes `k` (W bits) of W values, in order, from out[n] on; returns the
// new count. Every lane is written and the count moves past the kept ones:
// which lanes are kept follows no pattern, and a branch on each, or on
// their number, would be mispredicted chunk after chunk. Writes up to W - 1
// past the last kept one.
template <int W, class T, class V>
[[gnu::always_inline]] inline std::size_t keep_lanes(const V& v, uint32_t k, T* out, std::size_t n) {
  for (int j = 0; j < W; ++j) {
    out[n] = v[j];
    n += (k >> j) & 1;
  }
  return n;
}

// ---------------------------------------------------------------------------
// The pass over the image
// ---------------------------------------------------------------------------

template <int W, int K, bool Excluded>
[[gnu::always_inline]] inline int32_t first_values_of(const int32_t* d, const uint8_t* e, int8_t* m,
                                                      std::size_t stride, int32_t nrow, const block_column_rows& rows,
                                                      bool first) {
  i32s<W> bits{};
  int32_t z = 0;
  for (; z + W <= nrow; z += W) {
    u32s<W> sum{};
    i32s<W> count{}, top{};
    for (int j = 0; j < K; ++j) {
      const std::size_t at = static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(z);
      const i32s<W> v = load<int32_t, W>(d + at);
      i32s<W> dead = v == 0;
      if constexpr (Excluded) dead |= spread_bytes<W>(e + at) != 0;
      store_mask_bytes<W>(m + at, dead);
      const i32s<W> w = v & ~dead;
      bits |= w;
      sum += reinterpret_cast<const u32s<W>&>(w);
      count += dead + 1;
      top = w > top ? w : top;
    }
    if (first) {
      store<uint32_t, W>(rows.sum + z, sum);
      store<int32_t, W>(rows.count + z, count);
      store<int32_t, W>(rows.top + z, top);
    } else {
      store<uint32_t, W>(rows.sum + z, load<uint32_t, W>(rows.sum + z) + sum);
      store<int32_t, W>(rows.count + z, load<int32_t, W>(rows.count + z) + count);
      const i32s<W> t = load<int32_t, W>(rows.top + z);
      store<int32_t, W>(rows.top + z, top > t ? top : t);
    }
  }
  int32_t out = 0;
  for (int i = 0; i < W; ++i) out |= bits[i];
  for (; z < nrow; ++z) {
    uint32_t sum = 0;
    int32_t count = 0, top = 0;
    for (int j = 0; j < K; ++j) {
      const std::size_t at = static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(z);
      const int32_t v = d[at];
      int32_t dead = v == 0;
      if constexpr (Excluded) dead |= e[at] != 0;
      m[at] = static_cast<int8_t>(-dead);
      const int32_t w = v & (dead - 1);
      out |= w;
      sum += static_cast<uint32_t>(w);
      count += 1 - dead;
      top = std::max(top, w);
    }
    rows.sum[z] = first ? sum : rows.sum[z] + sum;
    rows.count[z] = first ? count : rows.count[z] + count;
    rows.top[z] = first ? top : std::max(rows.top[z], top);
  }
  return out;
}

template <int W>
[[gnu::always_inline]] inline int32_t first_values(const int32_t* d, const uint8_t* e, int8_t* m, std::size_t stride,
                                                   int32_t columns, int32_t nrow, const block_column_rows& rows,
                                                   bool first) {
  if (columns == 4)
    return e != nullptr ? first_values_of<W, 4, true>(d, e, m, stride, nrow, rows, first)
                        : first_values_of<W, 4, false>(d, e, m, stride, nrow, rows, first);
  return e != nullptr ? first_values_of<W, 1, true>(d, e, m, stride, nrow, rows, first)
                      : first_values_of<W, 1, false>(d, e, m, stride, nrow, rows, first);
}

template <int W>
[[gnu::always_inline]] inline void column_words(const int32_t* d, const int32_t* t, const int8_t* m, int32_t nrow,
                                                uint64_t* open, uint64_t* dead) {
  constexpr int B = 4 * W;  // bytes of a vector
  int32_t z0 = 0;
  std::size_t h = 0;
  for (; z0 + 64 <= nrow; z0 += 64, ++h) {
    uint64_t o = 0, k = 0;
    for (int q = 0; q < 64; q += W) {
      const i32s<W> above = load<int32_t, W>(d + z0 + q) > load<int32_t, W>(t + z0 + q);
      o |= static_cast<uint64_t>(sign_bits<W>(above)) << q;
    }
    for (int q = 0; q < 64; q += B) k |= byte_sign_bits<B>(load<int8_t, B>(m + z0 + q)) << q;
    open[h] = o;
    dead[h] = k;
  }
  for (; z0 < nrow; z0 += 64, ++h) {
    const int32_t n = std::min(64, nrow - z0);
    uint64_t o = 0, k = 0;
    for (int32_t i = 0; i < n; ++i) {
      o |= static_cast<uint64_t>(d[z0 + i] > t[z0 + i]) << i;
      k |= static_cast<uint64_t>(m[z0 + i] < 0) << i;
    }
    open[h] = o;
    dead[h] = k;
  }
}

// One level of the transpose: the off-diagonal blocks of side J of every
// block of side 2 J change places, in lanes of L words.
template <int L, int J, int... I>
[[gnu::always_inline]] inline void transpose_level(uint64_t* a, std::integer_sequence<int, I...>) {
  using u64s = vec<uint64_t, L>;
  constexpr uint64_t low = [] {
    uint64_t m = 0;
    for (int b = 0; b < 64; ++b)
      if ((b & J) == 0) m |= uint64_t{1} << b;
    return m;
  }();
  if constexpr (J >= L) {
    for (int k = 0; k < 64; k += 2 * J)
      for (int i = k; i < k + J; i += L) {
        u64s x = load<uint64_t, L>(a + i), y = load<uint64_t, L>(a + i + J);
        const u64s t = ((x >> J) ^ y) & low;
        x ^= t << J;
        y ^= t;
        store<uint64_t, L>(a + i, x);
        store<uint64_t, L>(a + i + J, y);
      }
  } else {
    // Word i pairs with word i + J of the same vector.
    u64s lower{};
    ((lower[I] = (I & J) == 0 ? ~uint64_t{0} : 0), ...);
    for (int i = 0; i < 64; i += L) {
      const u64s v = load<uint64_t, L>(a + i);
      const u64s p = __builtin_shufflevector(v, v, (I ^ J)...);
      const u64s lo = (v & lower) | (p & ~lower), hi = (p & lower) | (v & ~lower);
      const u64s t = ((lo >> J) ^ hi) & low;
      store<uint64_t, L>(a + i, v ^ (((t << J) & lower) | (t & ~lower)));
    }
  }
}

template <int W>
[[gnu::always_inline]] inline void transpose(uint64_t a[64]) {
  constexpr int L = W / 2 >= 2 ? W / 2 : 2;  // 64-bit lanes
  constexpr auto lanes = std::make_integer_sequence<int, L>{};
  transpose_level<L, 32>(a, lanes);
  transpose_level<L, 16>(a, lanes);
  transpose_level<L, 8>(a, lanes);
  transpose_level<L, 4>(a, lanes);
  transpose_level<L, 2>(a, lanes);
  transpose_level<L, 1>(a, lanes);
}

// ---------------------------------------------------------------------------
// The background's clipping
// ---------------------------------------------------------------------------

template <int W>
[[gnu::always_inline]] inline void clip_split(const int32_t* d0, const int8_t* m0, std::size_t stride, int32_t w,
                                              int32_t h, int32_t low, int32_t cut, int32_t* list,
                                              clip_split_sums& s) {
  wide_sum<W> acc;
  i32s<W> n{};
  std::size_t listed = s.listed;
  int64_t tail_sum = 0;
  int32_t tail_n = 0;
  for (int32_t x = 0; x < w; ++x) {
    const int32_t* const d = d0 + static_cast<std::size_t>(x) * stride;
    const int8_t* const m = m0 != nullptr ? m0 + static_cast<std::size_t>(x) * stride : nullptr;
    int32_t z = 0;
    for (; z + W <= h; z += W) {
      const i32s<W> v = load<int32_t, W>(d + z);
      i32s<W> live = i32s<W>{} - 1;
      if (m != nullptr) live = spread_bytes<W>(m + z) != -1;
      const i32s<W> base = live & (v <= low);
      const i32s<W> mid = live & ~base & (v <= cut);
      acc.add(v & base);
      n -= base;
      const uint32_t k = sign_bits<W>(mid);
      if (k != 0) listed = keep_lanes<W>(v, k, list, listed);
    }
    for (; z < h; ++z) {
      if (m != nullptr && m[z] == -1) continue;
      const int32_t v = d[z];
      if (v <= low) {
        tail_sum += v;
        ++tail_n;
      } else if (v <= cut) {
        list[listed++] = v;
      }
    }
  }
  s.base_sum += acc.total() + tail_sum;
  s.base_n += lane_sum(n) + tail_n;
  s.listed = listed;
}

template <int W>
[[gnu::always_inline]] inline std::size_t clip_keep(int32_t* list, std::size_t n, int32_t cut, int64_t& sum) {
  wide_sum<W> acc;
  std::size_t k = 0, i = 0;
  for (; i + W <= n; i += W) {
    const i32s<W> v = load<int32_t, W>(list + i);
    const i32s<W> keep = v <= cut;
    acc.add(v & keep);
    // k <= i: the stores reach no count not yet read.
    k = keep_lanes<W>(v, sign_bits<W>(keep), list, k);
  }
  int64_t tail = 0;
  for (; i < n; ++i) {
    const int32_t v = list[i];
    list[k] = v;
    const bool keep = v <= cut;
    k += keep;
    tail += keep ? v : 0;
  }
  sum += acc.total() + tail;
  return k;
}

// In stretches of 65536 counts, whose sums cannot wrap in 32-bit lanes: a
// small count's own, or the low and high halves of any count apart.
template <int W>
[[gnu::always_inline]] inline clip_sums clip_round(const int32_t* d, std::size_t len, int32_t limit, bool small) {
  clip_sums out;
  for (std::size_t z0 = 0; z0 < len; z0 += 65536) {
    const std::size_t z1 = std::min(len, z0 + 65536);
    u32s<W> lo{};
    i32s<W> hi{}, n{};
    uint32_t lo_tail = 0;
    int32_t hi_tail = 0, n_tail = 0;
    std::size_t z = z0;
    for (; z + W <= z1; z += W) {
      const i32s<W> v = load<int32_t, W>(d + z);
      const i32s<W> keep = v <= limit;
      const i32s<W> w = v & keep;
      n -= keep;
      if (small) {
        lo += reinterpret_cast<const u32s<W>&>(w);
      } else {
        lo += reinterpret_cast<const u32s<W>&>(w) & 0xFFFFu;
        hi += w >> 16;
      }
    }
    for (; z < z1; ++z) {
      const int32_t v = d[z];
      const int32_t keep = static_cast<int32_t>(v <= limit);
      const int32_t w = v & -keep;
      n_tail += keep;
      if (small) {
        lo_tail += static_cast<uint32_t>(w);
      } else {
        lo_tail += static_cast<uint32_t>(w) & 0xFFFFu;
        hi_tail += w >> 16;
      }
    }
    int64_t lo_sum = lo_tail, hi_sum = hi_tail;
    for (int i = 0; i < W; ++i) {
      lo_sum += lo[i];
      hi_sum += hi[i];
    }
    out.sum += hi_sum * 65536 + lo_sum;
    out.n += lane_sum(n) + n_tail;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Regions
// ---------------------------------------------------------------------------

// One level of the transpose of W x W counts: the off-diagonal blocks of
// side B of every block of side 2 B change places.
template <int W, int B, int... J>
[[gnu::always_inline]] inline void swap_blocks(i32s<W>* r, std::integer_sequence<int, J...>) {
  for (int i = 0; i < W; ++i) {
    if ((i & B) != 0) continue;
    const i32s<W> x = r[i], y = r[i + B];
    r[i] = __builtin_shufflevector(x, y, ((J & B) != 0 ? W + J - B : J)...);
    r[i + B] = __builtin_shufflevector(x, y, ((J & B) != 0 ? W + J : J + B)...);
  }
}

template <int W, int B = W / 2>
[[gnu::always_inline]] inline void transpose_counts(i32s<W>* r) {
  if constexpr (B >= 1) {
    swap_blocks<W, B>(r, std::make_integer_sequence<int, W>{});
    transpose_counts<W, B / 2>(r);
  }
}

template <int W>
[[gnu::always_inline]] inline void copy_box(const int32_t* img, std::size_t stride, int32_t ztop, int32_t th,
                                            int32_t xl, int32_t tw, int32_t* tile, std::size_t ts) {
  const auto column = [&](int32_t i) { return img + static_cast<std::size_t>(xl + i - 1) * stride + (ztop - 1); };
  // Each column is a page of its own: the next W columns are fetched while
  // these are copied, so that their misses overlap.
  const auto fetch = [&](int32_t i0) {
    for (int32_t i = i0; i < std::min(tw, i0 + W); ++i)
      for (int32_t j = 0; j < th; j += 16) __builtin_prefetch(column(i) + j);
  };
  fetch(0);
  for (int32_t xc = 0; xc < tw; xc += W) {
    fetch(xc + W);
    const int32_t nc = std::min(W, tw - xc);
    int32_t zc = 0;
    for (; zc + W <= th; zc += W) {
      i32s<W> r[W];
      for (int32_t i = 0; i < W; ++i) r[i] = i < nc ? load<int32_t, W>(column(xc + i) + zc) : i32s<W>{};
      transpose_counts<W>(r);
      for (int32_t j = 0; j < W; ++j) store<int32_t, W>(tile + static_cast<std::size_t>(zc + j) * ts + xc, r[j]);
    }
    for (int32_t i = 0; i < nc; ++i) {
      const int32_t* const c = column(xc + i);
      for (int32_t z = zc; z < th; ++z) tile[static_cast<std::size_t>(z) * ts + xc + i] = c[z];
    }
  }
}

template <int W>
[[gnu::always_inline]] inline int32_t fill_terms(const int32_t* row, int32_t cx, uint64_t bits, int32_t base,
                                                 int32_t bk, float fz, lanes4* out, int64_t& sum) {
  constexpr uint32_t all = (1u << W) - 1u;
  wide_sum<W> acc;
  int32_t n = 0;
  for (int32_t q = 0; q < 64; q += W) {
    const auto k = static_cast<uint32_t>(bits >> q) & all;
    if (k == 0) continue;
    const u32s<W> c = load<uint32_t, W>(reinterpret_cast<const uint32_t*>(row) + (base + q - cx));
    // Modulo 2^32: no lane, taken or not, overflows.
    const u32s<W> du = c - static_cast<uint32_t>(bk);
    const i32s<W> d = reinterpret_cast<const i32s<W>&>(du);
    acc.add(d & lanes_of_bits<W>(k));
    const f32s<W> fv = __builtin_convertvector(d, f32s<W>);
    const f32s<W> fx = __builtin_convertvector(lane_numbers<W>() + (base + q), f32s<W>);
    alignas(64) lanes4 rec[W];
    interleave<W>(fz * fv, fx * fv, fv, fx, rec, std::make_integer_sequence<int, W / 4>{});
    n = static_cast<int32_t>(keep_lanes<W>(rec, k, out, static_cast<std::size_t>(n)));
  }
  sum += acc.total();
  return n;
}

template <int W>
[[gnu::always_inline]] inline int32_t moment_terms(const int32_t* row, int32_t cx, int32_t x0, int32_t x1, int32_t th,
                                                   int32_t bk, float ri, float px, float ddz, lanes4* out) {
  int32_t n = 0;
  for (int32_t x = x0; x <= x1; x += W) {
    const i32s<W> c = load<int32_t, W>(row + (x - cx));
    const i32s<W> in = lane_numbers<W>() < x1 - x + 1;
    const uint32_t k = sign_bits<W>(in & (c > th));
    if (k == 0) continue;
    const u32s<W> du = reinterpret_cast<const u32s<W>&>(c) - static_cast<uint32_t>(bk);
    const f32s<W> w = __builtin_convertvector(reinterpret_cast<const i32s<W>&>(du), f32s<W>) / ri;
    const f32s<W> ddx = __builtin_convertvector(lane_numbers<W>() + x, f32s<W>) - px;
    const f32s<W> wz = w * ddz;
    alignas(64) lanes4 rec[W];
    interleave<W>(w * ddx * ddx, wz * ddz, wz * ddx, f32s<W>{}, rec, std::make_integer_sequence<int, W / 4>{});
    n = static_cast<int32_t>(keep_lanes<W>(rec, k, out, static_cast<std::size_t>(n)));
  }
  return n;
}

// The bytes of a chunk of B rows whose bits are set, in lanes of bytes.
template <int B, int... I>
[[gnu::always_inline]] inline vec<int8_t, B> bytes_of_bits(uint64_t bits, std::integer_sequence<int, I...>) {
  vec<uint8_t, 8> word;
  std::memcpy(&word, &bits, sizeof word);
  vec<uint8_t, B> spread = __builtin_shufflevector(word, word, (I / 8)...);
  vec<uint8_t, B> weight{};
  ((weight[I] = static_cast<uint8_t>(1u << (I % 8))), ...);
  return (spread & weight) != 0;
}

template <int W>
[[gnu::always_inline]] inline void mark_columns(const uint64_t a[64], int8_t* col0, std::size_t stride,
                                                int32_t rows) {
  constexpr int B = 4 * W;  // rows of a vector of marks
  constexpr int8_t region = 3;
  for (std::size_t s = 0; s < 64; ++s) {
    if (a[s] == 0) continue;
    int8_t* const col = col0 + s * stride;
    for (int c = 0; c < 64; c += B) {
      uint64_t chunk = a[s];
      if constexpr (B < 64) chunk = (chunk >> c) & ((uint64_t{1} << B) - 1);
      if (chunk == 0) continue;
      if (c + B > rows) {
        // The image's last rows: nothing beyond them is read or written.
        for (uint64_t k = chunk; k != 0; k &= k - 1) col[c + std::countr_zero(k)] = region;
        continue;
      }
      const vec<int8_t, B> sel = bytes_of_bits<B>(chunk, std::make_integer_sequence<int, B>{});
      const vec<int8_t, B> m = load<int8_t, B>(col + c);
      store<int8_t, B>(col + c, (m & ~sel) | (sel & region));
    }
  }
}

// ---------------------------------------------------------------------------
// The tables
// ---------------------------------------------------------------------------

using vorx::at_baseline;
using vorx::baseline_set;
using vorx::kernel_entry;
using vorx::v3_set;
using vorx::v4_set;
#if defined(__x86_64__)
using vorx::at_v3;
using vorx::at_v4;
#endif

template <template <auto, class> class Entry, int W>
constexpr threshold_kernels table(const char* name, const char* instructions) {
  return {name,
          instructions,
          W,
          kernel_entry<Entry, &first_values<W>>,
          kernel_entry<Entry, &column_words<W>>,
          kernel_entry<Entry, &transpose<W>>,
          kernel_entry<Entry, &clip_split<W>>,
          kernel_entry<Entry, &clip_keep<W>>,
          kernel_entry<Entry, &clip_round<W>>,
          kernel_entry<Entry, &copy_box<W>>,
          kernel_entry<Entry, &fill_terms<W>>,
          kernel_entry<Entry, &moment_terms<W>>,
          kernel_entry<Entry, &mark_columns<W>>};
}

// The machine's choice first among those of its instruction set.
constexpr threshold_kernels tables[] = {
#if defined(__x86_64__)
    table<at_v4, 16>("16 lanes, x86-64-v4", v4_set),
    table<at_v3, 8>("8 lanes, x86-64-v3", v3_set),
    table<at_v3, 16>("16 lanes, x86-64-v3", v3_set),
#endif
    table<at_baseline, 4>("4 lanes, x86-64", baseline_set),
    table<at_baseline, 8>("8 lanes, x86-64", baseline_set),
    table<at_baseline, 16>("16 lanes, x86-64", baseline_set),
};

}  // namespace

std::span<const threshold_kernels> threshold_kernel_tables() { return tables; }

bool threshold_kernels_run_here(const threshold_kernels& k) { return processor_has(k.instructions); }

const threshold_kernels& threshold_kernels_for_machine() {
  // The first table of the widest set the processor has: its own width.
  return first_table_run_here<threshold_kernels>(tables);
}

}  // namespace tessaryne

// vorx/text_math/math_general_sort.cpp: index sorts, the text sort and its
// partition, the stable counting sort by integer keys, and the median by
// partition selection. The exact orders these produce for ties are part of
// their contract (the peak search and the reflection writers depend on them),
// so none of them is a standard-library sort.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace {

// ---- scans ----------------------------------------------------------------------

// The partition scans of the sort and of the median: the first k >= i with
// !(v[k] < a), and the last k <= j with !(v[k] > a), on a 1-based array
// v[1..n]. The callers guarantee such a k (a sentinel); NaN stops a scan as
// the plain comparison does. On spread values the exit of a short scan is a
// coin toss for the branch predictor, so four elements are compared at a
// time where the block lies inside v[1..n]. Among many equal values every
// scan stops at once, which the plain loop predicts perfectly while the
// block compare would chain each scan on the last; the callers choose by the
// three values they sampled for the pivot. Both give the same k.
#if defined(__SSE2__)
inline int block_not_below(const float* v, int k, float a) {
  return _mm_movemask_ps(_mm_cmpnlt_ps(_mm_loadu_ps(v + k), _mm_set1_ps(a)));
}
inline int block_not_above(const float* v, int k, float a) {
  return _mm_movemask_ps(_mm_cmpngt_ps(_mm_loadu_ps(v + k), _mm_set1_ps(a)));
}
inline int block_not_below(const int32_t* v, int k, int32_t a) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + k));
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(x, _mm_set1_epi32(a)))) ^ 0xF;
}
inline int block_not_above(const int32_t* v, int k, int32_t a) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + k));
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(x, _mm_set1_epi32(a)))) ^ 0xF;
}
#endif

template <class T>
inline int scan_not_below(const T* v, int i, int n, T a, bool ties) {
#if defined(__SSE2__)
  if (!ties)
    for (; i + 3 <= n; i += 4)
      if (const int mask = block_not_below(v, i, a)) return i + __builtin_ctz(static_cast<unsigned>(mask));
#else
  (void)n;
  (void)ties;
#endif
  while (v[i] < a) ++i;
  return i;
}

template <class T>
inline int scan_not_above(const T* v, int j, T a, bool ties) {
#if defined(__SSE2__)
  if (!ties)
    for (; j - 3 >= 1; j -= 4)
      if (const int mask = block_not_above(v, j - 3, a))
        return j - 3 + (31 - __builtin_clz(static_cast<unsigned>(mask)));
#else
  (void)ties;
#endif
  while (v[j] > a) --j;
  return j;
}

// ---- index sort ---------------------------------------------------------------

constexpr int sort_stack_size = 50;  // 25 pending parts of (lower, upper)

// Two ways to hold the array being ordered, with the same exchanges. Both
// count from 1, as the steps do.
// Through the index array: values are read as values(order(k)) and never move.
template <class T>
struct through_order {
  using item = int32_t;
  const T* v;  // values[1..n]
  int32_t* o;  // order[1..n]
  T key(int k) const { return v[o[k]]; }
  T key_of(item t) const { return v[t]; }
  item get(int k) const { return o[k]; }
  void set(int k, item t) { o[k] = t; }
  void exchange(int a, int b) { std::swap(o[a], o[b]); }
  int scan_up(int i, T a, bool) const {
    while (key(i) < a) ++i;
    return i;
  }
  int scan_down(int j, T a, bool) const {
    while (key(j) > a) --j;
    return j;
  }
};
// A contiguous copy of the values moved together with order: one cache line
// serves many comparisons, and the scans run over the copy four at a time.
template <class T>
struct with_copy {
  struct item {
    T v;
    int32_t p;
  };
  T* v;        // copy[1..n]
  int32_t* o;  // order[1..n]
  int n;
  T key(int k) const { return v[k]; }
  T key_of(const item& t) const { return t.v; }
  item get(int k) const { return {v[k], o[k]}; }
  void set(int k, const item& t) {
    v[k] = t.v;
    o[k] = t.p;
  }
  void exchange(int a, int b) {
    std::swap(v[a], v[b]);
    std::swap(o[a], o[b]);
  }
  int scan_up(int i, T a, bool ties) const { return scan_not_below(v, i, n, a, ties); }
  int scan_down(int j, T a, bool ties) const { return scan_not_above(v, j, a, ties); }
};

// The one quicksort behind sort_r and sort_i: median-of-three pivot kept at
// l, partition, the smaller part first, straight insertion for runs of up to
// 7. Returns false when the stack is exhausted.
template <class A>
bool index_quicksort(A o, int n, int stack_size = sort_stack_size) {
  int stack[sort_stack_size + 1] = {};
  int s = 0, l = 1, r = n;
  for (;;) {
    if (r - l < 7) {
      // Straight insertion: an entry goes after those equal to it.
      for (int j = l + 1; j <= r; ++j) {
        const auto t = o.get(j);
        const auto a = o.key_of(t);
        int i = j - 1;
        for (; i >= l; --i) {
          if (!(o.key(i) > a)) break;
          o.set(i + 1, o.get(i));
        }
        o.set(i + 1, t);
      }
      if (s == 0) return true;
      l = stack[s - 1];
      r = stack[s];
      s -= 2;
    } else {
      const int k = (l + r) / 2;
      o.exchange(k, l + 1);
      if (o.key(l + 1) > o.key(r)) o.exchange(l + 1, r);
      if (o.key(l) > o.key(r)) o.exchange(l, r);
      if (o.key(l + 1) > o.key(l)) o.exchange(l, l + 1);
      // v(l+1) <= v(l) <= v(r): the pivot stays at l, the other two bound the scans.
      const auto t = o.get(l);
      const auto a = o.key_of(t);
      const bool ties = !(o.key(l + 1) < o.key(r));  // the three samples are equal
      int i = l + 1, j = r;
      for (;;) {
        i = o.scan_up(i + 1, a, ties);
        j = o.scan_down(j - 1, a, ties);
        if (j < i) break;
        o.exchange(i, j);
      }
      o.set(l, o.get(j));
      o.set(j, t);
      s += 2;
      if (s > stack_size) return false;
      // The smaller part goes first, so the stack grows with log n only.
      if (r - i + 1 >= j - l) {
        stack[s - 1] = i;
        stack[s] = r;
        r = j - 1;
      } else {
        stack[s - 1] = l;
        stack[s] = j - 1;
        l = i;
      }
    }
  }
}

// Short arrays are sorted through the index array; longer ones on a copy of
// the values, whose allocation is then small beside the work.
constexpr int indirect_limit = 64;

template <class T>
void index_sort(std::span<const T> values, int n, std::span<int32_t> order, int stack_size = sort_stack_size) {
  init_err_mathgen();
  if (n > static_cast<int>(values.size())) n = static_cast<int>(values.size());
  if (n > static_cast<int>(order.size())) n = static_cast<int>(order.size());
  if (n < 1) return;
  for (int k = 0; k < n; ++k) order[k] = k + 1;
  bool ok;
  if (n <= indirect_limit) {
    ok = index_quicksort(through_order<T>{values.data() - 1, order.data() - 1}, n, stack_size);
  } else {
    std::vector<T> copy(values.begin(), values.begin() + n);
    ok = index_quicksort(with_copy<T>{copy.data() - 1, order.data() - 1, n}, n, stack_size);
  }
  if (!ok) raise_error(err_mathgen, err_mathgen_mess, " NSTACK too small in SORT");
}

// ---- texts ----------------------------------------------------------------------

// Fixed-length comparison by unsigned byte value; a shorter stored text is
// padded with blanks, so "ab" and "ab " are equal.
int compare_fixed(const std::string& a, const std::string& b) {
  const std::size_t na = a.size(), nb = b.size(), m = na < nb ? na : nb;
  if (int c = std::memcmp(a.data(), b.data(), m)) return c;
  const std::string& longer = na > nb ? a : b;
  for (std::size_t k = m; k < longer.size(); ++k) {
    const unsigned char ch = static_cast<unsigned char>(longer[k]);
    if (ch != ' ') return (ch < ' ') == (na > nb) ? -1 : 1;
  }
  return 0;
}

// Partition of t[0..size-1] about a copy of t[0]; returns the 1-based marker.
int partition_texts(std::string* t, int size) {
  if (size < 1) return 1;
  const std::string x = t[0];
  std::string* tt = t - 1;  // tt[1..size]
  int i = 0, j = size + 1;
  for (;;) {
    do --j;
    while (compare_fixed(tt[j], x) > 0);
    do ++i;
    while (compare_fixed(tt[i], x) < 0);
    if (i < j)
      tt[i].swap(tt[j]);
    else
      break;
  }
  return i == j ? i + 1 : i;
}

}  // namespace

void sort_r(std::span<const float> values, int n, std::span<int32_t> order) { index_sort(values, n, order); }
void sort_i(std::span<const int32_t> values, int n, std::span<int32_t> order) { index_sort(values, n, order); }

void detail::sort_r_with_stack(std::span<const float> values, int n, std::span<int32_t> order, int stack_entries) {
  if (stack_entries < 0) stack_entries = 0;
  index_sort(values, n, order, stack_entries < sort_stack_size ? stack_entries : sort_stack_size);
}

void partition(std::span<std::string> texts, int& marker) {
  marker = partition_texts(texts.data(), static_cast<int>(texts.size()));
}

// Each part is sorted by the same rule as the whole, independently of the
// others, so the parts are kept on an explicit list instead of the call
// stack: a sorted input of n texts would otherwise recurse n - 1 deep.
void sort_strings(std::span<std::string> texts) {
  struct part {
    std::size_t first, size;
  };
  std::vector<part> pending;
  pending.push_back({0, texts.size()});
  while (!pending.empty()) {
    const part p = pending.back();
    pending.pop_back();
    if (p.size < 2) continue;
    const int marker = partition_texts(texts.data() + p.first, static_cast<int>(p.size));
    const std::size_t lower = static_cast<std::size_t>(marker - 1);
    pending.push_back({p.first + lower, p.size - lower});
    pending.push_back({p.first, lower});
  }
}

void in_sort(std::span<const int32_t> keys, int n, std::span<const int32_t> p, std::span<int32_t> q) {
  if (n > static_cast<int>(p.size())) n = static_cast<int>(p.size());
  if (n > static_cast<int>(q.size())) n = static_cast<int>(q.size());
  if (n < 1 || keys.empty()) return;
  for (int i = 0; i < n; ++i)
    if (p[i] < 1 || static_cast<std::size_t>(p[i]) > keys.size()) return;
  const auto [lo_it, hi_it] = std::minmax_element(keys.begin(), keys.end());
  const int64_t lo = *lo_it, hi = *hi_it;
  const int64_t range = hi - lo + 1;
  const int32_t* key = keys.data() - 1;
  // A range far beyond the entries sorted would cost more in counters than the
  // sort itself; a stable comparison sort gives exactly the same order.
  if (range > 4 * static_cast<int64_t>(n) + (int64_t{1} << 20)) {
    std::vector<int32_t> tmp(p.begin(), p.begin() + n);
    std::stable_sort(tmp.begin(), tmp.end(), [key](int32_t a, int32_t b) { return key[a] < key[b]; });
    std::copy(tmp.begin(), tmp.end(), q.begin());
    return;
  }
  std::vector<int32_t> c(static_cast<std::size_t>(range), 0);
  for (int i = 0; i < n; ++i) ++c[static_cast<std::size_t>(key[p[i]] - lo)];
  int32_t below = 0;
  for (auto& ck : c) {
    const int32_t here = ck;
    ck = below;
    below += here;
  }
  for (int i = 0; i < n; ++i) {
    int32_t& slot = c[static_cast<std::size_t>(key[p[i]] - lo)];
    ++slot;
    q[slot - 1] = p[i];
  }
}

void am_median(std::span<float> xs, int n, float& median) {
  if (n > static_cast<int>(xs.size())) n = static_cast<int>(xs.size());
  if (n < 1) {
    median = 0.0f;
    return;
  }
  float* x = xs.data() - 1;  // x[1..n]
  if (n == 1) {
    median = x[1];
    return;
  }
  if (n == 2) {
    median = (x[1] + x[2]) * 0.5f;
    return;
  }
  const auto larger = [](float p, float q) { return p > q ? p : q; };
  const auto smaller = [](float p, float q) { return p < q ? p : q; };
  const int w = n / 2, e = w + 1;
  const bool odd = (n % 2) != 0;
  int l = 1, r = n;
  for (;;) {
    // Middle value of x(l), x(m), x(r), taken by value only.
    const int m = (l + r) / 2;
    const float hi = larger(x[l], x[r]);
    const float a = x[m] > hi ? hi : larger(x[m], smaller(x[l], x[r]));
    const bool ties = x[l] == x[r] && x[m] == x[r];
    int i = l, j = r;
    for (;;) {
      i = scan_not_below(x, i, n, a, ties);
      j = scan_not_above(x, j, a, ties);
      if (i >= j) break;
      std::swap(x[i], x[j]);
      ++i;
      --j;
      if (i > j) break;
    }
    if (odd) {
      if (j < e) l = i;
      if (i > e) {
        r = j;
      } else if (i == j && i == e) {
        median = a;
        return;
      }
      if (l < r - 1) continue;
      if (x[l] > x[r]) std::swap(x[l], x[r]);
      median = x[e];
      return;
    }
    if (j == w && i == e) {
      // The split falls between the two middle positions.
      float lower = x[1];
      for (int k = l; k <= j; ++k) lower = larger(lower, x[k]);
      float upper = x[n];
      for (int k = i; k <= r; ++k) upper = smaller(upper, x[k]);
      median = (lower + upper) * 0.5f;
      return;
    }
    if (j < w) l = i;
    if (i > e) r = j;
    if (i == j) {
      if (i == w) l = w;
      if (j == e) r = e;
    }
    if (l < r - 1) continue;
    median = (x[w] + x[e]) * 0.5f;
    return;
  }
}

}  // namespace vorx

// bench/limits/limit_kernels.cpp: the limits' kernels, compiled with
// -O3 -march=native (bench/limits/CMakeLists.txt) twice, once for vectors
// of 256 bits (namespace w256) and once for the machine's widest (w512,
// where it has AVX-512); limit_dispatch.cpp takes the quicker of the two.
// Each loop is written so that the compiler vectorises it (no branch, no
// call); the build checks nothing, but `objdump -d` of the objects shows
// ymm registers in every loop of w256, and zmm in w512 on AVX-512.
#include "bench/limits/limit_kernels.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#ifndef BENCH_LIMIT_WIDTH
#error "BENCH_LIMIT_WIDTH names the namespace of this build (w256 or w512)"
#endif

// The streaming loops below are written with intrinsics; the 512-bit build
// takes whole zmm registers where the machine has them.
#if defined(BENCH_LIMIT_WIDE) && defined(__AVX512F__)
#define BENCH_LIMIT_ZMM 1
#endif

namespace bench_limit::BENCH_LIMIT_WIDTH {

int32_t read_pass(const int32_t* p, std::size_t n) {
  int32_t out = 0;
  for (std::size_t i = 0; i < n; ++i) out |= p[i];
  return out;
}

// The writes of a whole image go past the cache (streaming stores): an
// ordinary store first reads the line it fills, and the least a pass that
// writes n values can cost is their write alone.
#ifdef __AVX2__
namespace {
#ifdef BENCH_LIMIT_ZMM
constexpr std::size_t vector_bytes = 64;
#else
constexpr std::size_t vector_bytes = 32;
#endif
// Elements to store one at a time before out reaches a vector's boundary.
template <class T>
std::size_t head_of(const T* out, std::size_t n) {
  const auto miss = reinterpret_cast<std::uintptr_t>(out) % vector_bytes;
  return std::min(n, miss == 0 ? 0 : (vector_bytes - miss) / sizeof(T));
}
}  // namespace
#endif

void read_write_pass(const int32_t* p, int32_t* out, std::size_t n) {
  std::size_t i = 0;
#ifdef __AVX2__
  for (const std::size_t h = head_of(out, n); i < h; ++i) out[i] = p[i] + 1;
#ifdef BENCH_LIMIT_ZMM
  const __m512i one16 = _mm512_set1_epi32(1);
  for (; i + 16 <= n; i += 16)
    _mm512_stream_si512(reinterpret_cast<__m512i*>(out + i), _mm512_add_epi32(_mm512_loadu_si512(p + i), one16));
#endif
  const __m256i one = _mm256_set1_epi32(1);
  for (; i + 8 <= n; i += 8)
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), one));
  _mm_sfence();
#endif
  for (; i < n; ++i) out[i] = p[i] + 1;
}

void copy_pass(const void* from, void* to, std::size_t n) {
  // The string copy: the processor splits it into whole lines and keeps
  // more of them in flight than a loop of vector loads does.
  asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(n) : : "memory");
}

void widen_pass(const uint16_t* p, int32_t* out, std::size_t n) {
  std::size_t i = 0;
#ifdef __AVX2__
  for (const std::size_t h = head_of(out, n); i < h; ++i) out[i] = p[i];
#ifdef BENCH_LIMIT_ZMM
  for (; i + 16 <= n; i += 16)
    _mm512_stream_si512(reinterpret_cast<__m512i*>(out + i),
                        _mm512_maskz_cvtepu16_epi32(0xffff, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i))));
#endif
  for (; i + 8 <= n; i += 8)
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
  _mm_sfence();
#endif
  for (; i < n; ++i) out[i] = p[i];
}

void read_four_write_one(const int32_t* p, int32_t* out, std::size_t n) {
  const int32_t *a = p, *b = p + n, *c = p + 2 * n, *d = p + 3 * n;
  for (std::size_t i = 0; i < n; ++i) out[i] = a[i] | b[i] | c[i] | d[i];
}

void lookup_stream(const int32_t* v, std::size_t n, int32_t lo, int32_t hi, const uint8_t* table, uint8_t* out) {
  int shift = 0;
  while ((static_cast<int64_t>(hi) - lo) >> shift >= 4096) ++shift;
  for (std::size_t i = 0; i < n; ++i, out += 3) {
    const int64_t k = std::clamp<int64_t>(static_cast<int64_t>(v[i]) - lo, 0, static_cast<int64_t>(hi) - lo) >> shift;
    std::memcpy(out, table + 3 * k, 3);
  }
}

void multiply_add_pass(const float* a, float s, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] += a[i] * s;
}

void fill_pass(float* out, std::size_t n, float v) {
  std::size_t i = 0;
#ifdef __AVX2__
  for (const std::size_t h = head_of(out, n); i < h; ++i) out[i] = v;
#ifdef BENCH_LIMIT_ZMM
  const __m512 lanes16 = _mm512_set1_ps(v);
  for (; i + 16 <= n; i += 16) _mm512_stream_ps(out + i, lanes16);
#endif
  const __m256 lanes = _mm256_set1_ps(v);
  for (; i + 8 <= n; i += 8) _mm256_stream_ps(out + i, lanes);
  _mm_sfence();
#endif
  for (; i < n; ++i) out[i] = v;
}

namespace {

// Near-minimax polynomials (Chebyshev fits) on |r| <= pi/4 in r^2: sin r =
// r S(r^2), cos r = C(r^2); and exp r on |r| <= ln2 / 2.
template <class T>
struct coefficients;

template <>
struct coefficients<float> {
  static constexpr float two_over_pi = 0.63661977236758134f;
  static constexpr float pio2[3] = {1.5703125f, 4.8375129699707031e-4f, 7.5497899548918822e-8f};
  static constexpr float s[4] = {0.99999999691770355f, -0.16666650673996773f, 8.3320357855973084e-3f,
                                 -1.9503904250840799e-4f};
  static constexpr float c[4] = {0.99999997232849431f, -0.49999856419182183f, 4.1655014924883755e-2f,
                                 -1.3585779264842408e-3f};
  static constexpr float log2e = 1.4426950408889634f;
  static constexpr float ln2[2] = {0.693115234375f, 3.1946184945309417e-5f};
  static constexpr float e[6] = {1.0000000754548972f, 1.0000000107715701f, 0.49998869378303398f,
                                 0.16666505260408123f, 4.1917507249615261e-2f, 8.3691484908563466e-3f};
};

template <>
struct coefficients<double> {
  static constexpr double two_over_pi = 0.6366197723675813430755351;
  static constexpr double pio2[3] = {1.570796326734125614166260, 6.077100506303965976595549e-11,
                                     2.022266248795950732399685e-21};
  static constexpr double s[7] = {0.99999999999999999685,      -0.16666666666666616666,
                                  0.0083333333333203624567,    -0.00019841269828650300013,
                                  2.7557313376400129128e-6,    -2.5050716974102745028e-8,
                                  1.5894736651849095259e-10};
  static constexpr double c[7] = {0.99999999999999995284,      -0.49999999999999250779,
                                  0.041666666666472305795,     -0.0013888888869978658824,
                                  0.000024801578538562986336,  -2.7555233884847418601e-7,
                                  2.063045437966229288e-9};
  static constexpr double log2e = 1.442695040888963407359925;
  static constexpr double ln2[2] = {0.693147180601954460144043, -4.200915072681084729182343e-11};
  static constexpr double e[12] = {0.99999999999999999693,     0.99999999999999999976,    0.50000000000000183855,
                                   0.16666666666666680806,     0.041666666666488095495,   0.0083333333333196006109,
                                   0.0013888888952314774652,   0.00019841269890047113707, 0.000024801485482328492419,
                                   2.7557240918578969823e-6,   2.7632639639041029749e-7,  2.5110037605963777712e-8};
};

template <class T, class C, std::size_t N>
inline T horner(const C (&p)[N], T z) {
  T v = T{} + p[N - 1];
  for (std::size_t k = N - 1; k-- > 0;) v = v * z + p[k];
  return v;
}

template <class T>
struct bits_of;
template <>
struct bits_of<float> { using type = uint32_t; using element = float; static constexpr float round = 12582912.0f; };
template <>
struct bits_of<double> { using type = uint64_t; using element = double; static constexpr double round = 6755399441055744.0; };

// A whole vector of floats (GCC's vector extension), for the loops whose
// lanes the compiler would not find itself: the same steps as for one
// float, each on every lane.
#ifdef BENCH_LIMIT_ZMM
constexpr std::size_t float_lanes = 16;
#else
constexpr std::size_t float_lanes = 8;
#endif
using float_vector = float __attribute__((vector_size(float_lanes * sizeof(float))));
using bits_vector = uint32_t __attribute__((vector_size(float_lanes * sizeof(float))));
template <>
struct bits_of<float_vector> { using type = bits_vector; using element = float; static constexpr float round = 12582912.0f; };
template <>
struct coefficients<float_vector> : coefficients<float> {};

template <class T>
inline typename bits_of<T>::type bits(T x) {
  typename bits_of<T>::type b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

template <class T>
inline T value(typename bits_of<T>::type b) {
  T x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// sin x and cos x from x reduced to |r| <= pi/4 (the nearest multiple q of
// pi/2 taken off in three parts; adding 1.5 x 2^23, or 2^52, rounds x 2/pi
// to an integer, whose low bits are then those of the sum) and its quadrant.
template <class T, class K = coefficients<T>>
inline void sincos_one(T x, T& s, T& c) {
  using B = typename bits_of<T>::type;
  const T shifted = x * K::two_over_pi + bits_of<T>::round;
  const T q = shifted - bits_of<T>::round;
  const B n = bits(shifted);
  const T r = ((x - q * K::pio2[0]) - q * K::pio2[1]) - q * K::pio2[2];
  const T z = r * r;
  const B sr = bits(r * horner(K::s, z)), cr = bits(horner(K::c, z));
  const B swap = B{0} - (n & 1);  // all ones in odd quadrants
  constexpr int top = 8 * sizeof(typename bits_of<T>::element) - 1;
  s = value<T>(((sr & ~swap) | (cr & swap)) ^ ((n & 2) << (top - 1)));
  c = value<T>(((cr & ~swap) | (sr & swap)) ^ (((n + 1) & 2) << (top - 1)));
}

// exp x = 2^k exp r, k the nearest integer to x / ln 2 (rounded as in
// sincos_one; the sum's low bits are k's) and 2^k made from its bits
// (k within the type's normal range here).
template <class T, class K = coefficients<T>>
inline T exp_one(T x) {
  using B = typename bits_of<T>::type;
  const T shifted = x * K::log2e + bits_of<T>::round;
  const T k = shifted - bits_of<T>::round;
  const T r = (x - k * K::ln2[0]) - k * K::ln2[1];
  constexpr bool single = sizeof(typename bits_of<T>::element) == 4;
  constexpr int mantissa = single ? 23 : 52;
  constexpr auto bias = static_cast<typename bits_of<typename bits_of<T>::element>::type>(single ? 127 : 1023);
  const B scale = (bits(shifted) - bits(bits_of<T>::round) + bias) << mantissa;
  return horner(K::e, r) * value<T>(scale);
}

}  // namespace

void cos_pass(const float* x, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    float s, c;
    sincos_one(x[i], s, c);
    out[i] = c;
  }
}

void cos_pass(const double* x, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    double s, c;
    sincos_one(x[i], s, c);
    out[i] = c;
  }
}

void sincos_pass(const float* x, float* s, float* c, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) sincos_one(x[i], s[i], c[i]);
}

void sincos_pass(const double* x, double* s, double* c, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) sincos_one(x[i], s[i], c[i]);
}

void exp_pass(const float* x, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = exp_one(x[i]);
}

void exp_pass(const double* x, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = exp_one(x[i]);
}

namespace {

// A whole vector stored past the cache at out, which is on a vector's
// boundary.
inline void stream_vector(float* out, float_vector v) {
#ifdef BENCH_LIMIT_ZMM
  _mm512_stream_ps(out, reinterpret_cast<__m512>(v));
#elif defined(__AVX2__)
  _mm256_stream_ps(out, reinterpret_cast<__m256>(v));
#else
  std::memcpy(out, &v, sizeof v);
#endif
}

// Fills out[0, n) by blocks of `period` entries (a multiple of the lanes),
// a vector of entries at a time: value(base, i) the vector of entries
// base + i onwards, i within the block, whose arguments it reads at i of
// the period (always within it). Whole vectors go past the cache where out
// is on a vector's boundary; the entries past a block's last whole vector
// are stored as usual. After each block, block_done(the entries formed).
template <class Value, class BlockDone>
void vector_table(float* out, std::size_t n, std::size_t period, const Value& value, const BlockDone& block_done) {
  const bool whole = reinterpret_cast<std::uintptr_t>(out) % sizeof(float_vector) == 0;
  for (std::size_t base = 0; base < n; base += period) {
    const std::size_t m = std::min(period, n - base);
    float* o = out + base;
    for (std::size_t i = 0; i < m; i += float_lanes) {
      const float_vector v = value(base, i);
      if (whole && i + float_lanes <= m)
        stream_vector(o + i, v);
      else
        std::memcpy(o + i, &v, std::min(float_lanes, m - i) * sizeof(float));
    }
    block_done(base + m);
  }
#ifdef __AVX2__
  _mm_sfence();
#endif
}

// The vector of p[0, count), zeros after where count is below the lanes.
inline float_vector load_lanes(const float* p, std::size_t count = float_lanes) {
  float_vector v{};
  if (count >= float_lanes) [[likely]]
    std::memcpy(&v, p, sizeof v);
  else
    std::memcpy(&v, p, count * sizeof(float));
  return v;
}

template <bool with_table>
void exp_table(const float* x, std::size_t period, const float* a, float* out, std::size_t n,
               const result_records* records) {
  // The records whose entries are all formed get their results (the least
  // a result costs is its store: its value here is the record's number).
  std::size_t written = 0;
  const auto write_records = [&](std::size_t formed) {
    if (!records) return;
    for (const std::size_t last = std::min(records->count, formed / records->per); written < last; ++written) {
      float* r = records->first + written * records->stride;
      for (const std::size_t f : records->fields) r[f] = static_cast<float>(written);
    }
  };
  vector_table(
      out, n, period,
      [&](std::size_t base, std::size_t i) {
        float_vector v = exp_one(load_lanes(x + i));
        if constexpr (with_table) v *= load_lanes(a + base + i, n - base - i);
        return v;
      },
      write_records);
}

// The sum of k terms of a vector of entries, the lanes consecutive entries:
// the term's cosine (times its exponential where e is given). The first
// term is taken before the loop, so that the loop of entries around this
// always runs its steps and the compiler keeps their constants in
// registers across it.
template <bool with_exponentials>
void cos_sums(const float* x, const float* e, std::size_t k, std::size_t period, float* out, std::size_t n) {
  vector_table(
      out, n, period,
      [&](std::size_t, std::size_t i) {
        const auto term = [&](std::size_t t) {
          float_vector s, c;
          sincos_one(load_lanes(x + t * period + i), s, c);
          if constexpr (with_exponentials) c *= exp_one(load_lanes(e + t * period + i));
          return c;
        };
        float_vector sum = term(0);
        for (std::size_t t = 1; t < k; ++t) sum += term(t);
        return sum;
      },
      [](std::size_t) {});
}

}  // namespace

void exp_stream_pass(const float* x, std::size_t period, const float* a, float* out, std::size_t n,
                     const result_records* records) {
  if (a)
    exp_table<true>(x, period, a, out, n, records);
  else
    exp_table<false>(x, period, nullptr, out, n, records);
}

void cos_sum_stream_pass(const float* x, const float* e, std::size_t k, std::size_t period, float* out,
                         std::size_t n) {
  if (k == 0) return fill_pass(out, n, 0.0f);
  if (e)
    cos_sums<true>(x, e, k, period, out, n);
  else
    cos_sums<false>(x, nullptr, k, period, out, n);
}

}  // namespace bench_limit::BENCH_LIMIT_WIDTH

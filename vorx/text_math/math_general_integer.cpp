// vorx/text_math/math_general_integer.cpp: common prime factors of integer
// vectors, co-prime reduction of lattice directions and indices, gcd and lcm.
#include <cmath>
#include <cstdint>

#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace {

// Largest |component|, in 64 bits so that the most negative integer counts.
int64_t largest_abs(std::span<const int32_t> v) {
  int64_t m = 0;
  for (int32_t c : v) {
    const int64_t a = c < 0 ? -static_cast<int64_t>(c) : c;
    if (a > m) m = a;
  }
  return m;
}

template <class V>
bool divides_all(int32_t p, const V& v) {
  for (int32_t c : v)
    if (c % p != 0) return false;
  return true;
}

bool co_prime_upto(std::span<const int32_t> v, int64_t m, int64_t limit) {
  if (m == 1) return true;
  if (m == 0) return false;
  // The first prime not below the limit is itself tried.
  int k = num_primes;
  if (limit <= primes[num_primes - 1]) {
    k = 1;
    while (primes[k - 1] < limit) ++k;
  }
  for (int i = 0; i < k; ++i)
    if (divides_all(primes[i], v)) return false;
  return true;
}

}  // namespace

bool co_prime(std::span<const int32_t> v) {
  const int64_t m = largest_abs(v);
  return co_prime_upto(v, m, m);
}

bool co_prime(std::span<const int32_t> v, int32_t limit) { return co_prime_upto(v, largest_abs(v), limit); }

void co_prime_vector(std::span<const int32_t> v, std::span<int32_t> w, int32_t* f) {
  const std::size_t n = v.size() < w.size() ? v.size() : w.size();
  for (std::size_t i = 0; i < n; ++i) w[i] = v[i];
  if (f) *f = 1;
  const std::span<int32_t> ww = w.first(n);
  const int64_t m = largest_abs(v.first(n));
  if (n == 0 || m <= 1) return;
  // Every prime up to the first one above m is tried; beyond the table's
  // last prime the vector stays unreduced.
  int k = 1;
  while (k <= num_primes && primes[k - 1] <= m) ++k;
  if (k > num_primes) return;
  int32_t g = 1;
  for (int i = 0; i < k; ++i) {
    const int32_t p = primes[i];
    while (divides_all(p, ww)) {
      for (int32_t& c : ww) c /= p;
      g *= p;
    }
  }
  if (f) *f = g;
}

int32_t pgcd(int32_t i, int32_t j) {
  int32_t u = i > j ? i : j;
  int32_t v = i > j ? j : i;
  if (v == 0) return u;
  for (;;) {
    // x % -1 is 0; asking the hardware traps for the most negative x.
    const int32_t r = v == -1 ? 0 : u % v;
    u = v;
    v = r;
    if (r == 0) return u;
  }
}

int32_t ppcm(int32_t i, int32_t j) {
  int32_t x = i > j ? i : j;
  int32_t y = i > j ? j : i;
  if (y <= 1) return x;
  // Products wrap like the 4-byte integers they are, without overflow traps.
  uint32_t result = 1;
  const int32_t b = static_cast<int32_t>(std::sqrt(static_cast<float>(x))) + 1;
  for (int32_t d = 2; d <= b;) {
    const bool dx = x % d == 0, dy = y % d == 0;
    if (!dx && !dy) {
      ++d;
      continue;
    }
    result *= static_cast<uint32_t>(d);
    if (dx) x /= d;
    if (dy) y /= d;
  }
  result *= static_cast<uint32_t>(x);
  if (y != x) result *= static_cast<uint32_t>(y);
  return static_cast<int32_t>(result);
}

}  // namespace vorx

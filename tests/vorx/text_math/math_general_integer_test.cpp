// The primes table, co-prime tests and reduction, gcd and lcm; and the swaps.
#include <array>
#include <complex>
#include <cstdint>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "vorx/text_math/math_general.hpp"

namespace {

using namespace vorx;
using vi = std::vector<int32_t>;

// Tests the integer helpers against independent references: trial division up to the square root
// for the prime table, and std::gcd and std::lcm for the divisor functions. Hand-written tables
// cover what those references do not settle, such as zeros, negative values, empty vectors and
// components beyond the table's last prime. The swaps are checked last, for scalars, lists, masked
// lists and matrices.
bool is_prime(int32_t k) {
  if (k < 2) return false;
  for (int32_t d = 2; d * d <= k; ++d)
    if (k % d == 0) return false;
  return true;
}

TEST(Primes, TableHoldsTheFirstThousand) {
  EXPECT_EQ(primes[0], 2);
  EXPECT_EQ(primes[2], 5);
  EXPECT_EQ(primes[999], 7919);
  int32_t k = 2;
  // k moves past each confirmed prime and the inner loop then skips composites: after 3 it starts
  // at 4 and stops at 5. A missing, repeated or misplaced entry fails at its own index.
  for (int i = 0; i < num_primes; ++i, ++k) {
    while (!is_prime(k)) ++k;  // the next prime: none may be skipped
    ASSERT_EQ(primes[i], k) << "primes(" << i + 1 << ")";
  }
}

TEST(CoPrime, Tests) {
  struct ccase { vi v; int32_t limit; bool want; const char* why; };
  const int none = -1;
  // The limit ends the trial division early, so a true result only means that no tried prime
  // divides all components. {5,10,0} passes with limit 3 but fails with limit 5. The zero vector
  // fails because every prime divides zero.
  const ccase cs[] = {
      {{1, 0, 0}, none, true, ""},
      {{0, -1, 0}, none, true, ""},
      {{0, 0, 0}, none, false, "zero vector"},
      {{3, 0, 0}, none, false, ""},
      {{2, 4, 6}, none, false, ""},
      {{2, 3, 0}, none, true, ""},
      {{}, none, false, "2 divides all of no components"},
      {{5, 10, 0}, 3, true, "only 2 and 3 are tried"},
      {{5, 10, 0}, 5, false, ""},
      {{3, 9, 0}, 2, true, "a limit up to 2 tries only 2"},
      {{7919 * 2, 0, 7919}, 8000, false, "above 7919 the whole table"},
      {{7919 * 2, 0, 7919}, 7000, true, ""},
      {{9, 6, 0}, none, false, "3 divides both"},
      {{7907, 7907 * 2, 0}, none, false, "the first prime not below m is tried"},
      {{-4, 6, -8}, none, false, ""},
      {{INT32_MIN, 0, 0}, none, false, ""},
  };
  // The marker none selects the call without a limit.
  for (const auto& c : cs) EXPECT_EQ(c.limit == none ? co_prime(c.v) : co_prime(c.v, c.limit), c.want) << c.why;
}

TEST(CoPrime, Reduction) {
  struct rcase { vi v, w; int32_t f; };
  // Signs are kept and the factor is positive: {-12,-18,24} becomes {-2,-3,4} with 6. Repeated
  // primes are removed fully, as 64 and -32 show with factor 32. The single components 7919 and
  // 8000 come back unreduced with factor 1, while 7918 is reduced to 1.
  const rcase cs[] = {
      {{0, 0, 0}, {0, 0, 0}, 1},     {{1, 0, 0}, {1, 0, 0}, 1},         {{0, -4, 6}, {0, -2, 3}, 2},
      {{0, 0, 6}, {0, 0, 1}, 6},     {{3, 5, 7}, {3, 5, 7}, 1},         {{-6, 9, 0}, {-2, 3, 0}, 3},
      {{8000, 0, 0}, {8000, 0, 0}, 1}, {{7919, 0, 0}, {7919, 0, 0}, 1}, {{7918, 0, 0}, {1, 0, 0}, 7918},
      {{-12, -18, 24}, {-2, -3, 4}, 6}, {{}, {}, 1},                    {{64, 0, -32}, {2, 0, -1}, 32},
  };
  for (const auto& c : cs) {
    // The fillers 99 and -5 show that the call writes each component and the factor, also when
    // nothing is reduced.
    vi w(c.v.size(), 99);
    int32_t f = -5;
    co_prime_vector(c.v, w, f);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(f, c.f);
    vi w2(c.v.size(), 99);
    co_prime_vector(c.v, w2);  // without the factor
    EXPECT_EQ(w2, c.w);
  }
  // Complete reduction: the result divided out the whole gcd.
  for (int32_t a = -30; a <= 30; a += 7)
    for (int32_t b = 1; b <= 40; b += 3) {
      vi w(2);
      int32_t f;
      co_prime_vector(vi{a * 6, b * 6}, w, f);
      // Both components carry the 6, so the factor is at least 6. For a = 12 and b = 4 it is
      // gcd(72, 24) = 24, leaving {3, 1}.
      EXPECT_EQ(f, std::gcd(a * 6, b * 6));
      EXPECT_EQ(std::gcd(w[0], w[1]), 1);
    }
}

TEST(GcdLcm, Euclid) {
  struct gcase { int32_t i, j, want; };
  // The signs match Euclid's method with a truncating remainder: for (-6,4), -6 % 4 = -2 and 4 %
  // -2 = 0, giving -2, while (-4,6) ends at 2. The last pair is an edge case because INT32_MIN /
  // -1 does not fit in int32_t.
  const gcase gs[] = {{12, 18, 6}, {18, 12, 6}, {7, 3, 1}, {-4, 6, 2}, {-6, 4, -2}, {5, 5, 5}, {1, 9, 1},
                      {9, 0, 9}, {0, 0, 0}, {INT32_MIN, -1, -1}};
  for (const auto& c : gs) EXPECT_EQ(pgcd(c.i, c.j), c.want) << c.i << "," << c.j;
  // For zero or negative input the expected value is not the mathematical one: (0,8) gives 8,
  // where std::lcm gives 0. The comparison with the standard functions below therefore starts at
  // 1.
  const gcase ls[] = {{4, 6, 12}, {2, 3, 6}, {7, 14, 14}, {1, 9, 9}, {5, 5, 5}, {1, 1, 1}, {0, 8, 8}, {-3, 5, 5},
                      {9, 7, 63}, {49, 7, 49}};
  for (const auto& c : ls) EXPECT_EQ(ppcm(c.i, c.j), c.want) << c.i << "," << c.j;
  for (int32_t i = 1; i <= 60; ++i)
    for (int32_t j = 1; j <= 60; ++j) {
      ASSERT_EQ(pgcd(i, j), std::gcd(i, j));
      ASSERT_EQ(ppcm(i, j), std::lcm(i, j)) << i << "," << j;
    }
}

TEST(Swaps, ExchangeExactly) {
  double a = 0.1, b = 1.0e300;
  swap_dp(a, b);
  // With magnitudes this far apart, a swap by sums and differences would lose the 0.1; exact
  // equality rules that out.
  EXPECT_EQ(a, 1.0e300);
  EXPECT_EQ(b, 0.1);
  std::complex<float> c1(1, 2), c2(3, 4);
  swap_c(c1, c2);
  EXPECT_EQ(c1, std::complex<float>(3, 4));
  EXPECT_EQ(c2, std::complex<float>(1, 2));
  vi e1, e2;
  swap_iv(e1, e2);
  EXPECT_TRUE(e1.empty() && e2.empty());

  std::vector<float> x{1, 2, 3}, y{4, 5, 6};
  const std::array<bool, 3> mask{true, false, true};
  masked_swap_rv(x, y, mask);
  // Only positions 0 and 2 are exchanged; the middle elements 2 and 5 stay where they were.
  EXPECT_EQ(x, (std::vector<float>{4, 2, 6}));
  EXPECT_EQ(y, (std::vector<float>{1, 5, 3}));
  float p = 1, q = 2;
  masked_swap_r(p, q, false);
  EXPECT_EQ(p, 1);
  masked_swap_r(p, q, true);
  EXPECT_EQ(p, 2);

  std::vector<float> m1{1, 2, 3, 4, 5, 6}, m2{-1, -2, -3, -4, -5, -6};  // 2 x 3 each
  swap_spm(m1, m2);
  EXPECT_EQ(m1, (std::vector<float>{-1, -2, -3, -4, -5, -6}));
  EXPECT_EQ(m2, (std::vector<float>{1, 2, 3, 4, 5, 6}));
  mat3i i1 = mat3i::identity(), i2;
  swap_im(i1, i2);
  EXPECT_EQ(i2, mat3i::identity());
  // i2 started as the zero matrix, so i1 must hold zeros after the exchange.
  EXPECT_EQ(i1, mat3i{});
}

}  // namespace

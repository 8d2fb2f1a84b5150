// 3x3 inverse with a verdict, the Jacobi eigenproblem and the small integer
// systems in parametric form.
#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "vorx/text_math/math_3d.hpp"

namespace {

using namespace vorx;

TEST(MatrixInverse, RegularAndSingular) {
  mat3f b;
  int ifail = -1;
  mat3f d;
  d(0, 0) = 2, d(1, 1) = 4, d(2, 2) = 5;
  matrix_inverse(d, b, ifail);
  EXPECT_EQ(ifail, 0);
  EXPECT_FALSE(err_math3d);
  mat3f want;
  want(0, 0) = 0.5f, want(1, 1) = 0.25f, want(2, 2) = 0.2f;
  EXPECT_EQ(b, want);

  const mat3f s = mat3f::from_rows({{1, 2, 3}}, {{2, 4, 6}}, {{1, 1, 1}});
  matrix_inverse(s, b, ifail);
  EXPECT_EQ(ifail, 1);
  EXPECT_TRUE(err_math3d);
  EXPECT_EQ(err_math3d_mess, "Singular Matrix: inversion imposible");
  EXPECT_EQ(b, mat3f::from_rows({{-2, 1, 0}}, {{4, -2, 0}}, {{-2, 1, 0}}));  // the undivided adjugate

  mat3f tiny;
  tiny(0, 0) = tiny(1, 1) = tiny(2, 2) = 1.0e-7f;  // det 1e-21
  matrix_inverse(tiny, b, ifail);
  EXPECT_EQ(ifail, 1);
  matrix_inverse(d, b, ifail);  // a later success clears the pair
  EXPECT_FALSE(err_math3d);
}

TEST(MatrixDiageigen, JacobiReflections) {
  vec3f ev;
  mat3f v;
  mat3f d;
  d(0, 0) = 3, d(1, 1) = -1, d(2, 2) = 7;
  matrix_diageigen(d, ev, v);
  EXPECT_FALSE(err_math3d);
  EXPECT_EQ(ev, (vec3f{{3, -1, 7}}));  // in place, not sorted
  EXPECT_EQ(v, mat3f::identity());

  // Rows (2,1,0), (1,3,0), (0,0,1); garbage below the diagonal is never read.
  mat3f a = mat3f::from_rows({{2, 1, 0}}, {{99, 3, 0}}, {{-7, 5, 1}});
  matrix_diageigen(a, ev, v);
  EXPECT_FALSE(err_math3d);
  const float s5 = std::sqrt(5.0f);
  EXPECT_NEAR(ev[0], (5 - s5) / 2, 1e-6f);
  EXPECT_NEAR(ev[1], (5 + s5) / 2, 1e-6f);
  EXPECT_NEAR(ev[2], 1.0f, 1e-6f);
  const float th = std::atan((s5 - 1) / 2);
  const vec3f want[3] = {{{std::cos(th), -std::sin(th), 0}}, {{-std::sin(th), -std::cos(th), 0}}, {{0, 0, 1}}};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v(i, j), want[j][i], 1e-6f) << i << "," << j;

  // Equal diagonal elements always rotate: the identity comes out rotated and
  // a little below 1.
  matrix_diageigen(mat3f::identity(), ev, v);
  EXPECT_FALSE(err_math3d);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NE(ev[k], 1.0f);
    EXPECT_NEAR(ev[k], 0.9999999f, 1.5e-7f);
  }
  EXPECT_NE(v, mat3f::identity());
  EXPECT_NEAR(std::abs(v(0, 0)), 0.70710677f, 0.3f);

  matrix_diageigen(mat3f{}, ev, v);
  EXPECT_TRUE(err_math3d);
  EXPECT_EQ(err_math3d_mess, " Convergence not reached in diagonalization ");
  EXPECT_EQ(ev, vec3f{});
}

TEST(MatrixDiageigen, SatisfiesTheEigenEquation) {
  std::mt19937 gen(21);
  std::uniform_real_distribution<float> d(-1, 1);
  for (int rep = 0; rep < 50; ++rep) {
    mat3f a;
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i <= j; ++i) a(i, j) = a(j, i) = d(gen);
    a(0, 0) += 2.0f;  // an anisotropic displacement tensor is positive definite
    vec3f ev;
    mat3f v;
    matrix_diageigen(a, ev, v);
    ASSERT_FALSE(err_math3d);
    for (int k = 0; k < 3; ++k) {
      const vec3f x = v.column(k);
      EXPECT_NEAR(dot(x, x), 1.0f, 1e-5f);
      const vec3f ax = a * x;
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(ax[i], ev[k] * x[i], 2e-5f) << rep;
      for (int l = k + 1; l < 3; ++l) EXPECT_NEAR(dot(x, v.column(l)), 0.0f, 1e-5f);
    }
  }
}

struct sol {
  vec3f ts, x;
  vec3i ix;
};

TEST(ResolvSist, SmallSystems) {
  float ts2[2], x2[2];
  int32_t ix2[2];
  const int32_t w24[2] = {2, 4};
  resolv_sist_1x2(w24, 3.0f, ts2, x2, ix2);
  EXPECT_FALSE(err_math3d);
  EXPECT_EQ(ts2[0], 0.0f);
  EXPECT_EQ(ts2[1], 0.75f);
  EXPECT_EQ(x2[0], 1.0f);
  EXPECT_EQ(x2[1], -0.5f);
  EXPECT_EQ(ix2[0], 1);
  EXPECT_EQ(ix2[1], 1);
  const int32_t w00[2] = {0, 0};
  resolv_sist_1x2(w00, 0.0f, ts2, x2, ix2);
  EXPECT_FALSE(err_math3d);
  EXPECT_EQ(ix2[0], 1);
  EXPECT_EQ(ix2[1], 2);
  resolv_sist_1x2(w00, 1.0f, ts2, x2, ix2);
  EXPECT_EQ(err_math3d_mess, "Inconsistent solution (1x2)");
  const int32_t w30[2] = {3, 0};
  resolv_sist_1x2(w30, 1.5f, ts2, x2, ix2);
  EXPECT_EQ(ts2[0], 0.5f);
  EXPECT_EQ(x2[0], 0.0f);
  EXPECT_EQ(ix2[0], 0);
  EXPECT_EQ(ix2[1], 2);

  // 2x2, column-major.
  const int32_t reg[4] = {1, 1, 1, -1};  // x + y = 3, x - y = 1
  const float t31[2] = {3, 1};
  resolv_sist_2x2(reg, t31, ts2, x2, ix2);
  EXPECT_EQ(ts2[0], 2.0f);
  EXPECT_EQ(ts2[1], 1.0f);
  EXPECT_EQ(ix2[0], 0);
  EXPECT_EQ(x2[1], 0.0f);
  const int32_t rank1[4] = {0, 2, 0, 4};  // first row zero: the second decides
  resolv_sist_2x2(rank1, t31, ts2, x2, ix2);
  EXPECT_FALSE(err_math3d);
  EXPECT_EQ(ts2[1], 0.25f);
  EXPECT_EQ(x2[1], -0.5f);
  EXPECT_EQ(ix2[0], 1);
  EXPECT_EQ(ix2[1], 1);
  const int32_t zero4[4] = {0, 0, 0, 0};
  const float tsmall[2] = {1.0e-5f, -1.0e-5f};  // inclusive here
  resolv_sist_2x2(zero4, tsmall, ts2, x2, ix2);
  EXPECT_FALSE(err_math3d);
  EXPECT_EQ(ix2[1], 2);
  resolv_sist_2x2(zero4, t31, ts2, x2, ix2);
  EXPECT_EQ(err_math3d_mess, "Inconsistent solution (2x2)");
}

TEST(ResolvSist, OneEquationInThree) {
  struct ccase { vec3i w; float t; sol want; const char* mess; };
  const ccase cs[] = {
      {{{0, 2, 4}}, 2.0f, {{{0, 0, 0.5f}}, {{1, 1, -0.5f}}, {{1, 2, 2}}}, ""},
      {{{0, 0, 4}}, 2.0f, {{{0, 0, 0.5f}}, {{1, 1, 0}}, {{1, 2, 0}}}, ""},
      {{{0, 0, 0}}, 0.0f, {{{0, 0, 0}}, {{1, 1, 1}}, {{1, 2, 3}}}, ""},
      {{{0, 0, 0}}, 1.0e-5f, {{{0, 0, 0}}, {{1, 1, 1}}, {{0, 0, 0}}}, "Inconsistent solution (1 x 3)"},
      {{{1, 1, 1}}, 1.0f, {{{0, 0, 0}}, {{1, 1, 1}}, {{0, 0, 0}}}, "Inconsistent case ax+by+cz=t (1x3)"},
      {{{-1, 0, 2}}, 1.0f, {{{0, 0, 0.5f}}, {{1, 1, 0.5f}}, {{1, 2, 1}}}, ""},
  };
  for (const auto& c : cs) {
    sol s;
    resolv_sist_1x3(c.w, c.t, s.ts, s.x, s.ix);
    EXPECT_EQ(s.ts, c.want.ts) << c.w[0] << c.w[1] << c.w[2];
    EXPECT_EQ(s.x, c.want.x) << c.w[0] << c.w[1] << c.w[2];
    EXPECT_EQ(s.ix, c.want.ix) << c.w[0] << c.w[1] << c.w[2];
    EXPECT_EQ(err_math3d, *c.mess != '\0');
    EXPECT_EQ(err_math3d_mess, c.mess);
  }
}

TEST(ResolvSist, TwoEquationsInThree) {
  struct ccase { vec3i r1, r2; float t1, t2; sol want; const char* mess; };
  const ccase cs[] = {
      {{{-2, -2, 0}}, {{-2, 0, -1}}, 0.5f, -1.25f, {{{0, -0.25f, 1.25f}}, {{1, -1, -2}}, {{1, 1, 1}}}, ""},
      {{{-2, -2, -2}}, {{0, -2, -2}}, -1.0f, -0.5f, {{{0.25f, 0, 0.25f}}, {{0, 1, -1}}, {{0, 2, 2}}}, ""},
      {{{1, 1, 1}}, {{1, 2, 3}}, 1.0f, 1.0f, {{{0, 0, 0}}, {{1, 1, 1}}, {{0, 0, 0}}},
       "Inconsistent case ax+by+cz=t (1x3)"},
      {{{0, 0, 0}}, {{1, 2, 3}}, 1.0f, 1.0f, {{{0, 0, 0}}, {{1, 1, 1}}, {{0, 0, 0}}},
       "Inconsistent case ax+by+cz=t (1x3)"},
      {{{0, 0, 0}}, {{0, 0, 0}}, 0.0f, 1.0e-5f, {{{0, 0, 0}}, {{1, 1, 1}}, {{1, 2, 3}}}, ""},
      {{{0, 0, 0}}, {{0, 0, 0}}, 0.0f, 1.0f, {{{0, 0, 0}}, {{1, 1, 1}}, {{0, 0, 0}}}, "Inconsistent solution in (2x3)"},
      // Two zero columns: the first row fixes y, the second is not consulted.
      {{{0, 4, 0}}, {{0, 8, 0}}, 2.0f, 99.0f, {{{0, 0.5f, 0}}, {{1, 0, 1}}, {{1, 0, 3}}}, ""},
      {{{0, 0, 0}}, {{0, 8, 0}}, 2.0f, 4.0f, {{{0, 0.5f, 0}}, {{1, 0, 1}}, {{1, 0, 3}}}, ""},
      // One zero column (y): a 2x2 system in x and z, y free.
      {{{1, 0, 1}}, {{1, 0, -1}}, 3.0f, 1.0f, {{{2, 0, 1}}, {{0, 1, 0}}, {{0, 2, 0}}}, ""},
      {{{0, 0, 2}}, {{1, 0, 0}}, 1.0f, 0.5f, {{{0.5f, 0, 0.5f}}, {{0, 1, 0}}, {{0, 2, 0}}}, ""},
  };
  for (const auto& c : cs) {
    const int32_t w[6] = {c.r1[0], c.r2[0], c.r1[1], c.r2[1], c.r1[2], c.r2[2]};
    const float t[2] = {c.t1, c.t2};
    sol s;
    resolv_sist_2x3(w, t, s.ts, s.x, s.ix);
    const std::string row = std::to_string(&c - cs);
    EXPECT_EQ(s.ts, c.want.ts) << row;
    EXPECT_EQ(s.x, c.want.x) << row;
    EXPECT_EQ(s.ix, c.want.ix) << row;
    EXPECT_EQ(err_math3d_mess, c.mess) << row;
  }
}

TEST(ResolvSist, ThreeByThree) {
  sol s;
  // Regular: Cramer, x = 0 and codes 0.
  resolv_sist_3x3(mat3i::from_rows({{2, 0, 0}}, {{0, -1, 0}}, {{1, 0, 4}}), {{1, 2, 3}}, s.ts, s.x, s.ix);
  EXPECT_EQ(s.ts, (vec3f{{0.5f, -2.0f, 0.625f}}));
  EXPECT_EQ(s.x, vec3f{});
  EXPECT_EQ(s.ix, vec3i{});
  resolv_sist_3x3(mat3i{}, {{0, 0, 0}}, s.ts, s.x, s.ix);
  EXPECT_FALSE(err_math3d);
  EXPECT_EQ(s.ix, (vec3i{{1, 2, 3}}));
  resolv_sist_3x3(mat3i{}, {{0, 1.0e-5f, 0}}, s.ts, s.x, s.ix);
  EXPECT_EQ(err_math3d_mess, "Inconsistent system (3 x 3)");

  // The second row is twice the first and gives way; rows 2 and 3 are solved.
  const sol want{{{0, 0.5f, 0}}, {{1, 1, -1}}, {{1, 1, 1}}};
  resolv_sist_3x3(mat3i::from_rows({{1, 2, 3}}, {{2, 4, 6}}, {{0, 1, 1}}), {{1, 2, 0.5f}}, s.ts, s.x, s.ix);
  EXPECT_FALSE(err_math3d);
  EXPECT_EQ(s.ts, want.ts);
  EXPECT_EQ(s.x, want.x);
  EXPECT_EQ(s.ix, want.ix);
  resolv_sist_3x3(mat3i::from_rows({{1, 2, 3}}, {{0, 1, 1}}, {{2, 4, 6}}), {{1, 0.5f, 2}}, s.ts, s.x, s.ix);
  EXPECT_EQ(s.ts, want.ts);
  EXPECT_EQ(s.x, want.x);
  EXPECT_EQ(s.ix, want.ix);

  // Two zero rows: a single plane, here z = 0.25 with x and y free.
  resolv_sist_3x3(mat3i::from_rows({{0, 0, 0}}, {{0, 0, 4}}, {{0, 0, 0}}), {{0, 1, 0}}, s.ts, s.x, s.ix);
  EXPECT_EQ(s.ts, (vec3f{{0, 0, 0.25f}}));
  EXPECT_EQ(s.ix, (vec3i{{1, 2, 0}}));
}

// The fixed points of symmetry operators: W = R - I (or of a power of R) with
// coefficients in -2..2, and a consistent t = W p. Whatever form the solution
// takes, every value of its parameters must satisfy all three equations.
TEST(ResolvSist, SolutionsSatisfyConsistentSystems) {
  std::mt19937 gen(4);
  std::uniform_int_distribution<int> c(-2, 2);
  std::uniform_real_distribution<float> u(-1, 1);
  int solved = 0;
  for (int rep = 0; rep < 20000; ++rep) {
    mat3i w;
    for (int k = 0; k < 9; ++k) w.a[k] = c(gen);
    if (determ_a_i(w) != 0) continue;
    const vec3f p{{u(gen), u(gen), u(gen)}};
    const vec3f t = w.as<float>() * p;
    sol s;
    resolv_sist_3x3(w, t, s.ts, s.x, s.ix);
    if (err_math3d) continue;  // the forms the solver cannot write
    ++solved;
    for (int trial = 0; trial < 3; ++trial) {
      const float par[3] = {u(gen), u(gen), u(gen)};
      vec3f q;
      for (int k = 0; k < 3; ++k) q[k] = s.ix[k] == 0 ? s.ts[k] : s.ts[k] + s.x[k] * par[s.ix[k] - 1];
      const vec3f r = w.as<float>() * q - t;
      for (int k = 0; k < 3; ++k) ASSERT_NEAR(r[k], 0.0f, 2e-5f) << "rep " << rep;
    }
  }
  EXPECT_GT(solved, 1000);
  // The three-fold axis along [111]: x = y = z is a line of fixed points.
  sol s;
  const mat3i r3 = mat3i::from_rows({{0, 0, 1}}, {{1, 0, 0}}, {{0, 1, 0}}) - mat3i::identity();
  resolv_sist_3x3(r3, {{0, 0, 0}}, s.ts, s.x, s.ix);
  EXPECT_FALSE(err_math3d);
  EXPECT_EQ(s.ix, (vec3i{{1, 1, 1}}));
  EXPECT_EQ(s.x, (vec3f{{1, 1, 1}}));
}

}  // namespace

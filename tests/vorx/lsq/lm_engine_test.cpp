// Tests of the Levenberg-Marquardt engines and their reports, on problems
// whose answers are known without the engines: exact Gaussians, a linear
// model solved by its normal equations, and the covariance of that model.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/scratch_dir.hpp"
#include "vorx/lsq/optimization_lsq.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {
namespace {

// Gaussian a exp(-(t - b)^2 / (2 s^2)) sampled at t = 0 .. 40.
struct gauss_problem {
  // Parallel vectors: m() and the residual loop take their length from t alone, so a test that
  // shortens the data has to cut y by the same amount.
  std::vector<float> t, y;
  int residual_calls = 0, jacobian_calls = 0;
  gauss_problem(double a, double b, double s) {
    for (int i = 0; i <= 40; ++i) {
      t.push_back(static_cast<float>(i));
      y.push_back(static_cast<float>(a * std::exp(-(i - b) * (i - b) / (2 * s * s))));
    }
  }
  int m() const { return static_cast<int>(t.size()); }
  // Parameters always a, b, s; p gives the value of each, free or fixed.
  void residuals(const std::array<float, 3>& p, std::span<float> f) const {
    // Residuals are observed minus calculated, which is why the analytic derivatives in the tests
    // carry a minus sign. The loop runs over t, so f needs room for at least m() values.
    for (std::size_t i = 0; i < t.size(); ++i) {
      const double d = t[i] - p[1];
      f[i] = static_cast<float>(y[i] - p[0] * std::exp(-d * d / (2.0 * p[2] * p[2])));
    }
  }
};

// Unpacks the free values (codes of vs) into the full a, b, s.
std::array<float, 3> unpack(const fit_parameters_type& vs, std::span<const float> x) {
  // Starts from the record's values so that fixed parameters keep theirs, then overwrites the free
  // ones from x. The index k advances for free parameters alone: with codes {1, 0, 1}, a stored
  // centre of 12 and x = {30, 3} the result is {30, 12, 3}.
  std::array<float, 3> p{vs.pv[0], vs.pv[1], vs.pv[2]};
  int k = 0;
  for (int j = 0; j < 3; ++j)
    if (vs.code[j] != 0) p[j] = x[k++];
  return p;
}

// A nonzero code marks a parameter as free, and the free ones are handed to the model packed in
// this order a, b, s. np has to cover the fixed entries as well.
fit_parameters_type start_record(std::array<float, 3> v, std::array<int16_t, 3> code) {
  fit_parameters_type vs;
  vs.np = 3;
  const char* names[] = {"Amplitude", "Centre", "Sigma"};
  for (int j = 0; j < 3; ++j) {
    vs.pv[j] = v[j];
    vs.code[j] = code[j];
    vs.nampar[j] = names[j];
  }
  return vs;
}

// Shared settings for the fits; tests override single fields afterwards. The budget of 200 leaves
// room to converge, and corrmax is a percentage, the threshold above which the report lists a
// correlation.
fit_controls_type conditions() {
  fit_controls_type c;
  c.maxfun = 200;
  c.tol = 1.0e-6f;
  c.corrmax = 70;
  return c;
}

TEST(LmEngine, GaussianOnExactDataIsRecoveredByBothEngines) {
  gauss_problem g(100.0, 20.3, 3.5);
  // Both engines solve the same problem from the same start, so the expectations below the branch
  // hold for analytic and for difference derivatives alike.
  for (bool analytic : {true, false}) {
    SCOPED_TRACE(analytic ? "lm_der" : "lm_dif");
    fit_parameters_type vs = start_record({70.0f, 18.0f, 5.0f}, {1, 1, 1});
    fit_controls_type c = conditions();
    float chi2 = 0.0f;
    std::string texte;
    if (analytic) {
      auto model = [&](int32_t, int32_t, std::span<const float> x, std::span<float> fvec, std::span<float> fjac,
                       int32_t& iflag) {
        const auto p = unpack(vs, x);
        // The engine says through iflag what it wants: 1 asks for residuals in fvec, 2 for the
        // Jacobian in fjac. Other values, such as a print request, leave both arrays untouched.
        if (iflag == 1) g.residuals(p, fvec);
        if (iflag != 2) return;
        const int m = g.m();
        for (int i = 0; i < m; ++i) {
          const double d = g.t[i] - p[1];
          const double e = std::exp(-d * d / (2.0 * p[2] * p[2]));
          // The Jacobian is stored by columns: the derivative of residual i by parameter j sits at
          // i + j * m. With 41 points the amplitude column starts at 0, the centre at 41 and sigma
          // at 82. Swapping the indices would give the engine a wrong gradient.
          fjac[i] = static_cast<float>(-e);
          fjac[i + m] = static_cast<float>(-p[0] * e * d / (p[2] * p[2]));
          fjac[i + 2 * m] = static_cast<float>(-p[0] * e * d * d / (p[2] * p[2] * p[2]));
        }
      };
      lm_der(model, g.m(), c, vs, chi2, true, texte);
    } else {
      auto model = [&](int32_t, int32_t, std::span<const float> x, std::span<float> fvec, int32_t& iflag) {
        // There is no Jacobian to fill here. Residuals are computed for any nonzero iflag, so
        // evaluations made for difference quotients are served as well as those made for trial
        // points.
        if (iflag != 0) g.residuals(unpack(vs, x), fvec);
      };
      lm_dif(model, g.m(), c, vs, chi2, texte);
    }
    EXPECT_TRUE(c.reached) << texte;
    EXPECT_EQ(c.npvar, 3);
    EXPECT_NE(texte.find("Convergence reached"), std::string::npos) << texte;
    EXPECT_NEAR(vs.pv[0], 100.0, 1e-3);
    EXPECT_NEAR(vs.pv[1], 20.3, 1e-4);
    // Sigma enters the model only as its square, so -3.5 fits as well as 3.5 and the sign the
    // engine ends on is not fixed.
    EXPECT_NEAR(std::fabs(vs.pv[2]), 3.5, 1e-4);
    EXPECT_LT(chi2, 1e-6);
    // Exact data leave no spread to scale the curvature with.
    EXPECT_LT(vs.spv[0], 1e-2);
  }
}

TEST(LmEngine, FixedParametersStayAndGetNoSigma) {
  gauss_problem g(50.0, 12.0, 2.0);
  // The centre is fixed at its true value; only a and s are packed.
  fit_parameters_type vs = start_record({30.0f, 12.0f, 3.0f}, {1, 0, 1});
  // A nonzero leftover: the expected 0 at the end then proves that the engine clears the deviation
  // of a fixed parameter rather than leaving it alone.
  vs.spv[1] = 9.0f;
  fit_controls_type c = conditions();
  int calls_with_two = 0;
  auto model = [&](int32_t, int32_t n, std::span<const float> x, std::span<float> fvec, int32_t& iflag) {
    // The comparison adds 1 when both the count passed and the span length are 2, showing that the
    // fixed centre is not packed into x.
    calls_with_two += n == 2 && x.size() == 2;
    if (iflag != 0) g.residuals(unpack(vs, x), fvec);
  };
  float chi2 = 0.0f;
  std::string texte;
  lm_dif(model, g.m(), c, vs, chi2, texte);
  EXPECT_GT(calls_with_two, 0);
  EXPECT_EQ(c.npvar, 2);
  EXPECT_FLOAT_EQ(vs.pv[1], 12.0f);
  EXPECT_EQ(vs.spv[1], 0.0f);
  EXPECT_NEAR(vs.pv[0], 50.0, 1e-3);
  EXPECT_NEAR(std::fabs(vs.pv[2]), 2.0, 1e-4);
}

// y = p0 + p1 t + p2 t^2 with fixed, uneven deviations: a linear problem,
// so the fit is the normal-equation solution and the covariance is the
// inverse of A'A scaled by the reduced chi2.
TEST(LmEngine, LinearModelGivesNormalEquationSolutionAndItsCovariance) {
  const int m = 12;
  std::vector<double> t(m), y(m);
  const double noise[m] = {0.3, -0.2, 0.5, -0.4, 0.1, 0.0, -0.6, 0.2, 0.4, -0.1, -0.3, 0.25};
  for (int i = 0; i < m; ++i) {
    // Runs from -2.0 to 3.5 in steps of 0.5. Points on both sides of zero keep the columns 1, t
    // and t^2 well apart, so the normal equations can be solved accurately by determinants.
    t[i] = 0.5 * i - 2.0;
    y[i] = 1.5 - 2.0 * t[i] + 0.75 * t[i] * t[i] + noise[i];
  }
  // Independent solution: normal equations by Cramer's rule.
  double a[3][3] = {}, b[3] = {};
  // Accumulates A'A in a and A'y in b, in double, from the rows (1, t, t^2).
  for (int i = 0; i < m; ++i) {
    const double row[3] = {1.0, t[i], t[i] * t[i]};
    for (int j = 0; j < 3; ++j) {
      b[j] += row[j] * y[i];
      for (int k = 0; k < 3; ++k) a[j][k] += row[j] * row[k];
    }
  }
  auto det3 = [](const double q[3][3]) {
    return q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) - q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
           q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
  };
  const double d = det3(a);
  double sol[3], inv_diag[3];
  for (int j = 0; j < 3; ++j) {
    double q[3][3];
    // Cramer's rule: q is A'A with column j replaced by A'y, and the ratio of its determinant to d
    // is parameter j.
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) q[r][k] = k == j ? b[r] : a[r][k];
    sol[j] = det3(q) / d;
    // Diagonal cofactor / determinant.
    const int r1 = (j + 1) % 3, r2 = (j + 2) % 3;
    // The cyclic indices need no extra sign. For j = 1 they are r1 = 2 and r2 = 0, which gives a22
    // a00 - a20 a02, the same minor as with the rows and columns in rising order.
    inv_diag[j] = (a[r1][r1] * a[r2][r2] - a[r1][r2] * a[r2][r1]) / d;
  }
  // Sum of squares at the independent solution. Both the expected chi2 and the expected deviations
  // are built from it, so neither relies on what the engine reports.
  double ssq = 0.0;
  for (int i = 0; i < m; ++i) {
    const double r = y[i] - sol[0] - sol[1] * t[i] - sol[2] * t[i] * t[i];
    ssq += r * r;
  }

  // A fourth free parameter that the model ignores gets no sigma and
  // changes nothing else.
  for (bool dummy : {false, true}) {
    SCOPED_TRACE(dummy ? "with an ignored parameter" : "three parameters");
    fit_parameters_type vs;
    vs.np = dummy ? 4 : 3;
    for (int j = 0; j < vs.np; ++j) vs.code[j] = 1;
    // A recognisable start value: the fit has no information on this parameter and must hand back
    // exactly 7. Without the dummy, np is 3 and this entry lies outside the fit.
    vs.pv[3] = 7.0f;
    fit_controls_type c = conditions();
    auto model = [&](int32_t mm, int32_t n, std::span<const float> x, std::span<float> fvec, std::span<float> fjac,
                     int32_t& iflag) {
      for (int i = 0; i < mm; ++i) {
        if (iflag == 1) fvec[i] = static_cast<float>(y[i] - x[0] - x[1] * t[i] - x[2] * t[i] * t[i]);
        if (iflag == 2) {
          // Derivatives of y - x0 - x1 t - x2 t^2, again stored by columns. The fourth column
          // exists only when n is 4; its zeros make A'A singular, which the engine has to survive
          // without spoiling the other three deviations.
          fjac[i] = -1.0f;
          fjac[i + mm] = static_cast<float>(-t[i]);
          fjac[i + 2 * mm] = static_cast<float>(-t[i] * t[i]);
          if (n == 4) fjac[i + 3 * mm] = 0.0f;
        }
      }
    };
    float chi2 = 0.0f;
    std::string texte;
    lm_der(model, m, c, vs, chi2, true, texte);
    EXPECT_TRUE(c.reached) << texte;
    // The ignored parameter still costs a degree of freedom: 12 - 3 = 9 without it, 12 - 4 = 8
    // with it. The fitted values stay the same, but chi2 and the deviations grow with the smaller
    // divisor.
    const int dof = m - vs.np;
    for (int j = 0; j < 3; ++j) {
      const double sigma = std::sqrt(inv_diag[j] * ssq / dof);
      EXPECT_NEAR(vs.pv[j], sol[j], 1e-4) << "parameter " << j;
      EXPECT_NEAR(vs.spv[j], sigma, 1e-4 * sigma) << "sigma " << j;
    }
    EXPECT_NEAR(chi2, ssq / dof, 1e-5 * ssq / dof);
    if (dummy) {
      EXPECT_EQ(vs.pv[3], 7.0f);
      EXPECT_EQ(vs.spv[3], 0.0f);
    }
    // Correlations from A'A itself: 1 on the diagonal, symmetric.
    ASSERT_EQ(vs.correl.size(), static_cast<std::size_t>(vs.np * vs.np));
    // The matrix is np by np in one vector, so element (1, 1) is at 1 + np, which is 4 or 5 here.
    // Entries 1 and np below are the two mirror positions of the pair of parameters 0 and 1.
    EXPECT_NEAR(vs.correl[1 + 1 * vs.np], 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(vs.correl[1], vs.correl[vs.np]);
  }
}

// Standard test functions of unconstrained least squares, from their usual
// starts, with their known minima.
TEST(LmEngine, ClassicHardProblemsReachTheirMinima) {
  struct problem {
    const char* name;
    int m, n;
    std::vector<float> start, solution;
    // A plain function pointer, so the lambdas in the table must not capture anything. They fill m
    // residuals from n parameters.
    void (*f)(std::span<const float> x, std::span<float> fv);
  };
  const problem problems[] = {
      {"Rosenbrock", 2, 2, {-1.2f, 1.0f}, {1.0f, 1.0f},
       [](std::span<const float> x, std::span<float> fv) {
         // Both residuals vanish at (1, 1). At the start (-1.2, 1) they are 10 (1 - 1.44) = -4.4
         // and 2.2, and the way to the minimum follows a curved valley.
         fv[0] = 10.0f * (x[1] - x[0] * x[0]);
         fv[1] = 1.0f - x[0];
       }},
      {"helical valley", 3, 3, {-1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f},
       [](std::span<const float> x, std::span<float> fv) {
         // The angle in turns, from -0.5 to 0.5. At the start (-1, 0, 0) it is 0.5, so the first
         // residual is 10 (0 - 5) = -50 while the other two are already zero.
         const double th = std::atan2(static_cast<double>(x[1]), static_cast<double>(x[0])) / (2.0 * std::acos(-1.0));
         fv[0] = static_cast<float>(10.0 * (x[2] - 10.0 * th));
         fv[1] = static_cast<float>(10.0 * (std::hypot(static_cast<double>(x[0]), static_cast<double>(x[1])) - 1.0));
         fv[2] = x[2];
       }},
      {"Bard", 15, 3, {1.0f, 1.0f, 1.0f}, {0.0824106f, 1.13304f, 2.3437f},
       [](std::span<const float> x, std::span<float> fv) {
         const double y[15] = {0.14, 0.18, 0.22, 0.25, 0.29, 0.32, 0.35, 0.39, 0.37, 0.58, 0.73, 0.96, 1.34, 2.10, 4.39};
         for (int i = 1; i <= 15; ++i) {
           // u rises from 1 to 15 while v falls from 15 to 1, and w is the smaller: i = 1 gives 1,
           // 15, 1 and i = 8 gives 8, 8, 8. Unlike the two problems above, this one keeps nonzero
           // residuals at its minimum; the first is about 0.14 - 0.134 = 0.006.
           const double u = i, v = 16 - i, w = std::min(u, v);
           fv[i - 1] = static_cast<float>(y[i - 1] - (x[0] + u / (x[1] * v + x[2] * w)));
         }
       }},
  };
  for (const problem& p : problems) {
    SCOPED_TRACE(p.name);
    fit_parameters_type vs;
    vs.np = p.n;
    for (int j = 0; j < p.n; ++j) {
      vs.pv[j] = p.start[j];
      vs.code[j] = 1;
    }
    fit_controls_type c = conditions();
    c.tol = 1.0e-7f;
    auto model = [&](int32_t, int32_t, std::span<const float> x, std::span<float> fvec, int32_t& iflag) {
      if (iflag != 0) p.f(x, fvec);
    };
    float chi2 = 0.0f;
    std::string texte;
    lm_dif(model, p.m, c, vs, chi2, texte);
    EXPECT_TRUE(c.reached) << texte;
    for (int j = 0; j < p.n; ++j) EXPECT_NEAR(vs.pv[j], p.solution[j], 2e-3) << "parameter " << j << ": " << texte;
  }
}

TEST(LmEngine, ImproperInputIsRefusedWithoutCallingTheModel) {
  struct row {
    int m;
    int free;
    float tol;
    const char* why;
  };
  const row rows[] = {{10, 0, 1e-5f, "no free parameter"},
                      {2, 3, 1e-5f, "more free parameters than points"},
                      {10, 2, -1.0f, "negative tolerance"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    fit_parameters_type vs;
    vs.np = 3;
    // Frees the first r.free parameters; the rest keep their default code. The first row frees
    // none and so tests the empty fit.
    for (int j = 0; j < r.free; ++j) vs.code[j] = 1;
    fit_controls_type c = conditions();
    c.tol = r.tol;
    // Stale success values, here and in texte, so that a refusal which forgot to write its outputs
    // would be noticed. chi2 likewise has to change from 0 to the large marker value.
    c.reached = true;
    int calls = 0;
    auto model = [&](int32_t, int32_t, std::span<const float>, std::span<float>, int32_t&) { ++calls; };
    float chi2 = 0.0f;
    std::string texte = "old";
    lm_dif(model, r.m, c, vs, chi2, texte);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(chi2, 1.0e35f);
    EXPECT_FALSE(c.reached);
    // rfind with position 0 can match only at the very start, so this tests the beginning of the
    // message and ignores the numbers that follow.
    EXPECT_EQ(
        texte.rfind("Improper input parameters in LM-optimization (n,m,tol): nb of free (refined) parameters: ", 0), 0u)
        << texte;
    EXPECT_NE(texte.find(", number of observations: " + std::to_string(r.m)), std::string::npos) << texte;
  }
}

// A model whose minimum the engine cannot reach in the budget given.
TEST(LmEngine, BudgetOfResidualCallsEndsTheFit) {
  gauss_problem g(100.0, 20.3, 3.5);
  // Far enough from the solution that three calls cannot converge. Otherwise the fit might end for
  // another reason than the budget.
  fit_parameters_type vs = start_record({10.0f, 15.0f, 8.0f}, {1, 1, 1});
  fit_controls_type c = conditions();
  c.maxfun = 3;
  int residual_calls = 0;
  auto model = [&](int32_t, int32_t, std::span<const float> x, std::span<float> fvec, int32_t& iflag) {
    // Counts what the budget is charged with, calls with iflag 1. Evaluations arriving with
    // another nonzero value still get residuals but are not counted, so the expected 3 is exact.
    residual_calls += iflag == 1;
    if (iflag != 0) g.residuals(unpack(vs, x), fvec);
  };
  float chi2 = 0.0f;
  std::string texte;
  lm_dif(model, g.m(), c, vs, chi2, texte);
  // Compared as a whole, including the blanks that pad the number, so a change of field width
  // fails here too.
  EXPECT_EQ(texte, "Convergence NOT reached: Number of calls to model function with iflag=1 has reached      3");
  EXPECT_EQ(residual_calls, 3);
  EXPECT_FALSE(c.reached);
}

TEST(LmEngine, MessageLayoutAndPrintRequests) {
  gauss_problem g(100.0, 20.3, 3.5);
  fit_parameters_type vs = start_record({90.0f, 20.0f, 3.0f}, {1, 1, 1});
  fit_controls_type c = conditions();
  c.nprint = 1;
  int prints = 0, iterations_seen = 0;
  std::vector<float> first;
  auto model = [&](int32_t m, int32_t, std::span<const float> x, std::span<float> fvec, int32_t& iflag) {
    // Iflag 0 is a print request, made because nprint is 1. Returning before the residuals are
    // computed keeps it from being taken for the first evaluation below.
    if (iflag == 0) {
      ++prints;
      return;
    }
    g.residuals(unpack(vs, x), fvec);
    // The first evaluation is made at the start values, so these residuals give the initial chi2
    // independently of the engine.
    if (first.empty()) first.assign(fvec.begin(), fvec.begin() + m);
    iterations_seen += iflag == 1;
  };
  float chi2 = 0.0f;
  std::string texte;
  std::vector<float> res;
  lm_dif(model, g.m(), c, vs, chi2, texte, &res);
  ASSERT_TRUE(c.reached) << texte;
  EXPECT_GT(prints, 0);
  ASSERT_GT(texte.size(), 31u);
  // Fixed columns: the label takes 0 to 12, the number 13 to 24, five blanks 25 to 29, and the
  // outcome starts at 30. The length check above keeps substr from throwing on a short message.
  EXPECT_EQ(texte.substr(0, 13), "Initial Chi2:");
  EXPECT_EQ(texte.substr(25, 5), "     ");
  EXPECT_EQ(texte.substr(30, 20), "Convergence reached:");
  double ssq = 0.0;
  for (float f : first) ssq += static_cast<double>(f) * f;
  // With 41 points and 3 free parameters the divisor is 38. The printed number has few digits,
  // hence the looser tolerance than for chi2_start, which is held as a number.
  EXPECT_NEAR(std::stod(texte.substr(13, 12)), ssq / (g.m() - 3), 1e-4 * ssq / (g.m() - 3));
  EXPECT_NEAR(c.chi2_start, ssq / (g.m() - 3), 1e-6 * ssq / (g.m() - 3)) << "the start's chi2 is kept as a number";
  ASSERT_EQ(res.size(), static_cast<std::size_t>(g.m()));
  double fin = 0.0;
  for (float f : res) fin += static_cast<double>(f) * f;
  // Recomputes chi2 from the residuals handed back, so res has to belong to the final parameters
  // and not to a rejected trial.
  EXPECT_NEAR(chi2, fin / (g.m() - 3), 1e-9);
}

TEST(LmEngine, NegativeIflagStopsAndNonFiniteStartFails) {
  gauss_problem g(100.0, 20.3, 3.5);
  {
    fit_parameters_type vs = start_record({90.0f, 20.0f, 3.0f}, {1, 1, 1});
    fit_controls_type c = conditions();
    int calls = 0;
    auto model = [&](int32_t, int32_t, std::span<const float> x, std::span<float> fvec, std::span<float>,
                     int32_t& iflag) {
      ++calls;
      g.residuals(unpack(vs, x), fvec);
      // A negative iflag is the model's way to stop the fit. It is set on the first Jacobian
      // request, so exactly two calls are expected: the residuals at the start, then this one.
      if (iflag == 2) iflag = -1;
    };
    float chi2 = 0.0f;
    std::string texte;
    lm_der(model, g.m(), c, vs, chi2, true, texte);
    EXPECT_EQ(calls, 2);
    EXPECT_NE(texte.find("Convergence NOT reached"), std::string::npos) << texte;
    EXPECT_FALSE(c.reached);
  }
  {
    fit_parameters_type vs = start_record({90.0f, 20.0f, 3.0f}, {1, 1, 1});
    fit_controls_type c = conditions();
    auto model = [&](int32_t m, int32_t, std::span<const float>, std::span<float> fvec, int32_t&) {
      for (int i = 0; i < m; ++i) fvec[i] = 1.0f / 0.0f;  // a zero sigma
    };
    float chi2 = 0.0f;
    std::string texte;
    lm_dif(model, g.m(), c, vs, chi2, texte);
    EXPECT_NE(texte.find("Infinity"), std::string::npos) << texte;
    EXPECT_NE(texte.find("Convergence NOT reached"), std::string::npos) << texte;
    // With no finite sum of squares to improve on, the fit must leave the start value as it was.
    EXPECT_FLOAT_EQ(vs.pv[0], 90.0f);
  }
}

TEST(LmEngine, DifferenceStepsOnTheParametersOwnScale) {
  // A shift x of positions near 2000 mm observed to 0.005 mm, the residuals
  // in float: a step of the square root of float precision times x = 0.12
  // moves the positions by less than their rounding. Given its size, the
  // step moves them well beyond it, and the fit finds x with the standard
  // error of the scatter: s / sqrt(sum b^2) for residuals (y - a - b x) / s.
  constexpr int m = 200;
  constexpr double s = 0.005, truth = 0.12;
  std::vector<double> a(m), b(m), y(m);
  double sum_b2 = 0.0;
  for (int i = 0; i < m; ++i) {
    a[i] = 1900.0 + i;
    b[i] = 1.0 + 0.01 * i;
    sum_b2 += b[i] * b[i];
    // The sine has a mean square of about 1/2, so the factor sqrt(2) brings the RMS to s. The
    // scatter is the same on every run, with no random generator involved.
    y[i] = a[i] + b[i] * truth + s * std::sin(1.3 * i) * std::sqrt(2.0);  // a scatter of RMS s
  }
  auto model = [&](int32_t, int32_t, std::span<const float> x, std::span<float> fvec, int32_t&) {
    for (int i = 0; i < m; ++i) {
      // The arithmetic stays in float on purpose: computed in double, the rounding of the
      // positions that this test depends on would vanish.
      const float calc = static_cast<float>(a[i]) + static_cast<float>(b[i]) * x[0];
      fvec[i] = (static_cast<float>(y[i]) - calc) / static_cast<float>(s);
    }
  };
  // Runs the one-parameter fit from 0.1 and returns the value, with its deviation in sd. An empty
  // span for typical leaves the engine to scale the step by the parameter itself.
  const auto fit = [&](std::span<const float> typical, float& sd) {
    fit_parameters_type vs;
    vs.np = 1;
    vs.pv[0] = 0.1f;
    vs.code[0] = 1;
    fit_controls_type c = conditions();
    float chi2 = 0.0f;
    std::string texte;
    lm_dif(model, m, c, vs, chi2, texte, nullptr, std::nullopt, typical);
    sd = vs.spv[0];
    return vs.pv[0];
  };
  // The root of float precision is about 3.5e-4. Times 0.1 it is a step of 3.5e-5, below the float
  // spacing of 1.2e-4 just under 2000; times 30 it is 0.01, some 85 spacings.
  const float typical[1] = {30.0f};
  float sd = 0.0f;
  const float x = fit(typical, sd);
  const double se = s / std::sqrt(sum_b2);
  // The sum of b^2 is about 863, so se is 0.005 / 29.4 = 1.7e-4 and the value must lie within
  // about 7e-4 of the truth.
  EXPECT_NEAR(x, truth, 4.0 * se);
  EXPECT_NEAR(sd / se, 1.0, 0.1) << "e.s.d. " << sd << " against " << se;
  float sd_own = 0.0f;
  fit({}, sd_own);
  // The control run: without the typical size the deviation must be off by more than 10 %, or the
  // checks above would pass with no help from that argument.
  EXPECT_GT(std::fabs(sd_own / se - 1.0), 0.1) << "the value's own size must be too small for the test to mean anything";
}

// A file that cannot be opened gives an empty list, so the callers' checks on its content then
// fail.
std::vector<std::string> read_lines(const std::string& name) {
  std::ifstream in(name);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

TEST(LmReports, CorrelationsAboveTheThresholdAndTheFinalList) {
  // Centre and width of a Gaussian sampled on one flank only are strongly
  // correlated; amplitude and width too.
  gauss_problem g(100.0, 35.0, 6.0);
  // Keeps t = 0 .. 29, all below the centre at 35. Both vectors are cut, since the residuals index
  // y by the length of t.
  g.t.resize(30);
  g.y.resize(30);
  fit_parameters_type vs = start_record({90.0f, 34.0f, 5.5f}, {1, 1, 1});
  fit_controls_type c = conditions();
  auto model = [&](int32_t, int32_t, std::span<const float> x, std::span<float> fvec, int32_t& iflag) {
    if (iflag != 0) g.residuals(unpack(vs, x), fvec);
  };
  float chi2 = 0.0f;
  std::string texte;
  lm_dif(model, g.m(), c, vs, chi2, texte);
  ASSERT_TRUE(c.reached) << texte;
  ASSERT_EQ(vs.correl.size(), 9u);

  const std::string name = tess_test::scratch_dir() + "/lsq_report.txt";
  for (int threshold : {0, 100}) {
    SCOPED_TRACE(threshold);
    // The threshold matters to the report alone, so one fit serves both passes. At 0 the three
    // pairs of three parameters are listed, at 100 none is and the notice appears instead.
    c.corrmax = threshold;
    unit_options opt;
    opt.action = unit_action::write;
    opt.status = unit_status::replace;
    int iostat = 0;
    const int32_t u = open_free_unit(name, opt, iostat);
    ASSERT_GE(u, 0);
    info_lsq_lm_vs(chi2, u, c, vs);
    // Closed before reading, so that buffered lines have reached the file. The next pass opens the
    // same name with status replace and starts it afresh.
    close_unit(u);
    const auto lines = read_lines(name);
    int pairs = 0, rows = 0;
    bool list = false, chi = false, none = false;
    for (const auto& l : lines) {
      if (l.find(" - ") != std::string::npos && l.find('%') != std::string::npos) ++pairs;
      if (l == " => There is no correlations greater than 100%") none = true;
      if (l == "      FINAL LIST OF REFINED PARAMETERS AND STANDARD DEVIATIONS") list = true;
      // A pair line also names parameters and counts once here, however many names it holds. At
      // threshold 0 that makes 6 rows less 3 pairs, at 100 it is 3 less 0, so the difference is 3
      // in both passes.
      if (l.find("Amplitude") != std::string::npos || l.find("Centre") != std::string::npos ||
          l.find("Sigma") != std::string::npos)
        ++rows;
      if (l.rfind(" => Final value of Chi2: ", 0) == 0) chi = true;
    }
    EXPECT_TRUE(list);
    EXPECT_TRUE(chi);
    EXPECT_EQ(rows - pairs, 3);  // one row per free parameter besides the pair lines
    EXPECT_EQ(pairs, threshold == 0 ? 3 : 0);
    EXPECT_EQ(none, threshold == 100);
  }
}

TEST(LmReports, CurveReportGivesRFactors) {
  // Two points: |1| + |1| over 10 + 10 gives Rfact 10 %.
  fit_parameters_type vs;
  vs.np = 1;
  vs.code[0] = 1;
  vs.nampar[0] = "Scale";
  // Filled by hand because no fit runs here: one parameter needs a 1 by 1 matrix with 1 on the
  // diagonal.
  vs.correl.assign(1, 1.0);
  fit_controls_type c = conditions();
  const std::vector<float> x = {1, 2}, yo = {10, 10}, yc = {9, 11}, w = {1, 1};
  const std::string name = tess_test::scratch_dir() + "/lsq_curve.txt";
  unit_options opt;
  opt.action = unit_action::write;
  opt.status = unit_status::replace;
  int iostat = 0;
  const int32_t u = open_free_unit(name, opt, iostat);
  ASSERT_GE(u, 0);
  info_lsq_output(1.0f, 0.0f, 2, x, yo, yc, w, u, c, vs);
  close_unit(u);
  const auto lines = read_lines(name);
  ASSERT_GE(lines.size(), 3u);
  // Rwfact = 100 sqrt(2 / 200) = 10; Rex = 100 sqrt(1 / 200) = 7.071.
  EXPECT_EQ(lines[1], "  Rfact=     10.000   Rwfact=     10.000   Rex=      7.071");
  EXPECT_EQ(lines[2].rfind("  Final value of Marquardt F-Lambda = ", 0), 0u);
}

}  // namespace
}  // namespace vorx

// vorx/text_math/math_3d_systems.cpp: the symmetric 3x3 eigenproblem by Jacobi
// reflections, and the solution sets of small integer systems with real
// right-hand sides in parametric form (the fixed points of a symmetry
// operator are found this way: a point, a line or a plane of them).
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/math_3d.hpp"

namespace vorx {

namespace {

[[gnu::cold]] void math3d_fail(std::string_view why) { raise_error(err_math3d, err_math3d_mess, why); }

}  // namespace

// ---------------------------------------------------------------------------
// Eigenproblem
// ---------------------------------------------------------------------------

void matrix_diageigen(const mat3f& a, vec3f& eigenvalues, mat3f& eigenvectors) {
  init_err_math3d();
  // Upper triangle with the diagonal only; (i, j) with i <= j.
  float e[3][3] = {};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i <= j; ++i) e[i][j] = a(i, j);
  const auto sym = [&e](int i, int j) -> float& { return i <= j ? e[i][j] : e[j][i]; };
  mat3f v = mat3f::identity();
  const auto diag_squares = [&e] { return e[0][0] * e[0][0] + e[1][1] * e[1][1] + e[2][2] * e[2][2]; };
  float s_old = diag_squares();
  constexpr int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  constexpr float tiny = 1.0e-7f;
  bool converged = false;
  for (int sweep = 0; sweep < 50 && !converged; ++sweep) {
    for (const auto& pq : pairs) {
      const int p = pq[0], q = pq[1], r = 3 - p - q;
      const float d = e[p][p] - e[q][q];
      const float apq = e[p][q];
      float c, s;
      // Equal diagonal elements always rotate, by 45 degrees.
      if (std::abs(d) <= tiny) {
        c = s = 0.70710677f;
      } else if (std::abs(apq) <= tiny) {
        e[p][q] = 0.0f;
        continue;
      } else {
        const float u = std::sqrt(d * d + 4.0f * (apq * apq));
        c = std::sqrt((1.0f + std::abs(d) / u) / 2.0f);
        const float sign_d = d > 0.0f ? 1.0f : -1.0f;
        s = 2.0f * apq * sign_d / (2.0f * c * u);
      }
      // E <- R E R with the reflection R(p,p) = c, R(p,q) = R(q,p) = s, R(q,q) = -c.
      const float app = e[p][p], aqq = e[q][q];
      const float arp = sym(r, p), arq = sym(r, q);
      e[p][p] = c * c * app + 2.0f * c * s * apq + s * s * aqq;
      e[q][q] = s * s * app - 2.0f * c * s * apq + c * c * aqq;
      sym(r, p) = c * arp + s * arq;
      sym(r, q) = s * arp - c * arq;
      e[p][q] = 0.0f;
      for (int k = 0; k < 3; ++k) {
        const float vp = v(k, p), vq = v(k, q);
        v(k, p) = c * vp + s * vq;
        v(k, q) = s * vp - c * vq;
      }
    }
    const float s_new = diag_squares();
    // 0/0 of the zero matrix is not a number and never passes.
    if (1.0f - s_old / s_new <= tiny)
      converged = true;
    else
      s_old = s_new;
  }
  eigenvalues = {{e[0][0], e[1][1], e[2][2]}};
  eigenvectors = v;
  if (!converged) math3d_fail(" Convergence not reached in diagonalization ");
}

// ---------------------------------------------------------------------------
// Small systems
// ---------------------------------------------------------------------------

namespace {

template <std::size_t N, class TS, class X, class IX>
void init_solution(TS& ts, X& x, IX& ix) {
  init_err_math3d();
  for (std::size_t k = 0; k < N; ++k) {
    ts[k] = 0.0f;
    x[k] = 1.0f;
    ix[k] = 0;
  }
}

inline float fl(int64_t v) { return static_cast<float>(v); }

// Two independent equations a.(x,y,z) = t1, b.(x,y,z) = t2: a line along
// n = a x b, with the first variable of non-zero n(f) as its parameter.
void one_parameter(const vec3i& a, const vec3i& b, float t1, float t2, vec3f& ts, vec3f& x, vec3i& ix) {
  int64_t n[3];
  n[0] = int64_t{a[1]} * b[2] - int64_t{a[2]} * b[1];
  n[1] = int64_t{a[2]} * b[0] - int64_t{a[0]} * b[2];
  n[2] = int64_t{a[0]} * b[1] - int64_t{a[1]} * b[0];
  int f = 0;
  while (f < 3 && n[f] == 0) ++f;
  if (f == 3) return;  // dependent rows: the callers never pass them
  for (int k = 0; k < 3; ++k) {
    if (k == f) {
      ts[k] = 0.0f;
      x[k] = 1.0f;
      ix[k] = f + 1;
    } else if (n[k] != 0) {
      x[k] = fl(n[k]) / fl(n[f]);
      ix[k] = f + 1;
    } else {
      x[k] = 0.0f;
      ix[k] = 0;
    }
  }
  const int o1 = f == 0 ? 1 : 0;
  const int o2 = f == 2 ? 1 : 2;
  const float d = fl(int64_t{a[o1]} * b[o2] - int64_t{a[o2]} * b[o1]);
  ts[o1] = (t1 * fl(b[o2]) - fl(a[o2]) * t2) / d;
  ts[o2] = (fl(a[o1]) * t2 - fl(b[o1]) * t1) / d;
}

// Rows a and b as the column-major 2x3 array of resolv_sist_2x3.
std::array<int32_t, 6> two_rows(const vec3i& a, const vec3i& b) {
  return {a[0], b[0], a[1], b[1], a[2], b[2]};
}

}  // namespace

void resolv_sist_1x2(std::span<const int32_t, 2> w, float t, std::span<float, 2> ts, std::span<float, 2> x,
                     std::span<int32_t, 2> ix) {
  init_solution<2>(ts, x, ix);
  if (w[0] != 0 && w[1] != 0) {
    ix[0] = 1;
    ix[1] = 1;
    ts[1] = t / fl(w[1]);
    x[1] = -fl(w[0]) / fl(w[1]);
  } else if (w[0] == 0 && w[1] != 0) {
    ix[0] = 1;
    ts[1] = t / fl(w[1]);
    x[1] = 0.0f;
  } else if (w[0] != 0 && w[1] == 0) {
    ts[0] = t / fl(w[0]);
    x[0] = 0.0f;
    ix[1] = 2;
  } else if (std::abs(t) < eps) {
    ix[0] = 1;
    ix[1] = 2;
  } else {
    math3d_fail("Inconsistent solution (1x2)");
  }
}

void resolv_sist_1x3(const vec3i& w, float t, vec3f& ts, vec3f& x, vec3i& ix) {
  init_solution<3>(ts, x, ix);
  const int zeros = (w[0] == 0) + (w[1] == 0) + (w[2] == 0);
  switch (zeros) {
    case 3:
      if (std::abs(t) < eps)
        ix = {{1, 2, 3}};
      else
        math3d_fail("Inconsistent solution (1 x 3)");
      return;
    case 2:
      for (int k = 0; k < 3; ++k) {
        if (w[k] != 0) {
          ts[k] = t / fl(w[k]);
          x[k] = 0.0f;
        } else {
          ix[k] = k + 1;
        }
      }
      return;
    case 1: {
      const int i = w[0] == 0 ? 0 : (w[1] == 0 ? 1 : 2);
      const int j = i == 0 ? 1 : 0;
      const int k = i == 2 ? 1 : 2;
      ix[i] = i + 1;
      ix[j] = j + 1;
      ts[k] = t / fl(w[k]);
      x[k] = -fl(w[j]) / fl(w[k]);
      ix[k] = j + 1;
      return;
    }
    default:
      // A plane in general position needs two parameters in one component.
      math3d_fail("Inconsistent case ax+by+cz=t (1x3)");
  }
}

void resolv_sist_2x2(std::span<const int32_t, 4> w, std::span<const float, 2> t, std::span<float, 2> ts,
                     std::span<float, 2> x, std::span<int32_t, 2> ix) {
  init_solution<2>(ts, x, ix);
  // Column-major: w11 = w[0], w21 = w[1], w12 = w[2], w22 = w[3].
  const int64_t d = int64_t{w[0]} * w[3] - int64_t{w[2]} * w[1];
  if (static_cast<int32_t>(d) != 0) {
    const float dd = fl(static_cast<int32_t>(d));
    ts[0] = (fl(w[3]) * t[0] - fl(w[2]) * t[1]) / dd;
    ts[1] = (fl(w[0]) * t[1] - fl(w[1]) * t[0]) / dd;
    x[0] = x[1] = 0.0f;
    ix[0] = ix[1] = 0;
    return;
  }
  if (w[0] == 0 && w[1] == 0 && w[2] == 0 && w[3] == 0) {
    if (std::abs(t[0]) <= eps && std::abs(t[1]) <= eps) {
      ix[0] = 1;
      ix[1] = 2;
    } else {
      math3d_fail("Inconsistent solution (2x2)");
    }
    return;
  }
  // Rank 1: the first non-zero row alone decides; the other is not consulted.
  const int row = (w[0] != 0 || w[2] != 0) ? 0 : 1;
  const int32_t wr[2] = {w[row], w[row + 2]};
  resolv_sist_1x2(wr, t[row], ts, x, ix);
}

void resolv_sist_2x3(std::span<const int32_t, 6> w, std::span<const float, 2> t, vec3f& ts, vec3f& x, vec3i& ix) {
  init_solution<3>(ts, x, ix);
  const auto at = [&w](int i, int j) { return w[i + 2 * j]; };  // 0-based (row, column)
  bool zero_col[3];
  int zeros = 0;
  for (int j = 0; j < 3; ++j) {
    zero_col[j] = at(0, j) == 0 && at(1, j) == 0;
    zeros += zero_col[j];
  }
  if (zeros == 3) {
    if (std::abs(t[0]) <= eps && std::abs(t[1]) <= eps)
      ix = {{1, 2, 3}};
    else
      math3d_fail("Inconsistent solution in (2x3)");
    return;
  }
  if (zeros == 2) {
    for (int k = 0; k < 3; ++k) {
      if (!zero_col[k]) {
        ts[k] = at(0, k) != 0 ? t[0] / fl(at(0, k)) : t[1] / fl(at(1, k));
        x[k] = 0.0f;
      } else {
        ix[k] = k + 1;
      }
    }
    return;
  }
  if (zeros == 1) {
    const int k = zero_col[0] ? 0 : (zero_col[1] ? 1 : 2);
    const int o1 = k == 0 ? 1 : 0;
    const int o2 = k == 2 ? 1 : 2;
    const int32_t w2[4] = {at(0, o1), at(1, o1), at(0, o2), at(1, o2)};
    float ts2[2], x2[2];
    int32_t ix2[2];
    resolv_sist_2x2(w2, t, ts2, x2, ix2);
    const int code[3] = {0, o1 + 1, o2 + 1};
    ts[o1] = ts2[0];
    x[o1] = x2[0];
    ix[o1] = code[ix2[0]];
    ts[o2] = ts2[1];
    x[o2] = x2[1];
    ix[o2] = code[ix2[1]];
    ix[k] = k + 1;
    ts[k] = 0.0f;
    x[k] = 1.0f;
    return;
  }
  const vec3i a{{at(0, 0), at(0, 1), at(0, 2)}};
  const vec3i b{{at(1, 0), at(1, 1), at(1, 2)}};
  const bool a_zero = a[0] == 0 && a[1] == 0 && a[2] == 0;
  const bool b_zero = b[0] == 0 && b[1] == 0 && b[2] == 0;
  const bool a_full = a[0] != 0 && a[1] != 0 && a[2] != 0;
  const bool b_full = b[0] != 0 && b[1] != 0 && b[2] != 0;
  if (a_zero || b_zero || (a_full && b_full)) {
    // A full row reaches the single-equation solver, which has no form for it.
    if (a_zero)
      resolv_sist_1x3(b, t[1], ts, x, ix);
    else
      resolv_sist_1x3(a, t[0], ts, x, ix);
    return;
  }
  one_parameter(a, b, t[0], t[1], ts, x, ix);
}

void resolv_sist_3x3(const mat3i& w, const vec3f& t, vec3f& ts, vec3f& x, vec3i& ix) {
  init_solution<3>(ts, x, ix);
  const int32_t det = determ_a_i(w);
  if (det != 0) {
    const mat3f wr = w.as<float>();
    for (int i = 0; i < 3; ++i) {
      mat3f m = wr;
      for (int k = 0; k < 3; ++k) m(k, i) = t[k];
      ts[i] = determ_a_r(m) / fl(det);
      x[i] = 0.0f;
      ix[i] = 0;
    }
    return;
  }
  vec3i row[3] = {w.row(0), w.row(1), w.row(2)};
  float rhs[3] = {t[0], t[1], t[2]};
  const auto is_zero = [](const vec3i& r) { return r[0] == 0 && r[1] == 0 && r[2] == 0; };
  int zeros = 0;
  for (const auto& r : row) zeros += is_zero(r);
  if (zeros == 3) {
    if (std::abs(t[0]) < eps && std::abs(t[1]) < eps && std::abs(t[2]) < eps)
      ix = {{1, 2, 3}};
    else
      math3d_fail("Inconsistent system (3 x 3)");
    return;
  }
  if (zeros == 2) {
    const int k = !is_zero(row[0]) ? 0 : (!is_zero(row[1]) ? 1 : 2);
    resolv_sist_1x3(row[k], rhs[k], ts, x, ix);
    return;
  }
  if (zeros == 1) {
    const int z = is_zero(row[0]) ? 0 : (is_zero(row[1]) ? 1 : 2);
    const int o1 = z == 0 ? 1 : 0;
    const int o2 = z == 2 ? 1 : 2;
    const float t2[2] = {rhs[o1], rhs[o2]};
    resolv_sist_2x3(two_rows(row[o1], row[o2]), t2, ts, x, ix);
    return;
  }
  // Dependency pass: a row that is an integer multiple of another is replaced
  // by that other (with its right-hand side); for a factor of +-1 the second
  // row of the pair gives way.
  constexpr int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& pq : pairs) {
    vec3i& r1 = row[pq[0]];
    vec3i& r2 = row[pq[1]];
    for (int c = 0; c < 3; ++c) {
      const int32_t p = r1[c], q = r2[c];
      const int64_t ap = std::llabs(p), aq = std::llabs(q);
      if (ap > aq && q != 0) {
        const int64_t k = int64_t{p} / q;
        if (int64_t{r1[0]} == k * r2[0] && int64_t{r1[1]} == k * r2[1] && int64_t{r1[2]} == k * r2[2]) {
          r1 = r2;
          rhs[pq[0]] = rhs[pq[1]];
        }
        break;
      }
      if (ap <= aq && p != 0) {
        const int64_t k = int64_t{q} / p;
        if (int64_t{r2[0]} == k * r1[0] && int64_t{r2[1]} == k * r1[1] && int64_t{r2[2]} == k * r1[2]) {
          r2 = r1;
          rhs[pq[1]] = rhs[pq[0]];
        }
        break;
      }
    }
  }
  if (row[0] == row[1] && row[1] == row[2]) {
    resolv_sist_1x3(row[0], rhs[0], ts, x, ix);
  } else if (row[0] == row[1]) {
    const float t2[2] = {rhs[1], rhs[2]};
    resolv_sist_2x3(two_rows(row[1], row[2]), t2, ts, x, ix);
  } else {
    // The third equation is not used.
    const float t2[2] = {rhs[0], rhs[1]};
    resolv_sist_2x3(two_rows(row[0], row[1]), t2, ts, x, ix);
  }
}

}  // namespace vorx

// vorx/text_math/math_3d_points.cpp: point sets in space: the volume of a
// convex polyhedron, barycentre, centroid (equidistant point), and planes
// through three or through many weighted points with sigmas from perturbed
// refits. All in 4-byte reals.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace {

[[gnu::cold]] void math3d_fail(std::string_view why) { raise_error(err_math3d, err_math3d_mess, why); }

float length(const vec3f& v) { return std::sqrt(dot(v, v)); }

int used_points(int n, std::size_t have) { return n > static_cast<int>(have) ? static_cast<int>(have) : n; }

// Solves m c = r by Cramer's rule with a known non-zero determinant.
vec3f cramer(const mat3f& m, const vec3f& r, float det) {
  vec3f c;
  for (int k = 0; k < 3; ++k) {
    mat3f mk = m;
    for (int i = 0; i < 3; ++i) mk(i, k) = r[i];
    c[k] = determ_a_r(mk) / det;
  }
  return c;
}

}  // namespace

float polyhedron_volume(int n, std::span<const vec3f> vertices, const vec3f& centre) {
  init_err_math3d();
  n = used_points(n, vertices.size());
  if (n < 4) {
    math3d_fail("The number of vertices for polyhedron volume is less than 4");
    return 0.0f;
  }
  std::vector<vec3f> p(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) p[i] = vertices[i] - centre;
  float volume = 0.0f;
  for (int i = 0; i < n - 2; ++i)
    for (int j = i + 1; j < n - 1; ++j)
      for (int k = j + 1; k < n; ++k) {
        const vec3f nv = cross_product_sp(p[j] - p[i], p[k] - p[i]);
        const float nn = length(nv);
        // Three vertices on one line span no triangle (and would make G 0/0).
        if (!(nn > 0.0f)) continue;
        const float area = nn / 2.0f;
        const float g = dot(p[i], nv) / nn;
        if (std::abs(g) < 1.0e-5f) continue;  // the triangle's plane holds the centre
        bool face = true, fourth_in_plane = false;
        for (int m = 0; m < n && face; ++m) {
          if (m == i || m == j || m == k) continue;
          const float l = (dot(p[i] - p[m], nv) / nn) * g;
          if (l < -0.001f)
            face = false;  // a vertex beyond the plane
          else if (std::abs(l) < 0.001f)
            fourth_in_plane = true;
        }
        if (!face) continue;
        // A face of four coplanar vertices is covered twice by its four
        // triangles, hence half weight.
        const float divisor = fourth_in_plane ? 6.0f : 3.0f;
        volume += area * std::abs(g) / divisor;
      }
  return volume;
}

void get_baricentre(int n, std::span<const vec3f> points, vec3f& baricentre, std::span<const vec3f> sigmas,
                    vec3f* baricentre_sigmas) {
  init_err_math3d();
  baricentre = {};
  if (baricentre_sigmas) *baricentre_sigmas = {};
  n = used_points(n, points.size());
  if (n < 1) {
    math3d_fail("Number of Points for Baricenter calculations was zero or negative!");
    return;
  }
  const float fn = static_cast<float>(n);
  for (int j = 0; j < 3; ++j) {
    float s = 0.0f;
    for (int i = 0; i < n; ++i) s += points[i][j];
    baricentre[j] = s / fn;
  }
  // Sigmas count as given only when there is one per point.
  if (baricentre_sigmas && sigmas.size() >= static_cast<std::size_t>(n)) {
    for (int j = 0; j < 3; ++j) {
      float s = 0.0f;
      for (int i = 0; i < n; ++i) s += std::abs(sigmas[i][j]);
      (*baricentre_sigmas)[j] = s / fn;
    }
  }
}

void get_centroid_coord(int n, std::span<const vec3f> points, vec3f& centroid, vec3f& baricentre) {
  init_err_math3d();
  centroid = {};
  baricentre = {};
  n = used_points(n, points.size());
  if (n < 3) {
    math3d_fail("Centroid calculation needs 3 vertives as minimum");
    return;
  }
  if (n == 3) {
    const vec3f p1 = points[0], p2 = points[1], p3 = points[2];
    const vec3f nv = cross_product_sp(p2 - p1, p3 - p1);
    const float nn = euclidean_norm(3, nv);
    if (nn <= 1.0e-4f) {
      math3d_fail("Imposible to define a Plane with the three given points ");
      return;
    }
    const vec3f e = nv / nn;
    const vec3f u = p2 - p1, v = p3 - p1;
    const float lu = euclidean_norm(3, u), lv = euclidean_norm(3, v);
    if (lu <= 1.0e-4f || lv <= 1.0e-4f) {
      math3d_fail("Check your points! Seems that two of them are equal");
      return;
    }
    // The plane of the points and the perpendicular bisectors of P1P2, P1P3.
    const vec3f eu = u / lu, ev = v / lv;
    const mat3f w = mat3f::from_rows(e, eu, ev);
    const vec3f r{{dot(e, p2), dot(eu, p1 + u / 2.0f), dot(ev, p1 + v / 2.0f)}};
    const float det = determ_a_r(w);
    if (std::abs(det) <= 1.0e-4f) {
      math3d_fail("Determinant is singular to calculate Centroid point");
      return;
    }
    centroid = cramer(w, r, det);
    baricentre = (p1 + p2 + p3) / 3.0f;
    return;
  }
  // Centre of the least-squares sphere through the points.
  float sx = 0, sy = 0, sz = 0, sxx = 0, syy = 0, szz = 0, sxy = 0, sxz = 0, syz = 0;
  float sxxx = 0, syyy = 0, szzz = 0, sxyy = 0, sxzz = 0, sxxy = 0, syzz = 0, sxxz = 0, syyz = 0;
  for (int i = 0; i < n; ++i) {
    const float x = points[i][0], y = points[i][1], z = points[i][2];
    sx += x;
    sy += y;
    sz += z;
    sxx += x * x;
    syy += y * y;
    szz += z * z;
    sxy += x * y;
    sxz += x * z;
    syz += y * z;
    sxxx += x * x * x;
    syyy += y * y * y;
    szzz += z * z * z;
    sxyy += x * y * y;
    sxzz += x * z * z;
    sxxy += x * x * y;
    syzz += y * z * z;
    sxxz += x * x * z;
    syyz += y * y * z;
  }
  const float fn = static_cast<float>(n);
  mat3f s;
  s(0, 0) = sxx - sx * sx / fn;
  s(1, 1) = syy - sy * sy / fn;
  s(2, 2) = szz - sz * sz / fn;
  s(0, 1) = s(1, 0) = sxy - sx * sy / fn;
  s(0, 2) = s(2, 0) = sxz - sx * sz / fn;
  s(1, 2) = s(2, 1) = syz - sy * sz / fn;
  const float q = sxx + syy + szz;
  const vec3f t{{(sxxx - sx * q / fn + sxyy + sxzz) / 2.0f, (syyy - sy * q / fn + sxxy + syzz) / 2.0f,
                 (szzz - sz * q / fn + sxxz + syyz) / 2.0f}};
  const float det = determ_a_r(s);
  if (std::abs(det) <= 1.0e-4f) {
    math3d_fail("Determinant is singular to calculate Centroid point");
    return;
  }
  centroid = cramer(s, t, det);
  baricentre = vec3f{{sx, sy, sz}} / fn;
}

void get_plane_from_3points(const vec3f& p1, const vec3f& p2, const vec3f& p3, float& a, float& b, float& c,
                            float& d) {
  const vec3f nv = cross_product_sp(p2 - p1, p3 - p1);
  const vec3f m = nv / length(nv);
  a = m[0];
  b = m[1];
  c = m[2];
  d = -dot(m, p2);
}

// ---------------------------------------------------------------------------
// Least-squares plane
// ---------------------------------------------------------------------------

namespace {

constexpr float smallest_normal_sp = std::numeric_limits<float>::min();

enum class pass_status { ok, bad_discriminant, bad_weights, no_plane };

// One draw of the sign generator: three 4-byte reals carried over between
// calls. Returns -1 or +1.
float next_sign(plane_sign_generator& signs) {
  float (&g)[3] = signs.plane_sign_state;
  float v = (g[0] + g[1]) + g[2];
  if (g[1] < 5.0e7f) v += 1357.0f;
  if (v >= 1.0e8f) v -= 1.0e8f;
  if (v >= 1.0e8f) v -= 1.0e8f;
  g[0] = g[1];
  g[1] = g[2];
  g[2] = v;
  return v < 5.0e7f ? -1.0f : 1.0f;
}

// Smallest eigenvalue of the scatter matrix as a root of its characteristic
// polynomial, and the normal it gives.
pass_status starting_normal(const mat3f& a, vec3f& m0) {
  const auto row_tiny = [&a](int i) {
    return std::abs(a(i, 0)) <= smallest_normal_sp && std::abs(a(i, 1)) <= smallest_normal_sp &&
           std::abs(a(i, 2)) <= smallest_normal_sp;
  };
  // All points share one coordinate: the plane is normal to that axis.
  for (int i = 0; i < 3; ++i)
    if (row_tiny(i)) {
      m0 = {};
      m0[i] = 1.0f;
      return pass_status::ok;
    }
  const float sxx = a(0, 0), syy = a(1, 1), szz = a(2, 2), sxy = a(0, 1), sxz = a(0, 2), syz = a(1, 2);
  const float tr = sxx + syy + szz;
  const float c2 = (sxx * syy - sxy * sxy) + (sxx * szz - sxz * sxz) + (syy * szz - syz * syz);
  const float det = determ_a_r(a);
  const auto p = [&](float mu) { return -mu * mu * mu + tr * mu * mu - c2 * mu + det; };
  const auto dp = [&](float mu) { return -3.0f * mu * mu + 2.0f * tr * mu - c2; };
  float mu = 0.0f;
  if (std::abs(det) >= eps) {
    const float disc = c2 * c2 - 4.0f * det * tr;
    if (disc < 0.0f) return pass_status::bad_discriminant;
    mu = (c2 - std::sqrt(disc)) / (2.0f * tr);
    // Newton's steps; 4-byte arithmetic may never reach |p| <= eps on large
    // coordinates, so the steps are bounded and the last root is kept.
    if (std::abs(mu) >= eps) {
      for (int step = 0; step < 100; ++step) {
        const float pm = p(mu), dpm = dp(mu);
        if (dpm == 0.0f) break;
        mu = mu - pm / dpm;
        if (std::abs(pm) <= eps) break;
      }
    }
  }
  m0 = {{sxz * (syy - mu) - sxy * syz, syz * (sxx - mu) - sxy * sxz, sxy * sxy - (sxx - mu) * (syy - mu)}};
  const float len = std::sqrt(dot(m0, m0));
  if (!(len > 0.0f) || !std::isfinite(len)) return pass_status::no_plane;
  m0 = m0 / len;
  return pass_status::ok;
}

// One fit of the plane m . X = dist to the points x with sigmas s.
pass_status fit_pass(std::span<const vec3f> x, std::span<const vec3f> s, std::vector<float>& w, vec3f& m,
                     float& dist) {
  const std::size_t n = x.size();
  if (n == 3) {
    const vec3f nv = cross_product_sp(x[1] - x[0], x[2] - x[0]);
    const float nn = length(nv);
    if (!(nn > 0.0f)) return pass_status::no_plane;
    m = nv / nn;
    dist = dot(x[0], cross_product_sp(x[1], x[2])) / nn;
    return pass_status::ok;
  }
  const float fn = static_cast<float>(n);
  vec3f mean{};
  for (const auto& p : x) mean += p;
  mean = mean / fn;
  mat3f a;
  for (const auto& p : x) {
    const vec3f d = p - mean;
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) a(j, k) += d[j] * d[k];
  }
  const pass_status st = starting_normal(a, m);
  if (st != pass_status::ok) return st;

  // Weighted refinement by inverse iteration on the weighted scatter matrix.
  bool done = false;
  vec3f wmean{};
  for (int it = 0; it < 201 && !done; ++it) {
    float wsum = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
      const float q = (m[0] * s[i][0]) * (m[0] * s[i][0]) + (m[1] * s[i][1]) * (m[1] * s[i][1]) +
                      (m[2] * s[i][2]) * (m[2] * s[i][2]);
      // A point without uncertainty along the normal has no finite weight.
      if (!(q > 0.0f)) return pass_status::bad_weights;
      w[i] = 1.0f / q;
      wsum += w[i];
    }
    const float wbar = wsum / fn;
    float sw = 0.0f;
    vec3f swx{};
    mat3f swxx;
    for (std::size_t i = 0; i < n; ++i) {
      w[i] /= wbar;
      sw += w[i];
      for (int j = 0; j < 3; ++j) {
        swx[j] += w[i] * x[i][j];
        for (int k = 0; k < 3; ++k) swxx(j, k) += w[i] * x[i][j] * x[i][k];
      }
    }
    mat3f sm;
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) sm(j, k) = swxx(j, k) - swx[j] * swx[k] / sw;
    wmean = swx / sw;
    const float dets = determ_a_r(sm);
    if (std::abs(dets) <= eps / 10.0f) {
      dist = dot(m, mean);
      return pass_status::ok;
    }
    vec3f mn = invert_sp(sm) * m;
    mn = mn / std::sqrt(dot(mn, mn));
    done = true;
    for (int k = 0; k < 3; ++k)
      if (!(std::abs(std::abs(mn[k]) - std::abs(m[k])) < eps)) done = false;
    m = mn;
  }
  // Converged, or the last iterate after 201 rounds: the distance comes from
  // the weighted mean either way.
  dist = dot(m, wmean);
  return pass_status::ok;
}

}  // namespace

void get_plane_from_points(int n, std::span<const vec3f> points, std::span<const vec3f> sigmas,
                           std::array<float, 4>& plane, plane_sign_generator& signs,
                           std::array<float, 4>* plane_sigmas, std::string_view mode,
                           const mat3f* metric) {
  init_err_math3d();
  plane = {};
  if (plane_sigmas) *plane_sigmas = {};
  n = used_points(n, points.size());
  n = used_points(n, sigmas.size());
  if (n < 3) {
    math3d_fail("The number of Points is less than 3!");
    return;
  }
  const std::size_t nn = static_cast<std::size_t>(n);
  std::vector<vec3f> x0(points.begin(), points.begin() + n);
  std::vector<vec3f> s(sigmas.begin(), sigmas.begin() + n);
  const std::size_t first = mode.find_first_not_of(' ');
  const char key = first == std::string_view::npos ? ' ' : mode[first];
  if (key == 'F' || key == 'f') {
    if (!metric) {
      math3d_fail("You need pass the Metric array to convert Fractional to Orthogonal coordinates!");
      return;
    }
    mat3f abs_metric;
    for (int k = 0; k < 9; ++k) abs_metric.a[k] = std::abs(metric->a[k]);
    for (std::size_t i = 0; i < nn; ++i) {
      x0[i] = *metric * x0[i];
      s[i] = abs_metric * s[i];
    }
  }

  std::vector<vec3f> x = x0;
  std::vector<float> w(nn);
  vec3f m0{};
  float d0 = 0.0f;
  float sums[4] = {};
  const float small = eps / 10.0f;
  for (int pass = 0; pass <= 200; ++pass) {
    vec3f m;
    float dist = 0.0f;
    const pass_status st = fit_pass(x, s, w, m, dist);
    if (st != pass_status::ok) {
      if (st == pass_status::bad_discriminant)
        math3d_fail("Error in Get_Plane_From_Points Procedure!");
      else if (st == pass_status::bad_weights)
        math3d_fail("Zero sigmas along the plane normal: the points have no finite weights!");
      else
        math3d_fail("Imposible to define a Plane with the given points!");
      return;
    }
    if (!(std::isfinite(m[0]) && std::isfinite(m[1]) && std::isfinite(m[2]) && std::isfinite(dist))) {
      math3d_fail("Imposible to define a Plane with the given points!");
      return;
    }
    if (pass == 0) {
      m0 = m;
      d0 = dist;
    } else if (dot(m, m0) < 0.0f) {
      // The normal's sign is arbitrary: on nearly exact planes the rounding of
      // the weighted scatter matrix can flip it from one pass to the next.
      // Compared unturned, a flip would count as a change of 2 in the normal.
      m = -m;
      dist = -dist;
    }
    for (int k = 0; k < 3; ++k) {
      const float diff = std::abs(m[k] - m0[k]);
      if (diff > small) sums[k] += diff * diff;
    }
    const float dd = std::abs(dist - d0);
    if (dd > small) sums[3] += dd * dd;
    if (pass < 200) {
      for (std::size_t i = 0; i < nn; ++i)
        for (int k = 0; k < 3; ++k) {
          const float sign = next_sign(signs);
          x[i][k] = sign < 0.0f ? x0[i][k] - 0.001f * s[i][k] : x0[i][k] + 0.001f * s[i][k];
        }
    }
  }
  plane = {m0[0], m0[1], m0[2], -d0};
  if (plane_sigmas) {
    // 1000 / sqrt(200): undoes the 0.001 scale over the 200 perturbed passes.
    constexpr float scale = 70.71067810058594f;
    for (int k = 0; k < 4; ++k) (*plane_sigmas)[k] = sums[k] > 1.0e-8f ? std::sqrt(sums[k]) * scale : 0.0f;
  }
}

}  // namespace vorx

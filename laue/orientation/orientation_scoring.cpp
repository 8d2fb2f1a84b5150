// laue/orientation/orientation_scoring.cpp: the scorer of a candidate
// orientation, the fit of its rotation to the spots it indexes and the
// share of the spots chance indexes (orientation_scoring.hpp).
//
// The scoring of a candidate tests the detector position of a spot only
// when its nearest row is already close in angle: the rows about each spot
// come from one kernel over the lane width (turn_vote_kernels.hpp).
#include "laue/orientation/orientation_scoring.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_3d.hpp"

namespace tessaryne::orient_detail {

namespace {

// The share of the list a crystal explains at the least for the sequential
// confirmation to keep its candidate, and how unlikely losing such a
// candidate may be (natural logarithm).
constexpr double crystal_share = 0.5;
constexpr double log_doubt = -6.9;  // 1e-3

// A spot whose distance from its row exceeds this many times the median
// distance of the spots indexed stands out from them: for positions
// spread evenly or as a normal law, a true spot is rarely that far, while a
// spurious spot that fell within dmmtol is anywhere in it.
constexpr float outlier_factor = 2.5f;

// The nearest rotation to a matrix that is one up to rounding (the polar
// factor, by Newton's iteration U <- (U + U^-T) / 2).
vorx::mat3d nearest_rotation(vorx::mat3d u) {
  for (int it = 0; it < 3; ++it) u = 0.5 * (u + transpose(vorx::invert_dp(u)));
  return u;
}

// The solution w of the normal equations a w = r of a fit of three
// angles; false when a is singular (the data fix no turn about some axis).
bool solve_normal(const double (&a)[3][3], const double (&r)[3], vorx::vec3d& w) {
  vorx::mat3d am;
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q) am(p, q) = a[p][q];
  const double det = am(0, 0) * (am(1, 1) * am(2, 2) - am(1, 2) * am(2, 1)) -
                     am(0, 1) * (am(1, 0) * am(2, 2) - am(1, 2) * am(2, 0)) +
                     am(0, 2) * (am(1, 0) * am(2, 1) - am(1, 1) * am(2, 0));
  if (!(std::fabs(det) > 1.0e-12 * std::pow(am(0, 0) + am(1, 1) + am(2, 2), 3.0))) return false;
  w = vorx::invert_dp(am) * vorx::vec3d{{r[0], r[1], r[2]}};
  return true;
}

// The least-squares fit of the rotation to the positions (mm) of the spots
// in use, each with its row of hkl: Gauss-Newton on a small turn w of the
// orientation, the derivatives of the positions taken by differences. The
// spots' errors are errors of position, so this is the closest fit they
// allow, where a fit on directions weights a spot by how fast its
// direction turns across the detector.
bool fit_on_detector(const orient_tables& t, const candidate_scorer& scorer, const std::vector<observed_spot>& spots,
                     const std::vector<int32_t>& hkl, const std::vector<char>& use, vorx::mat3f& ub) {
  constexpr double step = 2.0e-4;  // radians
  vorx::mat3d u = nearest_rotation(ub.as<double>() * t.b_inv.as<double>());
  const vorx::mat3d b = t.b.as<double>();
  for (int it = 0; it < 3; ++it) {
    double a[3][3] = {}, r[3] = {};
    int32_t used = 0;
    vorx::mat3f turned[3];
    for (int p = 0; p < 3; ++p) {
      vorx::vec3d w{};
      w[p] = step;
      turned[p] = (rotation_of(w) * u * b).as<float>();
    }
    const vorx::mat3f now = (u * b).as<float>();
    for (std::size_t k = 0; k < spots.size(); ++k) {
      if (!use[k]) continue;
      const int32_t* h = &hkl[3 * k];
      float x = 0.0f, z = 0.0f;
      if (!scorer.place(now, h, x, z)) continue;
      double j[2][3];
      bool ok = true;
      for (int p = 0; p < 3 && ok; ++p) {
        float xp = 0.0f, zp = 0.0f;
        ok = scorer.place(turned[p], h, xp, zp);
        j[0][p] = (static_cast<double>(xp) - x) / step;
        j[1][p] = (static_cast<double>(zp) - z) / step;
      }
      if (!ok) continue;
      const double res[2] = {static_cast<double>(spots[k].x) - x, static_cast<double>(spots[k].z) - z};
      for (int p = 0; p < 3; ++p) {
        for (int q = 0; q < 3; ++q) a[p][q] += j[0][p] * j[0][q] + j[1][p] * j[1][q];
        r[p] += j[0][p] * res[0] + j[1][p] * res[1];
      }
      ++used;
    }
    if (used < 3) return false;
    vorx::vec3d w{};
    if (!solve_normal(a, r, w)) return false;
    // A step beyond a tenth of a degree is no refinement of a fit.
    if (!(vorx::dot(w, w) < 3.0e-6)) return false;
    u = rotation_of(w) * u;
    if (vorx::dot(w, w) < 1.0e-16) break;
  }
  ub = (nearest_rotation(u) * b).as<float>();
  return true;
}

// Rotations spread over all rotations, always the same: the chance a
// crystal unrelated to the spots has of indexing them is measured on them.
constexpr int32_t chance_rotations = 16;

// How far (radians) the scattered beam turns when the spot moves by one
// millimetre across the detector, the larger of the two directions; the
// detector distance where the geometry gives none.
float turn_per_mm(const laue_diffractometer_type& ldiff, float x, float z, const vorx::vec3f& kf) {
  constexpr float step = 0.5f;  // mm
  float most = 0.0f;
  for (int axis = 0; axis < 2; ++axis) {
    float g = 0.0f, nu = 0.0f;
    get_gam_nu_from_xz(ldiff, axis == 0 ? x + step : x, axis == 0 ? z : z + step, g, nu, nullptr, true);
    const vorx::vec3f moved = scattered_direction(g, nu);
    const vorx::vec3f c = vorx::cross_product(kf, moved);
    most = std::max(most, std::atan2(std::sqrt(vorx::dot(c, c)), vorx::dot(kf, moved)) / step);
  }
  const float plain = 1.0f / std::max(ldiff.dist, 1.0f);
  // A kind of detector without a surface gives no turn, or one far off.
  return most > 0.1f * plain && most < 10.0f * plain ? most : plain;
}

}  // namespace

uint32_t present_harmonics(const int32_t c[3], const vorx::space_group_type& spg, uint32_t wanted) {
  uint32_t bits = 0;
  for (int32_t n = 1; n <= 32; ++n) {
    const uint32_t bit = 1u << (n - 1);
    if ((wanted & bit) == 0u) continue;
    if (!vorx::hkl_absenti(vorx::vec3i{{n * c[0], n * c[1], n * c[2]}}, spg)) bits |= bit;
  }
  return bits;
}

uint32_t harmonics_above(float d1, float d_lim) {
  if (!(d_lim > 0.0f)) return 0xffffffffu;
  const float top = std::floor(d1 / d_lim + 1.0e-4f);
  if (top >= 32.0f) return 0xffffffffu;
  if (top < 1.0f) return 0u;
  return (1u << static_cast<uint32_t>(top)) - 1u;
}

prepared_spots prepare(const laue_diffractometer_type& ldiff, const laue_ref_list_type& spots, float dmmtol) {
  prepared_spots p;
  const int32_t n = std::min<int32_t>(spots.count, static_cast<int32_t>(spots.reflections.size()));
  for (int32_t i = 1; i <= n; ++i) {
    const laue_ref_type& r = spots.reflection(i);
    if (!std::isfinite(r.x) || !std::isfinite(r.z)) {
      p.failure = " Spot " + std::to_string(i) + " has no valid position (x, z) on the detector";
      return p;
    }
    vorx::vec3f v = r.scattering_vector;
    if (!(vorx::dot(v, v) > 0.0f) || !std::isfinite(vorx::dot(v, v))) {
      laue_ref_type c = r;
      c.status = laue_status_on_detector;
      calc_spherical_angles_from_xz(ldiff, c, true);
      v = c.scattering_vector;
    }
    observed_spot o;
    o.dir = unit(v);
    // The direct beam, or a point no beam scattered towards, gives no row.
    if (!(vorx::dot(o.dir, o.dir) > 0.5f) || !(o.dir[1] < -1.0e-4f)) {
      p.skipped.push_back(i);
      continue;
    }
    o.kf = reflected(o.dir);
    o.x = r.x;
    o.z = r.z;
    o.sin_t = -o.dir[1];
    o.turn_per_mm = turn_per_mm(ldiff, r.x, r.z, o.kf) / (2.0f * o.sin_t);
    const float cone = std::min(1.02f * dmmtol * o.turn_per_mm, 0.5f);
    o.cos_cone = std::cos(cone);
    o.sin_cone = std::sin(cone);
    o.tan2_loose = 1.02f * std::tan(cone) * std::tan(cone) + 1.0e-10f;
    p.obs.push_back(o);
    p.number.push_back(i);
  }
  return p;
}

// ---------------------------------------------------------------------------
// The scorer
// ---------------------------------------------------------------------------

void candidate_scorer::score(const vorx::mat3f& ub, score_result& out) const {
  out.count = 0;
  out.sumsq = 0.0f;
  out.tol2 = tol2_;
  out.hkl.assign(3 * spots_.size(), 0);
  out.d2.assign(spots_.size(), 0.0f);
  const vorx::mat3f ub_inv = vorx::invert_sp(ub);
  for (std::size_t k = 0; k < spots_.size(); ++k) {
    float d2 = 0.0f;
    int32_t h[3] = {0, 0, 0};
    if (!index_spot(ub, ub_inv, spots_[k], h, d2)) continue;
    ++out.count;
    out.sumsq += d2;
    out.d2[k] = d2;
    for (int i = 0; i < 3; ++i) out.hkl[3 * k + static_cast<std::size_t>(i)] = h[i];
  }
}

int32_t candidate_scorer::count(const vorx::mat3f& ub, int32_t bar) const {
  const vorx::mat3f ub_inv = vorx::invert_sp(ub);
  const auto n = static_cast<int32_t>(spots_.size());
  int32_t found = 0;
  for (int32_t k = 0; k < n; ++k) {
    if (found + (n - k) < bar) return -1;
    float d2 = 0.0f;
    int32_t h[3];
    if (index_spot(ub, ub_inv, spots_[static_cast<std::size_t>(k)], h, d2)) ++found;
  }
  return found < bar ? -1 : found;
}

bool candidate_scorer::confirms(const vorx::mat3f& ub, int32_t a, int32_t b, int32_t bar, double p) const {
  const vorx::mat3f ub_inv = vorx::invert_sp(ub);
  const auto n = static_cast<int32_t>(spots_.size());
  const double p0 = std::clamp(p, 0.01, 0.3);
  const double on_hit = std::log(crystal_share / p0), on_miss = std::log((1.0 - crystal_share) / (1.0 - p0));
  double llr = 0.0;
  int32_t found = 2, left = n - 2;
  for (int32_t k = 0; k < n; ++k) {
    if (k == a || k == b) continue;
    if (found + left < bar || llr < log_doubt) return false;
    --left;
    float d2 = 0.0f;
    int32_t h[3];
    if (index_spot(ub, ub_inv, spots_[static_cast<std::size_t>(k)], h, d2)) {
      ++found;
      llr += on_hit;
    } else {
      llr += on_miss;
    }
  }
  return found >= bar;
}

bool candidate_scorer::near_table_row(const vorx::mat3f& ub, const vorx::mat3f& ub_inv, int32_t k,
                                      const std::vector<char>& can_be) const {
  const observed_spot& sp = spots_[static_cast<std::size_t>(k)];
  spot_rows_out rows;
  if (!rows_about(ub, ub_inv, sp, t_.maxind, rows)) return false;
  const int32_t m = t_.maxind, side = 2 * m + 1;
  for (uint32_t lanes = rows.near; lanes != 0u; lanes &= lanes - 1u) {
    const int l = std::countr_zero(lanes);
    const int32_t c[3] = {rows.c[0][l], rows.c[1][l], rows.c[2][l]};
    const int32_t at = t_.slot[static_cast<std::size_t>(((c[0] + m) * side + (c[1] + m)) * side + (c[2] + m))];
    if (at < 0 || !can_be[static_cast<std::size_t>(at)] || !(rows.q[1][l] < 0.0f)) continue;
    const float qn = std::sqrt(rows.qq[l]);
    const vorx::vec3f q{{rows.q[0][l] / qn, rows.q[1][l] / qn, rows.q[2][l] / qn}};
    float x = 0.0f, z = 0.0f;
    if (!calc_laue_xz_position_kf(setup_, reflected(q), x, z)) continue;
    if ((x - sp.x) * (x - sp.x) + (z - sp.z) * (z - sp.z) <= tol2_) return true;
  }
  return false;
}

bool candidate_scorer::place(const vorx::mat3f& ub, const int32_t h[3], float& x, float& z) const {
  const vorx::vec3f q = ub * as_vec(h);
  const float qn = std::sqrt(vorx::dot(q, q));
  if (!(qn > 0.0f) || !(q[1] < 0.0f)) return false;
  return calc_laue_xz_position_kf(setup_, reflected(q / qn), x, z);
}

bool candidate_scorer::index_spot(const vorx::mat3f& ub, const vorx::mat3f& ub_inv, const observed_spot& sp,
                                  int32_t h[3], float& d2) const {
  spot_rows_out rows;
  if (!rows_about(ub, ub_inv, sp, index_limit_, rows)) return false;
  float best_cos = sp.cos_cone;
  int32_t best = -1;
  for (uint32_t lanes = rows.near; lanes != 0u; lanes &= lanes - 1u) {
    const int l = std::countr_zero(lanes);
    const float qq = rows.qq[l], qd = rows.qd[l];
    // cos > best_cos without the root: both sides are positive.
    if (!(qd * qd > best_cos * best_cos * qq)) continue;
    const int32_t c[3] = {rows.c[0][l], rows.c[1][l], rows.c[2][l]};
    // A multiple of a row met at a smaller m is that row again.
    if (!coprime(c)) continue;
    const float qn = std::sqrt(qq);
    if (strict_ && !reachable(c, qn, sp.sin_t)) continue;
    best_cos = qd / qn;
    best = l;
  }
  if (best < 0) return false;
  const float qn = std::sqrt(rows.qq[best]);
  const vorx::vec3f best_q{{rows.q[0][best] / qn, rows.q[1][best] / qn, rows.q[2][best] / qn}};
  if (!(best_q[1] < 0.0f)) return false;
  for (int i = 0; i < 3; ++i) h[i] = rows.c[i][best];
  float x = 0.0f, z = 0.0f;
  if (!calc_laue_xz_position_kf(setup_, reflected(best_q), x, z)) return false;
  d2 = (x - sp.x) * (x - sp.x) + (z - sp.z) * (z - sp.z);
  return d2 <= tol2_;
}

bool candidate_scorer::rows_about(const vorx::mat3f& ub, const vorx::mat3f& ub_inv, const observed_spot& sp,
                                  int32_t limit, spot_rows_out& rows) const {
  const vorx::vec3f f = ub_inv * sp.dir;
  const float fm = std::max({std::fabs(f[0]), std::fabs(f[1]), std::fabs(f[2])});
  if (!(fm > 0.0f)) return false;
  spot_rows_args a;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) a.ub[i + 3 * j] = ub(i, j);
  for (int i = 0; i < 3; ++i) {
    a.g[i] = f[i] / fm;
    a.dir[i] = sp.dir[i];
  }
  a.inv_fm = 1.0f / fm;
  a.tan2_loose = sp.tan2_loose;
  a.cos_cone = sp.cos_cone;
  a.limit = limit;
  kernels_.spot_rows(a, rows);
  return true;
}

bool candidate_scorer::reachable(const int32_t c[3], float qn, float sin_t) const {
  const uint32_t band = harmonics_in_band(ldiff_, 1.0f / qn, sin_t);
  if (band == 0u) return false;
  const int32_t lim = t_.index_limit;
  if (std::abs(c[0]) <= lim && std::abs(c[1]) <= lim && std::abs(c[2]) <= lim && !t_.cube_harmonics.empty()) {
    const int32_t side = 2 * lim + 1;
    const auto at = static_cast<std::size_t>(((c[0] + lim) * side + (c[1] + lim)) * side + (c[2] + lim));
    if ((t_.cube_harmonics[at] & band) != 0u) return true;
    // Harmonics beyond those the tables took (another instrument's band).
    const uint32_t beyond = band & ~harmonics_above(1.0f / qn, t_.d_limit);
    return beyond != 0u && present_harmonics(c, t_.spg, beyond) != 0u;
  }
  return present_harmonics(c, t_.spg, band) != 0u;
}

bool candidate_scorer::coprime(const int32_t c[3]) const {
  const int32_t lim = t_.index_limit;
  if (std::abs(c[0]) <= lim && std::abs(c[1]) <= lim && std::abs(c[2]) <= lim && !t_.cube_coprime.empty()) {
    const int32_t side = 2 * lim + 1;
    return t_.cube_coprime[static_cast<std::size_t>(((c[0] + lim) * side + (c[1] + lim)) * side + (c[2] + lim))] != 0;
  }
  return gcd3(c[0], c[1], c[2]) == 1;
}

// ---------------------------------------------------------------------------
// The fit of an orientation to its spots
// ---------------------------------------------------------------------------

vorx::mat3d rotation_of(const vorx::vec3d& w) {
  const double a = std::sqrt(vorx::dot(w, w));
  vorx::mat3d r = vorx::mat3d::identity();
  if (!(a > 0.0)) return r;
  const vorx::vec3d n = w / a;
  const double c = std::cos(a), s = std::sin(a);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = (1.0 - c) * n[i] * n[j] + (i == j ? c : 0.0);
  r(0, 1) -= s * n[2];
  r(0, 2) += s * n[1];
  r(1, 0) += s * n[2];
  r(1, 2) -= s * n[0];
  r(2, 0) -= s * n[1];
  r(2, 1) += s * n[0];
  return r;
}

bool fit_rotation(const orient_tables& t, const std::vector<observed_spot>& spots, const std::vector<int32_t>& hkl,
                  const std::vector<char>& use, vorx::mat3f& ub) {
  std::vector<vorx::vec3d> bh;
  std::vector<vorx::vec3d> kf;
  for (std::size_t k = 0; k < spots.size(); ++k) {
    if (!use[k]) continue;
    const int32_t* h = &hkl[3 * k];
    bh.push_back(t.b.as<double>() * vorx::vec3d{{double(h[0]), double(h[1]), double(h[2])}});
    kf.push_back(spots[k].kf.as<double>());
  }
  if (bh.size() < 3) return false;
  vorx::mat3d u = nearest_rotation(ub.as<double>() * t.b_inv.as<double>());
  for (int it = 0; it < 4; ++it) {
    double a[3][3] = {}, r[3] = {};
    for (std::size_t k = 0; k < bh.size(); ++k) {
      vorx::vec3d n = u * bh[k];
      n = n / std::sqrt(vorx::dot(n, n));
      const vorx::vec3d kc{{-2.0 * n[1] * n[0], 1.0 - 2.0 * n[1] * n[1], -2.0 * n[1] * n[2]}};
      const vorx::vec3d res = kf[k] - kc;
      // A = n ki^T + n_y I; J = 2 A [n]x, with [n]x w = n x w.
      vorx::mat3d am{};
      for (int i = 0; i < 3; ++i) {
        am(i, 1) += n[i];
        am(i, i) += n[1];
      }
      vorx::mat3d nx{};
      nx(0, 1) = -n[2];
      nx(0, 2) = n[1];
      nx(1, 0) = n[2];
      nx(1, 2) = -n[0];
      nx(2, 0) = -n[1];
      nx(2, 1) = n[0];
      const vorx::mat3d j = 2.0 * (am * nx);
      for (int p = 0; p < 3; ++p) {
        for (int q = 0; q < 3; ++q)
          for (int i = 0; i < 3; ++i) a[p][q] += j(i, p) * j(i, q);
        for (int i = 0; i < 3; ++i) r[p] += j(i, p) * res[i];
      }
    }
    vorx::vec3d w{};
    // Directions that fix no rotation about some axis: nothing to fit.
    if (!solve_normal(a, r, w)) return false;
    u = rotation_of(w) * u;
    if (vorx::dot(w, w) < 1.0e-18) break;
  }
  ub = (nearest_rotation(u) * t.b.as<double>()).as<float>();
  return true;
}

float median_of(std::vector<float>& v) {
  if (v.empty()) return 0.0f;
  const std::size_t h = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h), v.end());
  return v[h];
}

void fit_to_spots(const orient_tables& t, const candidate_scorer& scorer, const std::vector<observed_spot>& spots,
                  vorx::mat3f& ub, score_result& sc) {
  scorer.score(ub, sc);
  std::vector<char> use(spots.size(), 0), last;
  std::vector<int32_t> last_rows;
  std::vector<float> dist;
  for (int round = 0; round < 8; ++round) {
    dist.clear();
    for (std::size_t k = 0; k < spots.size(); ++k)
      if (sc.indexes(k)) dist.push_back(std::sqrt(sc.d2[k]));
    const float cut = std::max(outlier_factor * median_of(dist), outlier_floor);
    for (std::size_t k = 0; k < spots.size(); ++k) use[k] = sc.indexes(k) && std::sqrt(sc.d2[k]) <= cut;
    // Settled when the spots fitted and their rows are those of the last
    // fit; the same spots on other rows (a start a few tenths of a degree
    // off meets neighbouring rows of a long cell) are fitted again.
    if (use == last && sc.hkl == last_rows) break;
    vorx::mat3f fitted = ub;
    if (!fit_rotation(t, spots, sc.hkl, use, fitted)) break;
    // Then on the positions.
    vorx::mat3f on_detector = fitted;
    if (fit_on_detector(t, scorer, spots, sc.hkl, use, on_detector)) fitted = on_detector;
    score_result next;
    scorer.score(fitted, next);
    // The fit may lose a spot that only chance put within the tolerance;
    // one that loses many has gone astray.
    if (next.count < sc.count - std::max(2, sc.count / 10)) break;
    last_rows = sc.hkl;
    ub = fitted;
    sc = std::move(next);
    last = use;
  }
}

// ---------------------------------------------------------------------------
// Chance
// ---------------------------------------------------------------------------

float chance_share(const orient_tables& t, const candidate_scorer& scorer) {
  if (scorer.size() == 0) return 0.0f;
  uint64_t state = 0x9e3779b97f4a7c15ull;
  const auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  int64_t total = 0;
  for (int32_t k = 0; k < chance_rotations; ++k) {
    // A unit quaternion spread evenly over the sphere of quaternions.
    const double u1 = next(), u2 = 2.0 * vorx::pi * next(), u3 = 2.0 * vorx::pi * next();
    const double a = std::sqrt(1.0 - u1), b = std::sqrt(u1);
    const double w = a * std::sin(u2), x = a * std::cos(u2), y = b * std::sin(u3), z = b * std::cos(u3);
    vorx::mat3d r;
    r(0, 0) = 1 - 2 * (y * y + z * z);
    r(0, 1) = 2 * (x * y - z * w);
    r(0, 2) = 2 * (x * z + y * w);
    r(1, 0) = 2 * (x * y + z * w);
    r(1, 1) = 1 - 2 * (x * x + z * z);
    r(1, 2) = 2 * (y * z - x * w);
    r(2, 0) = 2 * (x * z - y * w);
    r(2, 1) = 2 * (y * z + x * w);
    r(2, 2) = 1 - 2 * (x * x + y * y);
    total += std::max(scorer.count((r * t.b.as<double>()).as<float>(), 0), 0);
  }
  return static_cast<float>(static_cast<double>(total) /
                            (static_cast<double>(chance_rotations) * static_cast<double>(scorer.size())));
}

double log10_tail(int32_t k, int32_t n, double p) {
  if (k <= 0) return 0.0;
  if (k > n) return -std::numeric_limits<double>::infinity();
  p = std::clamp(p, 1.0e-6, 1.0 - 1.0e-6);
  const double lp = std::log(p), lq = std::log1p(-p);
  double top = -std::numeric_limits<double>::infinity();
  std::vector<double> terms;
  for (int32_t j = k; j <= n; ++j) {
    const double t = std::lgamma(n + 1.0) - std::lgamma(j + 1.0) - std::lgamma(n - j + 1.0) + j * lp + (n - j) * lq;
    terms.push_back(t);
    top = std::max(top, t);
  }
  double sum = 0.0;
  for (double t : terms) sum += std::exp(t - top);
  return (top + std::log(sum)) / std::log(10.0);
}

std::string fixed(float v, int d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", d, static_cast<double>(v));
  return buf;
}

}  // namespace tessaryne::orient_detail

// laue/orientation/orientation_search.cpp: the orientation from the
// observed spots by matching angles between their scattering directions
// with angles between rows of the reciprocal lattice.
//
// The work is bounded in three places: the rows and their pair table are
// built once per crystal, a match is a range of the sorted table, and the
// scoring of a candidate tests the detector position of a spot only when its
// nearest row is already close in angle.
#include "laue/orientation/orientation_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "laue/geometry/laue_spots.hpp"
#include "vorx/reflections/geometry_sxtal.hpp"
#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"

namespace tessaryne {

namespace {

constexpr std::string_view msg_no_solution = " No solution has been found! change the conditions ... think! ";
constexpr std::string_view msg_cap = "Maximum number of solution reached";

// Two solutions closer than this (degrees, up to the Laue class) are one.
constexpr float same_solution_deg = 1.0f;
// The largest index of a row that may index a spot when the instrument
// gives no resolution, and the most ever tried (each index is one more
// rounding per spot and candidate).
constexpr int32_t default_index_limit = 6;
constexpr int32_t max_index_limit = 16;
// At least this many spots make a solution: the two orienting spots and one
// that confirms them.
constexpr int32_t min_indexed = 3;
// Beyond this the pair table of a triclinic crystal outgrows memory.
constexpr std::size_t max_pairs = 20000000;

// The largest common divisor of three indices, 0 for three zeros.
int32_t gcd3(int32_t a, int32_t b, int32_t c) { return std::abs(vorx::pgcd(vorx::pgcd(a, b), c)); }

vorx::vec3f unit(const vorx::vec3f& v) {
  const float len = std::sqrt(vorx::dot(v, v));
  return len > 0.0f ? v / len : vorx::vec3f{};
}

vorx::vec3f as_vec(const int32_t c[3]) {
  return {{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])}};
}

// Bits of the harmonics n h (n <= 32) that the group does not extinguish;
// only those in wanted are looked at.
uint32_t present_harmonics(const int32_t c[3], const vorx::space_group_type& spg, uint32_t wanted = 0xffffffffu) {
  uint32_t bits = 0;
  for (int32_t n = 1; n <= 32; ++n) {
    const uint32_t bit = 1u << (n - 1);
    if ((wanted & bit) == 0u) continue;
    if (!vorx::hkl_absenti(vorx::vec3i{{n * c[0], n * c[1], n * c[2]}}, spg)) bits |= bit;
  }
  return bits;
}

float det3(const vorx::mat3d& p) {
  return static_cast<float>(p(0, 0) * (p(1, 1) * p(2, 2) - p(1, 2) * p(2, 1)) -
                            p(0, 1) * (p(1, 0) * p(2, 2) - p(1, 2) * p(2, 0)) +
                            p(0, 2) * (p(1, 0) * p(2, 1) - p(1, 1) * p(2, 0)));
}

// The rotation nearest the pairs (orthogonal Procrustes): the U that
// maximises sum obs_k . U calc_k, through the SVD of sum obs_k calc_k^T.
bool best_rotation(const std::vector<vorx::vec3f>& obs, const std::vector<vorx::vec3f>& calc, vorx::mat3f& u) {
  vorx::dense_matrix<double> h(3, 3), v(3, 3);
  for (std::size_t k = 0; k < obs.size(); ++k)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) h(i, j) += static_cast<double>(obs[k][i]) * static_cast<double>(calc[k][j]);
  double w[3] = {0.0, 0.0, 0.0};
  vorx::svdcmp(h.view(), std::span<double>(w, 3), v.view());
  if (vorx::err_mathgen) return false;
  vorx::mat3d wm, vm;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      wm(i, j) = h(i, j);
      vm(i, j) = v(i, j);
    }
  // With det(W V^T) < 0 the axis of the smallest singular value turns over,
  // so that U is a rotation and never a reflection.
  int smallest = 0;
  for (int j = 1; j < 3; ++j)
    if (w[j] < w[smallest]) smallest = j;
  vorx::mat3d d = vorx::mat3d::identity();
  if (det3(wm * transpose(vm)) < 0.0f) d(smallest, smallest) = -1.0;
  u = (wm * d * transpose(vm)).as<float>();
  return true;
}

// The observed spots as the scoring needs them.
struct observed_spot {
  vorx::vec3f dir{};  // unit scattering direction
  float x = 0.0f, z = 0.0f;
  float sin_t = 0.0f;  // sine of the Bragg angle, -dir_y
};

// What one candidate indexes.
struct score_result {
  int32_t count = 0;
  float sumsq = 0.0f;
  std::vector<int32_t> hkl;  // 3 per spot, the row that indexes it (0 0 0: none)

  float rms() const { return count > 0 ? std::sqrt(sumsq / static_cast<float>(count)) : 0.0f; }
  bool better_than(const score_result& o) const { return count > o.count || (count == o.count && sumsq < o.sumsq); }
};

class candidate_scorer {
 public:
  candidate_scorer(const orient_tables& t, const laue_diffractometer_type& ldiff, const std::vector<observed_spot>& spots,
                   const indexing_conditions_type& cond)
      : t_(t), ldiff_(ldiff), setup_(ldiff), spots_(spots), tol2_(cond.dmmtol * cond.dmmtol), strict_(cond.strict),
        index_limit_(std::max(t.index_limit, 1)) {
    // A direction error delta turns the scattered beam by 2 delta, so a spot
    // within dmmtol of its row's spot is within dmmtol / dist of the row in
    // angle; rows farther off are not placed on the detector at all.
    const float dist = ldiff.dist > 0.0f ? ldiff.dist : 1.0f;
    cos_max_ = std::cos(std::min(cond.dmmtol / dist, 0.5f));
  }

  void score(const vorx::mat3f& ub, score_result& out) const {
    out.count = 0;
    out.sumsq = 0.0f;
    out.hkl.assign(3 * spots_.size(), 0);
    const vorx::mat3f ub_inv = vorx::invert_sp(ub);
    for (std::size_t k = 0; k < spots_.size(); ++k) {
      float d2 = 0.0f;
      int32_t h[3] = {0, 0, 0};
      if (!index_spot(ub, ub_inv, spots_[k], h, d2)) continue;
      ++out.count;
      out.sumsq += d2;
      for (int i = 0; i < 3; ++i) out.hkl[3 * k + static_cast<std::size_t>(i)] = h[i];
    }
  }

  // Whether one of the spots from..to - 1 other than a and b is indexed: a
  // quick test on the orienting spots before every spot is scored.
  bool confirms(const vorx::mat3f& ub, int32_t to, int32_t a, int32_t b) const {
    const vorx::mat3f ub_inv = vorx::invert_sp(ub);
    for (int32_t k = 0; k < to; ++k) {
      if (k == a || k == b) continue;
      float d2 = 0.0f;
      int32_t h[3];
      if (index_spot(ub, ub_inv, spots_[static_cast<std::size_t>(k)], h, d2)) return true;
    }
    return false;
  }

  // UB re-fitted to every direction the candidate indexes.
  bool refit(const score_result& r, vorx::mat3f& ub) const {
    std::vector<vorx::vec3f> o, c;
    for (std::size_t k = 0; k < spots_.size(); ++k) {
      const int32_t* h = &r.hkl[3 * k];
      if (h[0] == 0 && h[1] == 0 && h[2] == 0) continue;
      o.push_back(spots_[k].dir);
      c.push_back(unit(t_.b * as_vec(h)));
    }
    if (o.size() < 3) return false;
    vorx::mat3f u{};
    if (!best_rotation(o, c, u)) return false;
    ub = u * t_.b;
    return true;
  }

 private:
  // The nearest row (indices up to index_limit_) to the spot's direction,
  // placed on the detector: indexed when within the tolerance.
  bool index_spot(const vorx::mat3f& ub, const vorx::mat3f& ub_inv, const observed_spot& sp, int32_t h[3],
                  float& d2) const {
    const vorx::vec3f f = ub_inv * sp.dir;
    const float fm = std::max({std::fabs(f[0]), std::fabs(f[1]), std::fabs(f[2])});
    if (!(fm > 0.0f)) return false;
    const vorx::vec3f g = f / fm;
    float best_cos = cos_max_;
    bool found = false;
    vorx::vec3f best_q{};
    for (int32_t m = 1; m <= index_limit_; ++m) {
      int32_t c[3];
      for (int i = 0; i < 3; ++i) c[i] = static_cast<int32_t>(std::lround(static_cast<float>(m) * g[i]));
      // A multiple of a row met at a smaller m is that row again.
      if (gcd3(c[0], c[1], c[2]) != 1) continue;
      const vorx::vec3f q = ub * as_vec(c);
      const float qn = std::sqrt(vorx::dot(q, q));
      if (!(qn > 0.0f)) continue;
      const float cs = vorx::dot(q, sp.dir) / qn;
      if (!(cs > best_cos)) continue;
      if (strict_ && !reachable(c, qn, sp.sin_t)) continue;
      best_cos = cs;
      best_q = q / qn;
      for (int i = 0; i < 3; ++i) h[i] = c[i];
      found = true;
    }
    if (!found || !(best_q[1] < 0.0f)) return false;
    // The ray of the row: ki reflected on the plane normal to it.
    const vorx::vec3f kf = vorx::vec3f{{0.0f, 1.0f, 0.0f}} - (2.0f * best_q[1]) * best_q;
    float x = 0.0f, z = 0.0f;
    if (!calc_laue_xz_position_kf(setup_, kf, x, z)) return false;
    d2 = (x - sp.x) * (x - sp.x) + (z - sp.z) * (z - sp.z);
    return d2 <= tol2_;
  }

  // A harmonic of the row that the group lets through and that the band and
  // the resolution allow at the spot's Bragg angle.
  bool reachable(const int32_t c[3], float qn, float sin_t) const {
    const uint32_t band = harmonics_in_band(ldiff_, 1.0f / qn, sin_t);
    if (band == 0u) return false;
    const int32_t m = t_.maxind;
    if (std::abs(c[0]) <= m && std::abs(c[1]) <= m && std::abs(c[2]) <= m) {
      const int32_t n = 2 * m + 1;
      const int32_t at = t_.slot[static_cast<std::size_t>(((c[0] + m) * n + (c[1] + m)) * n + (c[2] + m))];
      if (at >= 0) return (t_.rows[static_cast<std::size_t>(at)].harmonics & band) != 0u;
    }
    return present_harmonics(c, t_.spg, band) != 0u;
  }

  const orient_tables& t_;
  const laue_diffractometer_type& ldiff_;
  laue_spot_setup setup_;
  const std::vector<observed_spot>& spots_;
  float tol2_ = 0.0f;
  bool strict_ = true;
  int32_t index_limit_ = default_index_limit;
  float cos_max_ = 1.0f;
};

// The ranked solutions while the search runs.
struct ranked {
  orient_solution_type sol;
  score_result score;
};

void fail(orient_solution_list& solutions, std::string& mess, std::string_view why) {
  solutions = orient_solution_list{};
  mess = why;
}

}  // namespace

uint32_t harmonics_in_band(const laue_diffractometer_type& ldiff, float d1, float sin_t) {
  float n_hi = ldiff.d_min > 0.0f ? d1 / ldiff.d_min : 32.0f;
  const float st = sin_t < 0.0f ? 1.0f : sin_t;
  if (ldiff.lambda_min > 0.0f) n_hi = std::min(n_hi, 2.0f * d1 * st / ldiff.lambda_min);
  const float n_lo = sin_t >= 0.0f && ldiff.lambda_max > 0.0f ? 2.0f * d1 * st / ldiff.lambda_max : 1.0f;
  if (!(n_hi >= 1.0f) || !(n_lo <= 32.0f)) return 0u;
  const int32_t lo = std::max(1, static_cast<int32_t>(std::ceil(n_lo)));
  const int32_t hi = std::min(32, static_cast<int32_t>(std::floor(std::min(n_hi, 32.0f))));
  if (hi < lo) return 0u;
  const uint32_t upto = hi >= 32 ? 0xffffffffu : ((1u << hi) - 1u);
  const uint32_t below = (1u << (lo - 1)) - 1u;
  return upto & ~below;
}

void rotate_around_a_vector(const vorx::vec3f& axis, float angle, vorx::mat3f& r) {
  const double len = std::sqrt(static_cast<double>(vorx::dot(axis, axis)));
  if (!(len > 0.0)) return;
  // The rotation about the unit axis n: cos I + sin [n]x + (1 - cos) n n^T.
  const double n[3] = {axis[0] / len, axis[1] / len, axis[2] / len};
  const double c = std::cos(static_cast<double>(angle)), sn = std::sin(static_cast<double>(angle));
  vorx::mat3d m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i, j) = (1.0 - c) * n[i] * n[j] + (i == j ? c : 0.0);
  m(0, 1) -= sn * n[2];
  m(0, 2) += sn * n[1];
  m(1, 0) += sn * n[2];
  m(1, 2) -= sn * n[0];
  m(2, 0) -= sn * n[1];
  m(2, 1) += sn * n[0];
  r = (m * r.as<double>()).as<float>();
}

void build_orient_tables(const vorx::cell_type& cell, const vorx::space_group_type& spg,
                         const laue_diffractometer_type& ldiff, const indexing_conditions_type& cond,
                         orient_tables& t, bool with_pairs) {
  t = orient_tables{};
  if (!(cell.volume > 0.0f) || !(vorx::determ_a_r(cell.BL_M) > 0.0f)) {
    t.message = " The cell is not set: the orientation search needs the cell parameters";
    return;
  }
  if (spg.operators.empty()) {
    t.message = " The space group is not set: the orientation search needs the space group";
    return;
  }
  if (cond.maxind < 1 || cond.maxind > 20) {
    t.message = " The maximum Miller index must lie between 1 and 20";
    return;
  }
  t.b = cell.BL_M;
  t.b_inv = cell.BL_Minv;
  t.spg = spg;
  t.maxind = cond.maxind;
  t.strict = cond.strict;
  const float d_lim = std::max(ldiff.d_min, 0.5f * ldiff.lambda_min);
  if (d_lim > 0.0f) {
    const float longest = std::max({cell.lengths[0], cell.lengths[1], cell.lengths[2]});
    const float bound = std::ceil(longest / d_lim);
    t.index_limit = bound < static_cast<float>(max_index_limit) ? static_cast<int32_t>(bound) : max_index_limit;
  } else {
    t.index_limit = default_index_limit;
  }
  t.index_limit = std::max(t.index_limit, cond.maxind);

  // The proper rotations of the Laue class: R, or -R for an improper one
  // (the Laue class holds the inversion).
  for (const vorx::sym_oper_type& op : spg.operators) {
    vorx::mat3f r{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r(i, j) = static_cast<float>(op.rotation(i, j));
    if (vorx::determ_a_r(r) < 0.0f) r = -r;
    if (std::find(t.laue_rotations.begin(), t.laue_rotations.end(), r) == t.laue_rotations.end())
      t.laue_rotations.push_back(r);
  }

  const int32_t m = cond.maxind, n = 2 * m + 1;
  t.slot.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * static_cast<std::size_t>(n), -1);
  for (int32_t h = -m; h <= m; ++h)
    for (int32_t k = -m; k <= m; ++k)
      for (int32_t l = -m; l <= m; ++l) {
        // A non-co-prime triple is a harmonic of a row already in the
        // table: with coprime false it folds onto that row.
        if (gcd3(h, k, l) != 1) continue;
        const int32_t c[3] = {h, k, l};
        orient_tables::row r;
        r.h = as_vec(c);
        const vorx::vec3f q = t.b * r.h;
        const float qn = std::sqrt(vorx::dot(q, q));
        r.dir = q / qn;
        r.d1 = 1.0f / qn;
        r.harmonics = present_harmonics(c, spg);
        r.reachable = (r.harmonics & harmonics_in_band(ldiff, r.d1, -1.0f)) != 0u;
        t.slot[static_cast<std::size_t>(((h + m) * n + (k + m)) * n + (l + m))] = static_cast<int32_t>(t.rows.size());
        t.rows.push_back(r);
      }

  // Representatives of the orbits, the shortest rows (largest d) first so
  // that the low-index rows, the bright spots, are tried first.
  std::vector<int32_t> by_d(t.rows.size());
  for (std::size_t i = 0; i < by_d.size(); ++i) by_d[i] = static_cast<int32_t>(i);
  std::stable_sort(by_d.begin(), by_d.end(), [&](int32_t a, int32_t b) {
    return t.rows[static_cast<std::size_t>(a)].d1 > t.rows[static_cast<std::size_t>(b)].d1;
  });
  const auto usable = [&](const orient_tables::row& r) { return !t.strict || r.reachable; };
  std::vector<char> seen(t.rows.size(), 0);
  std::vector<int32_t> reps, all;
  for (int32_t i : by_d) {
    const orient_tables::row& r = t.rows[static_cast<std::size_t>(i)];
    if (!usable(r)) continue;
    all.push_back(i);
    if (seen[static_cast<std::size_t>(i)]) continue;
    reps.push_back(i);
    for (const vorx::mat3f& rot : t.laue_rotations) {
      const vorx::vec3f e = r.h * rot;
      int32_t c[3];
      bool inside = true;
      for (int q = 0; q < 3; ++q) {
        c[q] = static_cast<int32_t>(std::lround(e[q]));
        inside = inside && std::abs(c[q]) <= m;
      }
      if (!inside) continue;
      const int32_t at = t.slot[static_cast<std::size_t>(((c[0] + m) * n + (c[1] + m)) * n + (c[2] + m))];
      if (at >= 0) seen[static_cast<std::size_t>(at)] = 1;
    }
  }
  if (!with_pairs) {
    t.ok = true;
    return;
  }
  if (reps.size() * all.size() > max_pairs) {
    t.message = " Too many reciprocal rows for the pair table: reduce the maximum Miller index";
    return;
  }

  const float lo = cond.ang_min - cond.angtol, hi = cond.ang_max + cond.angtol;
  t.pairs.reserve(reps.size() * all.size() / 2);
  for (int32_t i : reps) {
    const vorx::vec3f& di = t.rows[static_cast<std::size_t>(i)].dir;
    for (int32_t j : all) {
      if (j == i) continue;
      const float cs = std::clamp(vorx::dot(di, t.rows[static_cast<std::size_t>(j)].dir), -1.0f, 1.0f);
      const float ang = static_cast<float>(std::acos(static_cast<double>(cs)) * vorx::to_deg);
      // Parallel rows give no second direction.
      if (ang < 0.5f || ang > 179.5f || ang < lo || ang > hi) continue;
      t.pairs.push_back({ang, i, j});
    }
  }
  std::sort(t.pairs.begin(), t.pairs.end(), [](const orient_tables::pair& a, const orient_tables::pair& b) {
    return a.angle < b.angle || (a.angle == b.angle && (a.first < b.first || (a.first == b.first && a.second < b.second)));
  });
  t.ok = true;
}

float laue_misorientation(const orient_tables& t, const vorx::mat3f& ub_a, const vorx::mat3f& ub_b) {
  float best = 180.0f;
  const std::vector<vorx::mat3f> identity_only{vorx::mat3f::identity()};
  const std::vector<vorx::mat3f>& rots = t.laue_rotations.empty() ? identity_only : t.laue_rotations;
  for (const vorx::mat3f& r : rots) {
    // h and h R give the same set of spot directions: ub_b R^T is ub_b seen
    // through that operation. Double precision: acos near 1 in single
    // precision cannot tell angles below a few hundredths of a degree.
    const vorx::mat3d d = ub_a.as<double>() * vorx::invert_dp((ub_b * transpose(r)).as<double>());
    const double c = std::clamp(0.5 * (d(0, 0) + d(1, 1) + d(2, 2) - 1.0), -1.0, 1.0);
    best = std::min(best, static_cast<float>(std::acos(c) * vorx::to_deg));
  }
  return best;
}

void get_orient_from_xz_spots(const vorx::cell_type& cell, const vorx::space_group_type& spg,
                              const laue_diffractometer_type& ldiff, const laue_ref_list_type& spots,
                              const indexing_conditions_type& cond, orient_solution_list& solutions,
                              std::string& mess, const orient_search_limits& limits) {
  orient_tables t;
  build_orient_tables(cell, spg, ldiff, cond, t);
  get_orient_from_xz_spots(t, ldiff, spots, cond, solutions, mess, limits);
}

void get_orient_from_xz_spots(const orient_tables& t, const laue_diffractometer_type& ldiff,
                              const laue_ref_list_type& spots, const indexing_conditions_type& cond,
                              orient_solution_list& solutions, std::string& mess, const orient_search_limits& limits) {
  const int32_t n = std::min<int32_t>(spots.count, static_cast<int32_t>(spots.reflections.size()));
  if (n < 3) return fail(solutions, mess, " At least three observed spots are needed to find an orientation");
  if (!t.ok) return fail(solutions, mess, t.message);
  if (!(cond.angtol > 0.0f) || !(cond.dmmtol > 0.0f))
    return fail(solutions, mess, " The angular and distance tolerances must be positive");

  std::vector<observed_spot> obs(static_cast<std::size_t>(n));
  for (int32_t i = 1; i <= n; ++i) {
    const laue_ref_type& r = spots.reflection(i);
    observed_spot& o = obs[static_cast<std::size_t>(i - 1)];
    if (!std::isfinite(r.x) || !std::isfinite(r.z))
      return fail(solutions, mess, " Spot " + std::to_string(i) + " has no valid position (x, z) on the detector");
    vorx::vec3f v = r.scattering_vector;
    if (!(vorx::dot(v, v) > 0.0f) || !std::isfinite(vorx::dot(v, v))) {
      laue_ref_type c = r;
      c.status = laue_status_on_detector;
      calc_spherical_angles_from_xz(ldiff, c, true);
      v = c.scattering_vector;
    }
    o.dir = unit(v);
    if (!(vorx::dot(o.dir, o.dir) > 0.5f) || !(o.dir[1] < 0.0f))
      return fail(solutions, mess, " Spot " + std::to_string(i) + " gives no scattering direction");
    o.x = r.x;
    o.z = r.z;
    o.sin_t = -o.dir[1];
  }
  // Directions all along one line fix no rotation about it.
  bool spread = false;
  for (int32_t i = 1; i < n && !spread; ++i) {
    const vorx::vec3f c = vorx::cross_product(obs[0].dir, obs[static_cast<std::size_t>(i)].dir);
    spread = vorx::dot(c, c) > 3.0e-4f;  // about one degree
  }
  if (!spread)
    return fail(solutions, mess, " The observed spots lie on one line: their directions do not fix an orientation");

  const int32_t norient = std::clamp(cond.norient, 2, n);
  struct obs_pair {
    int32_t a, b;
    float angle;
  };
  std::vector<obs_pair> opairs;
  for (int32_t a = 0; a < norient; ++a)
    for (int32_t b = a + 1; b < norient; ++b) {
      const float cs =
          std::clamp(vorx::dot(obs[static_cast<std::size_t>(a)].dir, obs[static_cast<std::size_t>(b)].dir), -1.0f, 1.0f);
      const float ang = static_cast<float>(std::acos(static_cast<double>(cs)) * vorx::to_deg);
      if (ang >= cond.ang_min && ang <= cond.ang_max) opairs.push_back({a, b, ang});
    }
  if (opairs.empty())
    return fail(solutions, mess,
                " No two orienting spots make an angle between the minimal and the maximal angle: change the conditions");

  const candidate_scorer scorer(t, ldiff, obs, cond);
  const int32_t nmax_sol = std::max(cond.nmax_sol, 1);
  const int32_t enough = std::max(min_indexed, (3 * n + 3) / 4);
  std::vector<ranked> best;
  int64_t candidates = 0;
  bool capped = false, done = false;
  score_result sc, sc2;
  progress_poll stop(limits.progress);
  const auto show_count = [&](std::size_t pairs_done) {
    if (!limits.progress) return;
    limits.progress->progresschangesub("Candidates tried: " + std::to_string(candidates));
    limits.progress->progressupdate(static_cast<int32_t>(100 * pairs_done / opairs.size()));
  };
  show_count(0);
  for (const obs_pair& op : opairs) {
    const auto lo = std::lower_bound(t.pairs.begin(), t.pairs.end(), op.angle - cond.angtol,
                                     [](const orient_tables::pair& p, float v) { return p.angle < v; });
    for (auto it = lo; it != t.pairs.end() && it->angle <= op.angle + cond.angtol; ++it) {
      if (candidates >= limits.max_candidates) {
        capped = true;
        break;
      }
      if (stop.poll()) return fail(solutions, mess, orient_search_stopped);
      if (++candidates % 4096 == 0) show_count(static_cast<std::size_t>(&op - opairs.data()));
      vorx::mat3f ub{};
      int32_t ierr = 0;
      vorx::genub(t.b, t.rows[static_cast<std::size_t>(it->first)].h, t.rows[static_cast<std::size_t>(it->second)].h,
            obs[static_cast<std::size_t>(op.a)].dir, obs[static_cast<std::size_t>(op.b)].dir, ub, ierr);
      if (ierr != 0) continue;
      // A solution indexes a third spot; with more orienting spots than the
      // pair, one of them must be it (all but two of them may be spurious).
      if (norient > 2 && !scorer.confirms(ub, norient, op.a, op.b)) continue;
      scorer.score(ub, sc);
      if (sc.count < min_indexed) continue;
      if (static_cast<int32_t>(best.size()) >= nmax_sol && !sc.better_than(best.back().score)) continue;
      // The two orienting spots alone fix the angles only as well as their
      // own positions: the fit to every indexed direction does better.
      for (int pass = 0; pass < 2; ++pass) {
        vorx::mat3f ub2 = ub;
        if (!scorer.refit(sc, ub2)) break;
        scorer.score(ub2, sc2);
        if (!sc2.better_than(sc) && !(sc2.count == sc.count && sc2.sumsq <= sc.sumsq)) break;
        ub = ub2;
        std::swap(sc, sc2);
      }
      ranked cand;
      cand.sol.nindexed = sc.count;
      cand.sol.rms = sc.rms();
      cand.sol.ub = lab_ub{ub};
      const vorx::mat3f u = ub * t.b_inv;
      get_phi_xyz(u, cand.sol.angles.deg[0], cand.sol.angles.deg[1], cand.sol.angles.deg[2], "D");
      cand.score = sc;
      bool merged = false;
      for (ranked& e : best) {
        if (laue_misorientation(t, e.sol.ub.m, ub) >= same_solution_deg) continue;
        if (cand.score.better_than(e.score)) e = cand;
        merged = true;
        break;
      }
      if (!merged) best.push_back(cand);
      std::stable_sort(best.begin(), best.end(),
                       [](const ranked& a, const ranked& b) { return a.score.better_than(b.score); });
      if (static_cast<int32_t>(best.size()) > nmax_sol) best.resize(static_cast<std::size_t>(nmax_sol));
      if (cond.exhaust == 0 && best.front().score.count >= enough) {
        done = true;
        break;
      }
    }
    if (capped || done) break;
  }
  show_count(opairs.size());

  solutions = orient_solution_list{};
  solutions.nsol = static_cast<int32_t>(best.size());
  for (std::size_t k = 0; k < best.size(); ++k) {
    solutions.sol.push_back(best[k].sol);
    solutions.order.push_back(static_cast<int32_t>(k + 1));
  }
  if (capped)
    mess = msg_cap;
  else if (best.empty())
    mess = msg_no_solution;
  else
    mess.clear();
}

}  // namespace tessaryne

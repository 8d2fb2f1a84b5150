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
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "laue/geometry/laue_spots.hpp"
#include "laue/orientation/turn_vote_kernels.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/reflections/geometry_sxtal.hpp"
#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/fixed_text.hpp"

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
// The wider searches (see find_orientation).
constexpr int32_t wide_norient = 8;
constexpr float wide_ang_min = 10.0f;
constexpr int32_t wider_maxind = 2;
constexpr int32_t max_maxind = 20;
// Beyond this the pair table of a triclinic crystal outgrows memory.
constexpr std::size_t max_pairs = 20000000;

// The tables of build_orient_tables; with by_length the rows are those no
// longer than maxind times the longest reciprocal axis.
void build_tables(const vorx::cell_type& cell, const vorx::space_group_type& spg, const laue_diffractometer_type& ldiff,
                  const indexing_conditions_type& cond, orient_tables& t, bool with_pairs, bool by_length);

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

// The harmonics n h (bit n - 1) whose spacing d(h) / n is not below d_lim
// (all 32 without a limit).
uint32_t harmonics_above(float d1, float d_lim) {
  if (!(d_lim > 0.0f)) return 0xffffffffu;
  const float top = std::floor(d1 / d_lim + 1.0e-4f);
  if (top >= 32.0f) return 0xffffffffu;
  if (top < 1.0f) return 0u;
  return (1u << static_cast<uint32_t>(top)) - 1u;
}

uint32_t covered_harmonics(const vorx::mat3f& b, const int32_t c[3], float d_lim) {
  const vorx::vec3f q = b * as_vec(c);
  return harmonics_above(1.0f / std::sqrt(vorx::dot(q, q)), d_lim);
}

// The spots as the searches read them.
struct observed_spot {
  vorx::vec3f dir{};  // unit scattering direction
  vorx::vec3f kf{};   // unit scattered direction, the beam that reached the spot
  float x = 0.0f, z = 0.0f;
  float sin_t = 0.0f;  // sine of the Bragg angle, -dir_y
  // The most the scattering direction turns (radians) for a spot moved by
  // one millimetre: the scattered beam turns by 1 / L, the scattering
  // direction by half of it in the plane of scattering and by
  // 1 / (2 L sin theta) across it.
  float turn_per_mm = 0.0f;
  // The cone about dir within which a row can put its spot within dmmtol
  // (a little wider, so that rounding never loses one): rows outside it
  // are not placed on the detector at all.
  float cos_cone = 1.0f;
  float sin_cone = 0.0f;
  float tan2_loose = 0.0f;
};

// The unit scattered direction of a unit scattering direction n: ki
// reflected on the plane normal to n, ki = (0, 1, 0).
vorx::vec3f reflected(const vorx::vec3f& n) { return vorx::vec3f{{0.0f, 1.0f, 0.0f}} - (2.0f * n[1]) * n; }

// What one candidate indexes.
struct score_result {
  int32_t count = 0;
  float sumsq = 0.0f;
  float tol2 = 0.0f;         // the squared distance tolerance it was scored with (mm^2)
  std::vector<int32_t> hkl;  // 3 per spot, the row that indexes it (0 0 0: none)
  std::vector<float> d2;     // per spot, its squared distance from that row's spot (mm^2)

  float rms() const { return count > 0 ? std::sqrt(sumsq / static_cast<float>(count)) : 0.0f; }
  // The squared distances of the spots, that of the tolerance for a spot
  // not indexed: a spot counts by how close it lies, so that a fit that
  // spreads its spots over the tolerance to take in one or two more (a
  // twin, a fit pulled by spurious spots) ranks below the close one.
  double cost() const {
    return static_cast<double>(sumsq) + static_cast<double>(d2.size() - static_cast<std::size_t>(count)) * tol2;
  }
  bool better_than(const score_result& o) const {
    const double a = cost(), b = o.cost();
    return a < b || (a == b && count > o.count);
  }
  bool indexes(std::size_t k) const { return hkl[3 * k] != 0 || hkl[3 * k + 1] != 0 || hkl[3 * k + 2] != 0; }
};

// The share of the list a crystal explains at the least for the sequential
// confirmation to keep its candidate, and how unlikely losing such a
// candidate may be (natural logarithm).
constexpr double crystal_share = 0.5;
constexpr double log_doubt = -6.9;  // 1e-3

class candidate_scorer {
 public:
  candidate_scorer(const orient_tables& t, const laue_diffractometer_type& ldiff, const std::vector<observed_spot>& spots,
                   const indexing_conditions_type& cond)
      : t_(t), ldiff_(ldiff), setup_(ldiff), spots_(spots), tol2_(cond.dmmtol * cond.dmmtol), strict_(cond.strict),
        index_limit_(std::max(t.index_limit, 1)) {

  }

  std::size_t size() const { return spots_.size(); }

  void score(const vorx::mat3f& ub, score_result& out) const {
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

  // The count of spots indexed, or -1 as soon as fewer than bar can be: the
  // quick confirmation of a candidate against the whole list.
  int32_t count(const vorx::mat3f& ub, int32_t bar) const {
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

  // The confirmation of a candidate built on the spots a and b (counted as
  // indexed): the other spots in the order of the list, the brightest
  // first, as a sequential test between chance (each spot indexed with
  // probability p) and a crystal that explains a good part of the list.
  // False as soon as the spots seen speak for chance beyond doubt, or fewer
  // than bar can be indexed; true when the list is through.
  bool confirms(const vorx::mat3f& ub, int32_t a, int32_t b, int32_t bar, double p) const {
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

  // Whether spot k lies under ub within the tolerance of a row of the
  // table that can be its row (can_be, by row): the quick look that rejects
  // most wrong candidates.
  bool near_table_row(const vorx::mat3f& ub, const vorx::mat3f& ub_inv, int32_t k, const std::vector<char>& can_be) const {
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

  // The spot (mm) of the row h under ub; false when it meets no detector.
  bool place(const vorx::mat3f& ub, const int32_t h[3], float& x, float& z) const {
    const vorx::vec3f q = ub * as_vec(h);
    const float qn = std::sqrt(vorx::dot(q, q));
    if (!(qn > 0.0f) || !(q[1] < 0.0f)) return false;
    return calc_laue_xz_position_kf(setup_, reflected(q / qn), x, z);
  }

 private:
  // The nearest row (indices up to index_limit_) to the spot's direction,
  // placed on the detector: indexed when within the tolerance.
  bool index_spot(const vorx::mat3f& ub, const vorx::mat3f& ub_inv, const observed_spot& sp, int32_t h[3],
                  float& d2) const {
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

  // The multiples up to limit of the spot's direction under ub and the rows
  // of those in its cone and near enough (rows.near); false when ub gives
  // the direction no indices.
  bool rows_about(const vorx::mat3f& ub, const vorx::mat3f& ub_inv, const observed_spot& sp, int32_t limit,
                  spot_rows_out& rows) const {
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

  // A harmonic of the row that the group lets through and that the band and
  // the resolution allow at the spot's Bragg angle.
  bool reachable(const int32_t c[3], float qn, float sin_t) const {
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

  bool coprime(const int32_t c[3]) const {
    const int32_t lim = t_.index_limit;
    if (std::abs(c[0]) <= lim && std::abs(c[1]) <= lim && std::abs(c[2]) <= lim && !t_.cube_coprime.empty()) {
      const int32_t side = 2 * lim + 1;
      return t_.cube_coprime[static_cast<std::size_t>(((c[0] + lim) * side + (c[1] + lim)) * side + (c[2] + lim))] != 0;
    }
    return gcd3(c[0], c[1], c[2]) == 1;
  }

  const orient_tables& t_;
  const laue_diffractometer_type& ldiff_;
  laue_spot_setup setup_;
  const std::vector<observed_spot>& spots_;
  float tol2_ = 0.0f;
  bool strict_ = true;
  int32_t index_limit_ = default_index_limit;
  const turn_vote_kernels& kernels_ = turn_vote_kernels_for_machine();
};

// ---------------------------------------------------------------------------
// The fit of an orientation to its spots
// ---------------------------------------------------------------------------

// The nearest rotation to a matrix that is one up to rounding (the polar
// factor, by Newton's iteration U <- (U + U^-T) / 2).
vorx::mat3d nearest_rotation(vorx::mat3d u) {
  for (int it = 0; it < 3; ++it) u = 0.5 * (u + transpose(vorx::invert_dp(u)));
  return u;
}

// The rotation by the vector w (its length the angle, radians).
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

// The rotation of ub fitted, by least squares, to the measured scattered
// directions kf of the spots marked in use with their rows: the residual
// of a spot is kf measured - kf of its row, so each spot weighs as its
// position on the detector does, whatever its Bragg angle (a fit of the
// scattering directions would magnify the errors of low-angle spots by
// 1 / (2 sin theta)). A few Gauss-Newton steps on a small rotation w:
// d kf = 2 (n ki^T + n_y I) [n]x w for the unit row direction n.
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

// The median of v (v is reordered).
float median_of(std::vector<float>& v) {
  if (v.empty()) return 0.0f;
  const std::size_t h = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h), v.end());
  return v[h];
}

// A spot whose distance from its row exceeds this many times the median
// distance of the spots indexed stands out from them: for positions
// spread evenly or as a normal law, a true spot is rarely that far, while a
// spurious spot that fell within dmmtol is anywhere in it.
constexpr float outlier_factor = 2.5f;
// Below this distance (mm) nobody can tell a spot from its row: no spot is
// kept out of a fit for less.
constexpr float outlier_floor = 0.1f;
// The pairs of its own orienting spots within the early stop's offset, and
// the least offset (mm) it stops at.
constexpr std::size_t own_pairs = 3;
// The outer offset (mm) of the first shell of matches; each next one twice
// as far.
constexpr float first_shell = 0.1f;
constexpr float own_floor = 0.02f;

// Fits ub to the spots it indexes, keeping those that stand out by their
// distance out of the fit, until the set of spots fitted settles; sc holds
// what the final ub indexes (within dmmtol).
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
// Chance and support
// ---------------------------------------------------------------------------

// Rotations spread over all rotations, always the same: the chance a
// crystal unrelated to the spots has of indexing them is measured on them.
constexpr int32_t chance_rotations = 16;

// The share of the spots that an orientation unrelated to them indexes, on
// average over fixed rotations: the chance level of every count below.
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

// log10 of the probability that at least k of n spots are indexed when
// each is with probability p: the binomial tail.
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

// The ranked solutions while the search runs.
struct ranked {
  orient_solution_type sol;
  score_result score;
  int32_t stage = 0;  // the search (conditions as given, or wider) that found it
};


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
  r = (rotation_of((static_cast<double>(angle) / len) * axis.as<double>()) * r.as<double>()).as<float>();
}

void build_orient_tables(const vorx::cell_type& cell, const vorx::space_group_type& spg,
                         const laue_diffractometer_type& ldiff, const indexing_conditions_type& cond,
                         orient_tables& t, bool with_pairs, bool by_length) {
  build_tables(cell, spg, ldiff, cond, t, with_pairs, by_length);
}

const orient_tables& orient_tables_for(orientation_search_state& st, const vorx::cell_type& cell,
                                       const vorx::space_group_type& spg, const laue_diffractometer_type& ldiff,
                                       const indexing_conditions_type& cond) {
  // What build_tables reads: the metric, the group's operators (absences
  // and the Laue class), the band and the resolution (the rows reachable
  // and the index limit), and the conditions of the rows and the pairs.
  const auto serves = [&](const orient_tables& t) {
    const indexing_conditions_type& c = t.conditions;
    return t.ok && !t.pairs.empty() && t.cell.lengths == cell.lengths && t.cell.angles == cell.angles &&
           t.spg.hall_symbol == spg.hall_symbol && t.spg.operators.size() == spg.operators.size() &&
           t.instrument.d_min == ldiff.d_min && t.instrument.lambda_min == ldiff.lambda_min &&
           t.instrument.lambda_max == ldiff.lambda_max && c.maxind == cond.maxind && c.strict == cond.strict &&
           c.ang_min == cond.ang_min && c.ang_max == cond.ang_max && c.angtol == cond.angtol;
  };
  if (!st.tables || !serves(*st.tables)) {
    auto t = std::make_shared<orient_tables>();
    build_orient_tables(cell, spg, ldiff, cond, *t);
    st.tables = std::move(t);
  }
  return *st.tables;
}

namespace {

// The pseudo-symmetry of the rows: turns about rows of indices up to 2,
// direct and reciprocal (every axis of a lattice's point group is both), of
// the orders a lattice allows. A turn is kept when every row of indices up
// to 1 lands within pseudo_obliquity of a row (of indices up to 8: a turn
// that maps the rows onto a sublattice's, as c close to 2 b does, moves no
// spot either).
constexpr int32_t pseudo_axis_index = 2;
constexpr int32_t pseudo_image_index = 5;
constexpr double pseudo_obliquity = 2.5;  // degrees
constexpr std::size_t max_pseudo = 48;

// The angle (degrees) from the direction v (Cartesian) to the nearest row
// of indices up to pseudo_image_index.
double off_row(const vorx::mat3d& b, const vorx::mat3d& b_inv, const vorx::vec3d& v) {
  const vorx::vec3d g = b_inv * v;
  const double top = std::max({std::fabs(g[0]), std::fabs(g[1]), std::fabs(g[2])});
  double best = 180.0;
  for (int32_t m = 1; m <= pseudo_image_index; ++m) {
    vorx::vec3d c{};
    for (int i = 0; i < 3; ++i) c[i] = std::round(static_cast<double>(m) * g[i] / top);
    const vorx::vec3d w = b * c;
    const double ww = vorx::dot(w, w);
    if (!(ww > 0.0)) continue;
    const vorx::vec3d x = vorx::cross_product(w, v);
    best = std::min(best, std::atan2(std::sqrt(vorx::dot(x, x)), vorx::dot(w, v)) * vorx::to_deg);
  }
  return best;
}

// The angle (degrees) of the rotation r.
double turn_angle(const vorx::mat3d& r) {
  const double sx = 0.5 * (r(2, 1) - r(1, 2)), sy = 0.5 * (r(0, 2) - r(2, 0)), sz = 0.5 * (r(1, 0) - r(0, 1));
  return std::atan2(std::sqrt(sx * sx + sy * sy + sz * sz), 0.5 * (r(0, 0) + r(1, 1) + r(2, 2) - 1.0)) * vorx::to_deg;
}

std::vector<orient_tables::pseudo_turn> pseudo_symmetry(const vorx::mat3f& bf, const std::vector<vorx::mat3f>& laue) {
  const vorx::mat3d b = bf.as<double>(), b_inv = vorx::invert_dp(b), a = transpose(b_inv);
  // The Laue class in the Cartesian frame: h -> h R is q -> B R^T B^-1 q.
  std::vector<vorx::mat3d> group;
  for (const vorx::mat3f& r : laue) group.push_back(b * transpose(r.as<double>()) * b_inv);
  if (group.empty()) group.push_back(vorx::mat3d::identity());
  const auto in_group = [&](const vorx::mat3d& r) {
    for (const vorx::mat3d& g : group)
      if (turn_angle(r * transpose(g)) < 0.5) return true;
    return false;
  };
  std::vector<vorx::vec3d> tests;
  for (int32_t h = -1; h <= 1; ++h)
    for (int32_t k = -1; k <= 1; ++k)
      for (int32_t l = -1; l <= 1; ++l)
        if (h > 0 || (h == 0 && (k > 0 || (k == 0 && l > 0)))) tests.push_back(b * vorx::vec3d{{double(h), double(k), double(l)}});
  struct found_turn {
    vorx::mat3d r;
    double obliquity;
  };
  std::vector<found_turn> found;
  const int32_t m = pseudo_axis_index;
  for (int32_t u = 0; u <= m; ++u)
    for (int32_t v = -m; v <= m; ++v)
      for (int32_t w = -m; w <= m; ++w) {
        if (u == 0 && (v < 0 || (v == 0 && w <= 0))) continue;
        if (gcd3(u, v, w) != 1) continue;
        const vorx::vec3d c{{double(u), double(v), double(w)}};
        for (const vorx::vec3d& axis : {b * c, a * c}) {
          const vorx::vec3d n = axis / std::sqrt(vorx::dot(axis, axis));
          for (const int32_t order : {2, 3, 4, 6})
            for (int32_t k = 1; k < order; ++k) {
              // A turn of a lower order is met with that order.
              if (std::gcd(k, order) != 1) continue;
              const vorx::mat3d r = rotation_of((2.0 * vorx::pi * k / order) * n);
              double worst = 0.0;
              for (const vorx::vec3d& q : tests) {
                worst = std::max(worst, off_row(b, b_inv, r * q));
                if (worst > pseudo_obliquity) break;
              }
              if (worst > pseudo_obliquity || in_group(r)) continue;
              bool same = false;
              for (found_turn& f : found)
                if (in_group(transpose(f.r) * r)) {
                  if (worst < f.obliquity) f = {r, worst};
                  same = true;
                  break;
                }
              if (!same) found.push_back({r, worst});
            }
        }
      }
  std::stable_sort(found.begin(), found.end(), [](const found_turn& x, const found_turn& y) { return x.obliquity < y.obliquity; });
  if (found.size() > max_pseudo) found.resize(max_pseudo);
  std::vector<orient_tables::pseudo_turn> out;
  for (const found_turn& f : found) out.push_back({f.r.as<float>(), static_cast<float>(f.obliquity)});
  return out;
}

void build_tables(const vorx::cell_type& cell, const vorx::space_group_type& spg, const laue_diffractometer_type& ldiff,
                  const indexing_conditions_type& cond, orient_tables& t, bool with_pairs, bool by_length) {
  t = orient_tables{};
  if (!(cell.volume > 0.0f) || !(vorx::determ_a_r(cell.BL_M) > 0.0f)) {
    t.message = " The cell is not set: the orientation search needs the cell parameters";
    return;
  }
  if (spg.operators.empty()) {
    t.message = " The space group is not set: the orientation search needs the space group";
    return;
  }
  if (cond.maxind < 1 || cond.maxind > max_maxind) {
    t.message = " The maximum Miller index must lie between 1 and 20";
    return;
  }
  t.b = cell.BL_M;
  t.b_inv = cell.BL_Minv;
  t.spg = spg;
  t.cell = cell;
  t.instrument = ldiff;
  t.conditions = cond;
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
  t.d_limit = d_lim;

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
  t.pseudo = pseudo_symmetry(t.b, t.laue_rotations);
  {
    const int32_t lim = t.index_limit, side = 2 * lim + 1;
    const std::size_t cells = static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    t.cube_harmonics.assign(cells, 0u);
    t.cube_coprime.assign(cells, 0);
    for (int32_t h = -lim; h <= lim; ++h)
      for (int32_t k = -lim; k <= lim; ++k)
        for (int32_t l = -lim; l <= lim; ++l) {
          if (gcd3(h, k, l) != 1) continue;
          const std::size_t at = static_cast<std::size_t>(((h + lim) * side + (k + lim)) * side + (l + lim));
          const int32_t c[3] = {h, k, l};
          t.cube_coprime[at] = 1;
          t.cube_harmonics[at] = present_harmonics(c, spg, covered_harmonics(t.b, c, d_lim));
        }
  }

  // The rows: every index up to maxind, or, by length, every row no
  // longer than maxind times the longest reciprocal axis (a long direct
  // axis puts bright spots on rows of high index along it).
  int32_t box[3] = {cond.maxind, cond.maxind, cond.maxind};
  float r_cut = 0.0f;
  if (by_length) {
    for (int i = 0; i < 3; ++i) r_cut = std::max(r_cut, std::sqrt(vorx::dot(t.b.column(i), t.b.column(i))));
    r_cut *= static_cast<float>(cond.maxind) * (1.0f + 1.0e-5f);
    // |h_i| = |a_i . q| <= a_i |q|
    for (int i = 0; i < 3; ++i)
      box[i] = std::clamp(static_cast<int32_t>(std::floor(r_cut * cell.lengths[i])), 1, max_maxind);
  }
  const int32_t m = std::max({box[0], box[1], box[2]}), n = 2 * m + 1;
  t.maxind = m;
  t.slot.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * static_cast<std::size_t>(n), -1);
  for (int32_t h = -box[0]; h <= box[0]; ++h)
    for (int32_t k = -box[1]; k <= box[1]; ++k)
      for (int32_t l = -box[2]; l <= box[2]; ++l) {
        // A non-co-prime triple is a harmonic of a row already in the
        // table: with coprime false it folds onto that row.
        if (gcd3(h, k, l) != 1) continue;
        const int32_t c[3] = {h, k, l};
        orient_tables::row r;
        r.h = as_vec(c);
        const vorx::vec3f q = t.b * r.h;
        const float qn = std::sqrt(vorx::dot(q, q));
        if (by_length && qn > r_cut) continue;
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

  // Down to the minimal angle of the wider search, which takes its pairs
  // from here.
  const float lo = std::min(cond.ang_min, wide_ang_min) - cond.angtol, hi = cond.ang_max + cond.angtol;
  // Parallel rows give no second direction.
  const float a_lo = std::max(lo, 0.5f), a_hi = std::min(hi, 179.5f);
  const float cos_hi = std::cos(a_lo / static_cast<float>(vorx::to_deg)) + 1.0e-5f;
  const float cos_lo = std::cos(a_hi / static_cast<float>(vorx::to_deg)) - 1.0e-5f;
  std::vector<orient_tables::pair> unsorted;
  unsorted.reserve(reps.size() * all.size() / 2);
  for (int32_t i : reps) {
    const vorx::vec3f& di = t.rows[static_cast<std::size_t>(i)].dir;
    for (int32_t j : all) {
      if (j == i) continue;
      const float cs = vorx::dot(di, t.rows[static_cast<std::size_t>(j)].dir);
      if (cs > cos_hi || cs < cos_lo) continue;
      const float ang = std::acos(std::clamp(cs, -1.0f, 1.0f)) * static_cast<float>(vorx::to_deg);
      if (ang < a_lo || ang > a_hi) continue;
      unsorted.push_back({ang, i, j});
    }
  }
  // By angle: counted into bins of a thousandth of a degree, each bin then
  // sorted, ties by rows.
  constexpr float per_degree = 1000.0f;
  const auto bin = [&](float ang) { return static_cast<std::size_t>(std::max(0.0f, ang - a_lo) * per_degree); };
  std::vector<std::size_t> start(bin(a_hi) + 2, 0);
  for (const orient_tables::pair& q : unsorted) ++start[bin(q.angle) + 1];
  for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  t.pairs.resize(unsorted.size());
  {
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (const orient_tables::pair& q : unsorted) t.pairs[next[bin(q.angle)]++] = q;
  }
  for (std::size_t k = 0; k + 1 < start.size(); ++k)
    std::sort(t.pairs.begin() + static_cast<std::ptrdiff_t>(start[k]), t.pairs.begin() + static_cast<std::ptrdiff_t>(start[k + 1]),
              [](const orient_tables::pair& a, const orient_tables::pair& b) {
                return a.angle < b.angle ||
                       (a.angle == b.angle && (a.first < b.first || (a.first == b.first && a.second < b.second)));
              });
  t.ok = true;
}

}  // namespace

float laue_misorientation(const orient_tables& t, const vorx::mat3f& ub_a, const vorx::mat3f& ub_b) {
  double best = 180.0;
  const std::vector<vorx::mat3f> identity_only{vorx::mat3f::identity()};
  const std::vector<vorx::mat3f>& rots = t.laue_rotations.empty() ? identity_only : t.laue_rotations;
  const vorx::mat3d a = ub_a.as<double>();
  for (const vorx::mat3f& r : rots) {
    // h and h R give the same set of spot directions: ub_b R^T is ub_b seen
    // through that operation. The angle of the relative rotation D from
    // atan2(|axial vector of D|, (trace D - 1) / 2): an arc cosine of the
    // trace alone loses the small angles to rounding.
    const vorx::mat3d d = a * vorx::invert_dp((ub_b * transpose(r)).as<double>());
    const double sx = 0.5 * (d(2, 1) - d(1, 2)), sy = 0.5 * (d(0, 2) - d(2, 0)), sz = 0.5 * (d(1, 0) - d(0, 1));
    const double c = 0.5 * (d(0, 0) + d(1, 1) + d(2, 2) - 1.0);
    best = std::min(best, std::atan2(std::sqrt(sx * sx + sy * sy + sz * sz), c) * vorx::to_deg);
  }
  return static_cast<float>(best);
}

namespace {

// The spots of a list as the searches read them; spots at the direct beam
// (no scattering direction) are left out and their numbers kept.
struct prepared_spots {
  std::vector<observed_spot> obs;
  std::vector<int32_t> number;  // from 1, in the list, of each of obs
  std::vector<int32_t> skipped;
  std::string failure;
};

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

// The spots of an orientation to be judged, or why none can be: the
// tables, the distance tolerance and the spots themselves must serve.
prepared_spots prepare_to_judge(const orient_tables& t, const laue_diffractometer_type& ldiff,
                                const laue_ref_list_type& spots, const indexing_conditions_type& cond) {
  prepared_spots refused;
  if (!t.ok) {
    refused.failure = t.message.empty() ? std::string(" The orientation tables could not be built") : t.message;
    return refused;
  }
  if (!(cond.dmmtol > 0.0f)) {
    refused.failure = " The angular and distance tolerances must be positive";
    return refused;
  }
  return prepare(ldiff, spots, cond.dmmtol);
}

// The most the median distance of the spots indexed from their rows may
// be, as a share of the distance tolerance.
constexpr float spread_share = 0.25f;

// How far chance falls short of a count: the first solution is clearly
// supported when the probability that chance indexes as many spots with any
// of the candidates tried is below this.
constexpr double log10_false_alarm = -4.0;

// Whether k of n spots, built of them fitted by construction (the two
// orienting spots of a search by angles; none for an orientation found
// otherwise), stand out from chance (share p per spot) over the candidates
// tried, were the spots independent: the bound of the search's own early
// decisions, and of what a list can support at all.
bool beyond_chance(int32_t k, int32_t n, double p, int64_t candidates, int32_t built = 2) {
  if (k < min_indexed + 2) return false;
  const double bonferroni = std::log10(static_cast<double>(std::max<int64_t>(candidates, 1)));
  return log10_tail(k - built, n - built, p) + bonferroni < log10_false_alarm;
}

// The spread (mm) of the distances of the spots indexed from their rows,
// as the standard deviation of one coordinate: from the median distance,
// which spurious spots within the tolerance hardly move (for a normal law in
// two coordinates the median distance is 1.1774 sigma).
float spread_of(const score_result& sc) {
  std::vector<float> d;
  for (std::size_t k = 0; k < sc.d2.size(); ++k)
    if (sc.indexes(k)) d.push_back(std::sqrt(sc.d2[k]));
  return median_of(d) / 1.1774f;
}

// The spots indexed within tight mm of their rows.
int32_t close_count(const score_result& sc, float tight) {
  int32_t c = 0;
  for (std::size_t k = 0; k < sc.d2.size(); ++k)
    if (sc.indexes(k) && sc.d2[k] <= tight * tight) ++c;
  return c;
}

// Whether k of n spots are a part of the list an orientation must explain:
// more than half of it (partial solutions, such as a twin's orientation
// sharing a sublattice with the crystal's, explain a part only).
bool most_of(int32_t k, int32_t n) { return 2 * k > n; }

// Whether k of n spots are the support an orientation needs, the spots
// taken as independent (see judge_input for the count that knows zones).
bool clearly_supported(int32_t k, int32_t n, double p, int64_t candidates, int32_t built = 2) {
  return most_of(k, n) && beyond_chance(k, n, p, candidates, built);
}

// Whether a second orientation with k2 spots leaves the first with k1 in
// doubt: it indexes nearly as many.
bool in_doubt(int32_t k1, int32_t k2) {
  if (k2 <= 0) return false;
  return static_cast<double>(k1 - k2) < std::max(3.0, 0.2 * static_cast<double>(k1));
}

// ---------------------------------------------------------------------------
// Zones: spots indexed together
// ---------------------------------------------------------------------------

// The rows of one zone [uvw] (h . uvw = 0) lie on one great circle of
// directions. Once an orientation puts two spots of a zone on rows of a zone
// of the crystal, every other spot of that circle lies on the crystal's
// zone as well, and chance has only its place along the circle to meet: a
// zone tells the angles between its rows, one number a spot, where a spot
// off it tells two. Counted as independent, the spots of one zone make any
// orientation that lays a rich zone of the crystal on theirs look
// supported; and a turn about the zone's axis, or a half turn about a row
// of it, that takes the zone's rows onto rows of the zone moves none of its
// spots, so the spots of one zone cannot fix it at all.

struct spot_zone {
  int32_t uvw[3] = {0, 0, 0};
  int32_t count = 0;  // spots indexed on rows of the zone
};

// The zone axes are taken from the pairs of the first indexed spots (the
// brightest): a zone that holds a good part of the spots has many of them.
constexpr std::size_t zone_pair_spots = 48;
// Fewer spots on one zone tell as much as spots anywhere.
constexpr int32_t min_zone = 4;

// The zone [uvw] of the crystal on which most of the rows of the spots a
// candidate indexes lie.
spot_zone largest_zone(const score_result& sc) {
  std::vector<std::size_t> idx;
  for (std::size_t k = 0; k < sc.d2.size(); ++k)
    if (sc.indexes(k)) idx.push_back(k);
  spot_zone best;
  if (idx.size() < 3) return best;
  const auto row = [&sc](std::size_t k) {
    return vorx::vec3i{{sc.hkl[3 * k], sc.hkl[3 * k + 1], sc.hkl[3 * k + 2]}};
  };
  // Each zone once, by its co-prime axis with the first index that is not
  // 0 made positive (packed in one integer), its pairs counted.
  constexpr int64_t span = 4096;  // above twice the square of the largest index
  std::vector<int64_t> keys;
  const std::size_t m = std::min(idx.size(), zone_pair_spots);
  keys.reserve(m * (m - 1) / 2);
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = i + 1; j < m; ++j) {
      vorx::vec3i c = vorx::cross_product(row(idx[i]), row(idx[j]));
      const int32_t g = gcd3(c[0], c[1], c[2]);
      if (g == 0) continue;
      for (int q = 0; q < 3; ++q) c[q] /= g;
      const int32_t lead = c[0] != 0 ? c[0] : c[1] != 0 ? c[1] : c[2];
      if (lead < 0)
        for (int q = 0; q < 3; ++q) c[q] = -c[q];
      keys.push_back(((c[0] + span / 2) * span + (c[1] + span / 2)) * span + (c[2] + span / 2));
    }
  std::sort(keys.begin(), keys.end());
  // A zone of r spots has r (r - 1) / 2 pairs: the axes of most pairs,
  // their spots counted over the whole list.
  std::vector<std::pair<int64_t, std::size_t>> runs;
  for (std::size_t a = 0; a < keys.size();) {
    std::size_t b = a;
    while (b < keys.size() && keys[b] == keys[a]) ++b;
    runs.push_back({keys[a], b - a});
    a = b;
  }
  std::stable_sort(runs.begin(), runs.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
  for (std::size_t a = 0; a < runs.size() && a < 4; ++a) {
    const int64_t key = runs[a].first;
    const int32_t c[3] = {static_cast<int32_t>(key / (span * span)) - static_cast<int32_t>(span / 2),
                          static_cast<int32_t>((key / span) % span) - static_cast<int32_t>(span / 2),
                          static_cast<int32_t>(key % span) - static_cast<int32_t>(span / 2)};
    int32_t count = 0;
    for (std::size_t k : idx) {
      const vorx::vec3i h = row(k);
      if (h[0] * c[0] + h[1] * c[1] + h[2] * c[2] == 0) ++count;
    }
    if (count > best.count) {
      best.count = count;
      for (int q = 0; q < 3; ++q) best.uvw[q] = c[q];
    }
  }
  return best;
}

// The normal (laboratory, unit) of the circle on which ub puts the rows of
// the zone [uvw]: q = ub h with h . uvw = 0 is normal to ub^-T uvw.
vorx::vec3f zone_normal(const vorx::mat3f& ub, const int32_t uvw[3]) {
  const vorx::vec3f c{{static_cast<float>(uvw[0]), static_cast<float>(uvw[1]), static_cast<float>(uvw[2])}};
  return unit(transpose(vorx::invert_sp(ub)) * c);
}

// The spots that lie on the circle of normal nrm: a row on it could index them.
std::vector<char> on_circle(const std::vector<observed_spot>& obs, const vorx::vec3f& nrm) {
  std::vector<char> on(obs.size(), 0);
  for (std::size_t k = 0; k < obs.size(); ++k) on[k] = std::fabs(vorx::dot(nrm, obs[k].dir)) <= obs[k].sin_cone;
  return on;
}

// What chance indexes, and how many candidates it had: p for a spot
// anywhere, and, measured on the spots of the first solution's largest
// zone, p_zone for the spots of a zone once a zone of the crystal lies on
// their circle, one value for each zone of the crystal tried.
struct chance_model {
  double p = 0.0;
  int64_t tries = 1;
  int32_t built = 2;
  // The circle of the list that holds most spots (a zone of the crystal
  // when they are its spots), once looked for: its normal, which spots lie
  // on it, and the chances of the crystal's zones on it.
  bool circle_sought = false;
  vorx::vec3f circle_normal{};
  std::vector<char> on_circle;
  int32_t circle_count = 0;
  bool zone_measured = false;
  std::vector<double> p_zone;
};

// The circle through two spots of the list that holds most of its spots,
// from the pairs of its first spots (the brightest: a zone rich enough to
// matter holds several of them).
constexpr std::size_t circle_pair_spots = 32;

void find_circle(const std::vector<observed_spot>& obs, chance_model& m) {
  m.circle_sought = true;
  const std::size_t first = std::min(obs.size(), circle_pair_spots);
  for (std::size_t i = 0; i < first; ++i)
    for (std::size_t j = i + 1; j < first; ++j) {
      const vorx::vec3f c = vorx::cross_product(obs[i].dir, obs[j].dir);
      // Two spots within a few degrees fix no circle.
      if (vorx::dot(c, c) < 0.0076f) continue;
      const vorx::vec3f nrm = unit(c);
      int32_t count = 0;
      for (const observed_spot& o : obs) count += std::fabs(vorx::dot(nrm, o.dir)) <= o.sin_cone ? 1 : 0;
      if (count > m.circle_count) {
        m.circle_count = count;
        m.circle_normal = nrm;
      }
    }
  if (m.circle_count < min_zone) {
    m.circle_count = 0;
    return;
  }
  m.on_circle = on_circle(obs, m.circle_normal);
}

// The zones of the crystal chance lays on a circle of spots: those of the
// pairs of its shortest rows (the richest zones, which index most).
constexpr std::size_t zone_rows = 12;
constexpr int32_t zone_turns = 6;

std::vector<double> zone_chances(const orient_tables& t, const laue_diffractometer_type& ldiff,
                                 const indexing_conditions_type& cond, const std::vector<observed_spot>& spots,
                                 const vorx::vec3f& nrm) {
  std::vector<double> out;
  if (spots.empty()) return out;
  std::vector<std::size_t> by_d;
  for (std::size_t k = 0; k < t.rows.size(); ++k)
    if ((!t.strict || t.rows[k].reachable) && t.rows[k].h[0] + t.rows[k].h[1] + t.rows[k].h[2] >= 0) by_d.push_back(k);
  std::stable_sort(by_d.begin(), by_d.end(), [&t](std::size_t a, std::size_t b) { return t.rows[a].d1 > t.rows[b].d1; });
  if (by_d.size() > zone_rows) by_d.resize(zone_rows);
  const candidate_scorer scorer(t, ldiff, spots, cond);
  std::vector<vorx::vec3f> axes;
  for (std::size_t i = 0; i < by_d.size(); ++i)
    for (std::size_t j = i + 1; j < by_d.size(); ++j) {
      const vorx::vec3f a = vorx::cross_product(t.rows[by_d[i]].dir, t.rows[by_d[j]].dir);
      if (vorx::dot(a, a) < 0.01f) continue;  // nearly parallel rows fix no zone
      const vorx::vec3f u = unit(a);
      bool met = false;
      for (const vorx::vec3f& b : axes) met = met || std::fabs(vorx::dot(b, u)) > 0.9999f;
      if (met) continue;
      axes.push_back(u);
      vorx::mat3f onto{};
      vorx::get_matrix_moving_v_to_u(u, nrm, onto);
      int64_t indexed = 0;
      for (int32_t s = 0; s < zone_turns; ++s) {
        // Turns spread over the circle, off its simple fractions.
        const double psi = 2.0 * vorx::pi * (static_cast<double>(s) + 0.37) / zone_turns;
        const vorx::mat3f turn = (rotation_of(psi * nrm.as<double>()) * onto.as<double>()).as<float>();
        indexed += std::max(scorer.count(turn * t.b, 0), 0);
      }
      out.push_back(static_cast<double>(indexed) / (static_cast<double>(zone_turns) * static_cast<double>(spots.size())));
    }
  return out;
}

// What a judge reads besides the solutions: the tables, the instrument, the
// conditions and the spots.
struct judge_input {
  const orient_tables& t;
  const laue_diffractometer_type& ldiff;
  const indexing_conditions_type& cond;
  const std::vector<observed_spot>& obs;
};

// How a solution's spots stand against chance: log10 of the probability
// that any of the candidates tried indexes as many by chance, the spots of
// its largest zone counted for what a zone tells (the first two at p, the
// others at the chances of the crystal's zones), and that zone.
struct chance_count {
  double log10_p = 0.0;
  spot_zone zone;
  int32_t on_zone = 0;  // spots of the list on the zone's circle
};

// The chance p of a row within the tolerance tol of a spot, taken to
// within r: rows fall about a spot as points of a plane at random
// (dim 2), or, along the circle of a zone, of a line (dim 1).
double chance_within(double p, float r, float tol, int dim) {
  if (!(r < tol)) return p;
  const double q = std::clamp(1.0 - p, 1.0e-3, 1.0);
  const double share = static_cast<double>(r) / static_cast<double>(tol);
  return 1.0 - std::pow(q, dim == 2 ? share * share : share);
}

// Whether a solution's spots stand out from chance as the judge counts
// them, at the tolerance and at their own precision, though with the spots
// taken as independent: the test of the search's own early decisions (how
// far the matches need going, whether spurious orienting spots need a
// second pass). Held at the tolerance alone, the spots of a long cell,
// which chance indexes by the third within a few millimetres, never stand
// out before the last match.
bool stands_out(const score_result& sc, int32_t n, double p, int64_t candidates, float tol, int32_t built = 2) {
  if (!most_of(sc.count, n) || sc.count < min_indexed + 2) return false;
  const double bonferroni = std::log10(static_cast<double>(std::max<int64_t>(candidates, 1))) + std::log10(2.0);
  const float r = std::clamp(3.0f * spread_of(sc), outlier_floor, tol);
  for (const float radius : {tol, r}) {
    const int32_t k = close_count(sc, radius);
    if (log10_tail(k - built, n - built, chance_within(p, radius, tol, 2)) + bonferroni < log10_false_alarm) return true;
  }
  return false;
}

chance_count count_against_chance(const judge_input& in, const ranked& e, chance_model& m) {
  chance_count c;
  const auto n = static_cast<int32_t>(in.obs.size());
  const float tol = in.cond.dmmtol;
  const double bonferroni = std::log10(static_cast<double>(std::max<int64_t>(m.tries, 1))) + std::log10(2.0);
  c.zone = largest_zone(e.score);
  if (!m.circle_sought) find_circle(in.obs, m);
  c.on_zone = m.circle_count;
  // The count within the tolerance, and within the spots' own precision
  // (three times their spread): chance meets a row within r less often
  // than within the tolerance, a right orientation as often. Each is held
  // against its own chance; the better of the two counts, twice the tries.
  // The spots on the circle beyond its first two count first for nothing:
  // when the rest stands out alone, the chances of the zones are not
  // needed.
  const float r = std::clamp(3.0f * spread_of(e.score), outlier_floor, tol);
  const auto against_chance = [&](bool zones_count) {
    double best = 0.0;
    for (const float radius : {tol, r}) {
      int32_t k = 0, k_zone = 0;
      for (std::size_t q = 0; q < e.score.d2.size(); ++q) {
        if (!e.score.indexes(q) || e.score.d2[q] > radius * radius) continue;
        ++k;
        if (m.circle_count > 0 && m.on_circle[q]) ++k_zone;
      }
      const double p = chance_within(m.p, radius, tol, 2);
      double log10_p = 0.0;
      if (k_zone < min_zone) {
        log10_p = log10_tail(k - m.built, n - m.built, p);
      } else {
        // Off the circle each spot counts as it stands; on it the two that
        // lay a zone of the crystal on the circle are the two built in, or
        // two at p.
        int32_t k_off = k - k_zone, n_off = n - m.circle_count;
        if (m.built < 2) {
          k_off += 2 - m.built;
          n_off += 2 - m.built;
        }
        const int32_t k_on = k_zone - 2, n_on = m.circle_count - 2;
        double on_zone = 0.0;
        if (zones_count && !m.p_zone.empty()) {
          // The mean of the chances of each zone of the crystal: the rich
          // zones dominate it.
          std::vector<double> tails;
          for (double pz : m.p_zone)
            tails.push_back(log10_tail(k_on, n_on, std::max(chance_within(pz, radius, tol, 1), p)));
          const double top = *std::max_element(tails.begin(), tails.end());
          double sum = 0.0;
          for (double x : tails) sum += std::pow(10.0, x - top);
          on_zone = top + std::log10(sum / static_cast<double>(tails.size()));
        }
        log10_p = log10_tail(k_off, n_off, p) + on_zone;
      }
      best = std::min(best, log10_p);
    }
    return best + bonferroni;
  };
  c.log10_p = against_chance(false);
  if (c.log10_p < log10_false_alarm || m.circle_count == 0) return c;
  if (!m.zone_measured) {
    m.zone_measured = true;
    std::vector<observed_spot> zone_spots;
    for (std::size_t q = 0; q < in.obs.size(); ++q)
      if (m.on_circle[q]) zone_spots.push_back(in.obs[q]);
    m.p_zone = zone_chances(in.t, in.ldiff, in.cond, zone_spots, m.circle_normal);
  }
  c.log10_p = against_chance(true);
  return c;
}

// Whether a solution is clearly supported: most of the list, and beyond
// chance with its zone counted for what it tells.
bool supported_solution(const judge_input& in, const ranked& e, chance_model& m) {
  const auto n = static_cast<int32_t>(in.obs.size());
  if (!most_of(e.score.count, n) || e.score.count < min_indexed + 2) return false;
  return count_against_chance(in, e, m).log10_p < log10_false_alarm;
}

// The distance (mm) within which spots count as fitted closely: three
// times the spread of the closest fit among the solutions that chance does
// not explain.
float tight_distance(const judge_input& in, const std::vector<ranked>& found, chance_model& m) {
  float sigma = std::numeric_limits<float>::infinity();
  for (const ranked& e : found)
    if (supported_solution(in, e, m)) sigma = std::min(sigma, spread_of(e.score));
  return std::isfinite(sigma) ? std::max(3.0f * sigma, outlier_floor) : outlier_floor;
}

std::string fixed(float v, int d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", d, static_cast<double>(v));
  return buf;
}

}  // namespace

orientation_found find_orientation(const vorx::cell_type& cell, const vorx::space_group_type& spg,
                                   const laue_diffractometer_type& ldiff, const laue_ref_list_type& spots,
                                   const indexing_conditions_type& cond, const orient_search_limits& limits) {
  orient_tables t;
  build_orient_tables(cell, spg, ldiff, cond, t);
  return find_orientation(t, ldiff, spots, cond, limits);
}

namespace {

// An orthonormal frame of two directions: u, the normal of u and v, and
// the third. A rotation that takes u1, v1 onto u2, v2 (as nearly as their
// angles allow) is frame(u2, v2) frame(u1, v1)^T.
vorx::mat3f frame(const vorx::vec3f& u, const vorx::vec3f& v) {
  const vorx::vec3f e1 = unit(u);
  const vorx::vec3f e3 = unit(vorx::cross_product(e1, v));
  const vorx::vec3f e2 = vorx::cross_product(e3, e1);
  return vorx::mat3f::from_columns(e1, e2, e3);
}

// The search on one set of conditions: the solutions found (fitted, merged
// and ranked) and what the search went through.
struct stage_result {
  indexing_conditions_type cond;
  std::vector<ranked> found;
  double chance = 0.0;       // share of the spots chance indexes
  int64_t candidates = 0;    // candidates scored
  std::size_t matches = 0;   // candidates the conditions allow
  int32_t norient = 0;
  std::size_t opairs = 0;    // pairs of orienting spots within the angles
  std::size_t narrow = 0;    // pairs of orienting spots narrower than ang_min
  float widest = 0.0f;       // the widest pair of orienting spots within ang_max
  bool capped = false;
  bool stopped = false;
  bool hopeless = false;     // not gone through: too few spots to stand out
};

// The median distance (mm) of the spots indexed from their rows.
float median_distance(const score_result& sc) {
  std::vector<float> d;
  for (std::size_t k = 0; k < sc.d2.size(); ++k)
    if (sc.indexes(k)) d.push_back(std::sqrt(sc.d2[k]));
  return median_of(d);
}

// The verdict on the first solution of a stage.
struct verdict {
  bool supported = false;
  bool doubtful = false;  // another orientation fits nearly as many spots closely
  std::string message;
  // With a clearly supported first: the runner-up that indexes nearly as
  // many spots, and why the first was preferred (empty when none does).
  std::string note;
};

// The turn that takes one orientation onto another or onto one of its
// copies under the Laue class: its angle (degrees) and its axis in the
// laboratory.
struct relative_turn {
  double angle = 180.0;
  vorx::vec3d axis{};
};

relative_turn turn_between(const orient_tables& t, const vorx::mat3f& ub_a, const vorx::mat3f& ub_b) {
  relative_turn best;
  const std::vector<vorx::mat3f> identity_only{vorx::mat3f::identity()};
  const std::vector<vorx::mat3f>& rots = t.laue_rotations.empty() ? identity_only : t.laue_rotations;
  const vorx::mat3d a = ub_a.as<double>();
  bool first = true;
  for (const vorx::mat3f& r : rots) {
    const vorx::mat3d d = a * vorx::invert_dp((ub_b * transpose(r)).as<double>());
    const vorx::vec3d s{{0.5 * (d(2, 1) - d(1, 2)), 0.5 * (d(0, 2) - d(2, 0)), 0.5 * (d(1, 0) - d(0, 1))}};
    const double c = 0.5 * (d(0, 0) + d(1, 1) + d(2, 2) - 1.0);
    const double sn = std::sqrt(vorx::dot(s, s));
    const double angle = std::atan2(sn, c) * vorx::to_deg;
    if (!first && angle >= best.angle) continue;
    first = false;
    best.angle = angle;
    if (sn > 1.0e-3) {
      best.axis = s / sn;
      continue;
    }
    // Near a half turn the skew part vanishes: the symmetric part is
    // c I + (1 - c) n n^T, and its largest column less c I gives n.
    int j = 0;
    for (int k = 1; k < 3; ++k)
      if (d(k, k) > d(j, j)) j = k;
    vorx::vec3d col{{0.5 * (d(0, j) + d(j, 0)), 0.5 * (d(1, j) + d(j, 1)), 0.5 * (d(2, j) + d(j, 2))}};
    col[j] -= c;
    const double len = std::sqrt(vorx::dot(col, col));
    best.axis = len > 0.0 ? col / len : vorx::vec3d{};
  }
  return best;
}

// Small integers along v (within a degree), the largest index at most 4,
// as "h k l"; empty when v is no such row. Without a sense (the axis of a
// half turn) the first index that is not 0 is made positive.
std::string lattice_row(const vorx::vec3d& v, bool sensed) {
  const double top = std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])});
  if (!(top > 0.0)) return {};
  for (int m = 1; m <= 4; ++m) {
    int32_t c[3];
    for (int i = 0; i < 3; ++i) c[i] = static_cast<int32_t>(std::lround(m * v[i] / top));
    if (gcd3(c[0], c[1], c[2]) != 1) continue;
    const vorx::vec3d w{{double(c[0]), double(c[1]), double(c[2])}};
    const double cs = vorx::dot(w, v) / std::sqrt(vorx::dot(w, w) * vorx::dot(v, v));
    if (!(cs > std::cos(1.0 / vorx::to_deg))) continue;
    const int32_t lead = c[0] != 0 ? c[0] : c[1] != 0 ? c[1] : c[2];
    if (!sensed && lead < 0)
      for (int32_t& x : c) x = -x;
    return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
  }
  return {};
}

// How solution k stands to the first: the turn between them and, when its
// axis is a short row of the first's lattice, that row; a half turn about
// one is a pseudo-symmetry of the lattice (a twin law).
// Whether ubk is ub1 turned by a pseudo-symmetry of the lattice. A copy
// is fitted to the spots on its own: it stands off the exact turn by less
// than the turn's obliquity.
bool twin_related(const orient_tables& t, const vorx::mat3f& ub1, const vorx::mat3f& ubk) {
  for (const orient_tables::pseudo_turn& p : t.pseudo)
    if (laue_misorientation(t, ub1 * t.b_inv * p.r * t.b, ubk) < 0.5f + p.obliquity) return true;
  return false;
}

std::string relation_text(const orient_tables& t, const vorx::mat3f& ub1, const vorx::mat3f& ubk, int32_t k) {
  const relative_turn turn = turn_between(t, ub1, ubk);
  const bool twin_law = twin_related(t, ub1, ubk);
  // The axis n as a reciprocal row (n = UB h) or a direct one (uvw = UB^T n).
  const vorx::vec3d h = vorx::invert_dp(ub1.as<double>()) * turn.axis;
  const vorx::vec3d uvw = transpose(ub1.as<double>()) * turn.axis;
  const bool half_turn = turn.angle >= 178.0;
  const std::string rec = lattice_row(h, !half_turn), dir = lattice_row(uvw, !half_turn);
  const auto weight = [](const std::string& r) {
    int32_t w = 0;
    for (char ch : r) w += ch >= '1' && ch <= '9' ? ch - '0' : 0;
    return w;
  };
  std::string about;
  if (!rec.empty() && (dir.empty() || weight(rec) <= weight(dir)))
    about = " about the normal of (" + rec + ")";
  else if (!dir.empty())
    about = " about [" + dir + "]";
  return "solution " + std::to_string(k) + " is solution 1 turned by " + fixed(static_cast<float>(turn.angle), 1) +
         " degrees" + about +
         (twin_law ? ", a pseudo-symmetry of the lattice, a twin law" : std::string());
}

// How far the first and another solution differ at the spots both index:
// the sums of their squared distances (mm^2), and how many times the noise
// of the spots (spread sigma per coordinate) their difference stands: the
// second's spots lie off the first's by d_k, which adds sum d_k^2 to its
// sum with a noise of 2 sigma sqrt(sum d_k^2).
struct fit_contrast {
  double first = 0.0, second = 0.0;
  double z = 0.0;
};

// Only the spots that a fits within tight count: a spurious spot that
// both put within the tolerance adds noise of the tolerance's size.
fit_contrast contrast(const score_result& a, const score_result& b, float sigma, float tight) {
  fit_contrast c;
  for (std::size_t k = 0; k < a.d2.size() && k < b.d2.size(); ++k) {
    if (!a.indexes(k) || !b.indexes(k) || a.d2[k] > tight * tight) continue;
    c.first += a.d2[k];
    c.second += b.d2[k];
  }
  const double excess = c.second - c.first;
  // Below the floor nobody can tell a spot from its row.
  const double s = std::max(static_cast<double>(sigma), static_cast<double>(outlier_floor) / 3.0);
  c.z = excess > 0.0 ? std::sqrt(excess) / (2.0 * s) : 0.0;
  return c;
}

std::string rms_pair(const score_result& a, const score_result& b, const char* between) {
  return "RMS " + fixed(a.rms(), 3) + between + fixed(b.rms(), 3) + " mm";
}

// What would tell two orientations apart that the spots cannot: a
// tighter tolerance when the first leads only by spots it fits loosely,
// nothing of the positions when the two put their spots at the same
// places, else more spots or more precise ones.
std::string what_settles(const score_result& first, const score_result& rival, int32_t k1, int32_t k2, int32_t n,
                         float tight, float dmmtol, float sigma) {
  if (k2 >= k1 && rival.count < first.count)
    return "solution 1 leads by spots it fits only loosely: a tighter distance tolerance (about " + fixed(tight, 2) +
           " mm, now " + fixed(dmmtol, 2) + ") ranks them by their close fits";
  const fit_contrast c = contrast(first, rival, sigma, tight);
  if (c.z < 1.0)
    return "their spots coincide within the spots' precision (" + rms_pair(first, rival, " and ") +
           "): no more spots or images tell them apart, only the intensities can";
  // The contrast grows as the root of the count: three noises need
  // (3 / z)^2 times as many spots.
  const auto need = static_cast<int64_t>(std::ceil(static_cast<double>(n) * 9.0 / (c.z * c.z)));
  return "solution 1 fits closer (" + rms_pair(first, rival, " against ") + "); more spots (" +
         (need > n ? "about " + std::to_string(need) + ": " : std::string()) +
         "a lower threshold of the peak search, or the peaks of a second image at another spindle angle) or more "
         "precise peak positions would settle it";
}

// A contrast between two fits this many times the noise of the spots
// cannot come of the noise: the closer fit is the crystal.
constexpr double decisive_contrast = 5.0;

// Whether the spots a solution indexes lie on the list's circle but for a
// few (spurious spots that chance puts near a row): the list tells only
// what one zone can.
bool one_circle(const score_result& sc, const chance_model& m) {
  if (m.circle_count < min_zone) return false;
  int32_t off = 0;
  for (std::size_t k = 0; k < sc.d2.size(); ++k) off += sc.indexes(k) && !m.on_circle[k] ? 1 : 0;
  return off <= std::max(2, sc.count / 10);
}

// The circle named as the zone of the solution's rows that lies on it.
std::string circle_name(const ranked& e, const spot_zone& z, const chance_model& m) {
  if (z.count >= min_zone && std::fabs(vorx::dot(zone_normal(e.sol.ub.m, z.uvw), m.circle_normal)) > 0.9994f)
    return "one zone, [" + std::to_string(z.uvw[0]) + " " + std::to_string(z.uvw[1]) + " " + std::to_string(z.uvw[2]) +
           "]";
  return "one great circle of directions, as a zone's spots do";
}

int32_t count_on_circle(const score_result& sc, const chance_model& m) {
  int32_t on = 0;
  for (std::size_t k = 0; k < sc.d2.size() && m.circle_count > 0; ++k) on += sc.indexes(k) && m.on_circle[k] ? 1 : 0;
  return on;
}

verdict judge(const judge_input& in, const std::vector<ranked>& found, chance_model& m) {
  verdict v;
  const auto n = static_cast<int32_t>(in.obs.size());
  const float dmmtol = in.cond.dmmtol;
  if (found.empty()) {
    v.message = std::string(msg_no_solution);
    return v;
  }
  const score_result& first = found.front().score;
  const chance_count against = count_against_chance(in, found.front(), m);
  if (!most_of(first.count, n) || first.count < min_indexed + 2 || !(against.log10_p < log10_false_alarm)) {
    v.message = " No clearly supported orientation: the best indexes " + std::to_string(first.count) + " of " +
                std::to_string(n) + " spots, where chance indexes about " + fixed(static_cast<float>(m.p * n), 1);
    // Beyond chance but a part of the list: say so, the count alone reads
    // as support.
    if (!most_of(first.count, n) && first.count >= min_indexed + 2 && against.log10_p < log10_false_alarm)
      v.message += "; that is fewer than half of them: the others may be of another crystal or domain, spurious, or"
                   " on rows beyond those searched";
    // Said when the zone is what chance can explain.
    const int32_t on = count_on_circle(first, m);
    if (on >= min_zone && clearly_supported(first.count, n, m.p, m.tries, m.built))
      v.message += "; " + std::to_string(on) + " of them lie on " + circle_name(found.front(), against.zone, m) +
                   ", whose spots tell only the angles between its rows: an orientation that lays any rich zone of"
                   " the crystal on theirs indexes them";
    return v;
  }
  // A right orientation puts its spots well within the tolerance; spots
  // spread over it, as chance or a pseudo-symmetric orientation spreads
  // them, do not support one.
  const float median = median_distance(first);
  if (median > spread_share * dmmtol) {
    v.message = " No clearly supported orientation: half of the spots indexed lie more than " + fixed(median, 2) +
                " mm from their rows, more than a quarter of the distance tolerance: the spots, the instrument or"
                " the cell are off, or the orientation only resembles the crystal's";
    return v;
  }
  // The solutions compared at the precision of the spots, as the closest
  // fit shows it: a copy that fits its spots only within the tolerance
  // (a pseudo-symmetry, a turn about a row at the centre of a small
  // detector) counts few of them, another crystal in the list many.
  const float tight = tight_distance(in, found, m);
  const int32_t k1 = close_count(first, tight);
  int32_t k2 = 0, rival = 0;
  for (std::size_t j = 1; j < found.size(); ++j) {
    const int32_t c = close_count(found[j].score, tight);
    if (c > k2) {
      k2 = c;
      rival = static_cast<int32_t>(j + 1);
    }
  }
  const vorx::mat3f& ub1 = found.front().sol.ub.m;
  const float sigma = spread_of(first);
  bool by_contrast = false;
  if (in_doubt(k1, k2)) {
    const ranked& r = found[static_cast<std::size_t>(rival - 1)];
    // Alike in count, a crystal and its twin may still differ in fit beyond
    // any noise: at the spots both fit closely, the twin's lie off by more
    // than the spots' own spread can account for. Only a twin puts its
    // spots on the crystal's rows turned: an orientation that meets the
    // spots with rows of its own choosing, dense rows of high index, may
    // fit the noise itself, and a zone's spots cannot tell it.
    by_contrast = k1 >= k2 && !one_circle(first, m) && twin_related(in.t, ub1, r.sol.ub.m) &&
                  contrast(first, r.score, sigma, tight).z >= decisive_contrast;
    if (!by_contrast) {
      v.doubtful = true;
      const std::string counts = "(solution 1: " + std::to_string(k1) + ", solution " + std::to_string(rival) + ": " +
                                 std::to_string(k2) + " of " + std::to_string(n) + "; " +
                                 relation_text(in.t, ub1, r.sol.ub.m, rival) + ")";
      if (one_circle(first, m)) {
        v.message = " The spots indexed lie on " + circle_name(found.front(), against.zone, m) + " (" +
                    std::to_string(count_on_circle(first, m)) + " of " + std::to_string(first.count) +
                    "): they cannot fix the turn of the crystal about its axis, and two orientations fit nearly as"
                    " many spots within " + fixed(tight, 2) + " mm " + counts +
                    "; spots off that zone (a lower threshold of the peak search, or the peaks of a second image at"
                    " another spindle angle) would settle it; check before applying either";
      } else {
        v.message = " Two orientations fit nearly as many spots within " + fixed(tight, 2) + " mm " + counts +
                    ": at the spots' precision they cannot be told apart; " +
                    what_settles(first, r.score, k1, k2, n, tight, dmmtol, sigma) + "; check before applying either";
      }
      return v;
    }
  }
  v.supported = true;
  // A runner-up that indexes nearly as many spots is named, with what set
  // the first above it.
  if (by_contrast) {
    const ranked& r = found[static_cast<std::size_t>(rival - 1)];
    const fit_contrast c = contrast(first, r.score, sigma, tight);
    v.note = " Solution " + std::to_string(rival) + " also fits " + std::to_string(k2) + " of the " +
             std::to_string(n) + " spots within " + fixed(tight, 2) + " mm (solution 1: " + std::to_string(k1) + "): " +
             relation_text(in.t, ub1, r.sol.ub.m, rival) +
             ". Solution 1 is preferred by its closer fit: at the spots both fit closely, solution " +
             std::to_string(rival) + "'s lie off by " + fixed(static_cast<float>(c.z), 1) +
             " times the noise of the spots (" + rms_pair(first, r.score, " against ") + ")";
  } else if (found.size() > 1 && in_doubt(first.count, found[1].score.count)) {
    const score_result& second = found[1].score;
    v.note = " Solution 2 also indexes " + std::to_string(second.count) + " of the " + std::to_string(n) +
             " spots within the distance tolerance of " + fixed(dmmtol, 2) + " mm: " +
             relation_text(in.t, ub1, found[1].sol.ub.m, 2) +
             ". Solution 1 is preferred by its closer fit at the spots' precision: " + std::to_string(k1) +
             " of its spots lie within " + fixed(tight, 2) + " mm of their rows, " +
             std::to_string(close_count(second, tight)) + " of solution 2's (" + rms_pair(first, second, " against ") +
             ")";
  }
  return v;
}

// Solutions of several searches in one list: copies under the Laue class
// merged, the better kept, ranked.
void merge_into(const orient_tables& t, std::vector<ranked>& into, const std::vector<ranked>& more) {
  for (const ranked& e : more) {
    bool merged = false;
    for (ranked& f : into) {
      if (laue_misorientation(t, f.sol.ub.m, e.sol.ub.m) >= same_solution_deg) continue;
      if (e.score.better_than(f.score)) f = e;
      merged = true;
      break;
    }
    if (!merged) into.push_back(e);
  }
  std::stable_sort(into.begin(), into.end(), [](const ranked& x, const ranked& y) { return x.score.better_than(y.score); });
}

// The copies of the first of found that the spots may not tell from it,
// each fitted to the spots it indexes and merged in: its pseudo-symmetric
// copies (the twin laws of the lattice applied to it), and, when the spots
// it indexes lie on one zone, its copies turned half a turn about the
// zone's axis and about the rows of the zone and their normals within it
// (the turns that may take the zone's rows onto rows of it). A copy that
// indexes more becomes the first and its own copies are tried in turn; one
// that indexes nearly as many leaves the first in doubt. A search that met
// the twin first, its spots spread over the tolerance, thus meets the
// crystal too.
void add_pseudo_copies(const orient_tables& t, const candidate_scorer& scorer, const std::vector<observed_spot>& obs,
                       std::vector<ranked>& found) {
  vorx::mat3f tried_copies_of{};
  const auto half_turn = [](const vorx::vec3f& axis) {
    const vorx::vec3f nrm = unit(axis);
    vorx::mat3f r{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r(i, j) = 2.0f * nrm[i] * nrm[j] - (i == j ? 1.0f : 0.0f);
    return r;
  };
  for (int round = 0; round < 3 && !found.empty() && !(found.front().sol.ub.m == tried_copies_of); ++round) {
    tried_copies_of = found.front().sol.ub.m;
    const vorx::mat3f ub = tried_copies_of, u = ub * t.b_inv;
    const int32_t stage = found.front().stage;
    std::vector<vorx::mat3f> copies;
    for (const orient_tables::pseudo_turn& p : t.pseudo) copies.push_back(u * p.r * t.b);
    const score_result first = found.front().score;
    const spot_zone z = largest_zone(first);
    if (z.count >= min_zone && first.count - z.count <= std::max(2, first.count / 10)) {
      const vorx::vec3f nrm = zone_normal(ub, z.uvw);
      std::vector<vorx::vec3f> axes{nrm};
      for (std::size_t k = 0; k < first.d2.size() && axes.size() < 25; ++k) {
        if (!first.indexes(k)) continue;
        const int32_t* h = &first.hkl[3 * k];
        if (h[0] * z.uvw[0] + h[1] * z.uvw[1] + h[2] * z.uvw[2] != 0) continue;
        const vorx::vec3f q = unit(ub * as_vec(h));
        for (const vorx::vec3f& a : {q, unit(vorx::cross_product(nrm, q))}) {
          bool met = false;
          for (const vorx::vec3f& b : axes) met = met || std::fabs(vorx::dot(a, b)) > 0.9998f;
          if (!met) axes.push_back(a);
        }
      }
      for (const vorx::vec3f& a : axes) copies.push_back(half_turn(a) * ub);
    }
    for (const vorx::mat3f& copy : copies) {
      if (laue_misorientation(t, copy, ub) < same_solution_deg) continue;
      ranked e;
      e.sol.ub.m = copy;
      e.stage = stage;
      fit_to_spots(t, scorer, obs, e.sol.ub.m, e.score);
      if (e.score.count > 0) merge_into(t, found, {e});
    }
  }
}

// The conditions of the wider searches: level 1 takes at least
// wide_norient orienting spots and pairs down to wide_ang_min degrees,
// level 2 also the rows by length up to that of wider_maxind more indices
// on the longest reciprocal axis.
indexing_conditions_type widened_conditions(const indexing_conditions_type& cond, int level) {
  indexing_conditions_type c = cond;
  c.norient = std::max(cond.norient, wide_norient);
  c.ang_min = std::min(cond.ang_min, wide_ang_min);
  if (level >= 2) c.maxind = std::min(cond.maxind + wider_maxind, max_maxind);
  return c;
}

// The tables of the level-2 search, built by the first search that goes
// that far and kept with the tables for the next ones; none when they
// cannot be built.
const orient_tables* wider_tables(const orient_tables& t, const indexing_conditions_type& c) {
  if (!t.wider) {
    auto w = std::make_shared<orient_tables>();
    build_tables(t.cell, t.spg, t.instrument, c, *w, true, true);
    t.wider = std::move(w);
  }
  // Rows by length that add none beyond the indices searched give nothing new.
  return t.wider->ok && t.wider->maxind > t.maxind ? t.wider.get() : nullptr;
}

// What to widen when even the wider searches found nothing clearly
// supported: the conditions they did not reach.
std::string widen_advice(const indexing_conditions_type& cond, int32_t levels, int32_t n) {
  if (levels == 0)
    return "; widen the conditions: more orienting spots, a smaller minimal angle, higher indices or larger "
           "tolerances";
  const indexing_conditions_type wide = widened_conditions(cond, 1), wider = widened_conditions(cond, 2);
  return "; nor with the " + std::to_string(std::min(wide.norient, n)) +
         " spots on the most zones as orienting spots, down to " + fixed(wide.ang_min, 1) + " degrees apart" +
         (levels >= 2 ? ", nor with the rows by length (up to that of index " + std::to_string(wider.maxind) +
                               " on the longest reciprocal axis)"
                         : std::string()) +
         ": check the cell, the instrument and the spots, or widen the indices (" + std::to_string(cond.maxind) +
         ") or the tolerances (angles " + fixed(cond.angtol, 1) + " degrees, distances " + fixed(cond.dmmtol, 1) +
         " mm)";
}

// The spots by the number of zones they lie on: for every pair of spots
// (among the first zone_spots) the great circle through their directions,
// and for every other spot whether it lies on it within a quarter of the
// distance tolerance. A row of low indices lies on many zones with many
// spots: its spot comes first, whatever its place in the list.
constexpr int32_t zone_spots = 64;

std::vector<int32_t> zone_order(const std::vector<observed_spot>& obs, float dmmtol) {
  const auto n = static_cast<int32_t>(obs.size());
  const int32_t m = std::min(n, zone_spots);
  std::vector<float> sin_tol(static_cast<std::size_t>(m));
  for (int32_t k = 0; k < m; ++k)
    sin_tol[static_cast<std::size_t>(k)] = std::sin(std::min(spread_share * dmmtol * obs[static_cast<std::size_t>(k)].turn_per_mm, 0.2f));
  std::vector<int32_t> count(static_cast<std::size_t>(n), 0);
  constexpr float min_sin = 0.0872f;  // 5 degrees: two spots closer fix no zone
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = i + 1; j < m; ++j) {
      vorx::vec3f z = vorx::cross_product(obs[static_cast<std::size_t>(i)].dir, obs[static_cast<std::size_t>(j)].dir);
      const float len = std::sqrt(vorx::dot(z, z));
      if (len < min_sin) continue;
      z = (1.0f / len) * z;
      for (int32_t k = 0; k < m; ++k) {
        if (k == i || k == j) continue;
        if (std::fabs(vorx::dot(z, obs[static_cast<std::size_t>(k)].dir)) < sin_tol[static_cast<std::size_t>(k)])
          ++count[static_cast<std::size_t>(k)];
      }
    }
  std::vector<int32_t> order(static_cast<std::size_t>(n));
  for (int32_t k = 0; k < n; ++k) order[static_cast<std::size_t>(k)] = k;
  std::stable_sort(order.begin(), order.end(), [&count](int32_t a, int32_t b) {
    return count[static_cast<std::size_t>(a)] > count[static_cast<std::size_t>(b)];
  });
  return order;
}

stage_result run_stage(const orient_tables& t, const laue_diffractometer_type& ldiff,
                       const std::vector<observed_spot>& obs, const std::vector<int32_t>& orienting,
                       std::vector<char>& done, const indexing_conditions_type& cond, int64_t max_candidates,
                       int64_t earlier_tries, bool may_skip, float& stop_at, progress_poll& stop,
                       progress_reporter* progress) {
  stage_result r;
  r.cond = cond;
  const auto n = static_cast<int32_t>(obs.size());
  r.norient = static_cast<int32_t>(orienting.size());
  struct obs_pair {
    int32_t a, b;
    float angle;
    vorx::mat3f frame;
    std::vector<int32_t> other;  // the other orienting spots (from 0)
  };
  std::vector<obs_pair> opairs;
  for (int32_t ia = 0; ia < r.norient; ++ia)
    for (int32_t ib = ia + 1; ib < r.norient; ++ib) {
      const int32_t a = std::min(orienting[static_cast<std::size_t>(ia)], orienting[static_cast<std::size_t>(ib)]);
      const int32_t b = std::max(orienting[static_cast<std::size_t>(ia)], orienting[static_cast<std::size_t>(ib)]);
      const vorx::vec3f& da = obs[static_cast<std::size_t>(a)].dir;
      const vorx::vec3f& db = obs[static_cast<std::size_t>(b)].dir;
      const float ang =
          static_cast<float>(std::acos(static_cast<double>(std::clamp(vorx::dot(da, db), -1.0f, 1.0f))) * vorx::to_deg);
      if (ang <= cond.ang_max) r.widest = std::max(r.widest, ang);
      if (ang < cond.ang_min) ++r.narrow;
      if (ang < cond.ang_min || ang > cond.ang_max) continue;
      // A pair an earlier search on these tables went through gives nothing new.
      char& seen = done[static_cast<std::size_t>(a) * static_cast<std::size_t>(n) + static_cast<std::size_t>(b)];
      ++r.opairs;
      if (seen) continue;
      seen = 1;
      obs_pair op{a, b, ang, frame(da, db), {}};
      for (int32_t c : orienting)
        if (c != a && c != b) op.other.push_back(c);
      opairs.push_back(std::move(op));
    }
  if (opairs.empty()) return r;

  // Every pair of rows whose angle matches a pair of orienting spots. The
  // offset of a match is the distance (mm) by which the two spots would
  // have to be off for their angle to be the rows' angle; the closest
  // matches go first, so that the right orientation comes early.
  struct match {
    float off;
    int32_t opair;
    uint32_t pair;
  };
  // Whether a row can be an orienting spot's: a row that no harmonic in
  // the band puts at the spot's Bragg angle cannot be it.
  std::vector<std::vector<char>> can_be(static_cast<std::size_t>(n));
  for (int32_t c : orienting) {
    std::vector<char>& cb = can_be[static_cast<std::size_t>(c)];
    cb.assign(t.rows.size(), 1);
    if (!cond.strict) continue;
    const float sin_t = obs[static_cast<std::size_t>(c)].sin_t;
    for (std::size_t k = 0; k < t.rows.size(); ++k)
      cb[k] = (t.rows[k].harmonics & harmonics_in_band(ldiff, t.rows[k].d1, sin_t)) != 0u;
  }
  // The matches of a pair of orienting spots whose offset lies in
  // [inner, outer) mm, within the angular tolerance; the count of all of
  // them when out is null.
  const auto by_angle = [&t](float v) {
    return std::lower_bound(t.pairs.begin(), t.pairs.end(), v,
                            [](const orient_tables::pair& q, float x) { return q.angle < x; });
  };
  const auto per_mm_of = [&](const obs_pair& op) {
    return static_cast<float>(vorx::to_deg) *
           (obs[static_cast<std::size_t>(op.a)].turn_per_mm + obs[static_cast<std::size_t>(op.b)].turn_per_mm);
  };
  const auto collect = [&](std::size_t o, float inner, float outer, std::vector<match>* out) {
    const obs_pair& op = opairs[o];
    const float per_mm = per_mm_of(op);
    const float w_in = std::min(inner * per_mm, cond.angtol), w_out = std::min(outer * per_mm, cond.angtol);
    const std::vector<char>& ca = can_be[static_cast<std::size_t>(op.a)];
    const std::vector<char>& cb = can_be[static_cast<std::size_t>(op.b)];
    std::size_t count = 0;
    const auto take = [&](auto from, auto to) {
      for (auto it = from; it != to; ++it) {
        if (!ca[static_cast<std::size_t>(it->first)] || !cb[static_cast<std::size_t>(it->second)]) continue;
        ++count;
        if (out)
          out->push_back({std::fabs(it->angle - op.angle) / per_mm, static_cast<int32_t>(o),
                          static_cast<uint32_t>(it - t.pairs.begin())});
      }
    };
    if (w_in >= w_out) return count;
    take(by_angle(op.angle - w_out), by_angle(op.angle - w_in));
    take(by_angle(op.angle + w_in), by_angle(op.angle + w_out));
    return count;
  };
  const float all_mm = std::numeric_limits<float>::max();
  for (std::size_t o = 0; o < opairs.size(); ++o) r.matches += collect(o, 0.0f, all_mm, nullptr);

  const candidate_scorer scorer(t, ldiff, obs, cond);
  r.chance = chance_share(t, scorer);
  const double p = r.chance;
  // A wider search that could not tell even an orientation indexing every
  // spot from chance over all the candidates is not worth going through.
  if (may_skip && !clearly_supported(n, n, p, earlier_tries + static_cast<int64_t>(r.matches))) {
    r.hopeless = true;
    return r;
  }
  const auto kept = static_cast<std::size_t>(std::max(std::max(cond.nmax_sol, 1), 2));
  std::vector<ranked> best;
  const auto show_count = [&](std::size_t done) {
    if (!progress) return;
    progress->progresschangesub("Candidates tried: " + std::to_string(r.candidates));
    progress->progressupdate(static_cast<int32_t>(100 * done / std::max<std::size_t>(r.matches, 1)));
  };
  // What a candidate must index to matter: three spots, half of what the
  // best so far indexes, and, once the list is full, about its last one.
  const auto bar = [&] {
    int32_t b = min_indexed;
    if (!best.empty()) b = std::max(b, (best.front().score.count + 1) / 2);
    if (best.size() >= kept) b = std::max(b, best.back().score.count - 2);
    return b;
  };
  // Whether one of the other orienting spots lies, for the candidate, near
  // a row of the table.
  const auto near_row = [&](const vorx::mat3f& ub, const vorx::mat3f& ub_inv, const obs_pair& op) {
    for (int32_t c : op.other)
      if (scorer.near_table_row(ub, ub_inv, c, can_be[static_cast<std::size_t>(c)])) return true;
    return false;
  };

  score_result sc;
  // The second pass is for the case where the other orienting spots are all
  // spurious: with more than two of them, a right pair has one more often
  // than not, and the wider search takes more orienting spots still.
  const bool with_second_pass = r.norient <= 4;
  // Once the first stands out from chance, every orientation that fits the
  // spots as closely has come from a match whose offset is within the
  // first's own distances: the matches beyond only give orientations that
  // fit worse.
  // How far the matches need going once the first stands out:
  // an orientation that fits the spots as closely as it does has as many
  // pairs of orienting spots as close to the angles of their rows, so the
  // offset below which the first has its third closest pair bounds the
  // matches still worth trying, though never below the spread of its
  // spots (a pseudo-symmetric copy fits a few pairs closely and its spots
  // loosely; three times the spread when it has fewer pairs).
  const auto own_bound = [&](const score_result& f) {
    std::vector<float> own;
    for (const obs_pair& op : opairs) {
      if (!f.indexes(static_cast<std::size_t>(op.a)) || !f.indexes(static_cast<std::size_t>(op.b))) continue;
      const auto row_dir = [&](int32_t k) {
        const std::size_t at = 3 * static_cast<std::size_t>(k);
        const int32_t h[3] = {f.hkl[at], f.hkl[at + 1], f.hkl[at + 2]};
        return unit(t.b * as_vec(h));
      };
      const float ang = static_cast<float>(
          std::acos(static_cast<double>(std::clamp(vorx::dot(row_dir(op.a), row_dir(op.b)), -1.0f, 1.0f))) * vorx::to_deg);
      const observed_spot& sa = obs[static_cast<std::size_t>(op.a)];
      const observed_spot& sb = obs[static_cast<std::size_t>(op.b)];
      own.push_back(std::fabs(ang - op.angle) / (static_cast<float>(vorx::to_deg) * (sa.turn_per_mm + sb.turn_per_mm)));
    }
    if (own.size() < own_pairs) return std::max(3.0f * spread_of(f), outlier_floor);
    std::nth_element(own.begin(), own.begin() + (own_pairs - 1), own.end());
    return std::max({own[own_pairs - 1], spread_of(f), own_floor});
  };
  const auto consider = [&](const vorx::mat3f& ub0) {
    vorx::mat3f ub = ub0;
    scorer.score(ub, sc);
    // The two orienting spots alone fix the angles only as well as their
    // own positions: the fit to every indexed direction does better.
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<char> use(obs.size());
      for (std::size_t k = 0; k < obs.size(); ++k) use[k] = sc.indexes(k);
      vorx::mat3f ub2 = ub;
      if (!fit_rotation(t, obs, sc.hkl, use, ub2)) break;
      score_result sc2;
      scorer.score(ub2, sc2);
      if (!sc2.better_than(sc) && !(sc2.count == sc.count && sc2.sumsq <= sc.sumsq)) break;
      ub = ub2;
      sc = std::move(sc2);
    }
    if (sc.count < min_indexed) return;
    if (best.size() >= kept && !sc.better_than(best.back().score)) return;
    ranked cand;
    cand.sol.ub.m = ub;
    cand.score = sc;
    bool merged = false;
    for (ranked& e : best) {
      if (laue_misorientation(t, e.sol.ub.m, ub) >= same_solution_deg) continue;
      if (cand.score.better_than(e.score)) e = cand;
      merged = true;
      break;
    }
    if (!merged) best.push_back(std::move(cand));
    std::stable_sort(best.begin(), best.end(),
                     [](const ranked& x, const ranked& y) { return x.score.better_than(y.score); });
    if (best.size() > kept) best.resize(kept);
    if (cond.exhaust == 0) {
      const score_result& f = best.front().score;
      if (stands_out(f, n, p, static_cast<int64_t>(r.matches), cond.dmmtol) && f.rms() <= 0.5f * cond.dmmtol)
        stop_at = std::min(stop_at, own_bound(f));
    }
  };
  // The rotation that takes the rows' frame onto the spots' frame, and
  // its inverse.
  const auto candidate = [&](const match& mt, vorx::mat3f& ub_inv) {
    const obs_pair& op = opairs[static_cast<std::size_t>(mt.opair)];
    const orient_tables::pair& tp = t.pairs[mt.pair];
    const vorx::mat3f rows_frame =
        frame(t.rows[static_cast<std::size_t>(tp.first)].dir, t.rows[static_cast<std::size_t>(tp.second)].dir);
    ub_inv = t.b_inv * rows_frame * transpose(op.frame);
    return op.frame * transpose(rows_frame) * t.b;
  };

  // First every candidate that a third orienting spot confirms; then, when
  // none of them stands out from chance and explains most of the list, the
  // others, each confirmed against the whole list: two spurious spots among
  // the orienting ones then cost only the pairs they belong to.

  // One candidate; false when the search must end (capped or stopped).
  std::vector<match> second_pass;
  std::size_t done_matches = 0;
  const auto attempt = [&](const match& mt, bool first) {
    if (r.candidates >= max_candidates) {
      r.capped = true;
      return false;
    }
    if (stop.poll()) {
      r.stopped = true;
      return false;
    }
    if (++r.candidates % 4096 == 0) show_count(done_matches);
    vorx::mat3f ub_inv;
    const vorx::mat3f ub = candidate(mt, ub_inv);
    const obs_pair& op = opairs[static_cast<std::size_t>(mt.opair)];
    if (first && !near_row(ub, ub_inv, op)) {
      if (with_second_pass) second_pass.push_back(mt);
      return true;
    }
    if (scorer.confirms(ub, op.a, op.b, bar(), p)) consider(ub);
    return true;
  };
  // The matches in shells of offset, each shell in order of offset: the
  // early stop then spares building the shells beyond it.
  show_count(0);
  std::vector<match> shell;
  bool going = true;
  for (float inner = 0.0f, outer = first_shell; going && inner <= stop_at; inner = outer, outer *= 2.0f) {
    shell.clear();
    bool last = true;
    for (std::size_t o = 0; o < opairs.size(); ++o) {
      collect(o, inner, outer, &shell);
      if (outer * per_mm_of(opairs[o]) < cond.angtol) last = false;
    }
    std::stable_sort(shell.begin(), shell.end(), [](const match& x, const match& y) { return x.off < y.off; });
    for (const match& mt : shell) {
      if (mt.off > stop_at || !(going = attempt(mt, true))) break;
      ++done_matches;
    }
    if (last) break;
  }
  if (r.stopped) return r;
  // Settled by a first pass that found a solution standing out from chance
  // and explaining most of the list; a partial one may hide the whole.
  const bool settled = !best.empty() && 4 * best.front().score.count >= 3 * n &&
                       stands_out(best.front().score, n, p, static_cast<int64_t>(r.matches), cond.dmmtol);
  if (!settled && going && with_second_pass) {
    for (const match& mt : second_pass)
      if (mt.off > stop_at || !attempt(mt, false)) break;
    if (r.stopped) return r;
  }
  show_count(r.matches);

  // The final fit of each, with the spots that stand out kept out of it.
  for (ranked& e : best) fit_to_spots(t, scorer, obs, e.sol.ub.m, e.score);
  for (ranked& e : best) {
    bool merged = false;
    for (ranked& f : r.found) {
      if (laue_misorientation(t, f.sol.ub.m, e.sol.ub.m) >= same_solution_deg) continue;
      if (e.score.better_than(f.score)) f = e;
      merged = true;
      break;
    }
    if (!merged) r.found.push_back(std::move(e));
  }
  std::stable_sort(r.found.begin(), r.found.end(),
                   [](const ranked& x, const ranked& y) { return x.score.better_than(y.score); });
  return r;
}

}  // namespace

orientation_found find_orientation(const orient_tables& t, const laue_diffractometer_type& ldiff,
                                   const laue_ref_list_type& spots, const indexing_conditions_type& cond,
                                   const orient_search_limits& limits) {
  orientation_found out;
  out.spots = std::max<int32_t>(std::min<int32_t>(spots.count, static_cast<int32_t>(spots.reflections.size())), 0);
  out.conditions = cond;
  const auto refuse = [&out](std::string_view why) {
    out.solutions = orient_solution_list{};
    out.message = why;
    return out;
  };
  if (out.spots < 3) return refuse(" At least three observed spots are needed to find an orientation");
  if (!t.ok) return refuse(t.message);
  if (!(cond.angtol > 0.0f) || !(cond.dmmtol > 0.0f))
    return refuse(" The angular and distance tolerances must be positive");
  prepared_spots prep = prepare(ldiff, spots, cond.dmmtol);
  if (!prep.failure.empty()) return refuse(prep.failure);
  out.skipped = prep.skipped;
  const std::vector<observed_spot>& obs = prep.obs;
  const auto n = static_cast<int32_t>(obs.size());
  if (n < 3)
    return refuse(" At least three observed spots are needed to find an orientation: " +
                  std::to_string(out.skipped.size()) + " of them lie at the direct beam");
  // Directions all along one line fix no rotation about it.
  bool spread = false;
  for (int32_t i = 1; i < n && !spread; ++i) {
    const vorx::vec3f c = vorx::cross_product(obs[0].dir, obs[static_cast<std::size_t>(i)].dir);
    spread = vorx::dot(c, c) > 3.0e-4f;  // about one degree
  }
  if (!spread) return refuse(" The observed spots lie on one line: their directions do not fix an orientation");

  progress_poll stop(limits.progress);
  const candidate_scorer scorer(t, ldiff, obs, cond);
  int64_t budget = limits.max_candidates;
  // The conditions as given; then, while they give no clearly supported
  // orientation, wider ones: more orienting spots, those on the most zones
  // (the rows of low index, whatever the order of the list), down to
  // narrower angles between them (few pairs of spots are wide on a plate in
  // back reflection); then the rows by length, up to two indices more (a
  // long axis, a centred lattice or back reflection puts bright spots on
  // rows of high index). A clearly supported orientation that explains less
  // than three quarters of the list still goes on to the first wider
  // search: a partial explanation, such as a pseudo-symmetric copy or a
  // twin's orientation that shares a sublattice with the crystal's, may
  // hide the whole one. The solutions of all the searches are ranked
  // together and judged against every candidate tried.
  const indexing_conditions_type wide = widened_conditions(cond, 1), wider = widened_conditions(cond, 2);
  std::vector<ranked> found;
  verdict v;
  int64_t tried = 0;
  std::size_t all_matches = 0;
  double chance = -1.0;
  bool capped = false;
  int32_t levels = 0;
  bool hopeless = false;
  stage_result first_stage;
  const std::vector<int32_t> on_zones = zone_order(obs, cond.dmmtol);
  std::vector<char> done(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
  float stop_at = std::numeric_limits<float>::infinity();
  for (int stage = 0; stage < 3 && !capped && budget > 0; ++stage) {
    const indexing_conditions_type& c = stage == 0 ? cond : stage == 1 ? wide : wider;
    const orient_tables* tables = stage == 2 ? wider_tables(t, c) : &t;
    if (!tables) break;
    if (stage == 2) std::fill(done.begin(), done.end(), 0);
    // The orienting spots: the first of the list as asked, then those on
    // the most zones.
    const int32_t k_orient = std::clamp(c.norient, 2, n);
    std::vector<int32_t> orienting;
    for (int32_t i = 0; i < k_orient; ++i) orienting.push_back(stage == 0 ? i : on_zones[static_cast<std::size_t>(i)]);
    stage_result r = run_stage(*tables, ldiff, obs, orienting, done, c, budget, static_cast<int64_t>(all_matches),
                               stage > 0, stop_at, stop, limits.progress);
    if (r.stopped) return refuse(orient_search_stopped);
    if (r.hopeless) {
      hopeless = true;
      break;
    }
    budget -= r.candidates;
    tried += r.candidates;
    all_matches += r.matches;
    capped = r.capped;
    if (chance < 0.0 && r.opairs > 0) chance = r.chance;
    for (ranked& e : r.found) e.stage = stage;
    merge_into(t, found, r.found);
    // A search cut short by the bound on candidates is not to be prolonged.
    if (!r.capped) add_pseudo_copies(t, scorer, obs, found);
    if (stage == 0) first_stage = r;
    levels = stage;
    chance_model model;
    model.p = std::max(chance, 0.0);
    model.tries = static_cast<int64_t>(all_matches);
    v = judge({t, ldiff, cond, obs}, found, model);
    // A clearly supported solution ends the widening when it explains most
    // of the list, or, after the first wider search, when its spots sit
    // well within the tolerance: a pseudo-symmetric copy fits loosely.
    if (v.supported && !capped) {
      const score_result& first = found.front().score;
      if (4 * first.count >= 3 * n || (stage >= 1 && median_distance(first) <= 0.5f * spread_share * cond.dmmtol))
        break;
    }
  }
  if (chance < 0.0) chance = 0.0;
  if (first_stage.opairs == 0 && found.empty()) {
    v.message = " No two orienting spots make an angle between the minimal and the maximal angle: change the"
                " conditions (the widest pair of the " + std::to_string(first_stage.norient) +
                " orienting spots makes " + fixed(first_stage.widest, 1) + " degrees)";
  }
  out.candidates = tried;
  out.chance = static_cast<float>(chance * n);
  orient_solution_list& sol = out.solutions;
  for (std::size_t j = 0; j < found.size() && static_cast<int32_t>(j) < std::max(cond.nmax_sol, 1); ++j) {
    orient_solution_type s = found[j].sol;
    s.nindexed = found[j].score.count;
    s.rms = found[j].score.rms();
    get_phi_xyz(s.ub.m * t.b_inv, s.angles.deg[0], s.angles.deg[1], s.angles.deg[2], "D");
    sol.sol.push_back(s);
    sol.order.push_back(static_cast<int32_t>(j + 1));
  }
  sol.nsol = static_cast<int32_t>(sol.sol.size());
  if (!found.empty()) {
    out.indexed = found.front().score.count;
    out.rms = found.front().score.rms();
    out.runner_up = found.size() > 1 ? found[1].score.count : 0;
  }
  out.supported = v.supported && !capped;
  out.doubtful = v.doubtful;
  out.message = v.message;
  if (out.supported) out.note = v.note;
  out.conditions = cond;
  if (out.supported && found.front().stage > 0) {
    const int32_t st = found.front().stage;
    out.conditions = st == 1 ? wide : wider;
    out.widened = " Found with the " + std::to_string(std::min(out.conditions.norient, n)) +
                  " spots on the most zones as orienting spots, down to " + fixed(out.conditions.ang_min, 1) +
                  " degrees apart" +
                  (st == 2 ? ", and the rows by length (up to that of index " + std::to_string(out.conditions.maxind) +
                                 " on the longest reciprocal axis)"
                           : std::string()) +
                  " (the conditions ask for the first " + std::to_string(cond.norient) + " spots, " +
                  fixed(cond.ang_min, 1) + " degrees apart, indices up to " + std::to_string(cond.maxind) + ")";
  } else if (!out.supported && !capped && hopeless) {
    out.too_few = true;
    out.message += "; with " + std::to_string(n) +
                   " spots even an orientation that indexes all of them would not stand out from chance in a wider"
                   " search: more spots are needed";
  } else if (!out.supported && !capped && !out.doubtful) {
    // Two orientations in doubt are not told apart by wider conditions:
    // the message says what would.
    out.message += widen_advice(cond, levels, n);
  }
  if (capped) out.message = std::string(msg_cap) + (out.message.empty() ? "" : ":" + out.message);
  return out;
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
  orientation_found found = find_orientation(t, ldiff, spots, cond, limits);
  solutions = std::move(found.solutions);
  mess = std::move(found.message);
}

orientation_from_peaks find_orientation(const crystal_record& crystal, const laue_diffractometer_type& ldiff,
                                        const peak_list_type& peaks, const goniometer_setting& at,
                                        const indexing_conditions_type& cond, const orient_search_limits& limits,
                                        const detector_distortion& distortion) {
  orientation_from_peaks r;
  if (!(crystal.cell.volume > 0.0f) || crystal.spg.multiplicity < 1) {
    r.outcome = stage_outcome::missing("No crystal: a cell and a space group are needed to search the orientation");
    return r;
  }
  if (ldiff.np_h < 1 || ldiff.np_v < 1 || !(ldiff.dist > 0.0f)) {
    r.outcome = stage_outcome::missing("No instrument: a detector is needed to place the peaks");
    return r;
  }
  if (peaks.n < 3) {
    r.outcome = stage_outcome::missing(std::to_string(std::max(peaks.n, 0)) +
                                       " peaks: at least 3 are needed to search the orientation");
    return r;
  }
  r.found = find_orientation(crystal.cell, crystal.spg, ldiff, spots_of_peaks(ldiff, peaks, cond.nmax_ref, distortion),
                             cond, limits);
  const int32_t best = r.found.solutions.nsol > 0 ? r.found.solutions.order.front() : 0;
  if (best == 0) {
    r.outcome = stage_outcome::failure(r.found.message.empty() ? "No orientation found" : r.found.message);
    return r;
  }
  r.ub = to_spindle0(r.found.solutions.solution(best).ub, at);
  get_phi_xyz(r.ub->m * crystal.cell.BL_Minv, r.angles.deg[0], r.angles.deg[1], r.angles.deg[2], "D");
  r.outcome.message = r.found.message;
  return r;
}

std::string orientation_found_summary(const orientation_found& f) {
  std::string s = "Spots offered: " + std::to_string(f.spots);
  if (!f.skipped.empty()) {
    s += " (left out at the direct beam:";
    for (int32_t k : f.skipped) s += " " + std::to_string(k);
    s += ")";
  }
  if (f.solutions.nsol > 0) {
    s += "; the first solution indexes " + std::to_string(f.indexed) + ", RMS " + fixed(f.rms, 3) + " mm";
    s += f.runner_up > 0 ? "; the next " + std::to_string(f.runner_up) : "; no other solution";
    s += "; chance indexes about " + fixed(f.chance, 1);
  }
  if (!f.message.empty()) s += ".\n" + std::string(vorx::trim_both(f.message));
  if (!f.note.empty()) s += ".\n" + std::string(vorx::trim_both(f.note));
  if (!f.widened.empty()) s += ".\n" + std::string(vorx::trim_both(f.widened));
  return s;
}

orientation_check refine_on_spots(const orient_tables& t, const laue_diffractometer_type& ldiff,
                                  const laue_ref_list_type& spots, const indexing_conditions_type& cond,
                                  vorx::mat3f& ub, int64_t tries) {
  orientation_check out;
  out.spots = std::max<int32_t>(std::min<int32_t>(spots.count, static_cast<int32_t>(spots.reflections.size())), 0);
  const prepared_spots prep = prepare_to_judge(t, ldiff, spots, cond);
  if (!prep.failure.empty()) {
    out.message = prep.failure;
    return out;
  }
  const auto n = static_cast<int32_t>(prep.obs.size());
  const candidate_scorer scorer(t, ldiff, prep.obs, cond);
  const double p = chance_share(t, scorer);
  score_result sc;
  fit_to_spots(t, scorer, prep.obs, ub, sc);
  out.indexed = sc.count;
  out.rms = sc.rms();
  out.chance = static_cast<float>(p * n);
  // No two spots fitted by construction: the count as it stands.
  out.supported = beyond_chance(sc.count + 2, n + 2, p, std::max<int64_t>(tries, 1));
  if (!out.supported)
    out.message = " The orientation indexes " + std::to_string(sc.count) + " of " + std::to_string(n) +
                  " spots, where chance indexes about " + fixed(out.chance, 1) + ": it is not clearly supported";
  return out;
}


orientation_found judge_orientations(const orient_tables& t, const laue_diffractometer_type& ldiff,
                                     const laue_ref_list_type& spots, const indexing_conditions_type& cond,
                                     std::span<const vorx::mat3f> candidates, int64_t tries) {
  orientation_found out;
  out.spots = std::max<int32_t>(std::min<int32_t>(spots.count, static_cast<int32_t>(spots.reflections.size())), 0);
  out.conditions = cond;
  out.candidates = std::max<int64_t>(tries, 1);
  const prepared_spots prep = prepare_to_judge(t, ldiff, spots, cond);
  if (!prep.failure.empty()) {
    out.message = prep.failure;
    return out;
  }
  out.skipped = prep.skipped;
  const auto n = static_cast<int32_t>(prep.obs.size());
  const candidate_scorer scorer(t, ldiff, prep.obs, cond);
  const double p = chance_share(t, scorer);
  out.chance = static_cast<float>(p * n);
  // Nothing was fitted by construction: every spot indexed counts.
  constexpr int32_t built = 0;
  std::vector<ranked> found;
  const auto add = [&](const vorx::mat3f& lab) {
    ranked e;
    e.sol.ub.m = lab;
    fit_to_spots(t, scorer, prep.obs, e.sol.ub.m, e.score);
    if (e.score.count > 0) merge_into(t, found, {e});
  };
  for (const vorx::mat3f& c : candidates) add(c);
  add_pseudo_copies(t, scorer, prep.obs, found);
  chance_model model;
  model.p = p;
  model.tries = out.candidates;
  model.built = built;
  const verdict v = judge({t, ldiff, cond, prep.obs}, found, model);
  for (std::size_t j = 0; j < found.size() && static_cast<int32_t>(j) < std::max(cond.nmax_sol, 1); ++j) {
    orient_solution_type s = found[j].sol;
    s.nindexed = found[j].score.count;
    s.rms = found[j].score.rms();
    get_phi_xyz(s.ub.m * t.b_inv, s.angles.deg[0], s.angles.deg[1], s.angles.deg[2], "D");
    out.solutions.sol.push_back(s);
    out.solutions.order.push_back(static_cast<int32_t>(j + 1));
  }
  out.solutions.nsol = static_cast<int32_t>(out.solutions.sol.size());
  if (!found.empty()) {
    out.indexed = found.front().score.count;
    out.rms = found.front().score.rms();
    out.runner_up = found.size() > 1 ? found[1].score.count : 0;
  }
  out.supported = v.supported;
  out.doubtful = v.doubtful;
  out.message = v.message;
  out.note = v.note;
  // Too few spots for any orientation to stand out says more than the
  // count of the best.
  out.too_few = !beyond_chance(n, n, p, out.candidates, built);
  if (!v.supported && out.too_few)
    out.message = " No orientation can be clearly supported by " + std::to_string(n) +
                  " spots: even one that indexes all of them would not stand out from chance (about " +
                  fixed(out.chance, 1) + " of them) among the " + std::to_string(out.candidates) +
                  " orientations tried";
  return out;
}

}  // namespace tessaryne

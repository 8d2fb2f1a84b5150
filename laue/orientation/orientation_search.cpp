// laue/orientation/orientation_search.cpp: the orientation from the
// observed spots by matching angles between their scattering directions
// with angles between rows of the reciprocal lattice: the tables of a
// crystal's rows, the search on one set of conditions and the wider
// searches that follow it. How a candidate meets the spots is
// orientation_scoring.cpp; whether the solutions found are clearly
// supported, orientation_judge.cpp.
//
// The work is bounded in three places: the rows and their pair table are
// built once per crystal, a match is a range of the sorted table, and the
// scoring of a candidate tests the detector position of a spot only when its
// nearest row is already close in angle.
#include "laue/orientation/orientation_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "laue/geometry/laue_spots.hpp"
#include "laue/orientation/orientation_judge.hpp"
#include "laue/orientation/orientation_scoring.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/reflections/geometry_sxtal.hpp"
#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"

namespace tessaryne {

using namespace orient_detail;

namespace {

constexpr std::string_view msg_cap = "Maximum number of solution reached";

// The largest index of a row that may index a spot when the instrument
// gives no resolution, and the most ever tried (each index is one more
// rounding per spot and candidate).
constexpr int32_t default_index_limit = 6;
constexpr int32_t max_index_limit = 16;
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

uint32_t covered_harmonics(const vorx::mat3f& b, const int32_t c[3], float d_lim) {
  const vorx::vec3f q = b * as_vec(c);
  return harmonics_above(1.0f / std::sqrt(vorx::dot(q, q)), d_lim);
}

// The pairs of its own orienting spots within the early stop's offset, and
// the least offset (mm) it stops at.
constexpr std::size_t own_pairs = 3;
// The outer offset (mm) of the first shell of matches; each next one twice
// as far.
constexpr float first_shell = 0.1f;
constexpr float own_floor = 0.02f;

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
// to 1 lands within pseudo_obliquity of a row of indices up to
// pseudo_image_index (a turn that maps the rows onto a sublattice's, as c
// close to 2 b does, moves no spot either), or when it takes the lattice
// onto one commensurate with it: N / s, N = round(s B^-1 R B) for some s,
// puts every row h of indices up to 1 on the row N h, whatever its index up
// to what a spot can be indexed by (the turns of a subcell, a supercell's:
// in a cell tripled along c the quarter turn about a takes 1 1 1 to 3 1 -9).
// Rows of high index lie close together: the rows up to s times an index
// are s^3 times as many, s^(3/2) times closer in angle, so such a turn is
// held to pseudo_obliquity / s^(3/2), and a turn that meets rows only
// because they are dense is no turn of the lattice.
constexpr int32_t pseudo_axis_index = 2;

constexpr int32_t pseudo_image_index = 5;

constexpr double pseudo_obliquity = 2.5;  // degrees

constexpr std::size_t max_pseudo = 48;

// The angle (degrees) between two directions.
double angle_between(const vorx::vec3d& a, const vorx::vec3d& b) {
  const vorx::vec3d x = vorx::cross_product(a, b);
  return std::atan2(std::sqrt(vorx::dot(x, x)), vorx::dot(a, b)) * vorx::to_deg;
}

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
    best = std::min(best, angle_between(w, v));
  }
  return best;
}

// The obliquity (degrees) of the turn r (Cartesian) as a map of the lattice
// onto a commensurate one: for the least s from 2 whose N = round(s B^-1 r
// B) takes every row h of indices up to 1 within pseudo_obliquity /
// s^(3/2) of the row N h, of indices beyond pseudo_image_index (the nearer
// images are the plain test's) and up to limit, the most a row lands off
// its image; negative when no s does.
double commensurate_obliquity(const vorx::mat3d& b, const vorx::mat3d& b_inv, const vorx::mat3d& r, int32_t limit,
                              const std::vector<vorx::vec3d>& rows) {
  const vorx::mat3d m = b_inv * r * b;
  for (int32_t s = 2; s <= limit; ++s) {
    const double allowed = pseudo_obliquity / std::pow(static_cast<double>(s), 1.5);
    vorx::mat3d n{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) n(i, j) = std::round(static_cast<double>(s) * m(i, j));
    double worst = 0.0;
    int32_t top = 0;
    bool fits = true;
    for (const vorx::vec3d& h : rows) {
      const vorx::vec3d c = n * h;
      const int32_t g = gcd3(static_cast<int32_t>(c[0]), static_cast<int32_t>(c[1]), static_cast<int32_t>(c[2]));
      worst = g == 0 ? 180.0 : std::max(worst, angle_between(r * (b * h), b * c));
      if (worst > allowed) {
        fits = false;
        break;
      }
      for (int i = 0; i < 3; ++i) top = std::max(top, static_cast<int32_t>(std::fabs(c[i])) / g);
    }
    if (fits && top > pseudo_image_index && top <= limit) return worst;
  }
  return -1.0;
}

// The angle (degrees) of the rotation r.
double turn_angle(const vorx::mat3d& r) {
  const double sx = 0.5 * (r(2, 1) - r(1, 2)), sy = 0.5 * (r(0, 2) - r(2, 0)), sz = 0.5 * (r(1, 0) - r(0, 1));
  return std::atan2(std::sqrt(sx * sx + sy * sy + sz * sz), 0.5 * (r(0, 0) + r(1, 1) + r(2, 2) - 1.0)) * vorx::to_deg;
}

std::vector<orient_tables::pseudo_turn> pseudo_symmetry(const vorx::mat3f& bf, const std::vector<vorx::mat3f>& laue,
                                                        int32_t index_limit) {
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
  std::vector<vorx::vec3d> rows, tests;
  for (int32_t h = -1; h <= 1; ++h)
    for (int32_t k = -1; k <= 1; ++k)
      for (int32_t l = -1; l <= 1; ++l)
        if (h > 0 || (h == 0 && (k > 0 || (k == 0 && l > 0)))) {
          rows.push_back(vorx::vec3d{{double(h), double(k), double(l)}});
          tests.push_back(b * rows.back());
        }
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
              if (worst > pseudo_obliquity) worst = commensurate_obliquity(b, b_inv, r, index_limit, rows);
              if (worst < 0.0 || in_group(r)) continue;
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
  t.pseudo = pseudo_symmetry(t.b, t.laue_rotations, t.index_limit);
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
    if (stage == 0) first_stage = r;
    levels = stage;
    chance_model model;
    model.p = std::max(chance, 0.0);
    model.tries = static_cast<int64_t>(all_matches);
    // A search cut short by the bound on candidates is not to be prolonged
    // by the rivals of its first.
    v = judge({t, ldiff, cond, obs, scorer}, found, model, !r.capped);
    // A clearly supported solution ends the widening when it explains most
    // of the list, or, after the first wider search, when its spots sit
    // well within the tolerance: a pseudo-symmetric copy fits loosely. The
    // conditions as given may miss the crystal's rows, and an orientation
    // they let through can fit most of a short list loosely, where only its
    // fit's precision sets it above chance: the first search's solution
    // ends it only when it also explains every spot, fits them well within
    // the tolerance or stands out from chance at the tolerance itself.
    if (v.supported && !capped) {
      const score_result& first = found.front().score;
      const bool well_within = median_distance(first) <= 0.5f * spread_share * cond.dmmtol;
      const bool settled = stage >= 1 || first.count == n || well_within ||
                           clearly_supported(first.count, n, std::max(chance, 0.0), static_cast<int64_t>(all_matches));
      if ((4 * first.count >= 3 * n && settled) || (stage >= 1 && well_within)) break;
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

}  // namespace tessaryne

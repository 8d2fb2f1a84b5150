// laue/orientation/orientation_judge.cpp: the judge of the orientations a
// search found (orientation_judge.hpp). judge below reads as its
// decisions, each ending the judgement with its reason or passing the first
// on to the next; the decisions follow it in their order, then the measures
// they share with the search and the judge of orientations found otherwise.
//
// The judge counts the spots the first solution indexes against what
// chance would index over all the candidates the search went through, at
// the distance tolerance and at the spots' own precision (three times the
// spread of the closest fit), with the spots of one zone counted for what a
// zone tells; and it holds the first against every other orientation, at
// that precision, that fits nearly as many spots: those the search found
// and the copies of the first the spots may not tell from it.
#include "laue/orientation/orientation_judge.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "laue/orientation/laue_orientation.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_3d.hpp"

namespace tessaryne {
namespace orient_detail {

namespace {

constexpr std::string_view msg_no_solution = " No solution has been found! change the conditions ... think! ";

// How far chance falls short of a count: the first solution is clearly
// supported when the probability that chance indexes as many spots with any
// of the candidates tried is below this.
constexpr double log10_false_alarm = -4.0;

// A contrast between two fits this many times the noise of the spots
// cannot come of the noise: the closer fit is the crystal.
constexpr double decisive_contrast = 5.0;

// A zone [uvw] of the crystal and the spots a solution indexes on its rows.
struct spot_zone {
  int32_t uvw[3] = {0, 0, 0};
  int32_t count = 0;  // spots indexed on rows of the zone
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

// The rival of the first at the spots' precision: the distance within which
// spots count as fitted closely, how many of them the first fits so, and the
// solution (number from 1, 0 for none) that fits most of them after it.
struct precision_rival {
  float tight = 0.0f;
  int32_t k1 = 0;
  int32_t k2 = 0;
  int32_t rival = 0;
  float sigma = 0.0f;  // the first's spread
};

void add_rivals(const judge_input& in, std::vector<ranked>& found);
chance_count count_against_chance(const judge_input& in, const ranked& e, chance_model& m);
bool stands_against_chance(const judge_input& in, const score_result& first, const chance_count& against);
verdict refused_by_chance(const judge_input& in, const ranked& first, const chance_count& against,
                          const chance_model& m);
verdict refused_as_spread(float median);
precision_rival rival_at_precision(const judge_input& in, const std::vector<ranked>& found, chance_model& m);
bool in_doubt(int32_t k1, int32_t k2);
bool told_apart_by_fit(const judge_input& in, const std::vector<ranked>& found, const precision_rival& pr,
                       const chance_model& m);
verdict refused_in_doubt(const judge_input& in, const std::vector<ranked>& found, const precision_rival& pr,
                         const chance_count& against, const chance_model& m);
std::string runner_up_note(const judge_input& in, const std::vector<ranked>& found, const precision_rival& pr,
                           bool by_contrast);
bool most_of(int32_t k, int32_t n);
int32_t close_count(const score_result& sc, float tight);

}  // namespace

verdict judge(const judge_input& in, std::vector<ranked>& found, chance_model& m, bool rivals) {
  // 1. The orientations the spots may not tell from the first: its copies
  // under the lattice's turns and, its spots on one zone, its turns about
  // the zone, fitted and ranked with the others.
  if (rivals) add_rivals(in, found);

  // 2. Something to judge.
  if (found.empty()) {
    verdict v;
    v.message = std::string(msg_no_solution);
    return v;
  }

  // 3. The first against chance: most of the list, and more than chance
  // indexes with any of the candidates tried, its zone counted for what a
  // zone tells.
  const chance_count against = count_against_chance(in, found.front(), m);
  if (!stands_against_chance(in, found.front().score, against)) return refused_by_chance(in, found.front(), against, m);

  // 4. Its spots well within the tolerance: spots spread over it, as
  // chance or a pseudo-symmetric orientation spreads them, do not support
  // one.
  const float median = median_distance(found.front().score);
  if (median > spread_share * in.cond.dmmtol) return refused_as_spread(median);

  // 5. Its rival at the spots' precision, as the closest fit shows it: a
  // copy that fits its spots only within the tolerance (a pseudo-symmetry, a
  // turn about a row at the centre of a small detector) counts few of them,
  // another crystal in the list many.
  const precision_rival pr = rival_at_precision(in, found, m);

  // 6. A rival that fits nearly as many leaves the first in doubt, unless
  // the fit tells them apart beyond the noise of the spots.
  bool by_contrast = false;
  if (in_doubt(pr.k1, pr.k2)) {
    by_contrast = told_apart_by_fit(in, found, pr, m);
    if (!by_contrast) return refused_in_doubt(in, found, pr, against, m);
  }

  // 7. Clearly supported; a runner-up that indexes nearly as many spots is
  // named, with what set the first above it.
  verdict v;
  v.supported = true;
  v.note = runner_up_note(in, found, pr, by_contrast);
  return v;
}

namespace {

// ---------------------------------------------------------------------------
// 1. The rivals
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
  const auto row = [&sc](std::size_t k) { return vorx::vec3i{{sc.hkl[3 * k], sc.hkl[3 * k + 1], sc.hkl[3 * k + 2]}}; };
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

// The turns of ub about the zone z's axis, and its half turns about lines of
// the zone's plane, that take the row of the first spot first indexes on the
// zone onto another row of the zone (indices up to the tables' limit) and
// put the zone's spots on rows as closely, unfitted, as first does. In the
// zone's plane a row is a line at an angle (mod 180 degrees) from the first
// spot's row: a turn by a about the axis moves every line by a, a half turn
// about the line at b reflects the line at f onto 2 b - f, so whether a
// turn puts a line on each of the zone's spots is a look-up among the
// zone's lines sorted by angle, and only the turns that do are placed on
// the detector.
std::vector<vorx::mat3f> zone_coincidences(const orient_tables& t, const std::vector<observed_spot>& obs,
                                           const vorx::mat3f& ub, const spot_zone& z, const score_result& first,
                                           const candidate_scorer& scorer) {
  std::vector<vorx::mat3f> out;
  const vorx::vec3f nrm = zone_normal(ub, z.uvw);
  // The spots first indexes on the zone.
  std::vector<std::size_t> on_zone;
  for (std::size_t k = 0; k < first.d2.size(); ++k) {
    const int32_t* h = &first.hkl[3 * k];
    if (first.indexes(k) && h[0] * z.uvw[0] + h[1] * z.uvw[1] + h[2] * z.uvw[2] == 0) on_zone.push_back(k);
  }
  const int32_t slack = std::max(2, first.count / 10);
  if (on_zone.size() < 2 || static_cast<int32_t>(on_zone.size()) <= slack) return out;
  const auto row_of = [&](std::size_t k) { return unit(ub * as_vec(&first.hkl[3 * k])); };
  const vorx::vec3f q1 = row_of(on_zone[0]), e2 = unit(vorx::cross_product(nrm, q1));
  constexpr double half_circle = vorx::pi;
  const auto in_half_circle = [](double a) {
    a = std::fmod(a, half_circle);
    return a < 0.0 ? a + half_circle : a;
  };
  const auto line_angle = [&](const vorx::vec3f& v) {
    return in_half_circle(std::atan2(static_cast<double>(vorx::dot(v, e2)), static_cast<double>(vorx::dot(v, q1))));
  };
  // A turn that takes the zone's net onto itself puts the zone's spots as
  // close to rows as first does: within a quarter of the tolerance at least
  // (the rows of a long cell meet most spots within the tolerance at any
  // turn), so each spot's row within that of its line.
  const float close = std::max({3.0f * spread_of(first), outlier_floor, spread_share * scorer.tolerance()});
  struct zone_spot {
    double angle, tol;
  };
  std::vector<zone_spot> spots;
  for (std::size_t k : on_zone)
    spots.push_back({line_angle(row_of(k)), std::min(static_cast<double>(std::asin(std::min(1.0f, obs[k].sin_cone))),
                                                     static_cast<double>(close * obs[k].turn_per_mm))});
  // The zone's lines, each once, by angle: the rows h . uvw = 0, the index
  // of a component of uvw that is not 0 solved for.
  std::vector<double> lines;
  const int32_t lim = t.index_limit, side = 2 * lim + 1;
  const int32_t w = z.uvw[2] != 0 ? 2 : z.uvw[1] != 0 ? 1 : 0, u = (w + 1) % 3, v = (w + 2) % 3;
  for (int32_t a = -lim; a <= lim; ++a)
    for (int32_t b = -lim; b <= lim; ++b) {
      const int32_t rest = -(a * z.uvw[u] + b * z.uvw[v]);
      if (rest % z.uvw[w] != 0) continue;
      int32_t c[3];
      c[u] = a;
      c[v] = b;
      c[w] = rest / z.uvw[w];
      if (std::abs(c[w]) > lim) continue;
      if (c[0] < 0 || (c[0] == 0 && (c[1] < 0 || (c[1] == 0 && c[2] <= 0)))) continue;
      if (t.cube_coprime[static_cast<std::size_t>(((c[0] + lim) * side + (c[1] + lim)) * side + (c[2] + lim))] == 0)
        continue;
      lines.push_back(line_angle(unit(ub * as_vec(c))));
    }
  std::sort(lines.begin(), lines.end());
  const auto a_line_near = [&](double a, double tol) {
    a = in_half_circle(a);
    const auto at = std::lower_bound(lines.begin(), lines.end(), a - tol);
    if (at != lines.end() && *at <= a + tol) return true;
    // Across the ends of the half circle.
    return (a - tol < 0.0 && lines.back() >= a - tol + half_circle) ||
           (a + tol >= half_circle && lines.front() <= a + tol - half_circle);
  };
  // The zone's spots that a turn puts on lines: moved by a (a turn), or
  // reflected about the line at b (mirror, the angle 2 b).
  const auto lines_met = [&](double a, bool mirror) {
    int32_t met = 0, missed = 0;
    for (const zone_spot& sp : spots) {
      (a_line_near(mirror ? a - sp.angle : sp.angle - a, sp.tol) ? met : missed) += 1;
      if (missed > slack) break;
    }
    return met;
  };
  const auto met_bar = static_cast<int32_t>(spots.size()) - slack;
  // Each turn's spots then counted within the tolerance, then closely, on
  // the detector, and one of each orientation kept.
  const int32_t bar = first.count - slack, close_bar = close_count(first, close) - slack;
  const vorx::vec3d n = nrm.as<double>(), u1 = q1.as<double>(), u2 = e2.as<double>();
  score_result sc;
  const auto take = [&](const vorx::mat3f& turn) {
    const vorx::mat3f copy = turn * ub;
    if (scorer.count(copy, bar) < 0) return;
    scorer.score(copy, sc);
    if (close_count(sc, close) < close_bar) return;
    for (const vorx::mat3f& o : out)
      if (laue_misorientation(t, o, copy) < same_solution_deg) return;
    out.push_back(copy);
  };
  for (const double f : lines) {
    if (f < 1.0e-4 || f > half_circle - 1.0e-4) continue;  // the first spot's own row
    // The turns by -f and -f + 180 degrees take the line at f onto q1's and
    // move every line by -f.
    if (lines_met(-f, false) >= met_bar)
      for (const double a : {-f, half_circle - f}) take(rotation_of(a * n).as<float>());
    // The half turns about the lines at f / 2 and f / 2 + 90 degrees.
    if (lines_met(f, true) >= met_bar)
      for (const double b : {0.5 * f, 0.5 * f + 0.5 * half_circle}) {
        const vorx::vec3d axis = std::cos(b) * u1 + std::sin(b) * u2;
        vorx::mat3f half{};
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) half(i, j) = static_cast<float>(2.0 * axis[i] * axis[j] - (i == j ? 1.0 : 0.0));
        take(half);
      }
  }
  return out;
}

// The copies of the first of found that the spots may not tell from it,
// each fitted to the spots it indexes and merged in: its pseudo-symmetric
// copies (the lattice's turns of the table applied to it), and, when the
// spots it indexes lie on one zone, its copies turned half a turn about the
// zone's axis and about the rows of the zone and their normals within it
// (the turns that may take the zone's rows onto rows of it) and, when that
// zone holds most of the list, the turns that take the zone's net onto
// itself (zone_coincidences). A copy that
// indexes more becomes the first and its own copies are tried in turn; one
// that indexes nearly as many leaves the first in doubt. A search that met
// the twin first, its spots spread over the tolerance, thus meets the
// crystal too.
void add_rivals(const judge_input& in, std::vector<ranked>& found) {
  const orient_tables& t = in.t;
  const candidate_scorer& scorer = in.scorer;
  const std::vector<observed_spot>& obs = in.obs;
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
      // A zone whose net is like itself turned (a square net by 45 degrees,
      // any rectangular one by a half turn about a line between its rows)
      // has its rows taken onto rows by turns about its axis and by half
      // turns about lines of its plane that take no row onto a row of its
      // own: when the zone holds most of the list, those that put the zone's
      // spots on rows as closely as the first does, unfitted, are fitted as
      // the copies above.
      if (most_of(first.count, static_cast<int32_t>(obs.size())))
        for (const vorx::mat3f& copy : zone_coincidences(t, obs, ub, z, first, scorer)) copies.push_back(copy);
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

// ---------------------------------------------------------------------------
// 3. Against chance
// ---------------------------------------------------------------------------

// The spots that lie on the circle of normal nrm: a row on it could index them.
std::vector<char> on_circle(const std::vector<observed_spot>& obs, const vorx::vec3f& nrm) {
  std::vector<char> on(obs.size(), 0);
  for (std::size_t k = 0; k < obs.size(); ++k) on[k] = std::fabs(vorx::dot(nrm, obs[k].dir)) <= obs[k].sin_cone;
  return on;
}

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
  std::stable_sort(by_d.begin(), by_d.end(),
                   [&t](std::size_t a, std::size_t b) { return t.rows[a].d1 > t.rows[b].d1; });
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
      out.push_back(static_cast<double>(indexed) /
                    (static_cast<double>(zone_turns) * static_cast<double>(spots.size())));
    }
  return out;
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

// Most of the list, and beyond chance with its zone counted for what it
// tells.
bool stands_against_chance(const judge_input& in, const score_result& first, const chance_count& against) {
  const auto n = static_cast<int32_t>(in.obs.size());
  return most_of(first.count, n) && first.count >= min_indexed + 2 && against.log10_p < log10_false_alarm;
}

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

verdict refused_by_chance(const judge_input& in, const ranked& first, const chance_count& against,
                          const chance_model& m) {
  verdict v;
  const auto n = static_cast<int32_t>(in.obs.size());
  const score_result& sc = first.score;
  v.message = " No clearly supported orientation: the best indexes " + std::to_string(sc.count) + " of " +
              std::to_string(n) + " spots, where chance indexes about " + fixed(static_cast<float>(m.p * n), 1);
  // Beyond chance but a part of the list: say so, the count alone reads
  // as support.
  if (!most_of(sc.count, n) && sc.count >= min_indexed + 2 && against.log10_p < log10_false_alarm)
    v.message +=
        "; that is fewer than half of them: the others may be of another crystal or domain, spurious, or"
        " on rows beyond those searched";
  // Said when the zone is what chance can explain.
  const int32_t on = count_on_circle(sc, m);
  if (on >= min_zone && clearly_supported(sc.count, n, m.p, m.tries, m.built))
    v.message += "; " + std::to_string(on) + " of them lie on " + circle_name(first, against.zone, m) +
                 ", whose spots tell only the angles between its rows: an orientation that lays any rich zone of"
                 " the crystal on theirs indexes them";
  return v;
}

// ---------------------------------------------------------------------------
// 4. The spread
// ---------------------------------------------------------------------------

verdict refused_as_spread(float median) {
  verdict v;
  v.message = " No clearly supported orientation: half of the spots indexed lie more than " + fixed(median, 2) +
              " mm from their rows, more than a quarter of the distance tolerance: the spots, the instrument or"
              " the cell are off, or the orientation only resembles the crystal's";
  return v;
}

// ---------------------------------------------------------------------------
// 5. The rival at the spots' precision
// ---------------------------------------------------------------------------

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

precision_rival rival_at_precision(const judge_input& in, const std::vector<ranked>& found, chance_model& m) {
  precision_rival pr;
  pr.tight = tight_distance(in, found, m);
  pr.k1 = close_count(found.front().score, pr.tight);
  for (std::size_t j = 1; j < found.size(); ++j) {
    const int32_t c = close_count(found[j].score, pr.tight);
    if (c > pr.k2) {
      pr.k2 = c;
      pr.rival = static_cast<int32_t>(j + 1);
    }
  }
  pr.sigma = spread_of(found.front().score);
  return pr;
}

// ---------------------------------------------------------------------------
// 6. Doubt
// ---------------------------------------------------------------------------

// Whether a second orientation with k2 spots leaves the first with k1 in
// doubt: it indexes nearly as many.
bool in_doubt(int32_t k1, int32_t k2) {
  if (k2 <= 0) return false;
  return static_cast<double>(k1 - k2) < std::max(3.0, 0.2 * static_cast<double>(k1));
}

// ---------------------------------------------------------------------------
// Zones: spots indexed together
// ---------------------------------------------------------------------------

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

// How far the first and another solution differ at the spots both index:
// the sums of their squared distances (mm^2), and how many times the noise
// of the spots (spread sigma per coordinate) their difference stands: the
// second's spots lie off the first's by d_k, which adds sum d_k^2 to its
// sum with a noise of 2 sigma sqrt(sum d_k^2).
struct fit_contrast {
  double first = 0.0, second = 0.0;
  double z = 0.0;
  double z_but_one = 0.0;  // without the spot that adds most to the difference
};

// Only the spots that a fits within tight count: a spurious spot that
// both put within the tolerance adds noise of the tolerance's size.
fit_contrast contrast(const score_result& a, const score_result& b, float sigma, float tight) {
  fit_contrast c;
  double most = 0.0;
  for (std::size_t k = 0; k < a.d2.size() && k < b.d2.size(); ++k) {
    if (!a.indexes(k) || !b.indexes(k) || a.d2[k] > tight * tight) continue;
    c.first += a.d2[k];
    c.second += b.d2[k];
    most = std::max(most, static_cast<double>(b.d2[k]) - static_cast<double>(a.d2[k]));
  }
  // Below the floor nobody can tell a spot from its row.
  const double s = std::max(static_cast<double>(sigma), static_cast<double>(outlier_floor) / 3.0);
  const auto z_of = [s](double excess) { return excess > 0.0 ? std::sqrt(excess) / (2.0 * s) : 0.0; };
  c.z = z_of(c.second - c.first);
  c.z_but_one = z_of(c.second - c.first - most);
  return c;
}

// Alike in count, a crystal and its twin may still differ in fit beyond any
// noise: at the spots both fit closely, the twin's lie off by more than the
// spots' own spread can account for. Only a twin puts its spots on the
// crystal's rows turned: an orientation that meets the spots with rows of its
// own choosing, dense rows of high index, may fit the noise itself, and a
// zone's spots cannot tell it. Nor can one spot alone: a spurious spot that
// the first happens to meet closely makes the whole contrast of two
// orientations whose spots otherwise coincide.
bool told_apart_by_fit(const judge_input& in, const std::vector<ranked>& found, const precision_rival& pr,
                       const chance_model& m) {
  const ranked& first = found.front();
  const ranked& r = found[static_cast<std::size_t>(pr.rival - 1)];
  if (pr.k1 < pr.k2 || one_circle(first.score, m) || !twin_related(in.t, first.sol.ub.m, r.sol.ub.m)) return false;
  const fit_contrast c = contrast(first.score, r.score, pr.sigma, pr.tight);
  return c.z >= decisive_contrast && c.z_but_one >= decisive_contrast;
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
         " degrees" + about + (twin_law ? ", a pseudo-symmetry of the lattice, a twin law" : std::string());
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

verdict refused_in_doubt(const judge_input& in, const std::vector<ranked>& found, const precision_rival& pr,
                         const chance_count& against, const chance_model& m) {
  verdict v;
  v.doubtful = true;
  const auto n = static_cast<int32_t>(in.obs.size());
  const ranked& first = found.front();
  const ranked& r = found[static_cast<std::size_t>(pr.rival - 1)];
  const std::string counts = "(solution 1: " + std::to_string(pr.k1) + ", solution " + std::to_string(pr.rival) + ": " +
                             std::to_string(pr.k2) + " of " + std::to_string(n) + "; " +
                             relation_text(in.t, first.sol.ub.m, r.sol.ub.m, pr.rival) + ")";
  if (one_circle(first.score, m)) {
    v.message = " The spots indexed lie on " + circle_name(first, against.zone, m) + " (" +
                std::to_string(count_on_circle(first.score, m)) + " of " + std::to_string(first.score.count) +
                "): they cannot fix the turn of the crystal about its axis, and two orientations fit nearly as"
                " many spots within " +
                fixed(pr.tight, 2) + " mm " + counts +
                "; spots off that zone (a lower threshold of the peak search, or the peaks of a second image at"
                " another spindle angle) would settle it; check before applying either";
  } else {
    v.message = " Two orientations fit nearly as many spots within " + fixed(pr.tight, 2) + " mm " + counts +
                ": at the spots' precision they cannot be told apart; " +
                what_settles(first.score, r.score, pr.k1, pr.k2, n, pr.tight, in.cond.dmmtol, pr.sigma) +
                "; check before applying either";
  }
  return v;
}

// ---------------------------------------------------------------------------
// 7. The runner-up of a supported first
// ---------------------------------------------------------------------------

std::string runner_up_note(const judge_input& in, const std::vector<ranked>& found, const precision_rival& pr,
                           bool by_contrast) {
  const auto n = static_cast<int32_t>(in.obs.size());
  const score_result& first = found.front().score;
  const vorx::mat3f& ub1 = found.front().sol.ub.m;
  if (by_contrast) {
    const ranked& r = found[static_cast<std::size_t>(pr.rival - 1)];
    const fit_contrast c = contrast(first, r.score, pr.sigma, pr.tight);
    return " Solution " + std::to_string(pr.rival) + " also fits " + std::to_string(pr.k2) + " of the " +
           std::to_string(n) + " spots within " + fixed(pr.tight, 2) + " mm (solution 1: " + std::to_string(pr.k1) +
           "): " + relation_text(in.t, ub1, r.sol.ub.m, pr.rival) +
           ". Solution 1 is preferred by its closer fit: at the spots both fit closely, solution " +
           std::to_string(pr.rival) + "'s lie off by " + fixed(static_cast<float>(c.z), 1) +
           " times the noise of the spots (" + rms_pair(first, r.score, " against ") + ")";
  }
  if (found.size() > 1 && in_doubt(first.count, found[1].score.count)) {
    const score_result& second = found[1].score;
    return " Solution 2 also indexes " + std::to_string(second.count) + " of the " + std::to_string(n) +
           " spots within the distance tolerance of " + fixed(in.cond.dmmtol, 2) +
           " mm: " + relation_text(in.t, ub1, found[1].sol.ub.m, 2) +
           ". Solution 1 is preferred by its closer fit at the spots' precision: " + std::to_string(pr.k1) +
           " of its spots lie within " + fixed(pr.tight, 2) + " mm of their rows, " +
           std::to_string(close_count(second, pr.tight)) + " of solution 2's (" + rms_pair(first, second, " against ") +
           ")";
  }
  return {};
}

// ---------------------------------------------------------------------------
// The measures the decisions share
// ---------------------------------------------------------------------------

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

}  // namespace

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
  std::stable_sort(into.begin(), into.end(),
                   [](const ranked& x, const ranked& y) { return x.score.better_than(y.score); });
}

double chance_within(double p, float r, float tol, int dim) {
  if (!(r < tol)) return p;
  const double q = std::clamp(1.0 - p, 1.0e-3, 1.0);
  const double share = static_cast<double>(r) / static_cast<double>(tol);
  return 1.0 - std::pow(q, dim == 2 ? share * share : share);
}

float spread_of(const score_result& sc) {
  std::vector<float> d;
  for (std::size_t k = 0; k < sc.d2.size(); ++k)
    if (sc.indexes(k)) d.push_back(std::sqrt(sc.d2[k]));
  return median_of(d) / 1.1774f;
}

float median_distance(const score_result& sc) {
  std::vector<float> d;
  for (std::size_t k = 0; k < sc.d2.size(); ++k)
    if (sc.indexes(k)) d.push_back(std::sqrt(sc.d2[k]));
  return median_of(d);
}

bool clearly_supported(int32_t k, int32_t n, double p, int64_t candidates, int32_t built) {
  return most_of(k, n) && beyond_chance(k, n, p, candidates, built);
}

bool stands_out(const score_result& sc, int32_t n, double p, int64_t candidates, float tol, int32_t built) {
  if (!most_of(sc.count, n) || sc.count < min_indexed + 2) return false;
  const double bonferroni = std::log10(static_cast<double>(std::max<int64_t>(candidates, 1))) + std::log10(2.0);
  const float r = std::clamp(3.0f * spread_of(sc), outlier_floor, tol);
  for (const float radius : {tol, r}) {
    const int32_t k = close_count(sc, radius);
    if (log10_tail(k - built, n - built, chance_within(p, radius, tol, 2)) + bonferroni < log10_false_alarm)
      return true;
  }
  return false;
}

}  // namespace orient_detail

// ---------------------------------------------------------------------------
// Orientations found otherwise, judged as the search's are
// ---------------------------------------------------------------------------

using namespace orient_detail;

namespace {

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

}  // namespace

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
  chance_model model;
  model.p = p;
  model.tries = out.candidates;
  model.built = built;
  const verdict v = judge({t, ldiff, cond, prep.obs, scorer}, found, model, true);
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

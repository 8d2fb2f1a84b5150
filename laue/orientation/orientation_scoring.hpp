// laue/orientation/orientation_scoring.hpp: how one candidate orientation
// meets the observed spots, what the search by angles and the judge of its
// solutions share: the spots as both read them, the scorer that indexes each
// spot by the nearest row of the candidate within the distance tolerance,
// the fit of a candidate's rotation to the spots it indexes, and the share
// of the spots an orientation unrelated to them indexes. Internal to the
// orientation searches.
#ifndef LAUE_ORIENTATION_ORIENTATION_SCORING_HPP
#define LAUE_ORIENTATION_ORIENTATION_SCORING_HPP

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "laue/geometry/laue_reflections.hpp"
#include "laue/geometry/laue_spots.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "laue/orientation/turn_vote_kernels.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace tessaryne::orient_detail {

// Below this distance (mm) nobody can tell a spot from its row: no spot is
// kept out of a fit for less.
constexpr float outlier_floor = 0.1f;

// The largest common divisor of three indices, 0 for three zeros.
inline int32_t gcd3(int32_t a, int32_t b, int32_t c) { return std::abs(vorx::pgcd(vorx::pgcd(a, b), c)); }

inline vorx::vec3f unit(const vorx::vec3f& v) {
  const float len = std::sqrt(vorx::dot(v, v));
  return len > 0.0f ? v / len : vorx::vec3f{};
}

inline vorx::vec3f as_vec(const int32_t c[3]) {
  return {{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])}};
}

// Bits of the harmonics n h (n <= 32) that the group does not extinguish;
// only those in wanted are looked at.
uint32_t present_harmonics(const int32_t c[3], const vorx::space_group_type& spg, uint32_t wanted = 0xffffffffu);
// The harmonics n h (bit n - 1) whose spacing d(h) / n is not below d_lim
// (all 32 without a limit).
uint32_t harmonics_above(float d1, float d_lim);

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
inline vorx::vec3f reflected(const vorx::vec3f& n) { return vorx::vec3f{{0.0f, 1.0f, 0.0f}} - (2.0f * n[1]) * n; }

// The spots of a list as the searches read them; spots at the direct beam
// (no scattering direction) are left out and their numbers kept.
struct prepared_spots {
  std::vector<observed_spot> obs;
  std::vector<int32_t> number;  // from 1, in the list, of each of obs
  std::vector<int32_t> skipped;
  std::string failure;
};
// The spots of a list: x, z and the scattering direction of each (taken
// from x, z through the instrument where the list gives none), the cone
// within which a row can put its spot within dmmtol. A spot without a valid
// position makes the failure.
prepared_spots prepare(const laue_diffractometer_type& ldiff, const laue_ref_list_type& spots, float dmmtol);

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

// How a candidate orientation meets the spots: which row indexes each, and
// the quick looks of the search.
class candidate_scorer {
 public:
  candidate_scorer(const orient_tables& t, const laue_diffractometer_type& ldiff,
                   const std::vector<observed_spot>& spots, const indexing_conditions_type& cond)
      : t_(t),
        ldiff_(ldiff),
        setup_(ldiff),
        spots_(spots),
        tol2_(cond.dmmtol * cond.dmmtol),
        strict_(cond.strict),
        index_limit_(std::max(t.index_limit, 1)) {}

  std::size_t size() const { return spots_.size(); }
  // The distance tolerance (mm) a spot is indexed within.
  float tolerance() const { return std::sqrt(tol2_); }

  void score(const vorx::mat3f& ub, score_result& out) const;

  // The count of spots indexed, or -1 as soon as fewer than bar can be: the
  // quick confirmation of a candidate against the whole list.
  int32_t count(const vorx::mat3f& ub, int32_t bar) const;

  // The confirmation of a candidate built on the spots a and b (counted as
  // indexed): the other spots in the order of the list, the brightest
  // first, as a sequential test between chance (each spot indexed with
  // probability p) and a crystal that explains a good part of the list.
  // False as soon as the spots seen speak for chance beyond doubt, or fewer
  // than bar can be indexed; true when the list is through.
  bool confirms(const vorx::mat3f& ub, int32_t a, int32_t b, int32_t bar, double p) const;

  // Whether spot k lies under ub within the tolerance of a row of the
  // table that can be its row (can_be, by row): the quick look that rejects
  // most wrong candidates.
  bool near_table_row(const vorx::mat3f& ub, const vorx::mat3f& ub_inv, int32_t k,
                      const std::vector<char>& can_be) const;

  // The spot (mm) of the row h under ub; false when it meets no detector.
  bool place(const vorx::mat3f& ub, const int32_t h[3], float& x, float& z) const;

 private:
  // The nearest row (indices up to index_limit_) to the spot's direction,
  // placed on the detector: indexed when within the tolerance.
  bool index_spot(const vorx::mat3f& ub, const vorx::mat3f& ub_inv, const observed_spot& sp, int32_t h[3],
                  float& d2) const;

  // The multiples up to limit of the spot's direction under ub and the rows
  // of those in its cone and near enough (rows.near); false when ub gives
  // the direction no indices.
  bool rows_about(const vorx::mat3f& ub, const vorx::mat3f& ub_inv, const observed_spot& sp, int32_t limit,
                  spot_rows_out& rows) const;

  // A harmonic of the row that the group lets through and that the band and
  // the resolution allow at the spot's Bragg angle.
  bool reachable(const int32_t c[3], float qn, float sin_t) const;

  bool coprime(const int32_t c[3]) const;

  const orient_tables& t_;
  const laue_diffractometer_type& ldiff_;
  laue_spot_setup setup_;
  const std::vector<observed_spot>& spots_;
  float tol2_ = 0.0f;
  bool strict_ = true;
  int32_t index_limit_ = 1;
  const turn_vote_kernels& kernels_ = turn_vote_kernels_for_machine();
};

// The rotation by the vector w (its length the angle, radians).
vorx::mat3d rotation_of(const vorx::vec3d& w);

// The rotation of ub fitted, by least squares, to the measured scattered
// directions kf of the spots marked in use with their rows: the residual
// of a spot is kf measured - kf of its row, so each spot weighs as its
// position on the detector does, whatever its Bragg angle (a fit of the
// scattering directions would magnify the errors of low-angle spots by
// 1 / (2 sin theta)). A few Gauss-Newton steps on a small rotation w:
// d kf = 2 (n ki^T + n_y I) [n]x w for the unit row direction n.
bool fit_rotation(const orient_tables& t, const std::vector<observed_spot>& spots, const std::vector<int32_t>& hkl,
                  const std::vector<char>& use, vorx::mat3f& ub);

// Fits ub to the spots it indexes, keeping those that stand out by their
// distance out of the fit, until the set of spots fitted settles; sc holds
// what the final ub indexes (within dmmtol).
void fit_to_spots(const orient_tables& t, const candidate_scorer& scorer, const std::vector<observed_spot>& spots,
                  vorx::mat3f& ub, score_result& sc);

// The median of v (v is reordered).
float median_of(std::vector<float>& v);

// The share of the spots that an orientation unrelated to them indexes, on
// average over fixed rotations: the chance level of every count below.
float chance_share(const orient_tables& t, const candidate_scorer& scorer);

// log10 of the probability that at least k of n spots are indexed when
// each is with probability p: the binomial tail.
double log10_tail(int32_t k, int32_t n, double p);

// v with d decimals, as the messages write their numbers.
std::string fixed(float v, int d);

}  // namespace tessaryne::orient_detail

#endif

// laue/orientation/orientation_judge.hpp: the judge of the orientations a
// search found: whether the first is clearly supported by the spots, and
// when it is not, why (chance, a loose fit, or a rival the spots cannot tell
// from it). The search by angles and the judge of orientations found
// otherwise (judge_orientations) both end here; the search's own early
// decisions (how far its matches go, whether a wider search is worth going
// through) take the judge's measures. Internal to the orientation searches.
#ifndef LAUE_ORIENTATION_ORIENTATION_JUDGE_HPP
#define LAUE_ORIENTATION_ORIENTATION_JUDGE_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "laue/orientation/orientation_scoring.hpp"

namespace tessaryne::orient_detail {

// Two solutions closer than this (degrees, up to the Laue class) are one.
constexpr float same_solution_deg = 1.0f;
// At least this many spots make a solution: the two orienting spots and one
// that confirms them.
constexpr int32_t min_indexed = 3;
// The most the median distance of the spots indexed from their rows may
// be, as a share of the distance tolerance.
constexpr float spread_share = 0.25f;

// A solution while the search runs and as the judge ranks it.
struct ranked {
  orient_solution_type sol;
  score_result score;
  int32_t stage = 0;  // the search (conditions as given, or wider) that found it
};

// Solutions of several searches in one list: copies under the Laue class
// merged, the better kept, ranked.
void merge_into(const orient_tables& t, std::vector<ranked>& into, const std::vector<ranked>& more);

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

// What the judge reads besides the solutions: the tables, the instrument,
// the conditions, the spots and their scorer.
struct judge_input {
  const orient_tables& t;
  const laue_diffractometer_type& ldiff;
  const indexing_conditions_type& cond;
  const std::vector<observed_spot>& obs;
  const candidate_scorer& scorer;
};

// The verdict on the first of the solutions.
struct verdict {
  bool supported = false;
  bool doubtful = false;  // another orientation fits nearly as many spots closely
  std::string message;
  // With a clearly supported first: the runner-up that indexes nearly as
  // many spots, and why the first was preferred (empty when none does).
  std::string note;
};

// The verdict on found, best first, against the chance model m (which the
// judge completes with the list's zone as it needs it). With rivals, the
// orientations the spots may not tell from the first are fitted and ranked
// with the others first: its copies under the lattice's turns and, its
// spots on one zone, its turns about the zone (a copy that indexes more
// becomes the first); a search cut short by its bound on candidates is
// judged without them.
verdict judge(const judge_input& in, std::vector<ranked>& found, chance_model& m, bool rivals);

// The judge's measures that the search's early decisions share.

// The chance p of a row within the tolerance tol of a spot, taken to
// within r: rows fall about a spot as points of a plane at random
// (dim 2), or, along the circle of a zone, of a line (dim 1).
double chance_within(double p, float r, float tol, int dim);

// The spread (mm) of the distances of the spots indexed from their rows,
// as the standard deviation of one coordinate: from the median distance,
// which spurious spots within the tolerance hardly move (for a normal law in
// two coordinates the median distance is 1.1774 sigma).
float spread_of(const score_result& sc);

// The median distance (mm) of the spots indexed from their rows.
float median_distance(const score_result& sc);

// Whether k of n spots are the support an orientation needs, the spots
// taken as independent (the judge's own count knows zones).
bool clearly_supported(int32_t k, int32_t n, double p, int64_t candidates, int32_t built = 2);

// Whether a solution's spots stand out from chance as the judge counts
// them, at the tolerance and at their own precision, though with the spots
// taken as independent: the test of the search's own early decisions (how
// far the matches need going, whether spurious orienting spots need a
// second pass). Held at the tolerance alone, the spots of a long cell,
// which chance indexes by the third within a few millimetres, never stand
// out before the last match.
bool stands_out(const score_result& sc, int32_t n, double p, int64_t candidates, float tol, int32_t built = 2);

}  // namespace tessaryne::orient_detail

#endif

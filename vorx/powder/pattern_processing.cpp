// vorx/powder/pattern_processing.cpp: background estimates, spike removal,
// peak width, purging and merging of patterns.
#include <algorithm>
#include <cmath>
#include <limits>

#include "vorx/powder/diffraction_patterns.hpp"
#include "vorx/powder/pattern_detail.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/interpolation.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace vorx {

namespace {

using pattern_detail::fail;
using pattern_detail::y_limits;

// Derives new values from patterns in memory: backgrounds, repaired counts, the width of a peak,
// slimmer patterns and a merged one. The public functions do not call one another but share the
// error pair, which calc_background, delete_noisy_points, calc_fwhm_peak and
// add_diffraction_patterns clear on entry and set through fail. Points are mostly numbered from 1,
// as in the results of locate_r, and 1 is taken off when a vector is indexed. set_background_inter
// needs a background array that already has its size, while calc_background and
// set_background_poly size it themselves.
std::span<const float> first(const std::vector<float>& v, int32_t n) {
  return std::span<const float>(v).first(std::min<std::size_t>(v.size(), static_cast<std::size_t>(std::max(n, 0))));
}

}  // namespace

// ---- background

void calc_background(diffraction_pattern_type& p, int32_t cycles, int32_t half_width, std::optional<float> range_min,
                     std::optional<float> range_max) {
  init_err_diffpatt();
  // num_points may be larger than the arrays, so the smallest of the three counts bounds the work.
  const int32_t np = std::min<int32_t>(p.num_points, static_cast<int32_t>(std::min(p.x.size(), p.y.size())));
  if (np < 1) return fail("No Pattern points are defined");
  if (half_width < 1) return fail("The half width of the smoothing window must be at least one point");
  const float a = range_min.value_or(p.x_min), b = range_max.value_or(p.x_max);
  int32_t c = 0;
  for (int32_t i = 0; i < np; ++i) c += p.x[static_cast<std::size_t>(i)] >= a && p.x[static_cast<std::size_t>(i)] <= b;
  if (c < 1) return fail("No background points was determined into the range");
  const auto xs = first(p.x, np);
  // A limit within 1e-4 of the pattern's own end takes the end point directly, so rounding in a
  // search cannot move it. Otherwise the search result is clamped to a valid point number.
  int32_t i1 = std::fabs(a - p.x_min) <= 1.0e-4f ? 1 : std::clamp(locate_r(xs, np, a), 1, np);
  int32_t i2 = std::fabs(b - p.x_max) <= 1.0e-4f ? np : std::clamp(locate_r(xs, np, b), 1, np);
  if (i1 == i2) return fail("Lower and Upper index for Xmin and Xmax are the same");
  const int32_t lo = std::min(i1, i2), hi = std::max(i1, i2);
  // The buffers are sized from c but filled from lo onward, so the count and the index span must
  // agree before going on.
  if (hi - lo + 1 != c) return fail("Error in total numbers of points into the defined range");
  const auto n = static_cast<std::size_t>(half_width), cc = static_cast<std::size_t>(c);
  const auto y = [&](int32_t i) { return p.y[static_cast<std::size_t>(i - 1)]; };
  // half_width extra elements on both sides keep the window of the first and last real points
  // inside the buffer. With 100 points and a half width of 5 it has 110 elements, the real ones at
  // 5 to 104.
  std::vector<float> smoothing_buffer(cc + 2 * n), work(cc + 2 * n);
  std::vector<float>& buf = smoothing_buffer;
  float mn = y(lo), sum = 0.0f;
  for (int32_t i = lo; i <= hi; ++i) {
    mn = std::min(mn, y(i));
    sum += y(i);
  }
  for (std::size_t j = 0; j < n; ++j) {
    buf[j] = y(lo);
    buf[n + cc + j] = y(hi);
  }
  for (std::size_t j = 0; j < cc; ++j) buf[n + j] = y(lo + static_cast<int32_t>(j));
  // Peaks are cut at twice the spread above the mean, so the smoothing
  // starts from a profile the peaks no longer dominate.
  const float mu = sum / static_cast<float>(c), limit = mu + 2.0f * (mu - mn);
  // Counts of 10, 10, 10 and 50 have mean 20 and minimum 10, so the limit is 20 + 2 * 10 = 40 and
  // the 50 enters the smoothing as 40.
  for (float& v : buf) v = std::min(v, limit);
  // With cycles at zero or below, the cut profile itself becomes the background.
  for (int32_t cycle = 0; cycle < cycles; ++cycle) {
    std::fill(work.begin(), work.end(), 0.0f);
    for (std::size_t j = n; j < n + cc; ++j) {
      float s = 0.0f;
      for (std::size_t k = j - n; k <= j + n; ++k)
        if (k != j) s += buf[k];
      // The mean is taken over the 2n neighbours without the point itself. It is then held to the
      // measured count, not the cut one, so the background does not rise above the data.
      work[j] = std::min(s / static_cast<float>(2 * n), y(lo + static_cast<int32_t>(j - n)));
    }
    // The padding takes the new end values; otherwise the zeros from the fill would pull the ends
    // down in the next cycle.
    for (std::size_t j = 0; j < n; ++j) {
      work[j] = work[n];
      work[n + cc + j] = work[n + cc - 1];
    }
    // The result of this cycle becomes the input of the next. Writing straight into buf would let
    // later points average neighbours that were already smoothed.
    buf.swap(work);
  }
  // Points outside lo to hi get a background of 0, whatever was there before.
  p.background.assign(static_cast<std::size_t>(std::max(p.num_points, 0)), 0.0f);
  for (std::size_t j = 0; j < cc; ++j) p.background[static_cast<std::size_t>(lo - 1) + j] = buf[n + j];
}

void set_background_inter(diffraction_pattern_type& p, std::span<float> v, std::span<float> pos, int32_t m) {
  // An empty background makes np zero, and the function then returns without a change and without
  // an error.
  const int32_t np = std::min<int32_t>(p.num_points, static_cast<int32_t>(std::min(p.x.size(), p.background.size())));
  if (m < 1 || np < 1 || static_cast<std::size_t>(m) > std::min(v.size(), pos.size())) return;
  auto P = [&](int32_t k) -> float& { return pos[static_cast<std::size_t>(k - 1)]; };
  auto V = [&](int32_t k) -> float& { return v[static_cast<std::size_t>(k - 1)]; };
  int32_t j = 1;
  if (P(1) >= p.x_min) {
    // With a constant step the index is computed: adding 1.5 before truncation gives the nearest
    // point, counted from 1. For x_min 10, step 0.1 and a first position of 10.32, 3.2 + 1.5 = 4.7
    // gives point 4, at 10.3.
    if (p.constant_step && p.step != 0.0f)
      j = static_cast<int32_t>((P(1) - p.x_min) / p.step + 1.5f);
    else
      j = std::max(locate_r(first(p.x, np), np, P(1)), 1);
    // Ahead of the first given position the background is flat at that position's value.
    for (int32_t i = 1; i <= std::min(j, np); ++i) p.background[static_cast<std::size_t>(i - 1)] = V(1);
  }
  if (P(m) <= p.x_max && static_cast<std::size_t>(m) < std::min(v.size(), pos.size())) {
    // Carries the last value flat to x_max. This writes into the caller's spans just after the
    // given points, while m is a copy and the caller's count stays as it was.
    P(m + 1) = p.x_max;
    V(m + 1) = V(m);
    ++m;
  }
  int32_t k0 = 2;
  for (int32_t i = std::max(j, 1); i <= np; ++i) {
    const float xi = p.x[static_cast<std::size_t>(i - 1)];
    for (int32_t k = k0; k <= m; ++k) {
      if (!(P(k) > xi)) continue;
      const float dp = P(k) - P(k - 1);
      // Positions closer than 1e-4 would give a huge or undefined slope; a slope of 0 takes the
      // value of the left one.
      const float s = std::fabs(dp) > 1.0e-4f ? (V(k) - V(k - 1)) / dp : 0.0f;
      p.background[static_cast<std::size_t>(i - 1)] = V(k - 1) + (xi - P(k - 1)) * s;
      // x is expected to ascend, so the next search starts one interval back and not from the
      // beginning. The start stays at 2 or above because P(k - 1) is read.
      k0 = k - 1 < 2 ? 2 : k - 1;
      break;
    }
  }
}

void set_background_poly(diffraction_pattern_type& p, float origin, std::span<const float> coefficients, int32_t count) {
  p.background.assign(static_cast<std::size_t>(std::max(p.num_points, 0)), 0.0f);
  const auto nc = std::min<std::size_t>(coefficients.size(), static_cast<std::size_t>(std::max(count, 0)));
  for (std::size_t i = 0; i < p.background.size() && i < p.x.size(); ++i) {
    // u is zero at the origin, where the sum is just the first coefficient. With coefficients 5
    // and 2, an x of twice the origin gives u = 1 and a background of 7. The origin is a divisor
    // and must not be zero.
    const float u = p.x[i] / origin - 1.0f;
    float term = 1.0f, s = 0.0f;
    for (std::size_t k = 0; k < nc; ++k) {
      s += coefficients[k] * term;
      term *= u;
    }
    p.background[i] = s;
  }
}

// ---- spikes, width, purge

void delete_noisy_points(diffraction_pattern_type& p, int32_t& noisy_count, bool write_report) {
  init_err_diffpatt();
  noisy_count = 0;
  const int32_t np = std::min<int32_t>(p.num_points, static_cast<int32_t>(p.y.size()));
  if (np < 1) return fail("No Pattern points are defined");
  // The report replaces an older one when whole.
  whole_file_writer report;
  if (write_report) {
    report = whole_file_writer("NoisyPoints.inf");
    if (report.is_open()) {
      for (const std::string& l :
           {" => Analysis of Noisy points of Pattern " + std::string(trim_right(p.title)), std::string(), std::string(),
            std::string(" => A Noisy point means the following:"), std::string(),
            std::string("        NoMono .and. Iosci = .true. "), std::string(), std::string(" where:"), std::string(),
            std::string("     ci2 : counts at          left-left position"),
            std::string("     ci1 : counts at               left position"),
            std::string("     cc  : counts at            current position"),
            std::string("     cd1 : counts at              right position"),
            std::string("     cd2 : counts at              right position"),
            std::string("     sc  : 8.0*sqrt((ci1+ci2+cd1+cd2)/4.0)"), std::string("     dif1: cc -2.0*ci1+ci2"),
            std::string("     dif2: cc -2.0*cd1+cd2"), std::string("    Iosci: .not.(dif1 < sc .or. dif2 < sc)"),
            std::string("   NoMono: Non monotonic ci2,ci1,cc,cd1,cd2"), std::string("  cc(new): 0.5*(ci1+cd1)"),
            std::string()})
        put_line(report.unit(), l);
    }
  }
  // Repairs go into this copy as the scan moves on, so a repaired point is the left neighbour seen
  // by the next two windows and the spike no longer distorts their test.
  std::vector<float> w(p.y.begin(), p.y.begin() + np);
  // llround has no defined result for a value beyond its integer range, so such a count, or one
  // that is not finite, is shown as six stars.
  auto nint6 = [](float v) { return std::isfinite(v) && std::fabs(v) < 1.0e15f ? write_i(std::llround(v), 6) : std::string(6, '*'); };
  // The window takes two points on either side, so the first two and last two points are not
  // tested, and a pattern of fewer than five points passes unchanged.
  for (int32_t k = 3; k <= np - 2; ++k) {
    const auto at = static_cast<std::size_t>(k - 1);
    const float ci2 = w[at - 2], ci1 = w[at - 1], cc = w[at], cd1 = w[at + 1], cd2 = w[at + 2];
    if (ci2 <= 0 || ci1 <= 0 || cc <= 0 || cd1 <= 0 || cd2 <= 0) continue;
    const int rises = (ci2 < ci1) + (ci1 < cc) + (cc < cd1) + (cd1 < cd2);
    const int falls = (ci2 > ci1) + (ci1 > cc) + (cc > cd1) + (cd1 > cd2);
    // Four rises or four falls are a strictly monotonic flank, not a spike. Equal neighbours count
    // as neither, so 1, 2, 3, 3, 4 goes on to the test below.
    if (rises == 4 || falls == 4) continue;
    const float sc = 8.0f * std::sqrt((ci1 + ci2 + cd1 + cd2) / 4.0f);
    // Counts of 100, 100, 400, 100, 100 give sc = 8 * 10 = 80 and both differences 400 - 200 + 100
    // = 300, so the middle becomes 100. Both must exceed sc: the edge 100, 100, 400, 400, 400 has
    // dif2 = 0 and is kept.
    const float dif1 = cc - 2.0f * ci1 + ci2, dif2 = cc - 2.0f * cd1 + cd2;
    if (dif1 <= sc || dif2 <= sc) continue;
    const float repaired = 0.5f * (ci1 + cd1);
    if (report.is_open())
      put_line(report.unit(), "   Counts-left: " + nint6(ci2) + nint6(ci1) + " Counts: " + nint6(cc) + " (" +
                                 nint6(repaired) + ")" + " Counts-right: " + nint6(cd1) + nint6(cd2));
    ++noisy_count;
    w[at] = repaired;
  }
  if (report.is_open()) {
    put_line(report.unit(), "");
    if (noisy_count == 0)
      put_line(report.unit(), " => No noisy points were found for this Pattern!");
    else if (noisy_count == 1)
      put_line(report.unit(), " => Only one noisy point was found for this Pattern!");
    else
      put_line(report.unit(), " => A " + write_i(noisy_count, 3) + " noisy points were found for this Pattern!");
  }
  std::copy(w.begin(), w.end(), p.y.begin());
  // The counts are stored before the report is committed, so a failed commit sets the error pair
  // but the repairs remain.
  if (report.is_open() && !report.commit().ok()) fail("The report NoisyPoints.inf could not be written whole");
}

float calc_fwhm_peak(const diffraction_pattern_type& p, float peak_x, float peak_y, float peak_background,
                     std::optional<float> half_range) {
  init_err_diffpatt();
  const int32_t np = std::min<int32_t>(p.num_points, static_cast<int32_t>(std::min(p.x.size(), p.y.size())));
  const char* placed = "The index for X(i1) <= x < X(i1+1) was zero!";
  if (np < 2 || !std::isfinite(peak_x)) {
    fail(placed);
    return -1.0f;
  }
  // Half height is measured from the background, not from zero: background 100 and peak 500 give
  // 300.
  const float h = peak_background + 0.5f * (peak_y - peak_background);
  const float delta = p.x[1] - p.x[0];
  // Turns the half range from x units into points with the first spacing, which takes the points
  // as evenly spaced: 0.5 at a spacing of 0.02 is 25 points.
  const auto w = static_cast<int32_t>(std::lround(half_range.value_or(0.5f) / delta));
  const int32_t i = locate_r(first(p.x, np), np, peak_x);
  if (i < 1 || i > np) {
    fail(placed);
    return -1.0f;
  }
  auto X = [&](int32_t k) { return p.x[static_cast<std::size_t>(k - 1)]; };
  auto Y = [&](int32_t k) { return p.y[static_cast<std::size_t>(k - 1)]; };
  // Linear interpolation between two points of a flank; a flat flank gives
  // its first point.
  auto cross = [&](int32_t a, int32_t b) {
    const float dy = Y(b) - Y(a);
    // With h = 300, the points (10.0, 200) and (10.2, 400) give 10.1.
    return dy == 0.0f ? X(a) : X(a) + (X(b) - X(a)) * (h - Y(a)) / dy;
  };
  int32_t j = 0;
  // Walks down the left flank to the first point below half height; the crossing lies between it
  // and its right neighbour.
  for (int32_t k = i; k >= std::max(i - w, 1); --k)
    if (Y(k) < h) {
      j = k;
      break;
    }
  // When the window holds no such point, the interval just left of the peak is used. The clamp
  // then keeps j + 1 inside the pattern.
  if (j == 0) j = i - 1;
  j = std::clamp(j, 1, np - 1);
  const float x1 = cross(j, j + 1);
  j = 0;
  // On the right flank the crossing lies between the point found and its left neighbour, which is
  // why j is later held to 2 or above.
  for (int32_t k = i; k <= std::min(i + w, np); ++k)
    if (Y(k) < h) {
      j = k;
      break;
    }
  if (j == 0) j = i;
  j = std::clamp(j, 2, np);
  const float x2 = cross(j - 1, j);
  return x2 - x1;
}

void purge_diffraction_pattern(diffraction_pattern_type& p, std::string_view purge_mode) {
  // Case and trailing blanks do not matter. A mode other than the four below changes nothing and
  // sets no error; x and y are kept in all four.
  const std::string mode(trim_right(u_case(purge_mode)));
  // clear alone keeps the memory, so shrink_to_fit asks for its release. The flags go off in the
  // same step so that they agree with the emptied arrays.
  auto drop_calc = [&]() {
    p.y_calc.clear();
    p.y_calc.shrink_to_fit();
    p.background.clear();
    p.background.shrink_to_fit();
    p.y_calc_present = p.y_calc_allocated = p.background_present = p.background_allocated = false;
  };
  auto drop_status = [&]() {
    p.status.clear();
    p.status.shrink_to_fit();
    p.status_allocated = false;
  };
  // DATA and DATAS differ in sigma, which DATAS keeps. RIETV gives up the status array alone, and
  // GRAPH the calculated profile and background.
  if (mode == "DATA") {
    drop_calc();
    drop_status();
    p.sigma.clear();
    p.sigma.shrink_to_fit();
    p.sigma_present = p.sigma_allocated = false;
  } else if (mode == "DATAS") {
    drop_calc();
    drop_status();
  } else if (mode == "RIETV") {
    drop_status();
  } else if (mode == "GRAPH") {
    drop_calc();
  }
}

// ---- merging

void add_diffraction_patterns(std::span<const diffraction_pattern_type> patterns, int32_t pattern_count,
                              std::span<const bool> active, diffraction_pattern_type& merged,
                              std::optional<float> normalisation) {
  // merged is emptied before the inputs are read, so it must not be one of the patterns passed in.
  merged = diffraction_pattern_type{};
  init_err_diffpatt();
  const auto count = std::min<std::size_t>({patterns.size(), active.size(), static_cast<std::size_t>(std::max(pattern_count, 0))});
  std::vector<std::size_t> use;
  for (std::size_t j = 0; j < count; ++j)
    if (active[j]) use.push_back(j);
  // With no active pattern, merged stays empty and no error is set.
  if (use.empty()) return;
  float a = patterns[use[0]].x_min, b = patterns[use[0]].x_max, delta = patterns[use[0]].step, ymax = patterns[use[0]].y_max;
  int32_t most = 0;
  // The merged grid runs from the lowest x_min to the highest x_max at the finest step among the
  // patterns used.
  for (std::size_t j : use) {
    const diffraction_pattern_type& q = patterns[j];
    a = std::min(a, q.x_min);
    b = std::max(b, q.x_max);
    delta = std::min(delta, q.step);
    ymax = std::max(ymax, q.y_max);
    most = std::max(most, q.num_points);
  }
  if (most < 1) return fail("Number of Points in the new Pattern was zero! ");
  if (std::fabs(delta) <= 1.0e-5f) return fail("Step size in the new Pattern was close to zero! ");
  // A pattern needs two points for its spline and counts to be scaled.
  for (std::size_t j : use)
    if (patterns[j].num_points < 2 || patterns[j].y_max == 0.0f ||
        std::min({patterns[j].x.size(), patterns[j].y.size(), patterns[j].sigma.size()}) <
            static_cast<std::size_t>(patterns[j].num_points))
      return fail("A pattern to merge needs at least two points and counts above zero");
  // The second derivatives are worked out once per pattern, since the loop below evaluates the
  // splines at n points.
  std::vector<std::vector<float>> y2(use.size());
  for (std::size_t u = 0; u < use.size(); ++u) {
    const diffraction_pattern_type& q = patterns[use[u]];
    y2[u].assign(static_cast<std::size_t>(q.num_points), 0.0f);
    second_derivative(first(q.x, q.num_points), first(q.y, q.num_points), q.num_points, y2[u]);
  }
  // The added 1 counts both ends: 10 to 12 in steps of 0.5 makes 5 points.
  const auto n = static_cast<int32_t>(std::lround((b - a) / delta)) + 1;
  allocate_diffraction_pattern(merged, n);
  // The loop below writes to the merged arrays without a bounds test, so a failed allocation must
  // end the merge here.
  if (err_diffpatt) return;
  const float k_level = normalisation.value_or(ymax);
  for (int32_t k = 0; k < n; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const float xk = a + static_cast<float>(k) * delta;
    merged.x[kk] = xk;
    float sy = 0.0f, ss = 0.0f;
    int32_t c = 0;
    for (std::size_t u = 0; u < use.size(); ++u) {
      const diffraction_pattern_type& q = patterns[use[u]];
      // The number of the point whose variance is added. xk may lie outside this pattern, so the
      // clamp keeps r - 1 a valid element.
      const int32_t r = std::clamp(locate_r(first(q.x, q.num_points), q.num_points, xk), 1, q.num_points);
      ++c;
      float v = 0.0f;
      splint(first(q.x, q.num_points), first(q.y, q.num_points), y2[u], q.num_points, xk, v);
      // Brings the patterns to a common level: with y_max 500 and a level of 1000, the counts of
      // that pattern are doubled.
      sy += k_level / q.y_max * v;
      ss += q.sigma[static_cast<std::size_t>(r - 1)];
    }
    merged.y[kk] = sy / static_cast<float>(c);
    // The variance of a mean is the sum of the variances over the square of their number: two
    // variances of 100 give 200 / 4 = 50.
    merged.sigma[kk] = std::fabs(ss) / static_cast<float>(c * c);
    merged.contributions[kk] = c;
  }
  merged.monitor = k_level;
  merged.x_min = a;
  merged.x_max = b;
  merged.step = delta;
  // Comes last because it reads the finished merged.y.
  y_limits(merged);
}

}  // namespace vorx

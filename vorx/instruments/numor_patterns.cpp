// vorx/instruments/numor_patterns.cpp: powder numors added into one
// diffraction pattern: K7R and P48 curves summed and converted, K7Q and Q5
// multidetector curves averaged on a common grid through splines.
#include <algorithm>
#include <cmath>
#include <limits>

#include "vorx/instruments/numor_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/interpolation.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

using numor_detail::fail;

namespace {


bool flag(std::span<const bool> f, int32_t i) { return i >= 1 && static_cast<std::size_t>(i) <= f.size() && f[static_cast<std::size_t>(i - 1)]; }

// Entries 1..n whose flag is true, as indices from 0; false after reporting.
bool active_list(std::span<const powder_numor_type> numors, int32_t n, std::span<const bool> flags,
                 std::vector<std::size_t>& list) {
  list.clear();
  if (n < 1) {
    fail(" Number of Numors in the List was zero!");
    return false;
  }
  if (std::none_of(flags.begin(), flags.end(), [](bool b) { return b; })) {
    fail(" Number of active Numors in the List was zero!");
    return false;
  }
  for (int32_t i = 1; i <= n && static_cast<std::size_t>(i) <= numors.size(); ++i)
    if (flag(flags, i)) list.push_back(static_cast<std::size_t>(i - 1));
  return true;
}

std::string header_title(const powder_numor_type& num) {
  return cut(std::string(trim_right(num.title)) + ", Instr: " + std::string(trim_right(num.instrument)) + ", Header:" +
                 std::string(trim_right(num.header)),
             180);
}

}  // namespace

void adding_numors_k7r_p48(std::span<const powder_numor_type> numors, int32_t n, std::span<const bool> flags,
                           powder_numor_type& numor, const calibration_detector_type* cal) {
  init_powder_numor(numor);
  init_err_qvtdata();
  if (n < 1) return fail(" Number of Numors in the List was zero!");
  const powder_numor_type* first = nullptr;
  for (int32_t i = 1; i <= n && static_cast<std::size_t>(i) <= numors.size(); ++i) {
    if (!flag(flags, i)) continue;
    const powder_numor_type& q = numors[static_cast<std::size_t>(i - 1)];
    if (!first) first = &q;
    else if (std::fabs(q.wavelength - first->wavelength) > 0.1f)
      return fail("Impossible to add the numors selected. Not all Numors have the same Wavelength!");
  }
  if (!first) return;
  for (int32_t i = 1; i <= n && static_cast<std::size_t>(i) <= numors.size(); ++i)
    if (flag(flags, i) && std::fabs(numors[static_cast<std::size_t>(i - 1)].scan[0] - first->scan[0]) > 0.1f)
      return fail("Impossible to add the numors selected. Not all Numors have the same initial Angle!");
  float monitor = 0.0f, time = 0.0f;
  bool started = false;
  int32_t cells = 0;
  for (int32_t i = 1; i <= n && static_cast<std::size_t>(i) <= numors.size(); ++i) {
    if (!flag(flags, i)) continue;
    const powder_numor_type& q = numors[static_cast<std::size_t>(i - 1)];
    if (!started) {
      numor = q;
      numor.counts.allocate(numor.nbdata, numor.n_frames);
      cells = std::min(numor.nbdata, numor.counts.rows);
      started = true;
    }
    monitor += q.monitor;
    time += q.time;
    numor.monitor = monitor;
    numor.time = time;
    if (numor.counts.cols < 1) continue;
    for (int32_t k = 1; k <= cells && k <= q.counts.rows && q.counts.cols >= 1; ++k) {
      float v = q.counts(k, 1);
      if (cal && k <= cal->effic.cols && cal->effic.rows >= 1) v /= cal->effic(1, k);
      numor.counts(k, 1) += v;
    }
  }
}

void numork7rp48_to_diffpattern(const powder_numor_type& numor, diffraction_pattern_type& p,
                                std::optional<float> norm_monitor, const calibration_detector_type* cal, k7r_mode mode) {
  p = diffraction_pattern_type{};
  const int32_t npts = numor.nbdata;
  allocate_diffraction_pattern(p, npts);
  if (npts < 1 || numor.counts.cols < 1) return;
  const float a = numor.scan[0], s = numor.scan[1];
  const bool calibrated = cal && mode == k7r_mode::calibrated_angles;
  const bool ordered = cal && mode == k7r_mode::ordered_counts;
  for (int32_t i = 1; i <= npts; ++i) {
    const auto ii = static_cast<std::size_t>(i - 1);
    int32_t j = i;
    if ((calibrated || ordered) && ii < cal->ipoint.size()) j = cal->ipoint[ii];
    const float count = j >= 1 && j <= numor.counts.rows ? numor.counts(j, 1) : 0.0f;
    p.x[ii] = calibrated && j >= 1 && static_cast<std::size_t>(j) <= cal->positions.size()
                  ? cal->positions[static_cast<std::size_t>(j - 1)] + a
                  : a + static_cast<float>(i - 1) * s;
    p.y[ii] = count;
    p.sigma[ii] = count;
    p.contributions[ii] = 1;
  }
  p.title = header_title(numor);
  p.diffraction_kind = "neutrons_cw";
  p.scatter_variable = "2theta";
  p.instrument = numor.instrument;
  p.x_min = a;
  p.x_max = p.x[static_cast<std::size_t>(npts - 1)];
  p.monitor = numor.monitor;
  p.count_time = numor.time;
  p.step = s;
  p.setpoint_temperature = numor.environment[0];
  p.sample_temperature = numor.environment[2];
  p.conversion_constants[0] = numor.wavelength;
  float f = 1.0f;
  if (!norm_monitor) {
    p.norm_monitor = numor.monitor;
  } else if (*norm_monitor < 0.0f) {
    f = std::fabs(*norm_monitor) / numor.time;
    p.norm_monitor = numor.monitor * f;
  } else {
    f = *norm_monitor / numor.monitor;
    p.norm_monitor = *norm_monitor;
  }
  if (norm_monitor)
    for (int32_t i = 0; i < npts; ++i) {
      p.y[static_cast<std::size_t>(i)] *= f;
      p.sigma[static_cast<std::size_t>(i)] *= f * f;
    }
  pattern_y_limits(p);
}

namespace {

// One curve of counts against the angle: its usable nodes, its spline and,
// for Q5 with a calibration, all 64 cell angles for the active-cell test.
struct curve {
  std::vector<float> x, y, y2;
  std::vector<float> all_x;  // every cell angle (Q5)
  int32_t detector = 0;
  std::size_t numor = 0;  // position in the active list
  float weight = 1.0f;    // variance of a value v is weight * v
  bool splined() const { return x.size() >= 2; }
};

void spline_of(curve& c) {
  if (!c.splined()) return;
  c.y2.assign(c.x.size(), 0.0f);
  second_derivative(c.x, c.y, static_cast<int>(c.x.size()), c.y2);
}

void average_on_grid(std::vector<curve>& curves, float step, const powder_numor_type& first, const char* instrument,
                     float monitor, float time, diffraction_pattern_type& p, std::optional<int32_t> only_detector,
                     const calibration_detector_type* q5_cal) {
  float lo = std::numeric_limits<float>::max(), hi = -std::numeric_limits<float>::max();
  for (const curve& c : curves)
    for (float x : c.x) lo = std::min(lo, x), hi = std::max(hi, x);
  for (curve& c : curves) spline_of(c);
  const long npts = lo <= hi && step > 0.0f ? std::lround((hi - lo) / step) + 1 : 0;
  allocate_diffraction_pattern(p, static_cast<int32_t>(std::clamp(npts, 0L, 100000000L)));
  p.diffraction_kind = "neutrons_cw";
  p.scatter_variable = "2theta";
  p.instrument = instrument;
  p.monitor = monitor;
  p.count_time = time;
  p.x_min = lo;
  p.x_max = hi;
  p.step = step;
  p.title = header_title(first);
  p.setpoint_temperature = first.environment[0];
  p.sample_temperature = first.environment[2];
  p.conversion_constants[0] = first.wavelength;
  if (err_diffpatt || npts < 1) {
    pattern_y_limits(p);
    return;
  }
  for (long i = 0; i < npts; ++i) {
    const float x = lo + static_cast<float>(i) * step;
    double s = 0.0, v = 0.0;
    int32_t count = 0;
    for (const curve& c : curves) {
      if (only_detector && c.detector != *only_detector) continue;
      if (!c.splined() || x < c.x.front() || x > c.x.back()) continue;
      float w = c.weight;
      if (q5_cal) {
        const int32_t j = locate_r(c.all_x, 64, x);
        if (j < 1 || !q5_cal->is_active(j, c.detector)) continue;
        w /= std::fabs(q5_cal->effic(j, c.detector));
      }
      float value = 0.0f;
      splint(c.x, c.y, c.y2, static_cast<int>(c.x.size()), x, value);
      s += value;
      v += w * value;
      ++count;
    }
    const auto k = static_cast<std::size_t>(i);
    p.x[k] = x;
    if (count > 0) {
      p.y[k] = static_cast<float>(s / count);
      p.sigma[k] = static_cast<float>(std::fabs(v) / (static_cast<double>(count) * count));
      p.contributions[k] = count;
    } else {
      p.y[k] = 0.0f;
      p.sigma[k] = 1.0f;
      p.contributions[k] = 0;
    }
  }
  pattern_y_limits(p);
}

}  // namespace

void adding_numors_q5_diffpattern(std::span<const powder_numor_type> numors, int32_t n, std::span<const bool> flags,
                                  diffraction_pattern_type& p, std::optional<float> norm_monitor,
                                  std::optional<int32_t> detector, const calibration_detector_type* cal) {
  p = diffraction_pattern_type{};
  init_err_qvtdata();
  std::vector<std::size_t> list;
  if (!active_list(numors, n, flags, list)) return;
  float time = 0.0f;
  for (std::size_t m : list) time += numors[m].time;
  const powder_numor_type& first = numors[list[0]];
  const float monitor = norm_monitor.value_or(first.monitor);
  std::vector<curve> curves;
  for (std::size_t a = 0; a < list.size(); ++a) {
    const powder_numor_type& q = numors[list[a]];
    const float start = q.frame_values.rows >= 3 && q.frame_values.cols >= 1 ? q.frame_values(3, 1) : 0.0f;
    for (int32_t d = 1; d <= 9; ++d) {
      curve c;
      c.detector = d;
      c.numor = a;
      c.weight = monitor / q.monitor;
      for (int32_t k = 1; k <= 64; ++k) {
        const float angle = start + 15.0f * static_cast<float>(d - 1) +
                            (cal && static_cast<std::size_t>(d) <= cal->positions.size() ? cal->positions[static_cast<std::size_t>(d - 1)] : 0.0f) +
                            0.125f * static_cast<float>(k - 1);
        c.all_x.push_back(angle);
        float value = k <= q.counts.rows && d <= q.counts.cols ? q.counts(k, d) * monitor / q.monitor : 0.0f;
        if (cal) {
          if (!cal->is_active(k, d)) continue;
          value /= std::fabs(cal->effic(k, d));
        }
        c.x.push_back(angle);
        c.y.push_back(value);
      }
      curves.push_back(std::move(c));
    }
  }
  average_on_grid(curves, 0.125f, first, "Q5", monitor, time, p, detector, cal);
}

void adding_numors_k7q_diffpattern(std::span<const powder_numor_type> numors, int32_t n, std::span<const bool> flags,
                                   diffraction_pattern_type& p, std::optional<float> norm_monitor,
                                   const calibration_detector_type* cal) {
  p = diffraction_pattern_type{};
  init_err_qvtdata();
  std::vector<std::size_t> list;
  if (!active_list(numors, n, flags, list)) return;
  float time = 0.0f;
  for (std::size_t m : list) time += numors[m].time;
  const powder_numor_type& first = numors[list[0]];
  const int32_t ndet = numors[0].nbdata;
  auto fv = [](const powder_numor_type& q, int32_t r, int32_t f) {
    return r <= q.frame_values.rows && f <= q.frame_values.cols ? q.frame_values(r, f) : 0.0f;
  };
  const float monitor = norm_monitor.value_or(fv(first, 2, 1));
  std::vector<curve> curves;
  for (std::size_t a = 0; a < list.size(); ++a) {
    const powder_numor_type& q = numors[list[a]];
    for (int32_t d = 1; d <= ndet; ++d) {
      const int32_t counter = ndet + 1 - d;  // the counters run the other way
      if (cal && (static_cast<std::size_t>(d) > cal->positions.size() || !cal->is_active(1, d))) continue;
      curve c;
      c.detector = d;
      c.numor = a;
      c.weight = cal && counter <= cal->effic.cols ? 1.0f / std::fabs(cal->effic(1, counter)) : 1.0f;
      for (int32_t f = 1; f <= q.n_frames; ++f) {
        float angle = fv(q, 3, f);
        angle += cal ? cal->positions[0] + (d >= 2 ? cal->positions[static_cast<std::size_t>(d - 1)] : 0.0f)
                     : -6.0f * static_cast<float>(d - 1);
        float value = counter <= q.counts.rows && f <= q.counts.cols ? q.counts(counter, f) : 0.0f;
        if (cal) value = value * monitor / (cal->effic(1, counter) * fv(q, 2, f));
        c.x.push_back(angle);
        c.y.push_back(value);
      }
      curves.push_back(std::move(c));
    }
  }
  const float step = std::fabs(fv(first, 3, 2) - fv(first, 3, 1));
  average_on_grid(curves, step, first, "K7Q", monitor, time, p, std::nullopt, nullptr);
}

void powdernumors_to_diffpattern(std::span<const powder_numor_type> numors, int32_t n, std::span<const bool> flags,
                                 diffraction_pattern_type& p, std::optional<float> norm_monitor,
                                 std::optional<int32_t> detector, const calibration_detector_type* cal, k7r_mode mode) {
  p = diffraction_pattern_type{};
  init_err_qvtdata();
  std::vector<std::size_t> list;
  if (!active_list(numors, n, flags, list)) return;
  const std::string code(trim_right(u_case(cut(std::string(trim_both(numors[list[0]].instrument)), 4))));
  if (code.empty()) return fail(" The Instrument name for the first active numor was empty!");
  if (code == "K7R" || code == "P48") {
    powder_numor_type work;
    adding_numors_k7r_p48(numors, n, flags, work, cal);
    if (!err_qvtdata) numork7rp48_to_diffpattern(work, p, norm_monitor, cal, cal ? mode : k7r_mode::nominal);
  } else if (code == "K7Q") {
    adding_numors_k7q_diffpattern(numors, n, flags, p, norm_monitor, cal);
  } else if (code == "Q5") {
    adding_numors_q5_diffpattern(numors, n, flags, p, norm_monitor, detector, cal);
  }
  const std::string label = " Numors added from " + write_i(numors[list.front()].numor, 7) + " to " +
                            write_i(numors[list.back()].numor, 7);
  p.title = cut(std::string(trim_right(p.title)) + " " + std::string(trim_right(label)), 180);
}

}  // namespace vorx

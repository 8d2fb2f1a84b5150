// laue/geometry/detector_distortion.cpp: the distortion in force on a spot
// position and its inverse.
#include "laue/geometry/detector_distortion.hpp"

#include <algorithm>
#include <cmath>

#include "laue/geometry/laue_spots.hpp"

namespace tessaryne {

namespace {

// How close a position undone must come to one that distort_position
// takes back to the measured one (mm): far below a pixel of any detector,
// and above the rounding of a single-precision position on it.
constexpr double position_tolerance = 1.0e-5;

}  // namespace

void distort_position(const laue_diffractometer_type& ldiff, const detector_distortion& d, std::array<float, 2>& xz) {
  if (!d.in_force) return;
  corr_mosflm(ldiff.dist, d.mosflm, xz);
  std::array<float, 2> shift{};
  corr_xz_chebychev(xz, ldiff, d.ncoeff, d.cheb, shift);
  xz[0] += shift[0];
  xz[1] += shift[1];
}

bool undo_chebychev_shift(const laue_diffractometer_type& ldiff, const detector_distortion& d, std::array<float, 2>& xz) {
  if (!d.in_force) return true;
  // Measured m = q + S(q), coordinate by coordinate. The shift
  // -c(1)/2 + sum c(k) cos(k theta) is never larger than
  // bound = |c(1)|/2 + sum |c(k)|, so g(q) = q + S(q) - m is at most 0 at
  // m - bound and at least 0 at m + bound: a root lies between, and the
  // bracket kept about it lets no step leave it. The steps are secants
  // (the first of slope 1, the fixed point q = m - S(q)), halving the
  // bracket where a secant would leave it or the slope is not positive.
  const int32_t n = std::clamp(d.ncoeff, 0, max_cheb_coeff);
  struct coordinate {
    double m = 0.0, q = 0.0, lo = 0.0, hi = 0.0, q_prev = 0.0, g_prev = 0.0;
    bool have_prev = false, done = false;
  };
  coordinate c[2];
  for (int j = 0; j < 2; ++j) {
    const auto& coeff = d.cheb[static_cast<std::size_t>(j)];
    double bound = 0.5 * std::fabs(static_cast<double>(coeff[0]));
    for (int32_t k = 1; k <= n; ++k) bound += std::fabs(static_cast<double>(coeff[static_cast<std::size_t>(k - 1)]));
    c[j].m = c[j].q = xz[static_cast<std::size_t>(j)];
    c[j].lo = c[j].m - bound - position_tolerance;
    c[j].hi = c[j].m + bound + position_tolerance;
    c[j].done = !(bound > 0.0);
  }
  for (int iteration = 0; iteration < 100 && !(c[0].done && c[1].done); ++iteration) {
    std::array<float, 2> shift{};
    corr_xz_chebychev({static_cast<float>(c[0].q), static_cast<float>(c[1].q)}, ldiff, n, d.cheb, shift);
    for (int j = 0; j < 2; ++j) {
      coordinate& e = c[j];
      if (e.done) continue;
      const double g = e.q + static_cast<double>(shift[static_cast<std::size_t>(j)]) - e.m;
      if (std::fabs(g) <= position_tolerance) {
        e.done = true;
        continue;
      }
      (g < 0.0 ? e.lo : e.hi) = e.q;
      const double slope = e.have_prev && e.q != e.q_prev ? (g - e.g_prev) / (e.q - e.q_prev) : 1.0;
      double next = slope > 0.0 ? e.q - g / slope : 0.5 * (e.lo + e.hi);
      if (!(next > e.lo && next < e.hi)) next = 0.5 * (e.lo + e.hi);
      e.q_prev = e.q;
      e.g_prev = g;
      e.have_prev = true;
      e.q = next;
      // A bracket narrower than a single-precision position holds the root.
      if (e.hi - e.lo <= position_tolerance) e.done = true;
    }
  }
  xz = {static_cast<float>(c[0].q), static_cast<float>(c[1].q)};
  return c[0].done && c[1].done;
}

bool undo_mosflm(const laue_diffractometer_type& ldiff, const detector_distortion& d, std::array<float, 2>& xz) {
  if (!d.in_force) return true;
  // corr_mosflm takes (x, z) to (f x + m_cross f z, f z) with
  // f = 1 + k (m_tilt x + m_twist z + m_bulge r). From the result,
  // a = f x and b = f z are known, and with f > 0, r = |(a, b)| / f, so
  // f = 1 + k g / f, g = m_tilt a + m_twist b + m_bulge |(a, b)|: f is the
  // root of f^2 - f - k g = 0 near 1. No ideal position lands where
  // 1 + 4 k g < 0.
  const double k = corr_mosflm_scale(ldiff.dist);
  const double b = xz[1];
  const double a = static_cast<double>(xz[0]) - static_cast<double>(d.mosflm[3]) * b;
  const double g = static_cast<double>(d.mosflm[0]) * a + static_cast<double>(d.mosflm[1]) * b +
                   static_cast<double>(d.mosflm[2]) * std::hypot(a, b);
  const double disc = 1.0 + 4.0 * k * g;
  if (!(disc >= 0.0)) return false;
  const double f = 0.5 * (1.0 + std::sqrt(disc));
  xz = {static_cast<float>(a / f), static_cast<float>(b / f)};
  return true;
}

bool undistort_position(const laue_diffractometer_type& ldiff, const detector_distortion& d, std::array<float, 2>& xz) {
  const bool shift_undone = undo_chebychev_shift(ldiff, d, xz);
  return undo_mosflm(ldiff, d, xz) && shift_undone;
}

bool ideal_spot_at_pixel(const laue_diffractometer_type& ldiff, const detector_distortion& d, float px, float pz,
                         laue_ref_type& spot) {
  std::array<float, 2> xz{};
  pix_to_mil(ldiff, px, pz, xz[0], xz[1]);
  const bool ok = undistort_position(ldiff, d, xz);
  spot.status = laue_status_on_detector;
  spot.x = xz[0];
  spot.z = xz[1];
  calc_spherical_angles_from_xz(ldiff, spot, true);
  return ok;
}

}  // namespace tessaryne

// laue/geometry/detector_distortion.hpp: the distortion of the detector in
// force as one map and its inverse. The simulation puts a calculated spot
// where the calibrated detector records it (the MOSFLM-type tilt, twist,
// bulge and cross terms, then the Chebyshev shift at the position they
// give); a search that takes a scattering direction from a measured spot
// must first bring the spot back to where the ideal detector would have it,
// or every direction it compares is off by the distortion.
#ifndef LAUE_GEOMETRY_DETECTOR_DISTORTION_HPP
#define LAUE_GEOMETRY_DETECTOR_DISTORTION_HPP

#include <array>
#include <cstdint>

#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_reflections.hpp"

namespace tessaryne {

// The distortion terms that move the spots of a detector: in_force false
// moves nothing, whatever the terms hold.
struct detector_distortion {
  bool in_force = false;
  std::array<float, 4> mosflm{};  // m_tilt, m_twist, m_bulge (1/100 degree), m_cross
  int32_t ncoeff = 0;             // Chebyshev coefficients of each series
  cheb_table cheb{};
};

// Where the calibrated detector records a spot that the ideal detector of
// ldiff puts at xz (mm from the origin pixel), in place: corr_mosflm with
// ldiff's distance, then the Chebyshev shift at the position it gives, over
// ldiff's limits. What the simulation applies to every calculated spot.
void distort_position(const laue_diffractometer_type& ldiff, const detector_distortion& d, std::array<float, 2>& xz);

// The inverse: where the ideal detector would have put a spot that the
// calibrated detector records at xz (mm), in place, so that
// distort_position gives xz back within 1e-4 mm. False, xz as close as it
// came, for a position that no ideal position is moved to (terms so large
// that the map folds there).
bool undistort_position(const laue_diffractometer_type& ldiff, const detector_distortion& d, std::array<float, 2>& xz);

// The two steps of undistort_position, for a caller that maps many pixels:
// the Chebyshev shift of x depends on x alone and that of z on z alone, so
// undo_chebychev_shift can be taken once per column and once per row, and
// undo_mosflm (the tilt, twist, bulge and cross terms, in closed form) per
// pixel. Each leaves xz in place when d is not in force.
bool undo_chebychev_shift(const laue_diffractometer_type& ldiff, const detector_distortion& d, std::array<float, 2>& xz);
bool undo_mosflm(const laue_diffractometer_type& ldiff, const detector_distortion& d, std::array<float, 2>& xz);

// A spot measured at the pixel (px column, pz row) as the searches take
// it: status 0, x and z (mm) where the ideal detector would have it, and
// its scattering angles and direction from there. False as
// undistort_position; the spot is filled all the same.
bool ideal_spot_at_pixel(const laue_diffractometer_type& ldiff, const detector_distortion& d, float px, float pz,
                         laue_ref_type& spot);

}  // namespace tessaryne

#endif

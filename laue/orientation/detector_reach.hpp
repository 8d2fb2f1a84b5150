// laue/orientation/detector_reach.hpp: what part of the directions of
// scattering reaches a detector, for the full scan to leave out the rows
// that cannot put a spot on it.
#ifndef TESSARYNE_LAUE_ORIENTATION_DETECTOR_REACH_HPP
#define TESSARYNE_LAUE_ORIENTATION_DETECTOR_REACH_HPP

#include "laue/geometry/laue_instrument.hpp"
#include "vorx/text_math/math_3d.hpp"

namespace tessaryne {

// The scattering vectors (laboratory frame) whose spots land on the
// detector lie within a cone: its axis and the cosine of its half angle.
// A cosine of -1 holds every direction.
struct detector_cone {
  vorx::vec3f axis{};
  float cos_half = -1.0f;
};

// The cone of a detector, from a grid of its points, edges included,
// widened by more than the angle between two neighbours of the grid and
// the half pixel past the edges, so that no vector outside it puts its spot
// on the detector. Every direction for a detector whose points give none.
detector_cone cone_of(const laue_diffractometer_type& ld);

// The share of all directions of scattering whose spots land on the
// detector: those of an even spread of directions over the sphere.
double detector_share(const laue_diffractometer_type& ld);

}  // namespace tessaryne

#endif

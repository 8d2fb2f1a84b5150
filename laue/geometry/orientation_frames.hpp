// laue/geometry/orientation_frames.hpp: the frames an orientation matrix or
// an angle triple is given in, as types, so that a matrix of one frame can
// never be taken for one of the other.
//
// The crystal's orientation is kept with the goniometer at zero: UB takes
// Miller indices h to the scattering vector q = UB h in the laboratory with
// every goniometer axis at 0. On an image taken at a goniometer setting the
// same crystal is seen through the goniometer rotation
// R = Rz(-spindle) Ry(chi) Rz(phi): its laboratory matrix is M = R UB, and
// that is what spots measured on the image give (a search over them finds
// M, never UB). Angles follow the matrices: U angles are those of
// U = Rx Ry Rz at the goniometer zero; laboratory angles those of R U on an
// image, what the orientation sliders turn.
//
// One conversion undoes the goniometer (to_spindle0) and one applies it
// (in_laboratory); every path that keeps or applies an orientation goes
// through them.
#ifndef LAUE_GEOMETRY_ORIENTATION_FRAMES_HPP
#define LAUE_GEOMETRY_ORIENTATION_FRAMES_HPP

#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace tessaryne {

// The goniometer angles of an image (degrees): the spindle as it acted (the
// spindle in force: the motor's angle with any refined offset), chi, phi.
struct goniometer_setting {
  float spindle = 0.0f;
  float chi = 0.0f;
  float phi = 0.0f;

  friend bool operator==(const goniometer_setting&, const goniometer_setting&) = default;
};

// R = Rz(-spindle) Ry(chi) Rz(phi): the crystal at the goniometer zero is
// turned by R into its place on the image.
inline vorx::mat3f goniometer_rotation(const goniometer_setting& at) {
  return vorx::matrix_rz(-at.spindle, "D") * vorx::matrix_ry(at.chi, "D") * vorx::matrix_rz(at.phi, "D");
}

// h -> q in the laboratory with the goniometer at zero: what the job keeps,
// what the job file and the refinement give.
struct ub_spindle0 {
  vorx::mat3f m{};
};

// h -> q in the laboratory at one goniometer setting, M = R UB: what the
// spots of one image give. The setting is the caller's: a search over spots
// does not know the image they were measured on.
struct lab_ub {
  vorx::mat3f m{};
};

// Degrees, the angles of U = Rx Ry Rz with the goniometer at zero.
struct u_angles {
  vorx::vec3f deg{};
  float operator[](int i) const { return deg[i]; }
  friend bool operator==(const u_angles&, const u_angles&) = default;
};

// Degrees, the angles of R U at one goniometer setting, as the orientation
// sliders and the searches on one image give them.
struct lab_angles {
  vorx::vec3f deg{};
  float operator[](int i) const { return deg[i]; }
  friend bool operator==(const lab_angles&, const lab_angles&) = default;
};

// The one place that undoes the goniometer: UB = R^T M (R is a rotation).
inline ub_spindle0 to_spindle0(const lab_ub& m, const goniometer_setting& at) {
  return {transpose(goniometer_rotation(at)) * m.m};
}

// M = R UB at the setting.
inline lab_ub in_laboratory(const ub_spindle0& ub, const goniometer_setting& at) {
  return {goniometer_rotation(at) * ub.m};
}

}  // namespace tessaryne

#endif

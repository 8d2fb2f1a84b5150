// Distances and bond angles with standard deviations, the derivatives of the
// Cartesian matrix taken from the cell.
#include "vorx/geometry/distance_sigmas.hpp"

#include "vorx/geometry/geometry_calc.hpp"

namespace vorx {

cell_derivatives::cell_derivatives(const cell_type& given) {
  if (given.CarType == "CA" || given.CarType == "AB") {
    cell_ = &given;
    get_deriv_orth_cell(given, deriv_, given.CarType);
    return;
  }
  // No derivatives are written out for the frames along b; the sigmas do
  // not depend on the frame, so both parts move to AB together.
  copy_ = given;
  get_cryst_orthog_matrix(given.lengths, given.angles, copy_->Cr_Orth_cel, "AB");
  copy_->CarType = "AB";
  cell_ = &*copy_;
  get_deriv_orth_cell(*cell_, deriv_, "AB");
}

void distance_and_sigma(const cell_type& cell, const vec3f& x0, const vec3f& x1, const vec3f& s0, const vec3f& s1,
                        float& dis, float& sigma) {
  const cell_derivatives c(cell);
  distance_and_sigma(c.cell(), c.deriv(), x0, x1, s0, s1, dis, sigma);
}

void angle_and_sigma(const cell_type& cell, const vec3f& x1, const vec3f& x0, const vec3f& x2, const vec3f& s1,
                     const vec3f& s0, const vec3f& s2, float& angle, float& sigma) {
  const cell_derivatives c(cell);
  angle_and_sigma(c.cell(), c.deriv(), x1, x0, x2, s1, s0, s2, angle, sigma);
}

}  // namespace vorx

// Distances and bond angles with standard deviations, the derivatives of the
// Cartesian matrix taken from the cell.
#include "vorx/geometry/distance_sigmas.hpp"

#include <array>
#include <optional>

#include "vorx/geometry/geometry_calc.hpp"

namespace vorx {

namespace {

// The cell to compute with (the given one, or a copy whose Cr_Orth_cel is in
// frame AB) and the derivatives of its Cr_Orth_cel.
struct cell_with_derivatives {
  std::optional<cell_type> copy;
  std::array<mat3f, 6> deriv{};
  const cell_type* cell = nullptr;

  cell_with_derivatives(const cell_with_derivatives&) = delete;  // cell may point into copy
  explicit cell_with_derivatives(const cell_type& given) {
    if (given.CarType == "CA" || given.CarType == "AB") {
      cell = &given;
      get_deriv_orth_cell(given, deriv, given.CarType);
      return;
    }
    // No derivatives are written out for the frames along b; the sigmas do
    // not depend on the frame, so both parts move to AB together.
    copy = given;
    get_cryst_orthog_matrix(given.lengths, given.angles, copy->Cr_Orth_cel, "AB");
    copy->CarType = "AB";
    cell = &*copy;
    get_deriv_orth_cell(*cell, deriv, "AB");
  }
};

}  // namespace

void distance_and_sigma(const cell_type& cell, const vec3f& x0, const vec3f& x1, const vec3f& s0, const vec3f& s1,
                        float& dis, float& sigma) {
  const cell_with_derivatives c(cell);
  distance_and_sigma(*c.cell, c.deriv, x0, x1, s0, s1, dis, sigma);
}

void angle_and_sigma(const cell_type& cell, const vec3f& x1, const vec3f& x0, const vec3f& x2, const vec3f& s1,
                     const vec3f& s0, const vec3f& s2, float& angle, float& sigma) {
  const cell_with_derivatives c(cell);
  angle_and_sigma(*c.cell, c.deriv, x1, x0, x2, s1, s0, s2, angle, sigma);
}

}  // namespace vorx

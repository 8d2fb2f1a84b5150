// vorx/geometry/distance_sigmas.hpp: distances and bond angles with their
// standard deviations, taking the cell-parameter derivatives from the cell
// itself, in the frame its Cr_Orth_cel was built in.
#ifndef VORX_GEOMETRY_DISTANCE_SIGMAS_HPP
#define VORX_GEOMETRY_DISTANCE_SIGMAS_HPP

#include <array>
#include <optional>
#include <span>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace vorx {

// The cell to compute sigmas with and the derivatives of its Cr_Orth_cel,
// both in one frame: the cell itself when its frame is CA or AB, otherwise a
// copy whose matrix is rebuilt in frame AB. Build it once for many distances.
class cell_derivatives {
 public:
  explicit cell_derivatives(const cell_type& given);
  cell_derivatives(const cell_derivatives&) = delete;  // cell_ may point into copy_
  cell_derivatives& operator=(const cell_derivatives&) = delete;

  const cell_type& cell() const { return *cell_; }
  std::span<const mat3f, 6> deriv() const { return deriv_; }

 private:
  std::optional<cell_type> copy_;
  std::array<mat3f, 6> deriv_{};
  const cell_type* cell_ = nullptr;
};

// As the forms of geometry_calc.hpp that take a derivative array. The
// derivatives must belong to the frame of Cr_Orth_cel they are combined
// with, or the cell sigmas of an oblique cell are wrong: here they are taken
// in the cell's frame when it is CA or AB, and otherwise both the matrix and
// its derivatives in frame AB (a distance does not depend on the frame).
void distance_and_sigma(const cell_type& cell, const vec3f& x0, const vec3f& x1, const vec3f& s0, const vec3f& s1,
                        float& dis, float& sigma);
void angle_and_sigma(const cell_type& cell, const vec3f& x1, const vec3f& x0, const vec3f& x2, const vec3f& s1,
                     const vec3f& s0, const vec3f& s2, float& angle, float& sigma);

}  // namespace vorx

#endif

// vorx/geometry/distance_sigmas.hpp: distances and bond angles with their
// standard deviations, taking the cell-parameter derivatives from the cell
// itself, in the frame its Cr_Orth_cel was built in.
#ifndef VORX_GEOMETRY_DISTANCE_SIGMAS_HPP
#define VORX_GEOMETRY_DISTANCE_SIGMAS_HPP

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace vorx {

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

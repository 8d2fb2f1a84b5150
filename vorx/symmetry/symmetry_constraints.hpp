// vorx/symmetry/symmetry_constraints.hpp: the relations that one rotation of
// a site's symmetry imposes on the six anisotropic displacement parameters
// beta11, beta22, beta33, beta12, beta13, beta23, in the code and multiplier
// form a refinement uses. Part of the space-group engine
// (crystallographic_symmetry.hpp).
//
// The beta tensor B of an atom at a site fixed by (R, t) obeys R B R^T = B
// (B maps to R B R^T with the atom, as h^T B h must stay unchanged when
// h becomes h R^-1). Every solution of that system is returned, so the free
// parameters span exactly the tensors the rotation leaves invariant.
#ifndef VORX_SYMMETRY_SYMMETRY_CONSTRAINTS_HPP
#define VORX_SYMMETRY_SYMMETRY_CONSTRAINTS_HPP

#include <array>
#include <cstdint>
#include <string_view>

#include "vorx/text_math/vecmat.hpp"

namespace vorx {

// For each parameter k (0-based here, numbered 1..6 in the codes):
//   codes[k] = k+1, multipliers[k] = 1   free;
//   codes[k] = k+1, multipliers[k] = 0   zero;
//   codes[k] = j,   multipliers[k] = m   equal to m times parameter j;
//   codes[k] = -1                        not expressible in this form.
// Free parameters are the lowest-numbered ones the system allows, so
// beta22 follows beta11 and not the reverse. Clears the err_symm pair; a
// code left at -1 sets it with "Symmetry relations in B Factors are wrong! ".
void sym_b_relations_op(const mat3i& rotation, std::array<int32_t, 6>& codes, std::array<float, 6>& multipliers);
// The same for an operator text such as "-y,x-y,z" (its translation is not
// used). Clears the pair; a text read_xsym cannot read leaves its message
// there, and the relations of the rotation as read are returned all the same.
void sym_b_relations_st(std::string_view op, std::array<int32_t, 6>& codes, std::array<float, 6>& multipliers);

}  // namespace vorx

#endif

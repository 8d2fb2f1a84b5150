// vorx/cell/tensor_constraints.hpp: the constraints that the site symmetry of
// an atom imposes on a symmetric second-rank tensor in crystal axes (the
// anisotropic displacement parameters above all), applied to the tensor and
// written as refinement codes and multipliers. Part of the atom records
// (atom_typedef.hpp).
#ifndef VORX_CELL_TENSOR_CONSTRAINTS_HPP
#define VORX_CELL_TENSOR_CONSTRAINTS_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "vorx/cell/atom_typedef.hpp"  // err_atmd
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"

namespace vorx {

// Optional arguments of get_atom_2nd_tensor_ctr. The caller's stabiliser is
// used only when both its order and its list are given; entry 1 stands for
// the identity and is never applied. A trace of the result goes to
// trace_unit when it is given.
struct tensor_ctr_options {
  std::optional<int32_t> stabilizer_order;
  std::optional<std::span<const int32_t>> stabilizer;
  std::optional<int32_t> trace_unit;
};

// tens_val: the components 11, 22, 33, 12, 13, 23, constrained in place.
// Components to be refined (|multipliers[i]| > 0.01) that have no code yet
// (codes[i] < 1) first get the next parameter numbers (num_par counts
// them). On return codes[i] names the parameter component i follows (0 for
// none) and multipliers[i] the factor. The site symmetry is that of x in the
// group (get_stabilizerc) unless the caller gives it: the symmetrised
// reference tensor sum R T R^T over the stabiliser shows which components
// are equal, opposite, half of another or zero.
// A caller's list is read up to its order and at most 48 entries; operator
// numbers outside the group are passed over and set err_atmd.
void get_atom_2nd_tensor_ctr(const vec3f& x, adp6& tens_val, const space_group_type& spg, int32_t& num_par,
                             std::array<int32_t, 6>& codes, adp6& multipliers, const tensor_ctr_options& options = {});

}  // namespace vorx

#endif

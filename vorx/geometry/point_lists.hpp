// vorx/geometry/point_lists.hpp: lists of named points of the geometry
// calculations (geometry_calc.hpp): their record, the numbering of their
// orbits under a space group, the asymmetric unit of a structure rebuilt
// after a change of setting, and the filling of a new cell with the points of
// an old one.
//
// Coordinates are fractional 4-byte reals; a list's capacity is the common
// extent of its three arrays, of which the first num_points are in use.
// Failures go through err_geom / err_geom_mess (geometry_calc.hpp).
#ifndef VORX_GEOMETRY_POINT_LISTS_HPP
#define VORX_GEOMETRY_POINT_LISTS_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorx/cell/atom_typedef.hpp"
#include "vorx/cell/atoms_in_cell.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace vorx {

struct point_list_type {
  int32_t num_points = 0;
  std::vector<std::string> names;     // 20 characters each; blank is empty
  std::vector<int32_t> orbit_number;  // 0: no orbit assigned
  std::vector<vec3f> coords;
};

// A list of capacity n, cleared: blank names, no points, orbit numbers and
// coordinates 0. Arrays that already exist keep their extent. ier 1 for
// n < 1 (the list is left alone), 0 otherwise.
void allocate_point_list(int32_t n, point_list_type& list, int32_t& ier);
// Frees the arrays; num_points keeps its value.
void deallocate_point_list(point_list_type& list);

// Numbers the orbits 1, 2, ... in the order of each orbit's first point:
// two points share an orbit when an operator of the group carries one onto
// the other up to a lattice translation of the group (centring included).
void set_orbits_inlist(const space_group_type& spg, point_list_type& list);

// The asymmetric unit in a new setting, from all positions of each old atom.
// The new basis vectors are the rows of matrix (the columns when
// matrix_kind begins with "it" or "IT") in old coordinates, and origin is the
// new origin: a position x becomes S^-1 (x - origin). An atom whose positions
// fall into several orbits of spg (the group of the new setting) gives one
// new atom per orbit, labelled root, root + "a", root + "b", ...; each new
// atom gets its multiplicity in spg and the occupancy multiplicity / general
// multiplicity. With debug, every transformed point is written to
// "similar_debug.lis". Failures: a singular matrix ("Inversion Matrix Failed
// on: Change_Setting_SG") and no room for the points (" Error allocating PL
// for ... values"), both leaving new_atoms empty.
void set_new_asymunit(const space_group_type& spg, const atom_equiv_list_type& old_atoms, const mat3f& matrix,
                      const vec3f& origin, atom_list_type& new_atoms,
                      std::optional<std::string_view> matrix_kind = std::nullopt, bool debug = false);

// Every point that the points of old_list give in the cell whose basis
// vectors are the rows of matrix (old coordinates) and whose origin is
// origin: each old point repeated over the old lattice translations that
// reach the new cell, moved to new coordinates (x - origin) M^-1, reduced
// into [0, 1) and kept once (compared modulo whole translations, so
// centring copies of the new cell stay apart). Names: old name, "_" and the
// number in the new list (O2_7); the old name is shortened when the two do
// not fit 20 characters. The new list grows when it lacks room. ifail 1 for
// a singular matrix, the new list then unchanged.
void get_transf_list(const mat3f& matrix, const vec3f& origin, const point_list_type& old_list,
                     point_list_type& new_list, int32_t& ifail);

}  // namespace vorx

#endif

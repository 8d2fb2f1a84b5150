// vorx/cell/atoms_in_cell.hpp: atoms expanded by the operators of a space
// group: every atom of the unit cell as a full record, the site
// multiplicities with the atoms-in-cell record, the equivalent-atom lists,
// and the merging of an atom list with a list of density peaks. Part of the
// atom records (atom_typedef.hpp).
//
// Positions are compared as sites of the crystal: two positions are one when
// their difference is within the routine's tolerance of a lattice
// translation, so 0.0 and 0.9995 are the same site. Labels of generated
// positions are the parent's label, "_" and the position number; when that
// would pass the 20 characters of a label, the parent's part is cut so the
// number survives.
#ifndef VORX_CELL_ATOMS_IN_CELL_HPP
#define VORX_CELL_ATOMS_IN_CELL_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vorx/cell/atom_typedef.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"

namespace vorx {

// The distinct positions of one atom in the conventional cell.
struct atom_equiv_type {
  int32_t mult = 0;
  std::string chem_symbol;          // 2 characters
  std::vector<std::string> labels;  // 20 characters each, mult entries
  std::vector<vec3f> x;             // reduced into [0,1), mult entries
};

// One record per atom of the source list, in its order.
struct atom_equiv_list_type {
  int32_t natoms = 0;
  std::vector<atom_equiv_type> atoms;
};

// Every active atom of `input` at each of its distinct positions in the
// conventional cell (all operators) or in the primitive cell (operators
// without the centring translations). The first copy of a parent keeps its
// label and multiplicity at the reduced position; later copies are numbered
// from _2, active, multiplicity 1. A copy's occupancy is the parent's times
// the number of operators that carry the parent onto it. Positions are one
// site when they differ by a whole vector within epss. `output` is rebuilt;
// clears err_atmd and sets it (leaving `output` empty) when storage fails.
void atlist1_extencell_atlist2(const space_group_type& spg, const atom_list_type& input, atom_list_type& output,
                               bool conventional);

// The distinct positions of every atom (active or not): each atom's mult,
// and the positions into `ac` (labels parent_1, parent_2, ..., positions,
// charges and moments), the first at the atom's own position, the others
// reduced. Without `conventional` the centring copies count as one. With
// `print` a report goes to `unit`. Clears err_atmd; when `ac` lacks room for
// every position the pair is set and `ac` is left as it was (the
// multiplicities and the report are still made).
void multi(int32_t unit, bool print, bool conventional, const space_group_type& spg, atom_list_type& list,
           atoms_cell_type& ac);

// Every distinct position of every atom of `list` in the conventional cell,
// reduced into [0,1), compared at 0.002 (sum of the absolute differences
// to the nearest lattice image). `equiv` is rebuilt; with a unit the
// positions are listed with their Cartesian coordinates.
void set_atom_equiv_list(const space_group_type& spg, const cell_type& cell, const atom_list_type& list,
                         atom_equiv_list_type& equiv, std::optional<int32_t> unit = std::nullopt);

// A peak: fractional position and value (the columns of a 4-row array).
using peak_type = std::array<float, 4>;

// The atoms of `list` followed by a new atom for every peak that lies on no
// atom. A peak lies on an atom when some image of it is within 0.25 (cell
// length units, nearest lattice image) of the atom; the atom then records
// the highest such peak and shows its number as chemical symbol
// (right-aligned in two characters) and comes first in the output. New atoms
// are "Pk_<place>", chemical symbol "**", at the peak's position, occupancy
// the peak's value, multiplicity their site's. Only the first npeaks peaks
// are read; a count above peaks.size() sets err_atmd and is cut to it.
void merge_atoms_peaks(const cell_type& cell, const atom_list_type& list, int32_t npeaks,
                       std::span<const peak_type> peaks, const space_group_type& spg, atom_list_type& output);

}  // namespace vorx

#endif

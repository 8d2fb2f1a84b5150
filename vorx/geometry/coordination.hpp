// vorx/geometry/coordination.hpp: the coordination record of the geometry
// calculations (geometry_calc.hpp) and the routines that fill it: neighbours
// of every atom of an asymmetric unit within a distance limit, with the
// operator and the lattice translation that make each one; the listings of
// distances and bond angles; the distances between all atoms of a unit cell
// with their neighbouring matrix; and the full calculation with standard
// deviations, which can also write a restraints file and the geometry block
// of a CIF.
//
// Conventions of the whole header:
// - Reals are 4-byte floats, distances in angstroms, angles in degrees, as the
//   listings print them.
// - Atom, neighbour and operator numbers stored in the tables keep their
//   1-based meaning; the accessors of coordination_type take 0-based slots.
// - Listings go to a unit through put_line: a unit that is not open takes
//   nothing (6 when nothing is open under it is standard output).
// - Failures go through err_geom / err_geom_mess (geometry_calc.hpp).
#ifndef VORX_GEOMETRY_COORDINATION_HPP
#define VORX_GEOMETRY_COORDINATION_HPP

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorx/cell/atom_typedef.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace vorx {

// ---------------------------------------------------------------------------
// The coordination record
// ---------------------------------------------------------------------------

// For every atom i of an asymmetric unit, its neighbours j in the order the
// search found them. Every table is (max_neighbours, atom_count) with the
// neighbour index running fastest; slots past neighbour_count[i] hold zeros
// after an allocation, or what an earlier filling left there. The position
// of neighbour j of atom i is the image of atom neighbour_atom under operator
// neighbour_symop, plus neighbour_trans.
struct coordination_type {
  int32_t atom_count = 0;
  int32_t max_neighbours = 0;
  std::vector<int32_t> neighbour_count;  // atom_count
  std::vector<int32_t> neighbour_atom;   // 1-based number in the atom list
  std::vector<int32_t> neighbour_symop;  // 1-based number in the operator list
  std::vector<float> neighbour_dist;
  std::vector<float> neighbour_sigma;
  std::vector<vec3f> neighbour_trans;  // cell units: whole cells, plus a centring vector where one was added

  // Flat index of neighbour slot j (0-based) of atom i (0-based).
  std::size_t slot(int32_t j, int32_t i) const {
    return static_cast<std::size_t>(j) + static_cast<std::size_t>(max_neighbours) * static_cast<std::size_t>(i);
  }
};

// The routines below fill the record their caller owns, coord_info.

// Sizes coord_info for atom_count atoms and zeroes it. The capacity per atom
// is (dmax / 0.4)^3 truncated, or atom_count x multiplicity when larger; it
// is stored in max_neighbours and returned.
void allocate_coordination_type(coordination_type& coord_info, int32_t atom_count, int32_t multiplicity, float dmax,
                                int32_t& capacity);
void deallocate_coordination_type(coordination_type& coord_info);

// ---------------------------------------------------------------------------
// Coordination tables
// ---------------------------------------------------------------------------

// Every distance from 0.001 to dmax (both included) from each atom of the
// list, over the operators without centring copies (1 .. R, or 1 .. 2R for a
// centrosymmetric group), whole-cell translations and centring vectors.
// Allocates coord_info anew and fills neighbour_count, neighbour_atom,
// neighbour_symop, neighbour_dist and neighbour_trans. With dangl above 0.001
// the angles between pairs of neighbours not farther than dangl are
// computed, and listed with a positive unit. Clears err_geom; sets it with
// " => Too many distances around atom: " and the label when one atom has more
// neighbours than the capacity (that atom's count then stays 0).
void calc_dist_angle(coordination_type& coord_info, float dmax, float dangl, const cell_type& cell,
                     const space_group_type& spg, const atom_list_type& atoms,
                     std::optional<int32_t> lun = std::nullopt);

// The same search silently over the whole operator list (centring copies
// included), storing neighbour_dist, neighbour_atom, neighbour_symop and
// neighbour_trans. coord_info must have been allocated for the list; capacity
// is what allocate_coordination_type returned. Neighbours past the capacity
// of the record are not stored: an atom's count stops at max_neighbours.
void set_tdist_coordination(coordination_type& coord_info, int32_t capacity, float dmax, const cell_type& cell,
                            const space_group_type& spg, const atom_list_type& atoms);

// After atom m (1-based) has moved: refreshes the columns of m, of the atoms
// that were its neighbours and of those that are now (neighbour_trans
// included). coord_info must hold a filled table of the same list.
void set_tdist_partial_coordination(coordination_type& coord_info, int32_t m, int32_t capacity, float dmax,
                                    const cell_type& cell, const space_group_type& spg, const atom_list_type& atoms);

// ---------------------------------------------------------------------------
// Distance listings
// ---------------------------------------------------------------------------

// What p1_dist finds that the atoms-in-cell record has no field for: the
// distance of every stored neighbour, (neighbour_capacity, count) as the
// record's tables, and the number of distinct distances in pair_values.
struct p1_dist_tables {
  std::vector<float> neighbour_dist;
  int32_t distinct_count = 0;
};

// Distances up to dmax between the atoms of a whole cell, related only by
// lattice translations and the group's centring vectors. Fills the record's
// neighbour_count, neighbour_table_1 (neighbour atom numbers),
// neighbour_vectors (translations), pair_values and pair_labels (distinct
// distances and the pair text of wrt_lab); the record's neighbour tables are
// widened first when they cannot hold the 3 nint(0.74048 (dmax/1.1)^3)
// neighbours one atom may have. With a positive unit, lists the distances and
// the neighbouring matrix. Clears err_geom; more neighbours than that limit
// set it with "Too many connected atoms! in sub. P1_dist".
void p1_dist(float dmax, const cell_type& cell, const space_group_type& spg, atoms_cell_type& ac,
             std::optional<int32_t> lun = std::nullopt, p1_dist_tables* tables = nullptr);

// Lists every distance up to dmax from each atom of the list with the
// operator (as calc_dist_angle chooses them) and translation of each
// neighbour. Stores nothing, reports nothing.
void print_distances(int32_t lun, float dmax, const cell_type& cell, const space_group_type& spg,
                     const atom_list_type& atoms);

// ---------------------------------------------------------------------------
// Distances and angles with standard deviations
// ---------------------------------------------------------------------------

struct dist_angle_sigma_options {
  std::optional<int32_t> lun{};        // listing, when positive
  std::optional<int32_t> lun_restr{};  // restraints file, opened and closed here
  std::optional<int32_t> lun_cif{};    // an open unit for the CIF geometry block
  std::optional<std::string> restr_file{};  // default "VORX_Restraints.tpcr"
  std::optional<float> restr_dmax{};        // default dmax
  std::optional<float> restr_amin{};        // default 45 degrees
};

// Every distance from 0.001 to dmax (both included) from each atom of the
// list over the whole operator list and whole-cell translations, with its
// standard deviation from the coordinate sigmas and the cell sigmas (the
// derivatives taken in the frame of the cell's own Cartesian matrix); and,
// with dangl above 0.001, the three angles with sigmas of every pair of
// neighbours not farther than dangl. Fills all of coord_info. Clears
// err_geom; sets it with " => Too many distances around atom: " and the
// padded label when one atom has more neighbours than the capacity, and when
// the restraints file cannot be opened.
void calc_dist_angle_sigma(coordination_type& coord_info, float dmax, float dangl, const cell_type& cell,
                           const space_group_type& spg, const atom_list_type& atoms,
                           const dist_angle_sigma_options& options = {});

// The label of an atom as the sigma listings show it: its first 6
// characters, after two blanks for a one-character label and one blank for
// a label of 2 to 5 characters; always 6 characters.
std::string padded_label(const std::string& label);

}  // namespace vorx

#endif

// vorx/molecules/molecule_detail.hpp: what the files of the molecule module
// share and nobody else needs: the failure report, and moving per-atom data.
#ifndef VORX_MOLECULES_MOLECULE_DETAIL_HPP
#define VORX_MOLECULES_MOLECULE_DETAIL_HPP

#include <string_view>
#include <vector>

#include "vorx/molecules/molecular_crystals.hpp"

namespace vorx::molecule_detail {

void fail(std::string_view why);

// The orientation matrix of a molecule: its own when it has one, else the
// one its angles give.
mat3f orientation_of(const molecule_type& molecule);

// Applies f to every per-atom array of the molecule, in record order.
template <class F>
void for_each_atom_array(molecule_type& m, F&& f) {
  f(m.atom_label);
  f(m.atom_symbol);
  f(m.aux_int);
  f(m.aux_pair);
  f(m.coords);
  f(m.coord_codes);
  f(m.coord_int_codes);
  f(m.biso);
  f(m.biso_code);
  f(m.biso_int_code);
  f(m.occ);
  f(m.occ_code);
  f(m.occ_int_code);
  f(m.aux_count);
  f(m.aux_list1);
  f(m.aux_list2);
  f(m.connectivity);
}

// The atom at number `from` taken out and put back at number `to` (to <
// from); the atoms between move one place up.
void move_atom(molecule_type& m, int32_t from, int32_t to);

// New atom k (1-based) is old atom order[k - 1], in every per-atom array.
void reorder_atoms(molecule_type& m, const std::vector<int32_t>& order);

// An empty output molecule, as the conversions leave one before their checks.
void empty(molecule_type* out);

// The end of a successful conversion: the work copy into the output when
// there is one, else over the input.
void deliver(molecule_type& work, molecule_type& molecule, molecule_type* out);

}  // namespace vorx::molecule_detail

#endif

// vorx/molecules/molecule_records.cpp: the molecule and molecular-crystal
// records, their defaults, the error pair and the orientation matrix.
#include <algorithm>
#include <utility>

#include "vorx/molecules/molecule_detail.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

void init_err_molec() { clear_error(err_molec, err_molec_mess); }

// Drops all earlier contents. With a positive count every per-atom array gets that many zero or
// empty elements; otherwise the molecule stays without atoms.
void init_molecule(molecule_type& molecule, std::optional<int32_t> natoms) {
  molecule = molecule_type{};
  if (!natoms || *natoms < 1) return;
  const auto n = static_cast<std::size_t>(*natoms);
  molecule.natoms = *natoms;
  molecule_detail::for_each_atom_array(molecule, [n](auto& a) { a.assign(n, {}); });
}

void init_mol_crys(molecular_crystal_type& molcrys, std::optional<int32_t> n_free_atoms,
                   std::optional<int32_t> n_molecules) {
  molcrys = molecular_crystal_type{};
  if (n_molecules && *n_molecules > 0) {
    molcrys.n_molecules = *n_molecules;
    // The molecules are created without atoms, so each still has to be sized through init_molecule
    // or filled by a reader.
    molcrys.molecules.assign(static_cast<std::size_t>(*n_molecules), molecule_type{});
  }
  if (n_free_atoms && *n_free_atoms > 0) {
    molcrys.n_free_atoms = *n_free_atoms;
    molcrys.atoms.assign(static_cast<std::size_t>(*n_free_atoms), atom_type{});
    for (atom_type& a : molcrys.atoms) init_atom_type(a);
  }
}

// Gives the rotation by chi about Z, then theta about Y, then phi about Z, with angles in degrees.
// Euler angles are first turned into this form by the shifts of 90. With 'E' and all angles 0, p
// is 90 and c is -90, and the result is the unit matrix.
void set_euler_matrix(std::string_view rep, float phi, float theta, float chi, mat3f& eu) {
  float p = phi, c = chi;
  if (!rep.empty() && rep[0] == 'E') {  // only the capital: a lower-case "e" means polar angles
    p = phi + 90.0f;
    c = chi - 90.0f;
  }
  const float cp = cosd_sp(p), sp = sind_sp(p), ct = cosd_sp(theta), st = sind_sp(theta), cc = cosd_sp(c),
              sc = sind_sp(c);
  eu(0, 0) = cp * ct * cc - sp * sc;
  eu(0, 1) = -cp * ct * sc - sp * cc;
  eu(0, 2) = cp * st;
  eu(1, 0) = sp * ct * cc + cp * sc;
  eu(1, 1) = cp * cc - sp * ct * sc;
  eu(1, 2) = sp * st;
  eu(2, 0) = -st * cc;
  eu(2, 1) = st * sc;
  eu(2, 2) = ct;
}

namespace molecule_detail {

void fail(std::string_view why) { raise_error(err_molec, err_molec_mess, why); }

mat3f orientation_of(const molecule_type& m) {
  // A stored matrix takes precedence, so angles changed later have no effect here until the matrix
  // is set anew or its flag cleared.
  if (m.has_euler_matrix) return m.euler_matrix;
  mat3f eu{};
  set_euler_matrix(m.orient_type, m.orient[0], m.orient[1], m.orient[2], eu);
  return eu;
}

// Numbers count from 1, and to < from <= the length of every array must hold. With from = 5 and to
// = 2, A B C D E becomes A E B C D. Atom numbers held in connectivity are not adjusted; that is
// left to the caller.
void move_atom(molecule_type& m, int32_t from, int32_t to) {
  for_each_atom_array(m, [from, to](auto& a) {
    auto first = a.begin() + (to - 1), last = a.begin() + from;
    std::rotate(first, last - 1, last);
  });
}

void reorder_atoms(molecule_type& m, const std::vector<int32_t>& order) {
  for_each_atom_array(m, [&order](auto& a) {
    // The copy is needed because places are overwritten while later ones still read from the old
    // order. As in move_atom, the numbers inside connectivity keep their old meaning.
    auto old = a;
    for (std::size_t k = 0; k < order.size() && k < a.size(); ++k) a[k] = old[static_cast<std::size_t>(order[k] - 1)];
  });
}

void empty(molecule_type* out) {
  if (out) *out = molecule_type{};
}

// The work copy is moved from and must not be used afterwards. When an output is given the input
// molecule stays untouched.
void deliver(molecule_type& work, molecule_type& molecule, molecule_type* out) {
  if (out)
    *out = std::move(work);
  else
    molecule = std::move(work);
}

}  // namespace molecule_detail

}  // namespace vorx

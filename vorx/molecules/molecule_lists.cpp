// vorx/molecules/molecule_lists.cpp: empirical formulas, and molecules and
// molecular crystals turned into plain atom lists.
#include <functional>

#include "vorx/molecules/molecule_detail.hpp"
#include "vorx/tables/scattering_chemical_tables.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// Counts the symbols by rows of the element table and writes the formula in
// the table's order. `each` hands every symbol to the counter.
void empiric_formula(bool any_atom, const std::function<void(const std::function<void(std::string_view)>&)>& each,
                     std::string& formula, float* formula_weight, std::size_t formula_len) {
  std::array<int32_t, num_chem_info> n_pt{};
  float weight = 0.0f;
  formula.clear();
  // Without atoms the formula is empty and the weight 0, and the element table is not loaded at
  // all.
  if (!any_atom) {
    if (formula_weight) *formula_weight = 0.0f;
    return;
  }
  // The element table is loaded here and released after the last use of chem_info below, so any
  // new early return between the two must release it as well.
  set_chem_info();
  each([&](std::string_view symbol) {
    // Both sides are padded to two characters, so "C" is compared as "C " and cannot match "CL". A
    // symbol found in no row is left out of both the formula and the weight.
    std::string car = u_case(fixed(symbol.substr(0, std::min<std::size_t>(2, symbol.size())), 2));
    for (std::size_t k = 0; k < chem_info.size() && k < n_pt.size(); ++k)
      if (fixed(chem_info[k].symbol, 2) == car) {
        ++n_pt[k];
        // Only the first matching row counts, so an atom is never counted twice if the table lists
        // its symbol again.
        break;
      }
  });
  std::string text;
  for (std::size_t k = 0; k < n_pt.size() && k < chem_info.size(); ++k) {
    if (n_pt[k] == 0) continue;
    std::string car = fixed(chem_info[k].symbol, 2);
    car[1] = l_case(std::string(1, car[1]))[0];
    // The count is written in five places, stripped, and padded again on the right: 12 becomes
    // "12" and then "12" with three blanks. The next round trims those blanks before it adds its
    // element. A count of 1 is written out too.
    std::string count = write_i(n_pt[k], 5);
    count = std::string(trim_both(count));
    text = std::string(trim_right(text)) + std::string(trim_right(car)) + fixed(count, 5);
    weight += static_cast<float>(n_pt[k]) * chem_info[k].atomic_mass;
  }
  remove_chem_info();
  // Cutting the text to formula_len does not touch the weight, which covers every element counted.
  formula = cut(text, formula_len);
  if (formula_weight) *formula_weight = weight;
}

}  // namespace

// Every list entry counts as one atom; neither occupancy nor multiplicity enters the formula or
// the weight.
void empiric_formula_fatom(const atom_list_type& atoms, std::string& formula, float* formula_weight,
                           std::size_t formula_len) {
  empiric_formula(
      atoms.natoms >= 1,
      [&](const auto& count) {
        for (int32_t i = 0; i < atoms.natoms && static_cast<std::size_t>(i) < atoms.atoms.size(); ++i)
          count(atoms.atoms[static_cast<std::size_t>(i)].chem_symbol);
      },
      formula, formula_weight, formula_len);
}

void empiric_formula_molec(const molecule_type& molecule, std::string& formula, float* formula_weight,
                           std::size_t formula_len) {
  empiric_formula(
      molecule.natoms >= 1,
      [&](const auto& count) {
        // A molecule stores an atom symbol that may hold more than the element, so get_chemsymb
        // extracts the chemical symbol before it is counted.
        for (const std::string& s : molecule.atom_symbol) {
          std::string symbol;
          get_chemsymb(s, symbol);
          count(symbol);
        }
      },
      formula, formula_weight, formula_len);
}

void empiric_formula_molcrys(const molecular_crystal_type& mc, std::string& formula, float* formula_weight,
                             std::size_t formula_len) {
  empiric_formula(
      mc.n_free_atoms >= 1 || mc.n_molecules >= 1,
      [&](const auto& count) {
        // Both loops are bounded by the stored count and by the real vector size, so a count
        // larger than its vector does no harm. Molecules count here whether or not they have
        // crystal information, unlike in molcrys_to_atomlist.
        for (int32_t i = 0; i < mc.n_free_atoms && static_cast<std::size_t>(i) < mc.atoms.size(); ++i)
          count(mc.atoms[static_cast<std::size_t>(i)].chem_symbol);
        for (int32_t i = 0; i < mc.n_molecules && static_cast<std::size_t>(i) < mc.molecules.size(); ++i)
          for (const std::string& s : mc.molecules[static_cast<std::size_t>(i)].atom_symbol) count(s);
      },
      formula, formula_weight, formula_len);
}

// Converts a copy of the molecule to the target type and copies it atom by atom into the list. The
// input is not changed, and the list stays empty when the molecule has no atoms or the conversion
// fails.
void molec_to_atomlist(const molecule_type& molecule, atom_list_type& atoms, std::optional<std::string_view> target_type,
                       const cell_type* cell) {
  atoms = atom_list_type{};
  if (molecule.natoms < 1) return;
  char target = 'F';
  if (target_type) {
    std::string_view t = trim_both(*target_type);
    // Only the first character counts, and only as a capital: "Frac" means F. A blank or unknown
    // target matches no case below, so the coordinates go into the list unconverted.
    target = t.empty() ? ' ' : t[0];
  }
  molecule_type w = molecule;
  const char from = molecule.coordinates_type.empty() ? ' ' : molecule.coordinates_type[0];
  const char* needs_cell = "You need the Cell_Type on this routine";
  bool ran = true;
  // For conversions that cannot do without the cell: reports its absence and returns false instead
  // of dereferencing a null pointer.
  auto with_cell = [&](auto step) {
    if (!cell) {
      molecule_detail::fail(needs_cell);
      return false;
    }
    step(*cell);
    return true;
  };
  bool ok = true;
  // Source and target letters are packed into one number, so each pair has its own case. Equal
  // letters, such as F to F, reach the default and need no cell.
  switch (from * 256 + target) {
    case 'C' * 256 + 'F': ok = with_cell([&](const cell_type& c) { cartesian_to_fractional(w, c); }); break;
    case 'C' * 256 + 'S': cartesian_to_spherical(w); break;
    // Here the cell is passed on as a pointer, null or not, so its absence is no error at this
    // point.
    case 'C' * 256 + 'Z': cartesian_to_zmatrix(w, nullptr, cell); break;
    case 'F' * 256 + 'C': ok = with_cell([&](const cell_type& c) { fractional_to_cartesian(w, c); }); break;
    case 'F' * 256 + 'S': ok = with_cell([&](const cell_type& c) { fractional_to_spherical(w, c); }); break;
    case 'F' * 256 + 'Z': ok = with_cell([&](const cell_type& c) { fractional_to_zmatrix(w, c); }); break;
    case 'S' * 256 + 'C': spherical_to_cartesian(w); break;
    case 'S' * 256 + 'F': ok = with_cell([&](const cell_type& c) { spherical_to_fractional(w, c); }); break;
    case 'S' * 256 + 'Z': spherical_to_zmatrix(w, nullptr, cell); break;
    case 'Z' * 256 + 'C': zmatrix_to_cartesian(w); break;
    case 'Z' * 256 + 'F': ok = with_cell([&](const cell_type& c) { zmatrix_to_fractional(w, c); }); break;
    case 'Z' * 256 + 'S': zmatrix_to_spherical(w); break;
    default: ran = false; break;
  }
  // The error flag matters only if a conversion was called. A pair that needs none fills the list
  // even when an earlier error still stands.
  if (!ok || (ran && err_molec)) return;
  allocate_atom_list(w.natoms, atoms);
  for (std::size_t j = 0; j < static_cast<std::size_t>(w.natoms) && j < atoms.atoms.size(); ++j) {
    atom_type& a = atoms.atoms[j];
    a.label = w.atom_label[j];
    a.scatt_symbol = w.atom_symbol[j];
    // scatt_symbol keeps the full atom symbol of the molecule, while chem_symbol gets the element
    // taken from it.
    get_chemsymb(a.scatt_symbol, a.chem_symbol);
    a.z = w.aux_int[j];
    a.mult = 1;
    a.x = w.coords[j];
    a.x_multiplier = w.coord_codes[j];
    a.x_code = w.coord_int_codes[j];
    a.occ = w.occ[j];
    a.occ_multiplier = w.occ_code[j];
    a.occ_code = w.occ_int_code[j];
    a.biso = w.biso[j];
    a.biso_multiplier = w.biso_code[j];
    a.biso_code = w.biso_int_code[j];
  }
}

// Free atoms come first, copied as they are, then the atoms of each molecule in fractional
// coordinates. Molecules without atoms or without crystal information are passed over.
void molcrys_to_atomlist(const molecular_crystal_type& mc, atom_list_type& atoms) {
  atoms = atom_list_type{};
  auto takes_part = [](const molecule_type& m) { return m.natoms >= 1 && m.has_crystal_info; };
  // The total is found before anything is copied, so the list is allocated once. The same
  // takes_part test must guide both passes, or next would run out of step with the allocated
  // length.
  int32_t n = std::max<int32_t>(mc.n_free_atoms, 0);
  for (int32_t i = 0; i < mc.n_molecules && static_cast<std::size_t>(i) < mc.molecules.size(); ++i)
    if (takes_part(mc.molecules[static_cast<std::size_t>(i)])) n += mc.molecules[static_cast<std::size_t>(i)].natoms;
  if (n < 1) return;
  allocate_atom_list(n, atoms);
  std::size_t next = 0;
  for (int32_t i = 0; i < mc.n_free_atoms && static_cast<std::size_t>(i) < mc.atoms.size(); ++i)
    atoms.atoms[next++] = mc.atoms[static_cast<std::size_t>(i)];
  for (int32_t i = 0; i < mc.n_molecules && static_cast<std::size_t>(i) < mc.molecules.size(); ++i) {
    const molecule_type& m = mc.molecules[static_cast<std::size_t>(i)];
    if (!takes_part(m)) continue;
    atom_list_type part;
    molec_to_atomlist(m, part, "F", &mc.cell);
    // After a failed molecule the list keeps its full length n: the entries filled so far stay,
    // and the rest are as allocate_atom_list left them.
    if (err_molec) break;
    for (const atom_type& a : part.atoms) atoms.atoms[next++] = a;
  }
}

}  // namespace vorx

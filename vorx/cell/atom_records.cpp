// Atom, atom-list, magnetic-atom and atoms-in-cell records: defaults,
// storage, copies, moves between a list and the atoms-in-cell record, and
// the pair labels of the geometry listings.
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>

#include "vorx/cell/atom_typedef.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace vorx {

namespace {

[[gnu::cold]] void atmd_fail(std::string_view why) { raise_error(err_atmd, err_atmd_mess, why); }

// Turns a signed count into a size. A negative count becomes 0; a plain cast would make it a huge
// number.
std::size_t extent(int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// The part of a label before its first "_", at most four characters; none
// when the label has no "_".
std::optional<std::string_view> label_stem(std::string_view label) {
  // "Fe1_12" gives "Fe1" and "Label_2" gives "Labe". A label that begins with "_" gives an empty
  // stem, which callers must keep apart from the nullopt of a label without "_".
  const std::size_t k = label.find('_');
  if (k == std::string_view::npos) return std::nullopt;
  return label.substr(0, k < 4 ? k : 4);
}

}  // namespace

void init_err_atmd() { clear_error(err_atmd, err_atmd_mess); }

void init_atom_type(atom_type& atom) { atom = atom_type{}; }

void allocate_atom_list(int32_t n, atom_list_type& list, bool* fail) {
  list.natoms = n;
  if (fail) *fail = false;
  // The old atoms are released before the new storage is requested, so both blocks need not fit at
  // once. The earlier contents are therefore gone even when the request fails.
  list.atoms.clear();
  list.atoms.shrink_to_fit();
  try {
    list.atoms.resize(extent(n));  // every atom at the defaults of init_atom_type
  } catch (const std::bad_alloc&) {
    list.atoms.clear();
    list.natoms = 0;
    if (fail) *fail = true;
  } catch (const std::length_error&) {
    // resize throws length_error instead of bad_alloc when the count exceeds what a vector can
    // ever hold. Both end the same way, with an empty list and natoms 0.
    list.atoms.clear();
    list.natoms = 0;
    if (fail) *fail = true;
  }
}

// natoms can exceed the stored atoms after this call, so code that walks a list has to bound its
// loop by atoms.size() as well, as atom_uequi_list does.
void deallocate_atom_list(atom_list_type& list) {
  list.atoms.clear();
  list.atoms.shrink_to_fit();
}

void copy_atom_list(const atom_list_type& source, atom_list_type& dest) {
  // source and dest must be different objects, because dest is emptied before source is read.
  dest = atom_list_type{};
  try {
    // With natoms 5 and 3 stored atoms this takes 3, and the resize adds 2 defaults. With natoms 2
    // and 3 stored it takes 2.
    std::vector<atom_type> atoms(source.atoms.begin(),
                                 source.atoms.begin() + std::min(extent(source.natoms), source.atoms.size()));
    // A count beyond the source's atoms gives atoms at their defaults.
    atoms.resize(extent(source.natoms));
    // The copy is completed aside and then moved in, so a failed allocation cannot leave dest half
    // filled.
    dest.atoms = std::move(atoms);
    dest.natoms = source.natoms;
  } catch (const std::bad_alloc&) {
    dest = atom_list_type{};
  } catch (const std::length_error&) {
    dest = atom_list_type{};
  }
}

void init_matom_type(matom_type& atom) {
  // extra_real_2 and extra_int keep what they hold.
  const std::array<float, 25> keep_real = atom.extra_real_2;
  const std::array<int32_t, 25> keep_int = atom.extra_int;
  // This assignment resets the whole record, the two extra arrays included, which is why they are
  // saved before it and put back after it.
  atom = matom_type{};
  atom.extra_real_2 = keep_real;
  atom.extra_int = keep_int;
}

void allocate_matom_list(int32_t n, matom_list_type& list, std::optional<float> value,
                         std::optional<vec3f> direction) {
  list.natoms = n;
  // Reset first, so that a value or direction from an earlier use does not survive a call that
  // omits them.
  list.value_given = false;
  list.value = 0.0f;
  list.direction = {{0.0f, 0.0f, 1.0f}};
  list.atoms.clear();
  list.atoms.shrink_to_fit();
  list.atoms.resize(extent(n));
  if (value) {
    list.value_given = true;
    list.value = *value;
  }
  if (direction) list.direction = *direction;
  for (matom_type& a : list.atoms) init_matom_type(a);
}

void deallocate_matom_list(matom_list_type& list) {
  list.atoms.clear();
  list.atoms.shrink_to_fit();
}

void allocate_atoms_cell(int32_t nasu, int32_t mulg, float dmax, atoms_cell_type& ac) {
  const int32_t n = nasu * mulg;
  // Positions within dmax of an atom, at about one atom per 1.1 angstrom
  // sphere packed at density 0.74048; never fewer than the cell holds.
  const float r = dmax / 1.1f;
  // For dmax 5.5, r is 5 and 0.74048 * 125 = 92.56 rounds to 93. With nasu 4 and mulg 8, n is 32,
  // so h stays 93 and each neighbour table gets 93 * 32 = 2976 entries. For dmax 2.2 the estimate
  // is 6, and h is raised to 32.
  int32_t h = static_cast<int32_t>(std::lround(0.74048f * (r * r * r)));
  if (n > h) h = n;
  const std::size_t nn = extent(n), hh = extent(h);
  ac = atoms_cell_type{};
  ac.count = n;
  ac.neighbour_capacity = h;
  ac.labels.assign(nn, std::string());
  ac.xyz.assign(nn, vec3f{});
  ac.charge.assign(nn, 0.0f);
  ac.moment.assign(nn, 0.0f);
  ac.extra.assign(nn, std::array<float, 10>{});
  ac.neighbour_count.assign(nn, 0);
  ac.neighbour_table_1.assign(hh * nn, 0);
  ac.neighbour_table_2.assign(hh * nn, 0);
  ac.neighbour_vectors.assign(3 * hh * nn, 0.0f);
  ac.pair_values.assign(nn * hh, 0.0f);
  ac.pair_labels.assign(nn * hh, std::string());
}

void deallocate_atoms_cell(atoms_cell_type& ac) {
  // Resetting the record would zero count too, so it is carried across; neighbour_capacity does
  // drop to 0.
  const int32_t count = ac.count;
  ac = atoms_cell_type{};
  ac.count = count;
}

void atoms_cell_to_list(const atoms_cell_type& ac, atom_list_type& list) {
  init_err_atmd();
  const std::size_t n = extent(ac.count);
  if (list.atoms.size() < n) {
    atmd_fail(" Atoms_Cell_To_List: the atom list has room for " + std::to_string(list.atoms.size()) +
              " atoms, the cell record holds " + std::to_string(n) + " positions");
    return;
  }
  // Both size checks come before the first write, so a refused call leaves the list as it was.
  if (ac.labels.size() < n || ac.xyz.size() < n || ac.extra.size() < n || ac.charge.size() < n ||
      ac.moment.size() < n) {
    atmd_fail(" Atoms_Cell_To_List: the cell record's arrays hold fewer than its " + std::to_string(n) +
              " positions");
    return;
  }
  // A longer list keeps its surplus atoms in storage; natoms alone tells how many are in use.
  list.natoms = ac.count;
  for (std::size_t i = 0; i < n; ++i) {
    atom_type& a = list.atoms[i];
    a.label = ac.labels[i];
    // The cell record has no species field, so the symbol is taken from the label. Fields not
    // assigned in this loop, such as the u values and the sigmas, keep what the list's atom held
    // before.
    a.chem_symbol = cut(ac.labels[i], 2);
    a.x = ac.xyz[i];
    a.occ = 1.0f;
    a.biso = 0.0f;
    a.mult = 1;
    a.z = 0;
    for (int k = 0; k < 10; ++k) a.extra_real_1[k] = ac.extra[i][k];
    a.charge = ac.charge[i];
    a.moment = ac.moment[i];
  }
}

void atom_list_to_cell(const atom_list_type& list, atoms_cell_type& ac) {
  init_err_atmd();
  const std::size_t n = extent(list.natoms);
  if (list.atoms.size() < n) {
    atmd_fail(" Atom_List_To_Cell: the atom list holds fewer than its " + std::to_string(n) + " atoms");
    return;
  }
  // The sizes of charge and moment are not checked because this direction does not write them:
  // they keep their old values in the record.
  if (ac.labels.size() < n || ac.xyz.size() < n || ac.extra.size() < n) {
    atmd_fail(" Atom_List_To_Cell: the cell record has room for " + std::to_string(ac.labels.size()) +
              " positions, the atom list holds " + std::to_string(n) + " atoms");
    return;
  }
  ac.count = list.natoms;
  for (std::size_t i = 0; i < n; ++i) {
    const atom_type& a = list.atoms[i];
    ac.labels[i] = a.label;
    ac.xyz[i] = a.x;
    for (int k = 0; k < 10; ++k) ac.extra[i][k] = a.extra_real_1[k];
  }
}

void atom_uequi_list(const cell_type& cell, atom_list_type& list) {
  const std::size_t n = std::min(extent(list.natoms), list.atoms.size());
  // u must already hold U values, since u_type is not consulted here.
  for (std::size_t i = 0; i < n; ++i) list.atoms[i].u_equiv = u_equiv(cell, list.atoms[i].u);
}

std::string wrt_lab(std::string_view label1, std::string_view label2) {
  auto half = [](std::string_view label) {
    const std::optional<std::string_view> stem = label_stem(label);
    // "Fe1_2" with "O12_1" gives "Fe1 O12 ". The padding to four keeps the second half at
    // character 5, where equiv_atm looks for it.
    return fixed(stem ? *stem : label.substr(0, 4), 4);
  };
  return half(label1) + half(label2);
}

bool equiv_atm(std::string_view label1, std::string_view label2, std::string_view pair) {
  const std::optional<std::string_view> p1 = label_stem(label1);
  const std::optional<std::string_view> p2 = label_stem(label2);
  // Stricter than wrt_lab, which falls back on the first four characters of a label without "_".
  if (!p1 || !p2) return false;
  // Each stem is compared over its own length, so a stem that begins a half
  // matches it; the pair text reads as blank beyond its stored characters.
  auto at = [&](std::size_t start1, std::string_view stem) { return substr1(pair, start1, start1 + stem.size() - 1) == stem; };
  // An empty stem matches any half; it is tested first because its range would end before it
  // starts.
  auto matches = [&](std::size_t start1, std::string_view stem) { return stem.empty() || at(start1, stem); };
  // Starts 1 and 5 are the two halves of the pair text. For "Fe1 O12 " with "O12_3" and "Fe1_1",
  // the first order fails at character 1 and the swapped order matches.
  return (matches(1, *p1) && matches(5, *p2)) || (matches(5, *p1) && matches(1, *p2));
}

}  // namespace vorx

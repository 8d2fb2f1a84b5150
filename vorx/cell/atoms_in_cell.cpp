// vorx/cell/atoms_in_cell.cpp: atom lists expanded by the space-group
// operators, site multiplicities, equivalent-atom lists and the merging of
// atoms with peaks.
#include "vorx/cell/atoms_in_cell.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "vorx/cell/record_io.hpp"
#include "vorx/symmetry/orbits.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace {

[[gnu::cold]] void atmd_fail(std::string_view why) { raise_error(err_atmd, err_atmd_mess, why); }

std::size_t extent(int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

int op_count(const space_group_type& spg) {
  // Takes the smaller of the stated multiplicity and the operators stored, so that loops up to
  // this count stay inside the array read by op().
  return std::min<int>(spg.multiplicity, static_cast<int>(spg.operators.size()));
}

// The operators of the conventional cell, or of the primitive cell: the
// reduced set, with its inversion partners for a centric group.
int cell_op_count(const space_group_type& spg, bool conventional) {
  // With multiplicity 8, reduced_op_count 2 and centre_flag 2, the conventional cell uses 8
  // operators and the primitive cell 2 * 2 = 4. Callers take the result as the first operators of
  // the group, so the reduced set and its inversion partners must stand before the centred copies.
  int n = conventional ? spg.multiplicity
                       : spg.reduced_op_count * ((spg.centre_flag == 0 || spg.centre_flag == 2) ? 2 : 1);
  return std::clamp(n, 0, op_count(spg));
}

// k counts from 1. Expansion loops that start at k = 2 let the atom's own position stand for
// operator 1.
const sym_oper_type& op(const space_group_type& spg, int k) { return spg.operators[static_cast<std::size_t>(k - 1)]; }

// The difference a - b taken to its nearest lattice image.
vec3f wrapped(const vec3f& a, const vec3f& b) {
  vec3f d = a - b;
  // Coordinates 0.98 and 0.01 differ by 0.97, which becomes -0.03, so positions on either side of
  // a cell edge compare as close. Each component ends between -0.5 and 0.5.
  for (float& c : d) c -= static_cast<float>(std::lround(c));
  return d;
}

// The label of generated position m: the parent's part gives way to the
// number, so copies of one parent never share a label.
std::string numbered_label(std::string_view parent, int m) {
  const std::string suffix = "_" + std::to_string(m);
  std::string_view base = trim_right(parent);
  // The suffix is kept whole and the parent is shortened: for m = 12 the suffix "_12" leaves 17 of
  // the 20 characters. The cut may end on a blank, hence the second trim.
  const std::size_t room = atom_label_length > suffix.size() ? atom_label_length - suffix.size() : 0;
  if (base.size() > room) base = trim_right(base.substr(0, room));
  return std::string(base) + suffix;
}

std::string f105(const vec3f& v) {
  std::string s;
  for (float c : v) s += write_f(c, 10, 5);
  return s;
}

void put(std::optional<int32_t> unit, std::string_view line) { cell_detail::put_line(unit, line); }

}  // namespace

// ---------------------------------------------------------------------------

void atlist1_extencell_atlist2(const space_group_type& spg, const atom_list_type& input, atom_list_type& output,
                               bool conventional) {
  init_err_atmd();
  // input must not be the same object as output, which is emptied before the atoms are read.
  output.atoms.clear();
  output.atoms.shrink_to_fit();
  output.natoms = 0;
  const int n = cell_op_count(spg, conventional);
  const std::size_t natoms = std::min(extent(input.natoms), input.atoms.size());
  std::vector<atom_type> work;
  try {
    // An atom yields at most one position per operator, so this reserve covers the whole
    // expansion. At least one place per atom is needed, because the parent is stored even when n
    // is 0.
    work.reserve(natoms * static_cast<std::size_t>(std::max(n, 1)));
    for (std::size_t i = 0; i < natoms; ++i) {
      const atom_type& parent = input.atoms[i];
      // An inactive atom contributes nothing to the output, not even its own position.
      if (!parent.active) continue;
      // The parent's copies are work[first..]: its distinct positions.
      const std::size_t first = work.size();
      // The first position is the parent itself and keeps its label and mult; only its x is
      // reduced into the cell.
      work.push_back(parent);
      const vec3f x0 = modulo_lat(parent.x);
      work.back().x = x0;
      for (int k = 2; k <= n; ++k) {
        const vec3f y = modulo_lat(applyso(op(spg, k), x0));
        std::size_t j = first;
        for (; j < work.size(); ++j) {
          const vec3f d = wrapped(work[j].x, y);
          if (std::fabs(d[0]) <= epss && std::fabs(d[1]) <= epss && std::fabs(d[2]) <= epss) break;
        }
        if (j < work.size()) {
          // An operator that lands on a known position adds the parent's occupancy there instead
          // of a new atom. With occ 0.5 and four operators that coincide in pairs, two positions
          // remain, each with occ 1.0.
          work[j].occ += parent.occ;
          continue;
        }
        // The parent counts as number 1, so the first generated copy is labelled "_2".
        const int m = static_cast<int>(work.size() - first) + 1;
        atom_type copy = parent;
        copy.label = numbered_label(parent.label, m);
        copy.x = y;
        copy.active = true;
        copy.mult = 1;
        work.push_back(std::move(copy));
      }
    }
    output.atoms = std::move(work);
  } catch (const std::bad_alloc&) {
    output.atoms.clear();
    atmd_fail(" Atlist1_Extencell_Atlist2: no storage for the atoms of the cell");
  }
  // Taken from the stored atoms on both paths, so it is 0 after a failed allocation.
  output.natoms = static_cast<int32_t>(output.atoms.size());
}

// ---------------------------------------------------------------------------

void multi(int32_t unit, bool print, bool conventional, const space_group_type& spg, atom_list_type& list,
           atoms_cell_type& ac) {
  init_err_atmd();
  const std::optional<int32_t> out = unit;
  const int n = cell_op_count(spg, conventional);
  if (print) {
    put(out, "");
    if (conventional) {
      put(out, "     LIST OF ATOMS INSIDE THE CONVENTIONAL UNIT CELL ");
      put(out, "     =============================================== ");
    } else {
      put(out, "     LIST OF ATOMS CONTAINED IN A PRIMITIVE CELL ");
      put(out, "     =========================================== ");
    }
    put(out, "");
  }
  const std::size_t natoms = std::min(extent(list.natoms), list.atoms.size());
  if (natoms == 0) {
    if (print) {
      put(out, "");
      put(out, "");
    }
    // Only count is cleared here; the arrays of the record keep their contents and size.
    ac.count = 0;
    return;
  }
  // Without the conventional flag images that differ by a centring vector
  // are one position; with it only whole translations merge.
  const char letter_char = conventional ? 'P' : spg.lattice_letter;
  const std::string_view letter(&letter_char, 1);
  struct position {
    std::string label;
    vec3f xyz;
    float charge;
    float moment;
  };
  std::vector<position> entries;
  const auto report = [&](const position& p) {
    put(out, std::string(7, ' ') + fixed(p.label, 5) + "  " + f105(p.xyz) + "   M = " + write_f(p.moment, 6, 3) +
                 " Q = " + write_f(p.charge, 6, 3));
  };
  for (std::size_t i = 0; i < natoms; ++i) {
    atom_type& atom = list.atoms[i];
    // The starting position is used as the list gives it, while generated images are reduced by
    // modulo_lat. The first entry can therefore lie outside the cell.
    const vec3f x0 = atom.x;
    const std::size_t first = entries.size();
    // Unlike atlist1_extencell_atlist2, the atom's own position is numbered too, as "_1".
    entries.push_back({numbered_label(atom.label, 1), x0, atom.charge, atom.moment});
    if (print) {
      put(out, "");
      put(out, " => Equivalent positions of atom: " + fixed(atom.label, 5));
      report(entries.back());
    }
    for (int k = 2; k <= n; ++k) {
      const vec3f y = modulo_lat(applyso(op(spg, k), x0));
      // The search begins at this atom's first entry, so two different atoms on the same position
      // are both kept.
      const bool seen =
          std::any_of(entries.begin() + static_cast<std::ptrdiff_t>(first), entries.end(),
                      [&](const position& p) { return lattice_trans(p.xyz - y, letter, spg.centring_vectors); });
      if (seen) continue;
      const int m = static_cast<int>(entries.size() - first) + 1;
      entries.push_back({numbered_label(atom.label, m), y, atom.charge, atom.moment});
      if (print) report(entries.back());
    }
    // The multiplicity goes into the caller's list at once and stays there even if the room check
    // below fails.
    atom.mult = static_cast<int32_t>(entries.size() - first);
  }
  if (print) {
    put(out, "");
    put(out, "");
  }
  const std::size_t need = entries.size();
  // The smallest of the four arrays written below sets the limit. Testing it before the first
  // write leaves the record and its count untouched on failure; nothing is enlarged here, so the
  // caller must have allocated enough.
  const std::size_t room = std::min({ac.labels.size(), ac.xyz.size(), ac.charge.size(), ac.moment.size()});
  if (room < need) {
    atmd_fail(" Multi: the atoms-in-cell record has room for " + std::to_string(room) + " positions, the atoms have " +
              std::to_string(need));
    return;
  }
  for (std::size_t j = 0; j < need; ++j) {
    ac.labels[j] = entries[j].label;
    ac.xyz[j] = entries[j].xyz;
    ac.charge[j] = entries[j].charge;
    ac.moment[j] = entries[j].moment;
  }
  ac.count = static_cast<int32_t>(need);
}

// ---------------------------------------------------------------------------

void set_atom_equiv_list(const space_group_type& spg, const cell_type& cell, const atom_list_type& list,
                         atom_equiv_list_type& equiv, std::optional<int32_t> unit) {
  const std::size_t natoms = std::min(extent(list.natoms), list.atoms.size());
  equiv = atom_equiv_list_type{};
  equiv.natoms = static_cast<int32_t>(natoms);
  // Sized once before the loop, so the reference rec stays valid while an atom's positions are
  // collected.
  equiv.atoms.resize(natoms);
  if (unit) {
    put(unit, "");
    put(unit, "     LIST OF ATOMS INSIDE THE CONVENTIONAL UNIT CELL ");
    put(unit, "     =============================================== ");
    put(unit, "");
  }
  if (natoms == 0) {
    if (unit) {
      put(unit, "");
      put(unit, "");
    }
    return;
  }
  // All the group's stored operators are used, up to its multiplicity; there is no primitive-cell
  // choice as in multi.
  const int n = op_count(spg);
  const auto report = [&](const std::string& label, const vec3f& x) {
    // Prints the fractional coordinates first, then the same point turned Cartesian by
    // Cr_Orth_cel.
    put(unit, std::string(7, ' ') + fixed(label, atom_label_length) + "  " + f105(x) + "  " + f105(cell.Cr_Orth_cel * x));
  };
  for (std::size_t i = 0; i < natoms; ++i) {
    const atom_type& atom = list.atoms[i];
    atom_equiv_type& rec = equiv.atoms[i];
    rec.chem_symbol = atom.chem_symbol;
    const vec3f x0 = modulo_lat(atom.x);
    rec.x.assign(1, x0);
    rec.labels.assign(1, numbered_label(atom.label, 1));
    if (unit) {
      put(unit, "");
      put(unit, " => Equivalent positions of atom: " + fixed(atom.label, atom_label_length));
      put(unit, "                                    x         y         z          Xc        Yc        Zc");
      report(rec.labels.back(), x0);
    }
    for (int k = 2; k <= n; ++k) {
      const vec3f y = modulo_lat(applyso(op(spg, k), x0));
      const bool seen = std::any_of(rec.x.begin(), rec.x.end(), [&](const vec3f& p) {
        const vec3f d = wrapped(p, y);
        // The limit applies to the sum over the three axes, not to each axis. Differences of
        // 0.001, 0.0005 and 0.0003 add to 0.0018 and count as the same position; 0.001 on each
        // axis adds to 0.003 and does not.
        return std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]) < 0.002f;
      });
      if (seen) continue;
      rec.x.push_back(y);
      // The position has already been added, so the new size is its number: the first image after
      // the start gets "_2".
      rec.labels.push_back(numbered_label(atom.label, static_cast<int>(rec.x.size())));
      if (unit) report(rec.labels.back(), y);
    }
    rec.mult = static_cast<int32_t>(rec.x.size());
  }
  if (unit) {
    put(unit, "");
    put(unit, "");
  }
}

// ---------------------------------------------------------------------------

namespace {

// Length of the shortest lattice image of the fractional difference d.
float nearest_image_distance(const mat3f& cr_orth, const vec3f& d0) {
  // Reducing each component to half a cell is not enough in an oblique cell, so the 27 surrounding
  // images are tried. With a = b = 4 and an angle of 120 degrees, (0.5, -0.5, 0) is 3.46 long, but
  // its image (0.5, 0.5, 0) is only 2.
  const vec3f d = wrapped(d0, vec3f{});
  // A negative value means that no length has been measured yet.
  float best = -1.0f;
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j)
      for (int k = -1; k <= 1; ++k) {
        const vec3f c = cr_orth * (d + vec3f{{static_cast<float>(i), static_cast<float>(j), static_cast<float>(k)}});
        const float len = std::sqrt(dot(c, c));
        if (best < 0.0f || len < best) best = len;
      }
  return best;
}

}  // namespace

void merge_atoms_peaks(const cell_type& cell, const atom_list_type& list, int32_t npeaks,
                       std::span<const peak_type> peaks, const space_group_type& spg, atom_list_type& output) {
  init_err_atmd();
  output.atoms.clear();
  output.atoms.shrink_to_fit();
  output.natoms = 0;
  std::size_t np = extent(npeaks);
  if (np > peaks.size()) {
    // Asking for too many peaks sets the error but does not stop the merge, which goes on with the
    // peaks given.
    atmd_fail(" Merge_Atoms_Peaks: " + std::to_string(np) + " peaks asked for, " + std::to_string(peaks.size()) +
              " given");
    np = peaks.size();
  }
  const std::size_t natoms = std::min(extent(list.natoms), list.atoms.size());
  const int n = op_count(spg);
  // The peak each atom lies on (1-based, 0 for none) and the peaks that
  // some atom lies on.
  std::vector<int32_t> peak_of(natoms, 0);
  // Marks peaks claimed by an atom, so that the last loop below does not add them again as atoms
  // of their own.
  std::vector<bool> taken(np, false);
  for (std::size_t i = 0; i < natoms; ++i) {
    const vec3f a = modulo_lat(list.atoms[i].x);
    for (std::size_t j = 0; j < np; ++j) {
      const vec3f p{{peaks[j][0], peaks[j][1], peaks[j][2]}};
      for (int k = 1; k <= n; ++k) {
        // The atom stays fixed and the peak is moved through the operators, starting at 1 so that
        // its own position is tested too. A match is a distance of at most 0.25 in the units of
        // the cell edges.
        const vec3f b = modulo_lat(applyso(op(spg, k), p));
        if (nearest_image_distance(cell.Cr_Orth_cel, b - a) <= 0.25f) {
          peak_of[i] = static_cast<int32_t>(j + 1);
          // Leaves only the operator loop, so later peaks are still tried and the last match wins.
          // If peaks 2 and 5 both lie on the atom, peak_of becomes 5.
          break;
        }
      }
    }
    if (peak_of[i] > 0) taken[static_cast<std::size_t>(peak_of[i] - 1)] = true;
  }
  try {
    std::vector<atom_type> atoms;
    atoms.reserve(natoms + np);
    // The output order is fixed by three passes: atoms that lie on a peak, the remaining atoms,
    // then the peaks that were not taken.
    for (std::size_t i = 0; i < natoms; ++i) {
      if (peak_of[i] == 0) continue;
      atoms.push_back(list.atoms[i]);
      // In the output, a matched atom carries the number of its peak in place of its species
      // symbol.
      atoms.back().chem_symbol = write_i(peak_of[i], 2);
    }
    for (std::size_t i = 0; i < natoms; ++i)
      if (peak_of[i] == 0) atoms.push_back(list.atoms[i]);
    for (std::size_t j = 0; j < np; ++j) {
      if (taken[j]) continue;
      atom_type a;
      // The number is the atom's place in the output list, not the peak's index: after three atoms
      // the first free peak becomes "Pk_4".
      a.label = "Pk_" + std::to_string(atoms.size() + 1);
      a.chem_symbol = "**";
      a.x = vec3f{{peaks[j][0], peaks[j][1], peaks[j][2]}};
      a.active = true;
      // The fourth value of a peak is stored as the occupancy.
      a.occ = peaks[j][3];
      a.mult = get_multip_pos_crys(a.x, spg);
      atoms.push_back(std::move(a));
    }
    output.atoms = std::move(atoms);
  } catch (const std::bad_alloc&) {
    output.atoms.clear();
  }
  output.natoms = static_cast<int32_t>(output.atoms.size());
}

}  // namespace vorx

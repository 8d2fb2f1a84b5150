// vorx/formats/molcrys_reader.cpp: a molecular crystal, free atoms and rigid
// molecules, from a structure file: cell, group and free atoms by the format
// readers, and, from a keyword file, the molecule blocks of the phase placed
// by their optional XYZ_FRAME lines.
#include <algorithm>

#include "vorx/formats/formats_detail.hpp"
#include "vorx/formats/io_formats.hpp"
#include "vorx/molecules/molecular_crystals.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// A line that names a molecule: not empty, not a comment, "MOLE" anywhere.
bool molecule_line(std::string_view line) {
  const std::string u = u_case(trim_both(line));
  return !u.empty() && u[0] != '!' && u.find("MOLE") != std::string::npos;
}

}  // namespace

void readn_set_xtal_kxl_molec(std::span<const std::string> lines, int32_t nlines, molecular_crystal_type& molcrys,
                              std::optional<int32_t> phase) {
  const int32_t n = std::min<int32_t>(nlines, static_cast<int32_t>(lines.size()));
  std::array<int32_t, kxl_max_phases + 1> ip{};
  ip.fill(n);
  ip[0] = 1;
  std::size_t k = 0;
  for (int32_t i = 1; i <= n && k < ip.size(); ++i)
    if (l_case(substr1(trim_both(lines[static_cast<std::size_t>(i - 1)]), 1, 6)) == "phase_") ip[k++] = i;
  // A phase beyond the table reads the block of the last line alone.
  const int32_t p = std::clamp<int32_t>(phase.value_or(1), 1, kxl_max_phases);
  const int32_t n_ini = ip[static_cast<std::size_t>(p - 1)], n_end = ip[static_cast<std::size_t>(p)];

  int32_t count = 0;
  for (int32_t i = n_ini; i <= n_end; ++i)
    if (molecule_line(lines[static_cast<std::size_t>(i - 1)])) ++count;
  if (count == 0) return;
  molcrys.molecules.assign(static_cast<std::size_t>(count), molecule_type{});
  molcrys.n_molecules = count;

  int32_t cursor = n_ini;
  for (int32_t m = 0; m < count; ++m) {
    molecule_type& mol = molcrys.molecules[static_cast<std::size_t>(m)];
    bool found = false;
    for (int32_t i = cursor; i <= n_end && !found; ++i) found = molecule_line(lines[static_cast<std::size_t>(i - 1)]);
    if (found) {
      read_molecule_in_var(lines, cursor, n_end, mol);
      err_form = err_molec;
      err_form_mess = err_molec_mess;
      if (err_form) {
        molcrys.n_molecules = m;
        return;
      }
    }
    while (cursor <= n_end) {
      const std::string l(trim_both(lines[static_cast<std::size_t>(cursor - 1)]));
      const std::string u = u_case(l);
      if (u.rfind("XYZ_FRAME", 0) == 0) {
        std::array<float, 9> v{};
        if (read_list(substr1(l, 10, l.size()), {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]}) == read_ok) {
          const vec3f x1f{{v[0], v[1], v[2]}}, x2f{{v[3], v[4], v[5]}}, x3f{{v[6], v[7], v[8]}};
          float phi = 0, theta = 0, chi = 0;
          get_euler_from_fract(x1f, x2f, x3f, molcrys.cell.Cr_Orth_cel, phi, theta, chi, nullptr, "D");
          mol.orient = {{phi, theta, chi}};
          mol.centre = x3f;
          mat3f eum{};
          set_euler_matrix(mol.orient_type, phi, theta, chi, eum);
          mol.euler_matrix = eum;
          mol.has_euler_matrix = true;
          mol.has_crystal_info = true;
        }
        ++cursor;
        break;
      }
      // The next molecule's line, which may also be a line that only names
      // MOLE (such as an atom label): the next molecule's search must see it.
      if (molecule_line(l)) break;
      ++cursor;
    }
  }
}

void readn_set_xtal_structure_molcr(std::string_view filename, molecular_crystal_type& molcrys,
                                    std::optional<std::string_view> mode, std::optional<int32_t> phase,
                                    job_info_type* job_info, file_list_type* file_list,
                                    std::optional<std::string_view> frame) {
  if (job_info) *job_info = job_info_type{};
  molcrys = molecular_crystal_type{};
  init_err_form();
  const std::string modec = mode ? l_case(substr1(*mode, 1, 3)) : std::string("   ");
  std::vector<std::string> work;
  int32_t count = 0;
  if (!detail::structure_lines(filename, file_list, work, count, modec == "cif" ? 0 : structure_line_length)) return;

  const std::span<const std::string> lines(work);
  atom_list_type free_atoms;
  if (modec == "cif") {
    readn_set_xtal_cif(lines, count, molcrys.cell, molcrys.spg, free_atoms, frame, phase);
  } else if (modec == "pcr") {
    readn_set_xtal_pcr(lines, count, molcrys.cell, molcrys.spg, free_atoms, frame, phase);
  } else if (modec == "shx") {
    readn_set_xtal_shx(lines, count, molcrys.cell, molcrys.spg, free_atoms, frame);
  } else {
    readn_set_xtal_kxl(lines, count, molcrys.cell, molcrys.spg, free_atoms, frame, phase, job_info);
    // An error of the structure reader survives molecules that read well.
    const bool failed = err_form;
    const std::string mess = err_form_mess;
    readn_set_xtal_kxl_molec(lines, count, molcrys, phase);
    if (failed && !err_form) {
      err_form = true;
      err_form_mess = mess;
    }
  }
  if (err_form) return;
  molcrys.n_free_atoms = std::min<int32_t>(free_atoms.natoms, static_cast<int32_t>(free_atoms.atoms.size()));
  molcrys.atoms.assign(free_atoms.atoms.begin(), free_atoms.atoms.begin() + molcrys.n_free_atoms);
  const vec3f& abc = molcrys.cell.lengths;
  if (abc[0] > 0.0f && abc[1] > 0.0f && abc[2] > 0.0f)
    for (int32_t m = 0; m < molcrys.n_molecules; ++m) molcrys.molecules[static_cast<std::size_t>(m)].has_crystal_info = true;
}

}  // namespace vorx

// vorx/formats/shx_writer.cpp: a starting SHELX instruction file from a
// structure: title, cell, lattice code and symmetry from the space group, and
// optionally a refinement block with the atoms at fixed occupancies.
#include <algorithm>

#include "vorx/formats/io_formats.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace vorx {

std::vector<std::string> shx_template_lines(int32_t code, std::string_view title, float lambda, int32_t z,
                                            const cell_type& cell, const space_group_type& spg,
                                            const atom_list_type& atoms) {
  std::vector<std::string> out;
  out.push_back("TITL " + std::string(trim_right(title)));
  std::string l = "CELL " + write_f(lambda, 8, 5);
  for (int k = 0; k < 3; ++k) l += write_f(cell.lengths[k], 9, 4);
  // Angles in 8 columns: in 7 an angle of 100 degrees or more would run
  // into the field before it and the line could not be read back.
  for (int k = 0; k < 3; ++k) l += write_f(cell.angles[k], 8, 3);
  out.push_back(l);
  l = "ZERR " + write_i(z, 3) + "     ";
  for (int k = 0; k < 3; ++k) l += write_f(cell.length_sigmas[k], 8, 4);
  for (int k = 0; k < 3; ++k) l += write_f(cell.angle_sigmas[k], 7, 3);
  out.push_back(l);

  int sign = 1;
  if (spg.centre_flag == 1) sign = -1;
  if (spg.centre_flag == 0) {
    // A positive LATT code puts the inversion centre at the origin.
    out.push_back(" ERROR: Origin not at -1 ");
    return out;
  }
  int latt = 1;
  switch (spg.lattice_letter) {
    case 'I': latt = 2; break;
    case 'R': latt = 3; break;
    case 'F': latt = 4; break;
    case 'A': latt = 5; break;
    case 'B': latt = 6; break;
    case 'C': latt = 7; break;
    default: break;
  }
  out.push_back("LATT " + write_i(latt * sign, 2));
  const int32_t n = std::min<int32_t>(spg.reduced_op_count, static_cast<int32_t>(spg.operator_texts.size()));
  for (int32_t i = 1; i < n; ++i) out.push_back("SYMM " + fixed(u_case(spg.operator_texts[static_cast<std::size_t>(i)]), 50));
  out.push_back("SFAC ");
  out.push_back("UNIT ");
  if (code == 0) out.push_back("PATT ");
  if (code == 1) out.push_back("TREF ");
  if (code == 2) {
    for (const char* f : {"L.S. 10", "FVAR 1.0", "WGHT 0.2", "FMAP 2"}) out.push_back(f);
    const std::size_t na = static_cast<std::size_t>(std::clamp<int32_t>(atoms.natoms, 0, static_cast<int32_t>(atoms.atoms.size())));
    for (std::size_t i = 0; i < na; ++i) {
      const atom_type& a = atoms.atoms[i];
      std::string row = fixed(a.label, 4) + write_i(0, 3);
      for (int k = 0; k < 3; ++k) row += write_f(a.x[k], 11, 5);
      out.push_back(row + write_f(a.occ + 10.0f, 11, 5));
    }
  }
  out.push_back("HKLF 4");
  out.push_back("END ");
  return out;
}

void write_shx_template(std::string_view filename, int32_t code, std::string_view title, float lambda, int32_t z,
                        const cell_type& cell, const space_group_type& spg, const atom_list_type& atoms) {
  const std::string name(trim_right(filename));
  if (const int32_t open = unit_of_file(name); open > 0) close_unit(open);
  // Written whole or not at all: an older file of the name stays.
  const file_write_status st = write_whole_file(name, shx_template_lines(code, title, lambda, z, cell, spg, atoms));
  if (!st.ok())
    raise_error(err_form, err_form_mess,
                (st.step == write_step::create ? " => Error opening the SHELX file: "
                                               : " => Error writing the SHELX file: ") +
                    name);
}

}  // namespace vorx

// vorx/geometry/cif_geometry.cpp: the symmetry and molecular-geometry part
// of a CIF data block: cell setting, space-group symbols and operators, then
// the _geom_bond loop of every distance found and the _geom_angle loop of
// the angles at the central atoms above 45 degrees, values with their
// standard deviations as value(sd).
#include <cmath>
#include <cstddef>
#include <string>

#include "vorx/geometry/sigma_outputs.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx::detail {

namespace {

// Writes the symmetry and geometry text of a CIF block to one unit. start notes the unit, writes
// the symmetry part and empties the two line buffers; bond and angle only format and store rows;
// finish writes each buffer as a loop and empties it. Bonds and angles may therefore arrive mixed,
// but must come between start and finish.
constexpr std::size_t max_bonds = 1500;
constexpr std::size_t max_angles = 6000;
// Angles at or below this are not bond angles worth publishing.
constexpr float min_cif_angle = 45.0f;

// " nnn_ddd": the operator number and one digit nint(t)+5 per component.
std::string site_symmetry(int32_t op, const vec3f& t) {
  std::string s = " " + write_i(op, 3) + "_";
  // Translations from -5 to 4 map to the digits 0 to 9, as many as one column holds. Operator 3
  // with (0, 1, -1) ends in 3_564.
  for (int c = 0; c < 3; ++c) s += write_i(std::lround(t[c] + 5.0f), 1);
  return s;
}

std::string value_sd(float v, float s) {
  std::string text;
  setnum_std(v, s, text);
  return text;
}

const char* const rule = "#=============================================================================#";

}  // namespace

void cif_writer::start(int32_t unit, const space_group_type& spg) {
  unit_ = unit;
  put_line(unit_, " ");
  put_line(unit_, rule);
  put_line(unit_, "#                      UNIT CELL INFORMATION                                  #");
  put_line(unit_, rule);
  put_line(unit_, "_symmetry_cell_setting                " + std::string(trim_right(spg.crystal_system)));
  put_line(unit_, "_symmetry_space_group_name_H-M       '" + std::string(trim_right(spg.hm_symbol)) + "'");
  put_line(unit_, "_symmetry_space_group_name_Hall      '" + std::string(trim_right(spg.hall_symbol)) + "'");
  put_line(unit_, " ");
  put_line(unit_, "loop_");
  put_line(unit_, "    _symmetry_equiv_pos_as_xyz   #<--must include 'x,y,z'");
  // A multiplicity of 0 or less writes no operators, and one larger than the list stops at its
  // end.
  const std::size_t n = std::min<std::size_t>(spg.multiplicity > 0 ? static_cast<std::size_t>(spg.multiplicity) : 0,
                                              spg.operator_texts.size());
  for (std::size_t j = 0; j < n; ++j) put_line(unit_, "'" + std::string(trim_right(spg.operator_texts[j])) + "'");
  put_line(unit_, " ");
  put_line(unit_, rule);
  put_line(unit_, "#                       MOLECULAR GEOMETRY                                    #");
  put_line(unit_, rule);
  cif_bond_lines.clear();
  cif_angle_lines.clear();
}

void cif_writer::bond(std::string_view label_i, std::string_view label_k, int32_t op, const vec3f& trans, float dd,
                      float sdd) {
  // Bonds past the limit are dropped without a message; angle does the same with its own limit.
  if (cif_bond_lines.size() >= max_bonds) return;
  cif_bond_lines.push_back(fixed(label_i, 4) + "  " + fixed(label_k, 4) + " " + fixed(value_sd(dd, sdd), 12) +
                        fixed(site_symmetry(op, trans) + " ?", 12));
}

void cif_writer::angle(const angle_triple& t) {
  // The negated comparison drops NaN along with angles of exactly 45.
  if (cif_angle_lines.size() >= max_angles || !(t.ang1 > min_cif_angle)) return;
  // The central atom nam stands in the middle, as site 2 of the loop; only the two outer atoms
  // carry a symmetry code.
  cif_angle_lines.push_back(fixed(t.nam1, 4) + " " + fixed(t.nam, 4) + " " + fixed(t.nam2, 6) +
                         fixed(value_sd(t.ang1, t.sig1), 12) + " " + site_symmetry(t.op_j, t.trans_j) + " " +
                         site_symmetry(t.op_k, t.trans_k) + " ?");
}

void cif_writer::finish() {
  // A loop header without values is not valid CIF, so an empty buffer writes nothing at all.
  if (!cif_bond_lines.empty()) {
    for (const char* line : {"loop_", "   _geom_bond_atom_site_label_1", "   _geom_bond_atom_site_label_2",
                             "   _geom_bond_distance", "   _geom_bond_site_symmetry_2", "   _geom_bond_publ_flag"})
      put_line(unit_, line);
    // Each stored row holds its values in the order of the names above; a change to one needs the
    // same change in the other.
    for (const std::string& l : cif_bond_lines) put_line(unit_, trim_right(l));
  }
  if (!cif_angle_lines.empty()) {
    put_line(unit_, "");
    for (const char* line : {"loop_", "   _geom_angle_atom_site_label_1", "   _geom_angle_atom_site_label_2",
                             "   _geom_angle_atom_site_label_3", "   _geom_angle", "   _geom_angle_site_symmetry_1",
                             "   _geom_angle_site_symmetry_3", "   _geom_angle_publ_flag"})
      put_line(unit_, line);
    for (const std::string& l : cif_angle_lines) put_line(unit_, trim_right(l));
  }
  // With both buffers empty, a second finish writes nothing twice.
  cif_bond_lines.clear();
  cif_angle_lines.clear();
}

}  // namespace vorx::detail

// The text report of a cell, as written into a job's output.
#include <string>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/cell/record_io.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace vorx {

namespace {

// One call gives one matrix row as three fields of width 12; d sets only the decimals, so rows of
// different matrices line up.
std::string three(const mat3f& m, int row, int d) {
  std::string s;
  for (int j = 0; j < 3; ++j) s += write_f(m(row, j), 12, d);
  return s;
}

// Row i of two matrices side by side, six blanks between them.
std::string matrix_pair_row(const mat3f& left, int dl, const mat3f& right, int dr, int row) {
  return three(left, row, dl) + "      " + three(right, row, dr);
}

// CA has no test of its own: it shares the last return with an empty or unknown code. The views
// refer to string literals, so they stay valid after the call.
std::string_view frame_sentence(std::string_view car_type) {
  // Compared exactly: a record filled by other means than set_crystal_cell
  // may hold a code in lower case, and then reads as the default frame.
  if (car_type == "BA") return " =>  Cartesian frame: y // b; z is in the bc-plane; x is y ^ z = a*   ";
  if (car_type == "BC") return " =>  Cartesian frame: y // b; x is in the ab-plane; z is x ^ y = c*   ";
  if (car_type == "AB") return " =>  Cartesian frame: x // a; y is in the ab-plane; z is x ^ y = c*   ";
  return " =>  Cartesian frame: z // c; y is in the bc-plane; x is y ^ z = a*  ";
}

}  // namespace

// Prints the stored fields and computes none of them, so the derived ones must already agree with
// the lengths and angles, as after a successful set_crystal_cell. The sigmas are not printed.
void write_crystal_cell(const cell_type& cell, std::optional<int32_t> unit) {
  auto out = [&](std::string_view line) { cell_detail::put_line(unit, line); };
  auto f = [](float v, int d) { return write_f(v, 12, d); };
  const vec3f& l = cell.lengths;
  const vec3f& an = cell.angles;
  const vec3f& rl = cell.rec_lengths;
  const vec3f& ra = cell.rec_angles;

  out("");
  out("        Metric information:");
  out("        -------------------");
  out("");
  out(" => Direct cell parameters:");
  out("");
  out("         a = " + f(l[0], 4) + "      b = " + f(l[1], 4) + "      c = " + f(l[2], 4));
  out("     alpha = " + f(an[0], 3) + "   beta = " + f(an[1], 3) + "  gamma = " + f(an[2], 3));
  out("                        Direct Cell Volume = " + f(cell.volume, 4));
  out("");
  out(" => Reciprocal cell parameters:");
  out("");
  out("         a*= " + f(rl[0], 6) + "      b*= " + f(rl[1], 6) + "      c*= " + f(rl[2], 6));
  out("     alpha*= " + f(ra[0], 3) + "   beta*= " + f(ra[1], 3) + "  gamma*= " + f(ra[2], 3));
  // The reciprocal volume is 1/V, hence the eight decimals: V = 1500 gives 0.00066667, which four
  // decimals would reduce to 0.0007.
  out("                    Reciprocal Cell Volume = " + f(cell.rec_volume, 8));
  out("");
  out(" => Direct and Reciprocal Metric Tensors:");
  out("");
  out("                   GD                                       GR");
  // The diagonals are squared lengths: with right angles and a = 10, GD starts with 100.0000 and
  // GR with 0.010000, so GR gets more decimals.
  for (int i = 0; i < 3; ++i) out(matrix_pair_row(cell.GD, 4, cell.GR, 6, i));
  out("");
  out(frame_sentence(cell.CarType));
  out("");
  out("     Crystal_to_Orthonormal_Matrix              Orthonormal_to_Crystal Matrix");
  out("              Cr_Orth_cel                               Orth_Cr_cel  ");
  // The columns of Cr_Orth_cel are the cell vectors a, b and c in the frame named above, so a
  // printed row holds one Cartesian component of all three.
  for (int i = 0; i < 3; ++i) out(matrix_pair_row(cell.Cr_Orth_cel, 4, cell.Orth_Cr_cel, 6, i));
  out("");
  out("     Busing-Levy B-matrix: Hc=B.H            Inverse of the Busing-Levy B-matrix");
  out("                BL_M                                      BL_Minv  ");
  // The decimals swap sides here because BL_M has the size of reciprocal lengths and its inverse
  // that of direct ones.
  for (int i = 0; i < 3; ++i) out(matrix_pair_row(cell.BL_M, 6, cell.BL_Minv, 4, i));
}

}  // namespace vorx

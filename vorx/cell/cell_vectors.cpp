// Cartesian components of cell vectors, rotation matrices and the
// unformatted cell record.
#include <cmath>
#include <vector>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/cell/record_io.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

// The modes d and bld take direct components, r and bl reciprocal ones. The first two tests end in
// the cell's own Cartesian frame, the last two in the Busing-Levy frame; for CarType CA these
// coincide. An unknown code gives the zero vector and sets no error.
vec3f cart_vector(std::string_view mode, const vec3f& vector, const cell_type& cell) {
  // Only all lower or all upper case codes are recognised; a leading blank is
  // part of the code and makes it unknown.
  const std::string_view m = trim_right(mode);
  if (m == "d" || m == "D") return cell.Cr_Orth_cel * vector;
  // GR turns reciprocal components into direct ones first. With right angles and a = 10, (1,0,0)
  // becomes 0.01 along a, then 0.1 in Cartesian units, the length of a*.
  if (m == "r" || m == "R") return cell.Cr_Orth_cel * (cell.GR * vector);
  if (m == "bl" || m == "BL") return cell.BL_M * vector;
  if (m == "bld" || m == "BLD") return cell.BL_M * (cell.GD * vector);
  return {};
}

vec3f cart_u_vector(std::string_view mode, const vec3f& vector, const cell_type& cell) {
  const vec3f v = cart_vector(mode, vector, cell);
  const float n = std::sqrt(dot(v, v));
  // A zero vector, which is also the answer to an unknown mode, comes back unchanged instead of
  // being divided by zero.
  return n > 0.0f ? v / n : v;
}

// With a cell the axis is read in direct crystal components, without one as Cartesian; the matrix
// acts on Cartesian vectors either way. The angle is in degrees.
mat3f rot_matrix(const vec3f& axis, float angle, const cell_type* cell) {
  vec3f u = cell ? cell->Cr_Orth_cel * axis : axis;
  const float n = std::sqrt(dot(u, u));
  // Below the smallest normal float the axis has no direction: turn about z.
  if (n < 1.1754944e-38f)
    u = {{0.0f, 0.0f, 1.0f}};
  else
    u = u / n;
  const float c = cosd_sp(angle), s = sind_sp(angle);
  const float t = 1.0f - c;
  mat3f r;
  // The formula holds only for a unit axis. For 90 degrees about z, c = 0 and s = 1, so r(1,0) = 1
  // and r(0,1) = -1: x turns into y.
  r(0, 0) = u[0] * u[0] * t + c;
  r(0, 1) = u[0] * u[1] * t - u[2] * s;
  r(0, 2) = u[0] * u[2] * t + u[1] * s;
  r(1, 0) = u[0] * u[1] * t + u[2] * s;
  r(1, 1) = u[1] * u[1] * t + c;
  r(1, 2) = u[1] * u[2] * t - u[0] * s;
  r(2, 0) = u[0] * u[2] * t - u[1] * s;
  r(2, 1) = u[1] * u[2] * t + u[0] * s;
  r(2, 2) = u[2] * u[2] * t + c;
  return r;
}

// The order and widths of these puts are the record's layout, and read_bin_crystal_cell must
// follow the same sequence. volume_sigma and aux_words are not written.
int write_bin_crystal_cell(const cell_type& cell, int32_t unit) {
  cell_detail::record_writer w(cell_record_bytes);
  w.put_all(cell.lengths);
  w.put_all(cell.angles);
  w.put_all(cell.length_sigmas);
  w.put_all(cell.angle_sigmas);
  w.put_all(cell.rec_lengths);
  w.put_all(cell.rec_angles);
  w.put(cell.GD);
  w.put(cell.GR);
  w.put(cell.Cr_Orth_cel);
  w.put(cell.Orth_Cr_cel);
  w.put(cell.BL_M);
  w.put(cell.BL_Minv);
  w.put(cell.volume);
  w.put(cell.rec_volume);
  w.put_text(cell.CarType, 2);
  return write_unformatted(unit, w.bytes());
}

// If the record cannot be read, cell keeps its contents.
void read_bin_crystal_cell(cell_type& cell, int32_t unit, bool& ok) {
  ok = true;
  std::vector<unsigned char> payload;
  if (read_unformatted(unit, payload) != 0) {
    ok = false;
    return;
  }
  cell_detail::record_reader r(payload);
  // The chain stops at the first field that fails, and the fields before it are already
  // overwritten, so with ok false the cell may mix old and new values.
  ok = r.get_all(cell.lengths) && r.get_all(cell.angles) && r.get_all(cell.length_sigmas) &&
       r.get_all(cell.angle_sigmas) && r.get_all(cell.rec_lengths) && r.get_all(cell.rec_angles) &&
       r.get(cell.GD) && r.get(cell.GR) && r.get(cell.Cr_Orth_cel) && r.get(cell.Orth_Cr_cel) &&
       r.get(cell.BL_M) && r.get(cell.BL_Minv) && r.get(cell.volume) && r.get(cell.rec_volume) &&
       r.get_text(cell.CarType, 2);
}

}  // namespace vorx

// vorx/symmetry/hall_matrices.hpp: the rotation matrices of Hall's notation,
// shared by the Hall-symbol parser and the writer of Hall symbols from
// generators, so both read and write the same axes.
#ifndef VORX_SYMMETRY_HALL_MATRICES_HPP
#define VORX_SYMMETRY_HALL_MATRICES_HPP

#include "vorx/text_math/vecmat.hpp"

namespace vorx::hall {

constexpr mat3i rows(int a0, int a1, int a2, int b0, int b1, int b2, int c0, int c1, int c2) {
  return mat3i::from_rows({{a0, a1, a2}}, {{b0, b1, b2}}, {{c0, c1, c2}});
}

// By order and axis, as images of x, y, z.
constexpr mat3i x_1 = mat3i::identity();
constexpr mat3i x_2 = rows(1, 0, 0, 0, -1, 0, 0, 0, -1);
constexpr mat3i y_2 = rows(-1, 0, 0, 0, 1, 0, 0, 0, -1);
constexpr mat3i z_2 = rows(-1, 0, 0, 0, -1, 0, 0, 0, 1);
constexpr mat3i x_2p = rows(-1, 0, 0, 0, 0, -1, 0, -1, 0);   // -x,-z,-y
constexpr mat3i y_2p = rows(0, 0, -1, 0, -1, 0, -1, 0, 0);   // -z,-y,-x
constexpr mat3i z_2p = rows(0, -1, 0, -1, 0, 0, 0, 0, -1);   // -y,-x,-z
constexpr mat3i x_2pp = rows(-1, 0, 0, 0, 0, 1, 0, 1, 0);    // -x,z,y
constexpr mat3i y_2pp = rows(0, 0, 1, 0, -1, 0, 1, 0, 0);    // z,-y,x
constexpr mat3i z_2pp = rows(0, 1, 0, 1, 0, 0, 0, 0, -1);    // y,x,-z
constexpr mat3i x_3 = rows(1, 0, 0, 0, 0, -1, 0, 1, -1);     // x,-z,y-z
constexpr mat3i y_3 = rows(-1, 0, 1, 0, 1, 0, -1, 0, 0);     // -x+z,y,-x
constexpr mat3i z_3 = rows(0, -1, 0, 1, -1, 0, 0, 0, 1);     // -y,x-y,z
constexpr mat3i xyz_3 = rows(0, 0, 1, 1, 0, 0, 0, 1, 0);     // z,x,y
constexpr mat3i x_4 = rows(1, 0, 0, 0, 0, -1, 0, 1, 0);      // x,-z,y
constexpr mat3i y_4 = rows(0, 0, 1, 0, 1, 0, -1, 0, 0);      // z,y,-x
constexpr mat3i z_4 = rows(0, -1, 0, 1, 0, 0, 0, 0, 1);      // -y,x,z
constexpr mat3i x_6 = rows(1, 0, 0, 0, 1, -1, 0, 1, 0);      // x,y-z,y
constexpr mat3i y_6 = rows(0, 0, 1, 0, 1, 0, -1, 0, 1);      // z,y,-x+z
constexpr mat3i z_6 = rows(1, -1, 0, 1, 0, 0, 0, 0, 1);      // x-y,x,z

}  // namespace vorx::hall

#endif

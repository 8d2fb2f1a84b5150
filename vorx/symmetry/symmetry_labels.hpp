// vorx/symmetry/symmetry_labels.hpp: the names the published tabulations give
// one symmetry operator (Seitz symbols in braces and in Litvin's parentheses,
// the International Tables element label, the Kovalev label) and the one-line
// listing of an operator with all of them. Part of the space-group engine
// (crystallographic_symmetry.hpp).
//
// Every routine works in the frame its `hexa` argument selects: the 48
// operations of m-3m when it is false, the 24 of 6/mmm on hexagonal axes when
// it is true. Callers pass the hexagonal flag of the group whose operators
// they name (space_group_type::hexagonal).
#ifndef VORX_SYMMETRY_SYMMETRY_LABELS_HPP
#define VORX_SYMMETRY_SYMMETRY_LABELS_HPP

#include <string>

#include "vorx/symmetry/crystallographic_symmetry.hpp"

namespace vorx {

// Seitz symbol in braces, "{ x, y, z| 1/2  0   0 }": n is the row of x_oh
// (1..48) or x_d6h (1..24). Each translation component takes a sign
// character and one of the fractions 0, 1/2, 1/3, ... 7/8, 1, 2, 3, 4; a
// component that is none of them is left out. Only the leading characters
// of `symbol` are written, the rest is kept. An n outside the frame's table
// leaves the text alone and sets the error pair.
void get_seitz(bool hexa, int n, const vec3f& translation, std::string& symbol);

// Seitz symbol in parentheses from Litvin's point-operation labels,
// "(2x|1/2,0,0)", primed when time_inversion is -1: "(mz|0,0,1/2)'". n is
// the Litvin number (1..48, hexagonal 1..24); outside the table the text is
// left alone and the pair set.
void get_seitz_symbol(bool hexa, int n, int time_inversion, const vec3f& translation, std::string& symbol);

// International Tables element label of a rotation, "  2 ( x, x, 0)" (14
// characters), and the same followed by " -> " and its Kovalev label. Both
// clear the pair; a rotation that is not in the frame's table sets it with
// " Try to re-write your S.O. using a rotational part identical to a S.O. of
// the space group P m -3 m" (or "P 6/m m m") and leaves the label empty.
void get_symel(bool hexa, const mat3i& rotation, std::string& label);
void get_symkov(bool hexa, const mat3i& rotation, std::string& label);

// One operator on the unit (6: standard output):
//   "   n ::   2 ( 0, 0, z) :: h4 :: -x,-y,z :: {-x,-y, z|  0   0   0 }"
// and, when `magnetic` is true, its action on a moment with the phase:
//   "      ( n): (-Mx,-My, Mz) MPhas:       0.5000".
// Clears the pair. A rotation outside the frame's table sets the pair as
// get_symel does; the line then holds only the number and the operator text,
// and no magnetic line is written, since no label or moment action exists.
void write_sym(bool hexa, int unit, int n, const mat3i& rotation, const vec3f& translation, float phase,
               bool magnetic);

}  // namespace vorx

#endif

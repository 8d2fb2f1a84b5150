// vorx/symmetry/magnetic_symmetry.hpp: magnetic (Shubnikov) space groups,
// part of the space-group engine (crystallographic_symmetry.hpp). The
// magnetic group record, the text forms of magnetic operators, orbits and
// stabilisers of a site with its moment, the change of setting and the
// listing.
//
//   magnetic_operators.cpp  the record's reset and the operator texts
//   magnetic_orbits.cpp     multiplicity, orbits, stabiliser
//   magnetic_setting.cpp    setting_change_maggroup
//   magnetic_listing.cpp    write_magnetic_space_group
//
// A magnetic operator acts on a position as a sym_oper_type and on a moment
// (an axial vector) by its magnetic rotation: det(R) R when it keeps time,
// -det(R) R when it carries time inversion (a primed operator).
// Conventions are those of crystallographic_symmetry.hpp; failures go
// through err_symm / err_symm_mess.
#ifndef VORX_SYMMETRY_MAGNETIC_SYMMETRY_HPP
#define VORX_SYMMETRY_MAGNETIC_SYMMETRY_HPP

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace vorx {

inline constexpr std::size_t moment_text_length = 40;
inline constexpr std::size_t magnetic_operator_text_length = 40;
inline constexpr std::size_t transform_text_length = 80;

// The magnetic part of one operator.
struct msym_oper_type {
  mat3i rotation{};            // acts on moments; carries the sign of time inversion
  float time_inversion = 1.0f;  // +1, or -1 for a primed operator
};

// One magnetic space group. Texts are held without trailing blanks; the
// comments give their declared lengths. Arrays start empty.
struct magnetic_space_group_type {
  int32_t shubnikov_number = 0;
  std::string bns_number;            // 15
  std::string og_number;             // 15
  std::string bns_symbol;            // 34
  std::string og_symbol;             // 34
  std::string magnetic_point_group;  // 34
  int32_t group_type = 0;            // 2: paramagnetic
  int32_t parent_number = 0;
  std::string parent_symbol;  // 20
  bool standard_setting = false;
  bool mxmymz_notation = true;  // moment texts with mx, my, mz (else u, v, w)
  bool cell_given = false;
  bool constraints_given = false;
  std::string transform_to_parent;      // 80
  std::string transform_from_parent;    // 80
  std::string transform_to_standard;    // 80
  std::string transform_from_standard;  // 80
  std::string crystal_system;           // 12
  std::string lattice_type;             // 3: P A B C I R F Z
  std::string lattice_type_symbol;      // 4
  int32_t centring_count = 0;           // the null translation included
  int32_t anticentring_count = 0;
  std::vector<vec3f> centring_vectors;      // [0] the null translation
  std::vector<vec3f> anticentring_vectors;  // translations combined with time inversion
  std::string centre_text;                  // 80
  int32_t centred = 0;  // 0 no time-even inversion, 1 one off the origin, 2 at the origin
  vec3f centre_coords{};
  int32_t reduced_op_count = 0;
  int32_t multiplicity = 0;
  int32_t generator_count = 0;
  int32_t spare_count = 0;
  int32_t kvector_count = 0;
  std::vector<int32_t> irrep_dims;
  std::vector<int32_t> small_irrep_dims;
  std::vector<int32_t> irrep_modes;
  std::vector<std::string> irrep_ids;         // 15
  std::vector<std::string> irrep_directions;  // 20
  std::vector<std::string> irrep_actions;     // 20
  std::vector<std::string> kvector_labels;    // 15
  std::vector<vec3f> kvectors;
  std::vector<std::string> spare_texts;     // 40
  std::vector<std::string> operator_texts;  // 40, "x,y,z"
  std::vector<sym_oper_type> operators;     // [0] the identity
  std::vector<std::string> moment_texts;    // 40, "mx,my,mz" or "u,v,w"
  std::vector<msym_oper_type> magnetic_operators;  // paired with operators
};

// Resets the numbers, symbols, flags, transformation texts and the counts
// multiplicity, spare_count and kvector_count; every other field (the
// magnetic point group included) and every array keep what they hold.
void init_magnetic_space_group_type(magnetic_space_group_type& group);

// ---------------------------------------------------------------------------
// Operator texts
// ---------------------------------------------------------------------------

// "u,-v,w,+1" or "MSYM u,-v,w,-1" (any case): the moment matrix and the
// time inversion after the last comma (0 when it is no integer). A part
// that ends inside a row repeats that row for the rest ("u,v,w" reads rows
// u, v, v). Clears the pair; failures " Blank operator field " + text,
// " Invalid character... " + c + " in Sym. Op." and, with check, a singular
// matrix: " The above operator is wrong " + text.
void read_msymm(std::string_view text, mat3i& rotation, int& time_inversion, bool check = false);

// The operator text with x y z written as mx my mz (or u v w), blanks
// dropped, cut to `length`.
std::string get_magmatsymb(std::string_view text, bool as_moments, std::size_t length = moment_text_length);

// The action of a magnetic matrix on a moment, "( Mx,-My, Mz)", from the
// rotations of m-3m and 6/mmm (the cubic text wherever both frames hold the
// rotation). Clears the pair; a matrix that is neither a rotation of those
// groups nor minus one sets it and leaves the text blank.
void decodmatmag(const mat3i& matrix, std::string& text);

// The full text of a magnetic operator: "(x,y,z;u,v,w)", or with `notation`
// "x,y,z mx,my,mz +1"; an empty row reads "0". The time inversion is +1
// when the magnetic rotation is det(R) R, else -1. Cut to `length`.
void get_shubnikov_operator_symbol(const mat3i& rotation, const mat3i& magnetic_rotation, const vec3f& translation,
                                   std::string& text, bool notation = false, int* time_inversion = nullptr,
                                   std::size_t length = 80);

// ---------------------------------------------------------------------------
// Orbits and stabilisers. Operator 1 is taken to be the identity.
// ---------------------------------------------------------------------------

// Positions equivalent to x in the cell: images told apart modulo the
// group's lattice (lattice_type) at 0.001, times centring_count.
int get_multip_pos_mag(const vec3f& x, const magnetic_space_group_type& group);
// The orbit of x with centring copies as points of their own (whole
// translations only, at the epss in force): x first, then each new image
// in [0,1) in operator order; pointers, when given, the 1-based operator
// that made each point.
void get_morbit_pos(const vec3f& x, const magnetic_space_group_type& group, int& mult, std::vector<vec3f>& orbit,
                    std::vector<int32_t>* pointers = nullptr);
// The same with the moment m carried along by each image's magnetic
// rotation; a point reached again keeps its first moment.
void get_morbit_mom(const vec3f& x, const vec3f& m, const magnetic_space_group_type& group, int& mult,
                    std::vector<vec3f>& orbit, std::vector<vec3f>& moments, std::vector<int32_t>* pointers = nullptr);
// The operators k (with the lattice translation L, components -1, 0, 1)
// for which R x + t + L = x within 0.001 (sum of the absolute components):
// the identity first, then by L ((-1,-1,-1) first) and operator number.
// Primed and unprimed operators alike.
void get_stabilizerm(const vec3f& x, const magnetic_space_group_type& group, int& order,
                     std::vector<int32_t>& pointers, std::vector<vec3f>& translations);

// ---------------------------------------------------------------------------
// Setting change and listing
// ---------------------------------------------------------------------------

// The group in the setting "a',b',c';p1,p2,p3" (new basis in the old one,
// then the new origin in old coordinates), or by the inverse change when
// `inverse` is true (the cell then changes by 1/det, and so does the number
// of operators expected). Centring and anti-centring translations, operators with
// their magnetic parts and texts, the centre of symmetry and the
// transformation texts ("... -> det:   1.0000") are rebuilt. Clears the pair;
// failures " => The string containing the setting change is empty!",
// " => The transformation matrix should have a positive determinant!",
// " => Wrong setting! Inversion Matrix Failed in Setting_Change_MagGroup!",
// " => Error! The total multiplicity has not been recovered" (also when the
// operators do not close in the new cell) and " => Too many translations
// in the new cell" (more than max_centring).
void setting_change_maggroup(std::string_view setting, const magnetic_space_group_type& group_in,
                             magnetic_space_group_type& group_out, std::optional<bool> inverse = {});

// Readable description of the group on the unit (6: standard output): the
// numbers, symbols and settings, the centring and anti-centring vectors two
// to a line, and one line per operator ("x,y,z mx,my,mz +1") with its
// symmetry-element symbol, primed for time inversion. full lists every
// operator, otherwise the reduced set.
void write_magnetic_space_group(const magnetic_space_group_type& group, int unit = 6, bool full = false);

}  // namespace vorx

#endif

// vorx/symmetry/setting_changes.hpp: a space group in another setting, part
// of the space-group engine (crystallographic_symmetry.hpp). The reference
// settings of other tabulations, arbitrary changes of basis and origin (into
// a group with real rotations, or rebuilt from generators), the texts that
// describe a change of setting, the binary record of a group and the symmetry
// codes of distance listings.
//
//   setting_conventional.cpp  inverse_symm, setting_change_conv
//   setting_symbols.cpp       get_setting_info, get_trasfm_symbol, get_transl_symbol
//   setting_nonconv.cpp       setting_change_nonconv
//   similar_transform.cpp     similar_transf_sg
//   binary_record.cpp         binary record, symmetry codes, copy_ns_spg_to_spg
//
// A change of setting is given by a matrix and an origin shift p in old
// coordinates. In the International Tables reading ("IT") the columns of the
// matrix are the new basis vectors, (a',b',c') = (a,b,c) P; otherwise its
// rows are. Coordinates then go as x' = P^-1 (x - p).
// Conventions are those of crystallographic_symmetry.hpp.
#ifndef VORX_SYMMETRY_SETTING_CHANGES_HPP
#define VORX_SYMMETRY_SETTING_CHANGES_HPP

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace vorx {

// ---------------------------------------------------------------------------
// Reference settings of other tabulations
// ---------------------------------------------------------------------------

// The inverse of the operator (R, t): the real inverse B of R rounded to
// integers, and -B t (not reduced). Clears the pair; a singular R sets it
// with "Inversion Matrix Failed" and leaves both outputs zero.
void inverse_symm(const mat3i& rotation, const vec3f& translation, mat3i& inverse_rotation,
                  vec3f& inverse_translation);

// Moves a group between the International Tables setting "IT" and the
// reference settings "ML" (Miller-Love), "KO" (Kovalev), "BC"
// (Bradley-Cracknell) and "ZA" (Zak), by the transformations of the
// setting-equivalence table (codes in either case). Every operator is
// conjugated in place, its translation brought to the nearest 1/24 in [0,1),
// and its text rewritten; setting_text becomes "Changed from X to Y".
// Nothing else changes: centring vectors, symbols and the Wyckoff block keep
// their old values. text1 (35 characters) receives the table text last read
// (the target's, or the source's for a change to "IT"), text2 the operator
// text of the inverse of that transformation. Failures: " Blank Option",
// " Space Group Not Defined..." (number outside 1..230; group untouched) and
// "Inversion Matrix Failed" (also for a change from "IT" to an unknown code).
void setting_change_conv(std::string_view code_from, std::string_view code_to, space_group_type& spg,
                         std::string& text1, std::string& text2);

// ---------------------------------------------------------------------------
// Texts of a change of setting
// ---------------------------------------------------------------------------

// "a'=a-b, b'=a+b, c'=c  -> Origin: (0,0,1/2)". The rows of the matrix are
// the new basis vectors, or its columns when the convention's first two
// characters are "IT" or "it". Cut to `length`.
void get_setting_info(const mat3f& matrix, const vec3f& origin, std::string& setting,
                      std::optional<std::string_view> convention = {}, std::size_t length = 180);
// "(0,0,1/2; a-b,a+b,c)", or "(a-b,a+b,c; 0,0,1/2)" with rows_first; row i
// of the matrix is the i-th new basis vector. Cut to `length`.
void get_trasfm_symbol(const mat3i& matrix, const vec3f& origin, std::string& text, bool rows_first = false,
                       std::size_t length = 30);
// "( 1/2,0, 1/4)": the blanks stand where the "+" signs were. Cut to `length`.
void get_transl_symbol(const vec3f& translation, std::string& text, std::size_t length = 40);

// ---------------------------------------------------------------------------
// Groups with real rotations (arbitrary settings)
// ---------------------------------------------------------------------------

struct ns_sym_oper_type {
  mat3f rotation{};
  vec3f translation{};
};

// The fields of space_group_type without hexagonal, wyckoff and
// asymmetric_unit, the operators with real rotations.
struct ns_space_group_type {
  int32_t number = 0;
  std::string hm_symbol;            // 20
  std::string hall_symbol;          // 16
  std::string general_hall_symbol;  // 90
  std::string crystal_system;       // 12
  std::string laue_symbol;          // 5
  std::string point_group_symbol;   // 5
  std::string table_setting;        // 5
  std::string setting_text;         // 90
  char lattice_letter = ' ';
  std::string lattice_symbol;  // 2
  int32_t centring_count = 1;
  std::vector<vec3f> centring_vectors;
  std::string lattice_text;  // 51
  std::string centre_text;   // 80
  int32_t centre_flag = 0;
  vec3f centre_coords{};
  int32_t reduced_op_count = 0;
  int32_t multiplicity = 0;
  int32_t generator_count = 0;
  std::vector<ns_sym_oper_type> operators;
  std::vector<std::string> operator_texts;  // 50
};

// The group in the setting of (matrix, origin): the centring translations of
// the new cell (found from the old centrings, the old basis vectors and, for
// a larger cell, the lattice points inside it), the reduced operators
// transformed and thinned to one per rotation, the inversion centre, the
// expanded list with texts, "From:" symbols, the setting text with " det:"
// and the determinant, and a generator symbol in general_hall_symbol. The
// module's lattice work variables describe the new lattice afterwards.
// Clears the pair; "Inversion Matrix Failed on: Setting_Change_NonConv" for a
// singular matrix (new_group left at its initial values).
void setting_change_nonconv(const mat3f& matrix, const vec3f& origin, const space_group_type& spg,
                            ns_space_group_type& new_group, std::optional<std::string_view> convention = {});

// The candidate lattice points of a new cell, each reduced to [0,1) and kept
// when its components do not sum to nearly zero: the old centrings after the
// null one, the old basis vectors (the columns of sinv) and, when det > 1,
// the first nint(det) - 1 distinct old lattice points inside the new cell.
// Shared by the setting changes of space and magnetic groups; at most
// max_centring vectors.
void collect_new_translations(const mat3f& sinv, std::span<const vec3f> old_centrings, float det,
                              std::vector<vec3f>& list);

// The group rebuilt from generators in the setting of (matrix, origin): the
// transformed operators that stay integral and whose translations suit the
// crystal system become generators, with those of the new centring (the
// lattice text's first character, when given, imposes it), and the group is
// closed from them. Labels: hm_symbol "From(<old symbol packed>)" (with
// " Lat:" and the lattice text when given, cut to 20), setting_text the
// change of setting. Failure: "Inversion Matrix Failed on: similar_SG"
// (new group left empty); errors of the construction stay in the pair.
void similar_transf_sg(const mat3f& matrix, const vec3f& origin, const space_group_type& spg,
                       space_group_type& new_group, std::optional<std::string_view> convention = {},
                       std::optional<std::string_view> lattice = {});

// The group with integral rotations (nearest integers); fails with "No copy
// was possible for SpgN to Spg " when an element is off an integer by more
// than 0.005, leaving the target at its initial values. Clears the pair.
void copy_ns_spg_to_spg(const ns_space_group_type& ns_group, space_group_type& spg);

// ---------------------------------------------------------------------------
// Binary record and symmetry codes
// ---------------------------------------------------------------------------

// The whole record on a unit opened for unformatted sequential access,
// little-endian: items 1-12 (to centring_count) in one record, items 13-20 in
// a second, one record per operator (rotation by columns, translation, text
// of 50), the asymmetric unit, the special-position count, and per position
// its text count, its representative and each text (40) in records of their
// own. general_hall_symbol and the positions' multiplicities are not kept.
void write_bin_spacegroup(const space_group_type& spg, int unit);
// Reads it back into a reset record; ok false at the first read that fails
// or that does not have the size or the counts a record can hold (the
// record keeps what was read before).
void read_bin_spacegroup(space_group_type& spg, int unit, bool& ok);

// "_2.654": operator n and the lattice translation, each digit nint(t) + 5;
// blank for n <= 0 and for the identity without translation, "_n" for any
// other operator without translation. A digit outside 0..9 (a translation
// outside -5..4) is written "*", which reads back as no translation.
void write_symtrans_code(int n, const vec3f& translation, std::string& code);
// The inverse: a blank code is operator 1 without translation; a number that
// cannot be read gives 0.
void read_symtrans_code(std::string_view code, int& n, vec3f& translation);

}  // namespace vorx

#endif

// vorx/symmetry/group_closure.hpp: groups from operators, part of the
// space-group engine (crystallographic_symmetry.hpp). Generator texts are
// checked and closed into the reduced operator set of a group with its
// lattice and centre; pure translations are closed into centring vectors; a
// group built from operators gets a Hall symbol and, when it is a tabulated
// setting, its table identity; a short generator symbol is written for a list
// of operator texts; a fixed operator list gets its lattice and centre.
//
//   centring_vectors.cpp     get_centring_vectors
//   group_closure.cpp        check_generator, get_so_from_gener
//   hall_from_generators.cpp get_hallsymb_from_gener
//   group_identity.cpp       operators_form_group, row_of_operators, identify_in_table
//   generator_symbols.cpp    get_gensymb_from_gener
//   operator_routes.cpp      get_so_from_fix and the GEN / ITC / FIX routes
//
// Conventions are those of crystallographic_symmetry.hpp; every routine here
// reports through err_symm / err_symm_mess.
#ifndef VORX_SYMMETRY_GROUP_CLOSURE_HPP
#define VORX_SYMMETRY_GROUP_CLOSURE_HPP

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
// Centring vectors of a set of pure translations
// ---------------------------------------------------------------------------

// Closes the translations vectors[0 .. count-1] into the complete,
// duplicate-free set of non-null centring translations (each component in
// [0,1)), in order of first occurrence and then of discovery, and names the
// lattice: P for none, I A B C R F for the conventional centrings, and Z for
// any other non-empty set. Translations are taken modulo the lattice first,
// so (1,0,0) is null and (-1/2,-1/2,-1/2) is the I vector. count 0 leaves the
// array untouched. A closure that needs more columns than `vectors` holds
// sets the error pair (" Too many centring vectors ...") and keeps the
// columns it has; nothing else is reported, and the pair is never cleared.
void get_centring_vectors(int& count, std::span<vec3f> vectors, char& lattice);

// ---------------------------------------------------------------------------
// Generators and their closure
// ---------------------------------------------------------------------------

// One generator text such as -y,x-y,z+1/3: ok when its linear part is an
// integral matrix of determinant +-1 (within 0.0002). Clears the pair, then
// sets it with "The matrix corresponding to a generator has non-integer
// values!" or "... has a determinant with absolute value different of 1.0".
// symbol, when given, receives a rough name of the rotation followed by
// "  [undet. loc.]" ("4 or 41,42...  [undet. loc.]").
void check_generator(std::string_view generator, bool& ok, std::string* symbol = nullptr);

// Closes count generators (rotations[k], translations[k], k < count; the
// spans hold the room, at least count and at least 24) into a group and
// writes its reduced operator set over them: the identity first, one
// operator of each pair R, -R of a centrosymmetric group (translations in
// [0,1), multiples of 1/24), count the number of them. Pure translations
// become the lattice centring, inversions the centre of symmetry; products
// that show a further lattice translation (two operators with one rotation,
// an operator whose power is a translation) add it to the lattice, so the
// result is the whole group the generators generate.
//   system        crystal system 1..7
//   centre        1 acentric, 2 inversion at the origin, 0 elsewhere
//   lattice_index 1..8 for P A B C I R F Z
//   generator_count  generators left after removing duplicates, pure
//                 translations and inversions
//   lattice       the lattice letter
//   centring_count, centring_vectors (given together): the non-null
//                 centring vectors.
// Sets the lattice work variables lat through latsym. Failures: a translation
// that is no multiple of 1/24, " Dimension of Table exceeded (I)" (powers)
// and " Dimension of Table exceeded (II): n" (products) when more than 48
// rotations arise, and those of get_centring_vectors.
void get_so_from_gener(lattice_work_type& lat, int& system, int& centre, int& lattice_index, int& count,
                       std::span<mat3i> rotations, std::span<vec3f> translations, std::string& lattice_symbol,
                       vec3f& centre_position, int& generator_count, std::string& lattice,
                       int* centring_count = nullptr, std::vector<vec3f>* centring_vectors = nullptr);

// Lattice and centre of a fixed operator list (no closure). The lattice text
// steers it: absent, the lattice is recognised from the pure translations
// (A B C I R F, or Z with them as vectors); present and not starting with a
// blank, every identity 2..n with a translation is a centring vector of a Z
// lattice (P when there is none). Failure: " Lattice Type couldn't be
// determined". Sets the lattice work variables lat through latsym.
void get_so_from_fix(lattice_work_type& lat, int& system, int& centre, int& lattice_index, int n,
                     std::span<const mat3i> rotations, std::span<const vec3f> translations,
                     std::string& lattice_symbol, vec3f& centre_coords, char& lattice_letter,
                     std::optional<std::string_view> lattice_text = {});

// ---------------------------------------------------------------------------
// Hall symbol and table identity of a group built from operators
// ---------------------------------------------------------------------------

// Writes a Hall symbol from the reduced operators, lattice letter and centre
// of the group and looks its setting up in the settings table: by that
// symbol, and when it is not there (settings whose tabulated symbol carries
// an origin vector, symbols written with other generators) by comparing the
// group's operators with those of the table's groups. A tabulated setting
// gives number, hm_symbol, hall_symbol, laue_symbol, point_group_symbol,
// table_setting, asymmetric_unit from the first such row and setting_text
// "Tabulated Setting"; otherwise hm_symbol "Unknown", table_setting "Gen."
// and setting_text "Non-standard Setting". hall receives the symbol built,
// with a leading blank unless it starts with "-". Never clears the pair; more
// than four generators set it (" Error in generators") and leave the group
// and hall as they were.
void get_hallsymb_from_gener(space_group_type& spg, std::string* hall = nullptr);

// The operators form a group: no operator twice (translations compared
// modulo 1) and every product among them.
bool operators_form_group(std::span<const sym_oper_type> ops);

// The first settings row whose group has the operators of spg (all of its
// listed operators, translations modulo 1), the row `first` tried before the
// others; 0 when none has. The error pair is left as it was.
int row_of_operators(const space_group_type& spg, int first = 0);

// Where a group stands to the settings table: the row whose group it is,
// exactly as the row lists it, or in the coordinates x = Q x_row + s of
// other axes Q (a proper relabelling of a, b, c, signs included; the
// identity first) and another origin s. row 0: the group is in none of these
// (a cell that is no tabulated one, or operators that form no group). The
// IT number is the row's, since a proper change of axes and origin keeps the
// type of a space group. The error pair is left as it was.
struct table_identity {
  int row = 0;
  bool exact = false;
  mat3i axes = mat3i::identity();
  vec3f origin{};
};
table_identity identify_in_table(const space_group_type& spg);

// The space-group type of a group in any cell, a cell of no table setting
// included: the group is carried into its conventional cell (found from
// its rotations and lattice, right-handed, so that a change of hand does
// not turn P 41 into P 43 unseen) and identified there. The row is one of
// the type's settings; axes and origin are those of the conventional cell,
// not of the group's. row 0 when the operators form no crystallographic
// group. The error pair is left as it was.
table_identity identify_type(const space_group_type& spg);

// The table fields of settings row `row` (1..612): number, hm_symbol,
// hall_symbol, laue_symbol, point_group_symbol, table_setting and
// asymmetric_unit. The error pair is left as it was.
void set_row_fields(int row, space_group_type& spg);

// ---------------------------------------------------------------------------
// Generator symbol of a short list of operator texts
// ---------------------------------------------------------------------------

// texts[0 .. count-1]: an optional lattice symbol ("P", "-I") followed by
// operator texts. The symbol: the lattice symbol (given, or worked out from
// the pure translations and the inversion), the symmetry-element symbol of
// each operator, and "-1(...)" for an inversion off the origin, as in
// "-C 2", "P 2(0,1/2,0)", "P -1(1/4,1/4,1/4)"; cut to `length`. Reports
// nothing.
void get_gensymb_from_gener(std::span<const std::string> texts, int count, std::string& symbol,
                            std::size_t length = general_hall_length);

}  // namespace vorx

#endif

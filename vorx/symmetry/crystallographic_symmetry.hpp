// vorx/symmetry/crystallographic_symmetry.hpp: the space-group engine. The
// symmetry operator and the space-group record with its Wyckoff block, the
// module state (the error pair), the lattice work variables of a
// construction, operator algebra, the "x,y,z" operator texts, lattice
// centrings, rotation kinds, Laue classes and point groups, the Hall and
// Hermann-Mauguin parsers, the constructor set_spacegroup, symmetry-element
// symbols and the listing.
//
// The module is large; its sources are split by topic:
//   symmetry_operators.cpp  record basics and operator algebra
//   operator_texts.cpp      reading and writing operator texts
//   lattice.cpp             lattice letters and centring translations
//   laue_class.cpp          rotation kinds, crystal systems, Laue classes
//   hall_symbol.cpp         Hall symbol parser
//   hm_symbol.cpp           Hermann-Mauguin symbol parser
//   symbol_checks.cpp       position-symbol checks, generators from a symbol
//   element_symbols.cpp     symmetry-element symbols of operators
//   spacegroup_build.cpp    set_spacegroup, Wyckoff orbits
//   operator_routes.cpp     groups built from operators (modes GEN, ITC, FIX)
//   spacegroup_listing.cpp  write_spacegroup, write_wyckoff
// and, with headers of their own: group_closure.hpp (groups from
// operators), orbits.hpp, symmetry_labels.hpp, group_algebra.hpp,
// setting_changes.hpp (other settings, the binary record, symmetry codes)
// and magnetic_symmetry.hpp (magnetic space groups).
//
// Conventions of the whole header:
// - An operator maps a fractional position x to R x + t; R is an integer
//   mat3i, element (i, j) row i, column j (0-based in code); t is a vec3f.
//   The product g h is (R_g R_h, R_g t_h + t_g), h acting first.
// - Every real is a 4-byte float.
// - Texts are std::string without trailing blanks; a declared length is the
//   length the result is cut to.
// - Numbers the routines hand back (rows of tables, lattice indices, counts)
//   keep their 1-based meaning.
// - Failures go through err_symm / err_symm_mess; the caller tests err_symm
//   right after the call. Nothing here prints except the listings.
// - Nothing is re-entrant: the module state below is shared by every routine
//   and everything runs on one thread.
#ifndef VORX_SYMMETRY_CRYSTALLOGRAPHIC_SYMMETRY_HPP
#define VORX_SYMMETRY_CRYSTALLOGRAPHIC_SYMMETRY_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vorx/text_math/vecmat.hpp"

namespace vorx {

// ---------------------------------------------------------------------------
// Declared lengths of the record's texts
// ---------------------------------------------------------------------------

inline constexpr std::size_t operator_text_length = 50;
inline constexpr std::size_t special_text_length = 40;
inline constexpr std::size_t hm_symbol_length = 20;
inline constexpr std::size_t hall_symbol_length = 16;
inline constexpr std::size_t general_hall_length = 90;
inline constexpr std::size_t crystal_system_length = 12;
inline constexpr std::size_t laue_symbol_length = 5;
inline constexpr std::size_t point_group_length = 5;
inline constexpr std::size_t table_setting_length = 5;
inline constexpr std::size_t setting_text_length = 90;
inline constexpr std::size_t lattice_text_length = 51;
inline constexpr std::size_t centre_text_length = 80;

// Capacities: the reduced operators a parser may deliver, the centring
// translations of a lattice, the coordinate texts of one special position
// and the special positions of one group.
inline constexpr int max_reduced_ops = 384;
inline constexpr int max_centring = 192;
inline constexpr int max_orbit_texts = 48;
inline constexpr int max_wyckoff_positions = 26;

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

struct sym_oper_type {
  mat3i rotation{};     // R(i, j)
  vec3f translation{};  // lattice units, not reduced to [0,1) by the algebra

  friend bool operator==(const sym_oper_type&, const sym_oper_type&) = default;
};

// One special Wyckoff position: its orbit written as coordinate texts, one
// per image that is not a centring copy of another, the representative first.
struct special_orbit_type {
  int32_t multiplicity = 0;  // centring_count x text_count
  int32_t text_count = 0;
  std::string representative;  // left empty by the constructor
  std::array<std::string, max_orbit_texts> texts;  // entries beyond text_count blank
};

// The Wyckoff block: the special positions in letter order a, b, c, ...; the
// general position is not held.
struct special_orbit_list_type {
  int32_t count = 0;
  std::array<special_orbit_type, max_wyckoff_positions> orbits;
};

// One space group. The arrays are empty ("not allocated") after the reset of
// set_spacegroup. Order of `operators` for every symbol route: the reduced
// set; for a centric group, the inversion partner of each of them in the
// same order; then those blocks repeated once per further centring vector,
// the vector added and the translation reduced to [0,1). Operators
// 1 .. multiplicity / centring_count are therefore the non-centring
// representatives. A fixed operator list keeps exactly the given operators.
struct space_group_type {
  int32_t number = 0;               // 1..230, 0 for an untabulated group
  std::string hm_symbol;            // 20; characters 2-20 lower case after construction
  std::string hall_symbol;          // 16
  std::string general_hall_symbol;  // 90; left blank by the constructor
  std::string crystal_system;       // 12: "Triclinic" .. "Cubic"
  std::string laue_symbol;          // 5
  std::string point_group_symbol;   // 5
  std::string table_setting;        // 5: "cab", "b1", "1", "H", ...; "Fixed" for a fixed list
  std::string setting_text;         // 90: how the group was obtained
  bool hexagonal = false;           // operators written on hexagonal axes
  char lattice_letter = ' ';        // P A B C I R F, or Z for explicit centring vectors
  std::string lattice_symbol;       // 2: "mC", "hR", ...
  int32_t centring_count = 0;       // the null translation included
  std::vector<vec3f> centring_vectors;  // centring_count entries, the first the null vector
  std::string lattice_text;         // 51: a row of latt
  std::string centre_text;          // 80
  int32_t centre_flag = 0;          // 0 centric off origin, 1 acentric, 2 centric at origin
  vec3f centre_coords{};            // the inversion centre for centre_flag 0
  int32_t reduced_op_count = 0;
  int32_t multiplicity = 0;         // = operators.size()
  int32_t generator_count = 0;      // inversion and centring excluded
  std::vector<sym_oper_type> operators;
  std::vector<std::string> operator_texts;  // 50 each
  special_orbit_list_type wyckoff;
  // [0] the lower, [1] the upper limits of the asymmetric unit on x, y, z.
  std::array<vec3f, 2> asymmetric_unit{vec3f{}, vec3f{{1.0f, 1.0f, 1.0f}}};
};

// The texts of centre_flag 0, 1, 2.
std::string_view centre_flag_text(int centre_flag);

// A record of centring vectors of its own: count columns of 3 (or 4) rows.
struct lattice_centring_type {
  int32_t count = 0;
  bool flag = false;           // false after allocation; nothing here sets it
  int32_t rows = 0;            // 3 or 4 once allocated
  std::vector<float> vectors;  // column-major, element (i, j) at [i + rows j]
};

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

inline bool err_symm = false;
inline std::string err_symm_mess;

// Lattice work variables of one construction: set by latsym (through the
// parsers) and copied by the constructor from the same record, so another
// construction running meanwhile cannot change them.
struct lattice_work_type {
  int32_t nlat = 0;                      // centring translations, null included
  std::array<vec3f, max_centring> ltr{};  // ltr[0] null, then the others
  char lat_ch = '\0';                    // lattice letter of the last latsym
  int32_t inlat = 0;                     // row of latt: P 1 .. Z 8
};

void init_err_symm();
// Raises the module's pair with the whole message.
[[gnu::cold]] void symm_fail(std::string_view why);

// ---------------------------------------------------------------------------
// Operators
// ---------------------------------------------------------------------------

vec3f applyso(const sym_oper_type& op, const vec3f& v);
// Translations within 0.0002 component by component (not modulo lattice),
// rotations exactly.
bool equal_symop(const sym_oper_type& op1, const sym_oper_type& op2);
// False when op equals one of list[0..n-1]; true for n <= 0.
bool is_new_op(const sym_oper_type& op, int n, std::span<const sym_oper_type> list);
// op1 after op2; the translation is not reduced.
sym_oper_type product_symop(const sym_oper_type& op1, const sym_oper_type& op2);

// ---------------------------------------------------------------------------
// Operator texts ("x,y,z", "-x+1/2,y,-z+1/4")
// ---------------------------------------------------------------------------

// Reads three components from the 1-based position istart. Clears the pair;
// failures: " Blank operator field", " Invalid character... " + c +
// " in operator string", " The above operator is wrong: " + text (singular
// rotation while det_check is on). A text with fewer than three components
// reads its last one again for the missing rows.
void read_xsym(std::string_view text, int istart, mat3i& rotation, vec3f* translation = nullptr,
               bool det_check = true);
// Text of an integer-rotation operator, cut to `length`. The overloads with
// an output text reuse its storage.
std::string get_symsymbi(const mat3i& rotation, const vec3f& translation,
                         std::size_t length = operator_text_length);
void get_symsymbi(const mat3i& rotation, const vec3f& translation, std::string& text,
                  std::size_t length = operator_text_length);
// Text of a real-rotation operator with fractional coefficients (x/2,
// 2y/3); special-position coordinates such as x,x,1/4 are written by it.
std::string get_symsymbr(const mat3f& rotation, const vec3f& translation,
                         std::size_t length = special_text_length);
void get_symsymbr(const mat3f& rotation, const vec3f& translation, std::string& text,
                  std::size_t length = special_text_length);
// The text occurs in "0123456789".
bool is_digit(std::string_view text);
// The text, trailing blanks aside, is one of x X y Y z Z.
bool is_xyz(std::string_view text);

// ---------------------------------------------------------------------------
// Lattices and centring translations
// ---------------------------------------------------------------------------

// Sets nlat, ltr, lat_ch and inlat from the first character of the symbol
// that is neither "-" nor a blank (P A B C I R F in either case). Clears the
// pair first. Z (or X) takes `count` explicit vectors and needs the second
// overload; failures "Wrong Lattice Symbol " + c and "Unconventional Lattice
// Symbol Z needs centring vectors".
void latsym(lattice_work_type& lat, std::string_view symbol);
void latsym(lattice_work_type& lat, std::string_view symbol, int count, std::span<const vec3f> vectors);

// v is a lattice translation of the lattice named by the letter (compared
// blank-padded). "Z", upper case only, takes the centring vectors of its
// group, null first as in ltr or a group's centring_vectors; none given,
// only integral v. Integral v is a lattice translation of every letter;
// tolerance epss.
bool lattice_trans(const vec3f& v, std::string_view letter, std::span<const vec3f> centring = {});
// v integral (index 0) or equal modulo a lattice vector to vectors[index-1].
bool is_lattice_vec(const vec3f& v, std::span<const vec3f> vectors, int count, int& index);
// Lattice letter of a list of non-null centring vectors given in [0,1):
// "Z" for more than three vectors or for one that is no conventional
// centring; max_conv_lattice_type ignores such vectors and has no limit.
void get_lattice_type(int count, std::span<const vec3f> vectors, char& letter);
void max_conv_lattice_type(int count, std::span<const vec3f> vectors, char& letter);
void allocate_lattice_centring(lattice_centring_type& lattice, int count, bool four_rows = false);

// ---------------------------------------------------------------------------
// Rotation kinds, crystal systems, Laue classes and point groups
// ---------------------------------------------------------------------------

// 1, 2, 3, 4, 6 proper; -1, -2, -3, -4, -6 improper; 0 for no crystallographic rotation.
int axes_rotation(const mat3i& r);
// result k when r is row k of mod6 (first..last), -k when it is minus row k,
// 0 with the error pair set when neither. Clears the pair first.
void searchop(const mat3i& r, int first, int last, int& result);
// Crystal system 1 (triclinic) .. 7 (cubic) and its code a m o t h c.
// Neither clears the pair; " Axes rotation wrong" for a rotation of kind 0.
void get_crystal_system_r_op(int n, std::span<const mat3i> rotations, int& system, char& code);
void get_crystal_system_r_st(int n, std::span<const std::string> texts, int& system, char& code);
// Laue class and point group from the group's reduced operators. Clears the
// pair; " No symmetry operators are given", " Rotation Not Determined".
void get_laue_pg(const space_group_type& spg, std::string& laue, std::string& point_group);
// Some rotation 2..n has a first or second column whose entries sum in
// absolute value to more than 1.
bool is_hexa(int n, std::span<const mat3i> rotations);
// Table text of a number; clear the pair; " Laue Number Incorrect",
// " Point Group Number Incorrect" (point groups 1..41 only).
void get_laue_str(int n, std::string& text);
void get_pointgroup_str(int n, std::string& text);
// Number of a table text (first five characters after left adjustment), 0 when none.
int get_laue_num(std::string_view text);
int get_pointgroup_num(std::string_view text);

// ---------------------------------------------------------------------------
// Symbol parsers. Both deliver the reduced operators (no inversion partners,
// no centring copies) and set the lattice work variables lat through latsym.
// ---------------------------------------------------------------------------

// Hall symbol (first 16 characters, any case). system 1..7, centre flag as
// centre_flag, lattice index 1..7 (P A B C I R F), n operators into the
// spans (room for 24 at least), lattice symbol such as "oP", centre
// position for centre flag 0, generator count. A change-of-basis vector
// "(0 0 1)" (twelfths) moves every operator, the inversion included; the
// centre flag is 2 whenever -x,-y,-z is an operator modulo the centring.
// Clears the pair; failures " IBRAVL is Equal Zero", " Dimension of Table
// exceeded (II)" and errors without a message for malformed matrix symbols
// and for a pure translation that is no centring.
// `strict` is for a text that must be a Hall symbol as written: the whole
// text is read, and what the lenient reading skips is an error (characters
// without meaning, a screw digit not right after its order or not below it,
// a 1 beside other matrices, an identity with a translation, two axes in
// one matrix, a change of basis between "(" and a final ")" that is neither
// three whole twelfths nor an x,y,z operator of determinant 1 or -1 with a
// translation in twelfths). A strict change of basis V gives W' = V W V^-1,
// the centring following it into the lattice letter whose translations it
// makes. `why`, when given, receives the reason of a refusal in words ("\"5\"
// is no rotation order (1, 2, 3, 4 or 6)"), the pair keeping its message.
void get_so_from_hall(lattice_work_type& lat, int& system, int& centre, int& lattice_index, int& n,
                      std::span<mat3i> rotations, std::span<vec3f> translations, std::string& lattice_symbol,
                      vec3f& centre_position, int& generator_count, std::string_view hall, bool strict = false,
                      std::string* why = nullptr);
// The generators a Hall symbol names, as ";"-separated operator texts: its
// generator matrices, then the inversion and the centring translations of
// the lattice (the identity alone for P 1). Blank, with the pair set, when
// the symbol does not parse.
void get_generators_from_hall(std::string_view hall, std::string& generators);

// Hermann-Mauguin symbol (first 20 characters after left adjustment, any
// case). centre 1 acentric or 2 centric at the origin; lattice index the row
// of latt; n operators (room for 24 at least), translations in [0,1).
void get_so_from_hms(lattice_work_type& lat, int& system, int& centre, int& lattice_index, int& n,
                     std::span<mat3i> rotations, std::span<vec3f> translations, std::string& lattice_symbol,
                     std::string_view symbol);
// Reduces translations 1..n to [0,1) and, when asked, sets the centre code
// to 2 minus the acentric indicator.
void mod_trans(int n, int acentric, std::span<vec3f> translations, int* centre = nullptr);
// modulo_lat of a translation whose exact value is a whole number of 24ths:
// modulo_lat adds 10 in single precision and so leaves 1/3 and 1/6 some
// 3e-7 off, where the table's Hall symbols give the nearest float. A
// component within a few float steps of a 24th is put on it; any other
// value is modulo_lat's.
vec3f reduce_translation(const vec3f& t);

// The position symbols of a Hermann-Mauguin symbol: 3 symbols of 4
// characters, blank where empty.
using hm_position_grid = std::array<std::array<char, 4>, 3>;

// One character is a rotation-axis digit 1-6 / a plane letter A B C D M N.
bool is_axis(std::string_view c);
bool is_plane(std::string_view c);
// The position-symbol tests of the Hermann-Mauguin parser; clears the pair
// and sets it with the first failing test's message.
void check_symbol_hm(const hm_position_grid& hms);
// Operators of the group named by the generator symbols of its
// Hermann-Mauguin symbol: texts[i] the operator text, indices[i] its
// 1-based operator number (0 when none matched), count the number of
// generator symbols (at most 5).
void get_generators_from_spgsymbol(const space_group_type& spg, std::span<std::string> texts,
                                   std::span<int> indices, int& count);

// ---------------------------------------------------------------------------
// Space-group construction
// ---------------------------------------------------------------------------

// Optional arguments of set_spacegroup. Absent mode: the route follows from
// the text (number, Hermann-Mauguin symbol, Hall symbol). Modes, read from
// their first three characters in either case: "HMS", "HAL", "ITC", "GEN",
// "FIX". hall_switch: a tabulated Hermann-Mauguin symbol is built from its
// row's Hall symbol.
struct set_spacegroup_options {
  std::optional<std::span<const std::string>> generators;
  std::optional<int32_t> generator_count;
  std::optional<std::string_view> mode;
  bool hall_switch = false;
};

// Builds the group of a number ("14", "227:1", "146:R"), a Hermann-Mauguin
// symbol ("P 21/c", "P 4/n:1"), a Hall symbol ("-P 2ybc") or, by mode, from
// operators. Success leaves err_symm false; a failure sets it and leaves the
// record at its reset values plus what the route filled before the failure.
// Without a mode the spellings of other programs are read too (blanks around
// the setting colon, e-glides, "H 3", "P2(1)/c", "Bbmb"), a setting must be
// one the symbol has, a number must be a whole one, a Hall symbol that is
// not the table's text gets the row whose operators it has, and a refusal
// names the text and says what is wrong with it.
void set_spacegroup(std::string_view text, space_group_type& spg, const set_spacegroup_options& options = {});

// The coordinate texts of the orbit of one special position (texts of 40
// characters, at most max_orbit_texts): the representative first, then one
// text per image that is no centring copy of a text already listed.
void wyckoff_orbit(const space_group_type& spg, std::string_view representative, int& count,
                   std::span<std::string> texts);

// What a parser hands to the constructor: the reduced operators with their
// crystal system, centre and lattice. One per construction.
struct reduced_set_type {
  int32_t system = 0;         // 1..7
  int32_t centre = 1;         // as centre_flag
  int32_t lattice_index = 0;  // row of latt, 1..8
  int32_t count = 0;
  std::array<mat3i, max_reduced_ops> rotations{};
  std::array<vec3f, max_reduced_ops> translations{};
  std::string lattice_symbol;
  vec3f centre_coords{};
  int32_t generator_count = 0;
  lattice_work_type lattice;  // set by the parser's latsym
};

// The routes that build a group from operators rather than from a symbol.
enum class operator_route : unsigned char { gen, itc, fix };

// Fills `work` (the reduced operators with their system, centre, lattice
// index, lattice symbol and centre, and its lattice work variables) and the
// record's own fields (symbols, table fields, setting text, generator count)
// for a route from operators; the common finishing of
// set_spacegroup then copies the lattice and centre fields, expands the
// operators (a fixed list keeps them as given), writes their texts and, for
// "GEN", gives the group its Hall symbol (get_hallsymb_from_gener).
// `normalised` is the text left-adjusted, upper case, 20 characters; `row`
// the settings row chosen for "ITC" (0 for none). Reports through the error
// pair.
void spacegroup_from_operators(operator_route route, std::string_view text, std::string_view normalised,
                               int row, const set_spacegroup_options& options, reduced_set_type& work,
                               space_group_type& spg);
// Laue class and point group of a fixed operator list, as get_laue_pg gives
// them for a reduced set on the same axes: the list holds its rotations with
// centring copies and inversion partners, so one of each pair R, -R counts.
// Reports as get_laue_pg.
void fixed_list_laue_pg(const space_group_type& spg, std::string& laue, std::string& point_group);

// The settings row a number with an optional setting selects ("227" the
// origin-choice-2 row, "227:1" the origin-choice-1 row, "146:R" the
// rhombohedral axes): 0 when the text is no single number. Failures, with
// the pair set: a number outside 1..230 (out_of_range_message) and a setting
// that the number does not have.
int spacegroup_row_of_number(std::string_view normalised, std::string_view out_of_range_message);
// The generators of a settings row as ";"-separated operator texts: the
// International Tables generators for the standard setting of its number,
// otherwise those the row's Hall symbol names (its matrix symbols, the
// inversion and the centring translations).
void get_row_generators(int row, std::string& generators);

// ---------------------------------------------------------------------------
// Symmetry-element symbols ("4+ (0,0,1/2) 0,0,z", "-1 1/4,0,0")
// ---------------------------------------------------------------------------

// Clears the pair on entry and never sets it. The symbol is cut to `length`.
void symmetry_symbol_str(const mat3i& rotation, const vec3f& translation, std::string& symbol,
                         std::size_t length = 80);
void symmetry_symbol_op(const sym_oper_type& op, std::string& symbol, std::size_t length = 80);
void symmetry_symbol_xyz(std::string_view text, std::string& symbol, std::size_t length = 80);
// The triplet of a parametric solution: coordinate i is ts[i] + x[i] p(ix[i])
// with p(1..3) named x, y, z; |x[i]| <= 0.0002 marks a fixed coordinate.
void get_string_resolv(const vec3f& ts, const vec3f& x, const vec3i& ix, std::string& text);

// ---------------------------------------------------------------------------
// Listings (unit 6, or an absent unit that is not open, is standard output)
// ---------------------------------------------------------------------------

// Short form: symbols, classes, counts, asymmetric unit and the reduced
// operators. Full form: also the centring vectors, every operator with its
// symmetry-element symbol and the Wyckoff listing.
void write_spacegroup(const space_group_type& spg, int unit = 6, bool full = false);
// The special positions from the last letter to the first (or, sorted, by
// their number of texts).
void write_wyckoff(const special_orbit_list_type& wyckoff, std::string_view symbol, int unit = 6,
                   bool sort = false);

}  // namespace vorx

#endif

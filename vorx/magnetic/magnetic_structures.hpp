// vorx/magnetic/magnetic_structures.hpp: the magnetic part of the
// crystal-structure files (io_formats.hpp). Magnetic space groups built from
// the database or from the lines of keyword and PCR files, the canonical form
// of an operator list read from a magnetic CIF file, and the symmetry
// constraints of magnetic moments with their refinement codes.
//
//   magnetic_group_setup.cpp   set_magnetic_space_group
//   magnetic_group_lines.cpp   readn_set_magnetic_space_group
//   magnetic_cleanup.cpp       cleanup_symmetry_operators
//   moment_constraints.cpp     get_moment_ctr, get_refinement_codes
//   magnetic_structure_kxl.cpp readn_set_xtal_kxl_shub, readn_set_xtal_structure_magn
//   mcif_writer.cpp            write_mcif
//   mcif_reader.cpp            readn_set_magnetic_structure_mcif
//
// Failures go through err_form / err_form_mess (vorx/formats/file_list.hpp);
// setting changes through err_symm / err_symm_mess.
//
// Refinement codes: 0 for a value not refined, sign(f) (10 k + |f|) for one
// refined through parameter k with multiplier f; the j-th free parameter is
// letter j of cdd.
#ifndef VORX_MAGNETIC_MAGNETIC_STRUCTURES_HPP
#define VORX_MAGNETIC_MAGNETIC_STRUCTURES_HPP

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vorx/cell/atom_typedef.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/formats/file_list.hpp"
#include "vorx/formats/io_formats.hpp"
#include "vorx/symmetry/magnetic_symmetry.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace vorx {

inline constexpr std::string_view cdd = "abcdefghijklmnopqrstuvwxyz";

// ---------------------------------------------------------------------------
// Groups from the database
// ---------------------------------------------------------------------------

struct magnetic_group_request {
  std::optional<std::string> parent;  // "symbol [number] [transformation]"
  std::optional<bool> mcif_flag;      // moment texts in mx, my, mz
  bool keep_database = false;         // leave the table loaded after the call
  std::optional<bool> inverse_setting;
};

// Group `symbol` (its number 1..1651, or its BNS or OG symbol, compared
// exactly) of the database in its standard setting, then, unless `setting`
// is blank or "a,b,c;0,0,0", in that setting. Loads the database on every
// call and frees it afterwards unless keep_database. Clears err_form;
// failures " => The number of the Shubnikov group: " num " is illegal!",
// " => The BNS symbol: " symbol " is illegal! ", the database's own message
// when it cannot be loaded; a failing setting change sets err_symm. Clears
// warn_form and sets it, beside success, when the symbol matched is also
// another group's symbol in the other convention (33 BNS symbols are an
// earlier group's OG symbol), naming that group.
void set_magnetic_space_group(std::string_view symbol, std::string_view setting, magnetic_space_group_type& group,
                              const magnetic_group_request& request = {});

// Its two steps over a table already loaded, which they neither load nor
// free, so that a caller going through many groups reads the file once.
// The number of group `symbol` (as above; the first group in table order
// whose BNS or OG symbol it is), or 0 with err_form set to the messages
// above; err_form is not cleared.
int32_t magnetic_group_number(std::string_view symbol);
// The note set_magnetic_space_group gives when `symbol`, matched as group
// num's BNS (OG) symbol, is also the OG (BNS) symbol of another group;
// empty when it is not.
std::string other_convention_match(std::string_view symbol, int32_t num);
// Group num (1..1651) of the table in its standard setting.
void magnetic_group_from_table(int32_t num, magnetic_space_group_type& group,
                               const magnetic_group_request& request = {});

// ---------------------------------------------------------------------------
// Groups from keyword lines
// ---------------------------------------------------------------------------

// The group described by lines first_line..last_line (from 1) of `lines`:
// mode "kxl" (a SHUBNIKOV line), "database" (symbol, transformation to the
// standard and parent lines, also chosen whenever the block holds both
// "transform to standard:" and "<--nonmagnetic") or "pcr" (the explicit
// list of operators, centring and anti-centring vectors). Does not clear
// err_form; the caller does.
void readn_set_magnetic_space_group(std::span<const std::string> lines, int32_t first_line, int32_t last_line,
                                    magnetic_space_group_type& group, std::string_view mode,
                                    std::optional<std::string_view> notation = {});

// ---------------------------------------------------------------------------
// Operators read from a magnetic CIF file
// ---------------------------------------------------------------------------

// Puts the raw operator list of `group` in canonical order: the identity
// first (the time-reversed inversion at the origin second when present),
// centring and anti-centring translations taken out, the centre found, the
// reduced set rebuilt into the full list and every text written again.
// centred: 2 centre at the origin, 0 off the origin, 1 none. Sets err_form
// false after finding the identity; failures "The identity operator is not
// provided in the mCIF file" and " Warning! Multip=" n " Calculated Multip: " m.
void cleanup_symmetry_operators(magnetic_space_group_type& group);

// ---------------------------------------------------------------------------
// Constraints on magnetic moments
// ---------------------------------------------------------------------------

// A stabiliser the caller already has, as get_stabilizerm gives it (the
// identity first, 1-based operator numbers).
struct site_stabilizer {
  int32_t stab_order = 0;
  std::span<const int32_t> stab_ops;
  std::span<const vec3f> stab_shifts;
};

// Constrains moment[0..2] of an atom at `position` to what the operators
// that fix the site allow, and writes the refinement codes of the three
// components, advancing num_codes by the number of free parameters. Codes
// all zero on entry: nothing happens. A grey group or a site whose moment
// matrices average to zero gets a zero moment and zero codes. An optional
// listing on a text unit.
void get_moment_ctr(const vec3f& position, std::span<float> moment, const magnetic_space_group_type& group,
                    int32_t& num_codes, std::span<float> codes, const site_stabilizer* stabilizer = nullptr,
                    std::optional<int32_t> listing_unit = {});

// The free parameters of n values kept invariant by a symmetry whose
// average representation matrix (n x n, by columns; used as work space) is
// given: their number, and per component the multiplier, the letter ("0"
// when fixed) and the constrained value.
void get_refinement_codes(int32_t n, std::span<const float> values, std::span<double> matrix, int32_t& num_free,
                          std::span<float> multipliers, std::span<std::string> code_letters,
                          std::span<float> constrained_values);

// ---------------------------------------------------------------------------
// Magnetic structures
// ---------------------------------------------------------------------------

// Phase `phase` (default 1; blocks start at "phase_" lines) of a keyword
// file: the cell (" Bad Cell Parameters..." when it lacks six values), the
// group named on its "spgr", "spaceg" or "shub" line (number, BNS or OG
// symbol, optionally a setting in braces) from the database, and the atoms
// with their multiplicities, default occupancies (multiplicity over the
// group's) and anisotropic values as betas. Clears err_form.
void readn_set_xtal_kxl_shub(std::span<const std::string> lines, int32_t n, cell_type& cell,
                             magnetic_space_group_type& group, atom_list_type& atoms,
                             std::optional<std::string_view> frame = {}, std::optional<int32_t> phase = {},
                             job_info_type* job = nullptr);

struct magnetic_structure_request {
  std::optional<std::string_view> mode;  // "cif" (any case) for a magnetic CIF file
  std::optional<int32_t> phase;
  job_info_type* job = nullptr;
  file_list_type* file_list = nullptr;  // lines to use, or filled with the file's
  std::optional<std::string_view> frame;
};

// A magnetic structure from a file, or from the lines of a non-empty file
// list. "The file " name " contains nothing" for a missing or empty file.
void readn_set_xtal_structure_magn(std::string_view filename, cell_type& cell, magnetic_space_group_type& group,
                                   atom_list_type& atoms, const magnetic_structure_request& request = {});

// A magnetic structure from a magnetic CIF file: the magnetic cell (only
// when the file gives its length a), the group from its operator and
// centring loops put in canonical form, irreps, propagation vectors, and
// the atoms of the asymmetric unit with moments, constraints and scattering
// symbols (the magnetic form-factor key where the table holds one). The
// occupancy of the file, per site, becomes relative to the general
// position. Clears err_form; failures name the loop or item that failed.
void readn_set_magnetic_structure_mcif(std::string_view filename, cell_type& cell, magnetic_space_group_type& group,
                                       atom_list_type& atoms);

// The structure as a magnetic CIF text on an open unit. The cell written is
// `cell` when the group's cell_given is set, else second_cell when given,
// else none. Occupancies are written per site (times multiplicity over the
// atom's multiplicity), B as U, moments only of atoms with a moment of at
// least 0.01.
void write_mcif(int32_t lun, const cell_type& cell, const magnetic_space_group_type& group,
                const atom_list_type& atoms, const cell_type* second_cell = nullptr);

}  // namespace vorx

#endif

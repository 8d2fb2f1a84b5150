// vorx/cell/atom_typedef.hpp: the records in which the library keeps atoms
// (atom, atom list, magnetic atom and list, atoms in the unit cell), their
// small operations, the atom-list report and the unformatted atom-list
// records.
//
// Texts are std::string holding the field's significant characters; their
// declared lengths (label 20, chem_symbol 2, ...) apply where a text is
// written to a record or a report. Arrays keep the field's size; a component
// numbered k in the records is element k-1 here. Anisotropic values are in
// the order 11, 22, 33, 12, 13, 23.
#ifndef VORX_CELL_ATOM_TYPEDEF_HPP
#define VORX_CELL_ATOM_TYPEDEF_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace vorx {

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

inline bool err_atmd = false;
inline std::string err_atmd_mess;

void init_err_atmd();

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// Declared lengths of the texts of an atom.
inline constexpr std::size_t atom_label_length = 20;
inline constexpr std::size_t atom_info_length = 40;

// What an atom and a magnetic atom both carry: the label and species, and
// after their positions the occupancy, the displacement parameters,
// charge, moment, species indices and the extra words, each value with its
// sigma, multiplier and refinement code.
struct atom_site_values {
  std::string label;          // 20 characters, 10 for a magnetic atom
  std::string chem_symbol;    // 2
  std::string scatt_symbol;   // 4, matched upper-cased against the species tables
  std::string wyckoff = ".";  // 1
  bool active = true;         // inactive atoms are skipped when the cell is expanded
  int32_t z = 0;
  float occ = 0.0f;
  float occ_sigma = 0.0f;
  float occ_multiplier = 0.0f;
  int32_t occ_code = 0;
  float biso = 0.0f;
  float biso_sigma = 0.0f;
  float biso_multiplier = 0.0f;
  int32_t biso_code = 0;
  std::string u_type = "none";         // "u_ij", "b_ij", "beta" or "none"; 4 characters
  std::string thermal_type = "isotr";  // "isotr" or "aniso"; 5 characters
  adp6 u{};
  adp6 u_sigma{};
  float u_equiv = 0.0f;
  adp6 u_multiplier{};
  std::array<int32_t, 6> u_code{};
  float charge = 0.0f;
  float moment = 0.0f;
  std::array<int32_t, 5> species_index{};
  int32_t extra_count = 0;
  std::array<float, 25> extra_real_1{};  // the first 10 travel with the atoms-in-cell record
  std::array<float, 25> extra_real_2{};  // left alone by init_matom_type
  std::array<int32_t, 25> extra_int{};   // left alone by init_matom_type

  friend bool operator==(const atom_site_values&, const atom_site_values&) = default;
};

// One atom. A default-constructed atom has the defaults init_atom_type sets.
struct atom_type : atom_site_values {
  int32_t mult = 0;
  vec3f x{};
  vec3f m_xyz{};
  vec3f x_sigma{};
  vec3f m_xyz_sigma{};
  vec3f x_multiplier{};
  vec3f m_xyz_multiplier{};
  vec3i x_code{};
  vec3i m_xyz_code{};
  std::string info = "None";  // 40 characters

  friend bool operator==(const atom_type&, const atom_type&) = default;
};

// natoms atoms in use; after allocate_atom_list it equals atoms.size().
struct atom_list_type {
  int32_t natoms = 0;
  std::vector<atom_type> atoms;
};

// The magnetic block of a magnetic atom, carried and cleared only.
struct matom_block_type {
  int32_t count = 0;
  std::array<int32_t, 12> words_1{};
  std::array<float, 180> reals_1{};
  std::array<int32_t, 36> ints_1{};
  std::array<float, 180> reals_2{};
  std::array<int32_t, 36> ints_2{};
  std::array<int32_t, 36> words_2{};
  std::array<int32_t, 12> words_3{};
  std::array<float, 432> reals_3{};
  std::array<int32_t, 144> ints_3{};
  std::string text = "none";  // 5 characters
  std::array<float, 25> reals_4{};
};

// One magnetic atom: the atom record without its moment vector, with a
// shorter label, ending in the magnetic block.
struct matom_type : atom_site_values {
  int32_t mult = 1;
  vec3f x{};
  vec3f x_sigma{};
  vec3f x_multiplier{};
  vec3i x_code{};
  std::string info;
  matom_block_type magnetic_block;
};

struct matom_list_type {
  int32_t natoms = 0;
  bool value_given = false;
  float value = 0.0f;
  vec3f direction{{0.0f, 0.0f, 1.0f}};
  std::vector<matom_type> atoms;
};

// Every position of every atom in the unit cell, with room for neighbour
// tables. Position i (from 0) is element i of each per-position array.
struct atoms_cell_type {
  int32_t count = 0;
  int32_t neighbour_capacity = 0;          // h: neighbours kept per position
  std::vector<std::string> labels;         // 20 characters, n
  std::vector<vec3f> xyz;                  // (3, n)
  std::vector<float> charge;               // n
  std::vector<float> moment;               // n
  std::vector<std::array<float, 10>> extra;  // (10, n)
  std::vector<int32_t> neighbour_count;    // n
  std::vector<int32_t> neighbour_table_1;  // (h, n), h fastest
  std::vector<int32_t> neighbour_table_2;  // (h, n)
  std::vector<float> neighbour_vectors;    // (3, h, n)
  std::vector<float> pair_values;          // n x h
  std::vector<std::string> pair_labels;    // 20 characters, n x h
};

// ---------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------

void init_atom_type(atom_type& atom);

// list holds n atoms at their defaults (none for n <= 0), natoms = n. When
// storage cannot be had: natoms 0 and, when given, *fail true.
void allocate_atom_list(int32_t n, atom_list_type& list, bool* fail = nullptr);
inline void allocate_atom_list(int32_t n, atom_list_type& list, bool& fail) { allocate_atom_list(n, list, &fail); }
// Releases the atoms; natoms keeps its value.
void deallocate_atom_list(atom_list_type& list);
// dest becomes an independent copy of source (empty, natoms 0, when storage
// cannot be had).
void copy_atom_list(const atom_list_type& source, atom_list_type& dest);

void init_matom_type(matom_type& atom);
void allocate_matom_list(int32_t n, matom_list_type& list, std::optional<float> value = std::nullopt,
                         std::optional<vec3f> direction = std::nullopt);
void deallocate_matom_list(matom_list_type& list);

// Room for nasu x mulg positions, cleared; the neighbour capacity follows
// from the largest distance of interest dmax (angstroms).
void allocate_atoms_cell(int32_t nasu, int32_t mulg, float dmax, atoms_cell_type& ac);
// Releases every array; count keeps its value.
void deallocate_atoms_cell(atoms_cell_type& ac);

// Positions of the record into the atoms of a list that already holds at
// least count atoms, and back into a record that already has room for
// natoms positions. Nothing is allocated. Clear err_atmd on entry; when the
// target (or the source's own arrays) lacks room, set it and change nothing.
void atoms_cell_to_list(const atoms_cell_type& ac, atom_list_type& list);
void atom_list_to_cell(const atom_list_type& list, atoms_cell_type& ac);

// u_equiv of every atom from its six u values, read as U.
void atom_uequi_list(const cell_type& cell, atom_list_type& list);

// The 8-character pair text of two labels: the part of each label before its
// first "_" (without one, its first four characters), four characters each.
std::string wrt_lab(std::string_view label1, std::string_view label2);
// The two labels, each with its "_", name the pair text either way round.
bool equiv_atm(std::string_view label1, std::string_view label2, std::string_view pair);

// ---------------------------------------------------------------------------
// Report
// ---------------------------------------------------------------------------

// The atom table at level 0, 1 or 2 (other levels: title only), then the
// displacement tensors of the "aniso" atoms in the three conventions; with a
// cell also the principal axes of each ellipsoid. unit absent: standard output.
void write_atom_list(const atom_list_type& list, std::optional<int32_t> level = std::nullopt,
                     std::optional<int32_t> unit = std::nullopt, const cell_type* cell = nullptr);

// ---------------------------------------------------------------------------
// Unformatted records
// ---------------------------------------------------------------------------

// Payload of one atom record, without its two 4-byte markers.
inline constexpr int atom_record_bytes = 599;

// A count record, then one record per atom. Returns the unit's status of the
// first failing write, 0 when all were written.
int write_bin_atom_list(const atom_list_type& list, int32_t unit);
// Rebuilds the list from what write_bin_atom_list wrote. The Wyckoff letter
// and the moment vectors are not stored and come back at their defaults.
// ok false on a read error, the end of the file, a negative count or when
// storage cannot be had.
void read_bin_atom_list(atom_list_type& list, int32_t unit, bool& ok);

}  // namespace vorx

#endif

// vorx/molecules/molecular_crystals.hpp: a crystal described as a cell, a
// space group, free atoms and rigid molecules. A molecule holds its atoms in
// one of four descriptions at a time (Cartesian "C", fractional "F",
// spherical "S", Z-matrix "Z"); the conversions switch between them, the
// readers take the molecule and free-atom blocks of a keyword file, and the
// atom lists hand molecules to the rest of the library.
//
// Conventions:
// - Atoms are numbered 1..natoms by their place in the per-atom arrays; the
//   arrays are std::vector, so atom k is element k - 1. A Z-matrix reference
//   (connectivity) names an earlier atom by its number, 0 meaning none.
// - Texts are held without trailing blanks, cut to their field widths
//   (name 80, labels 20, symbols 4).
// - The conversions take an optional output molecule (nullptr: convert in
//   place). A given output is emptied before any check; the work is done on a
//   copy, so a failure leaves the input as it was.
// - Failures set err_molec / err_molec_mess. Only the readers and
//   fix_reference clear the pair on entry; a caller chaining operations
//   clears it with init_err_molec first.
// - Angles are in degrees; coordinates, angles and matrices are 4-byte reals.
#ifndef VORX_MOLECULES_MOLECULAR_CRYSTALS_HPP
#define VORX_MOLECULES_MOLECULAR_CRYSTALS_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vorx/cell/atom_typedef.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace vorx {

inline bool err_molec = false;
inline std::string err_molec_mess;

inline constexpr std::size_t molecule_name_length = 80;
inline constexpr std::size_t molecule_label_length = 20;
inline constexpr std::size_t molecule_symbol_length = 4;

struct molecule_type {
  std::string name;
  int32_t natoms = 0;
  bool has_crystal_info = false;
  bool has_euler_matrix = false;
  bool has_zmatrix_connectivity = false;
  std::string orient_type;       // "E" Euler, "P" polar, blank unset
  std::string coordinates_type;  // "C", "F", "S", "Z", blank unset
  std::string tls_flags;         // position 1 "T", 2 "L", 3 "S" when given
  vec3f centre{};
  vec3f centre_codes{};
  vec3i centre_int_codes{};
  vec3f orient{};
  vec3f orient_codes{};
  vec3i orient_int_codes{};
  std::array<float, 6> t_tensor{};
  std::array<float, 6> t_codes{};
  std::array<int32_t, 6> t_int_codes{};
  std::array<float, 6> l_tensor{};
  std::array<float, 6> l_codes{};
  std::array<int32_t, 6> l_int_codes{};
  mat3f s_tensor{};
  mat3f s_codes{};
  mat3i s_int_codes{};
  mat3f euler_matrix{};

  // Per-atom arrays, natoms elements each (empty when natoms is 0).
  std::vector<std::string> atom_label;
  std::vector<std::string> atom_symbol;
  std::vector<int32_t> aux_int;
  std::vector<std::array<int32_t, 2>> aux_pair;
  std::vector<vec3f> coords;
  std::vector<vec3f> coord_codes;
  std::vector<vec3i> coord_int_codes;
  std::vector<float> biso;
  std::vector<float> biso_code;
  std::vector<int32_t> biso_int_code;
  std::vector<float> occ;
  std::vector<float> occ_code;
  std::vector<int32_t> occ_int_code;
  std::vector<int32_t> aux_count;
  std::vector<std::array<int32_t, 10>> aux_list1;
  std::vector<std::array<int32_t, 10>> aux_list2;
  std::vector<vec3i> connectivity;
};

struct molecular_crystal_type {
  int32_t n_free_atoms = 0;
  int32_t n_molecules = 0;
  cell_type cell{};
  space_group_type spg{};
  std::vector<atom_type> atoms;
  std::vector<molecule_type> molecules;
};

// ---- records
void init_err_molec();
// natoms absent or not positive: no per-atom arrays.
void init_molecule(molecule_type& molecule, std::optional<int32_t> natoms = std::nullopt);
void init_mol_crys(molecular_crystal_type& molcrys, std::optional<int32_t> n_free_atoms = std::nullopt,
                   std::optional<int32_t> n_molecules = std::nullopt);
// eu = Rz(p) Ry(theta) Rz(c); an upper-case "E" shifts p by +90 and c by -90.
void set_euler_matrix(std::string_view rep, float phi, float theta, float chi, mat3f& eu);

// ---- readers
// Reads the block starting at the first line from n_ini (1-based) whose
// first four characters are "MOLE"; n_ini returns as the last line examined.
void read_molecule_in_var(std::span<const std::string> lines, int32_t& n_ini, int32_t n_end, molecule_type& molecule);
void read_molecule_in_file(int32_t unit, molecule_type& molecule);
// The block "ATOM n" and its atom lines from an open formatted unit. atoms
// grows to hold the count announced.
void read_free_atoms(int32_t unit, std::vector<atom_type>& atoms, int32_t& count);
void write_free_atoms(std::span<const atom_type> atoms, int32_t count, std::optional<int32_t> unit = std::nullopt);

// ---- reports
void write_molecule(const molecule_type& molecule, std::optional<int32_t> unit = std::nullopt);
void write_molecular_crystal(const molecular_crystal_type& molcrys, std::optional<int32_t> unit = std::nullopt);

// ---- Cartesian, fractional and spherical coordinates
void cartesian_to_fractional(molecule_type& molecule, const cell_type& cell, molecule_type* out = nullptr);
void fractional_to_cartesian(molecule_type& molecule, const cell_type& cell, molecule_type* out = nullptr);
void cartesian_to_spherical(molecule_type& molecule, molecule_type* out = nullptr);
void spherical_to_cartesian(molecule_type& molecule, molecule_type* out = nullptr);
void fractional_to_spherical(molecule_type& molecule, const cell_type& cell, molecule_type* out = nullptr);
void spherical_to_fractional(molecule_type& molecule, const cell_type& cell, molecule_type* out = nullptr);

// ---- Z-matrix
void get_cartesian_from_z(const vec3f& z, vec3f& ri, const vec3f& rj, const vec3f& rk, const vec3f& rn);
void get_z_from_cartesian(vec3f& z, const vec3f& ri, const vec3f& rj, const vec3f& rk, const vec3f& rn);
void zmatrix_to_cartesian(molecule_type& molecule, molecule_type* out = nullptr);
void cartesian_to_zmatrix(molecule_type& molecule, molecule_type* out = nullptr, const cell_type* cell = nullptr,
                          std::optional<float> dmin = std::nullopt, std::optional<float> dmax = std::nullopt);
void fractional_to_zmatrix(molecule_type& molecule, const cell_type& cell, molecule_type* out = nullptr);
void zmatrix_to_fractional(molecule_type& molecule, const cell_type& cell, molecule_type* out = nullptr);
void spherical_to_zmatrix(molecule_type& molecule, molecule_type* out = nullptr, const cell_type* cell = nullptr);
void zmatrix_to_spherical(molecule_type& molecule, molecule_type* out = nullptr);

// ---- reference frame and connectivity
void fix_reference(molecule_type& molecule, molecule_type* out = nullptr, std::optional<int32_t> origin = std::nullopt,
                   std::optional<int32_t> x_axis = std::nullopt, std::optional<int32_t> xy_plane = std::nullopt);
// m, when given, receives the frame's axes as columns.
void fix_orient_cartesian(molecule_type& molecule, molecule_type* out = nullptr,
                          std::optional<int32_t> origin = std::nullopt, std::optional<int32_t> x_axis = std::nullopt,
                          std::optional<int32_t> xy_plane = std::nullopt, mat3f* m = nullptr);
void create_connectivity_cartesian(molecule_type& molecule, std::optional<float> dmin = std::nullopt,
                                   std::optional<float> dmax = std::nullopt);

// ---- empirical formulas; formula_len is the length of the caller's text
void empiric_formula_fatom(const atom_list_type& atoms, std::string& formula, float* formula_weight = nullptr,
                           std::size_t formula_len = 80);
void empiric_formula_molec(const molecule_type& molecule, std::string& formula, float* formula_weight = nullptr,
                           std::size_t formula_len = 80);
void empiric_formula_molcrys(const molecular_crystal_type& molcrys, std::string& formula,
                             float* formula_weight = nullptr, std::size_t formula_len = 80);

// ---- atom lists
void molec_to_atomlist(const molecule_type& molecule, atom_list_type& atoms,
                       std::optional<std::string_view> target_type = std::nullopt, const cell_type* cell = nullptr);
void molcrys_to_atomlist(const molecular_crystal_type& molcrys, atom_list_type& atoms);

}  // namespace vorx

#endif

// vorx/magnetic/magnetic_groups.hpp: the database of the 1651 magnetic space
// groups. Each group in the BNS setting (and, for black-white groups with
// anti-translations, also in the OG setting): labels, symbols, type,
// operators, lattice translations and the Wyckoff positions with their
// coordinate and moment parts. Loaded from
// $PARDOVIN/Databases/magnetic_data.txt, or from the binary copy
// magnetic_data.bin in the working directory; listed by group number.
//
//   magnetic_database.cpp  allocation and the text reader
//   magnetic_binary.cpp    the binary copy
//   magnetic_db_listing.cpp listings of one group
//
// Storage follows the file: every group holds exactly the operators, lattice
// vectors and sites it lists, so a loaded table takes a few megabytes rather
// than the capacity of the largest group times 1651. Indices of groups,
// operators, sites and positions are 1-based at the interface (the at()
// accessors); the vectors inside are 0-based.
#ifndef VORX_MAGNETIC_MAGNETIC_GROUPS_HPP
#define VORX_MAGNETIC_MAGNETIC_GROUPS_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorx/text_math/vecmat.hpp"

namespace vorx {

inline constexpr int32_t magnetic_group_total = 1651;
// Capacities of one group; a file that exceeds them is refused.
inline constexpr int32_t magnetic_max_operators = 96;
inline constexpr int32_t magnetic_max_lattice_vectors = 6;
inline constexpr int32_t magnetic_max_wyckoff_sites = 27;
inline constexpr int32_t magnetic_max_site_positions = 96;
inline constexpr std::size_t magg_message_length = 256;

// Field widths of the texts, in the file and in the binary copy.
inline constexpr std::size_t point_op_label_length = 8;
inline constexpr std::size_t point_op_xyz_length = 10;
inline constexpr std::size_t magnetic_nlabel_length = 12;
inline constexpr std::size_t magnetic_group_label_length = 14;

struct point_op_entry {
  std::string label;  // 8, trailing blanks dropped
  std::string xyz;    // 10
  mat3i matrix{};
};

// One operator: point-operator number, translation numerators over their
// denominator, time inversion (+1 or -1).
struct magnetic_op_entry {
  int32_t point_op = 0;
  std::array<int32_t, 3> trans{};
  int32_t trans_denom = 1;
  int32_t timeinv = 1;
  friend bool operator==(const magnetic_op_entry&, const magnetic_op_entry&) = default;
};

struct magnetic_lattice_entry {
  std::array<int32_t, 3> vector{};
  int32_t denom = 1;
  friend bool operator==(const magnetic_lattice_entry&, const magnetic_lattice_entry&) = default;
};

// One position of a Wyckoff site: constant part fract/fract_denom, the
// coordinate matrix and the moment matrix.
struct wyckoff_position_entry {
  std::array<int32_t, 3> fract{};
  int32_t fract_denom = 1;
  mat3i xyz{};
  mat3i mag{};
  friend bool operator==(const wyckoff_position_entry&, const wyckoff_position_entry&) = default;
};

struct wyckoff_site_entry {
  int32_t pos_count = 0;
  int32_t mult = 0;
  char label = ' ';
  std::vector<wyckoff_position_entry> bns;
  std::vector<wyckoff_position_entry> og;  // groups of type 4 only
  friend bool operator==(const wyckoff_site_entry&, const wyckoff_site_entry&) = default;
};

struct magnetic_group_entry {
  std::array<int32_t, 2> nlabelparts_bns{};
  std::string nlabel_bns;            // 12
  std::string spacegroup_label_bns;  // 14
  std::array<int32_t, 3> nlabelparts_og{};
  std::string nlabel_og;            // 12
  std::string spacegroup_label_og;  // 14
  int32_t magtype = 0;
  // BNS to OG transformation, type 4 only.
  mat3i bnsog_point_op{};
  std::array<int32_t, 3> bnsog_origin{};
  int32_t bnsog_origin_denom = 1;
  int32_t ops_count = 0;
  std::vector<magnetic_op_entry> ops_bns;
  std::vector<magnetic_op_entry> ops_og;
  int32_t lattice_bns_vectors_count = 0;
  std::vector<magnetic_lattice_entry> lattice_bns;
  int32_t lattice_og_vectors_count = 0;
  std::vector<magnetic_lattice_entry> lattice_og;
  int32_t wyckoff_site_count = 0;
  std::vector<wyckoff_site_entry> wyckoff;
  friend bool operator==(const magnetic_group_entry&, const magnetic_group_entry&) = default;
};

// ---- module state ---------------------------------------------------------

inline bool database_allocated = false;
inline bool err_magg = false;
inline std::string err_magg_mess;  // up to 256 characters


inline std::array<point_op_entry, 48> point_op_table;      // non-hexagonal
inline std::array<point_op_entry, 24> point_op_hex_table;  // hexagonal
inline std::vector<magnetic_group_entry> magnetic_group_table;  // 1651 once allocated

// Group num (1..1651) of an allocated table.
inline magnetic_group_entry& magnetic_group(int32_t num) { return magnetic_group_table[static_cast<std::size_t>(num - 1)]; }

// ---- the table by its items, indices from 1 as (position, site, group) ------

inline const std::string& point_op_label(int32_t n) { return point_op_table[static_cast<std::size_t>(n - 1)].label; }
inline const std::string& point_op_xyz(int32_t n) { return point_op_table[static_cast<std::size_t>(n - 1)].xyz; }
inline const mat3i& point_op_matrix(int32_t n) { return point_op_table[static_cast<std::size_t>(n - 1)].matrix; }
inline const std::string& point_op_hex_label(int32_t n) { return point_op_hex_table[static_cast<std::size_t>(n - 1)].label; }
inline const std::string& point_op_hex_xyz(int32_t n) { return point_op_hex_table[static_cast<std::size_t>(n - 1)].xyz; }
inline const mat3i& point_op_hex_matrix(int32_t n) { return point_op_hex_table[static_cast<std::size_t>(n - 1)].matrix; }

namespace magnetic_detail {
inline const magnetic_op_entry& op(bool og, int32_t l, int32_t k) {
  const auto& g = magnetic_group(k);
  return (og ? g.ops_og : g.ops_bns)[static_cast<std::size_t>(l - 1)];
}
inline const magnetic_lattice_entry& lattice(bool og, int32_t l, int32_t k) {
  const auto& g = magnetic_group(k);
  return (og ? g.lattice_og : g.lattice_bns)[static_cast<std::size_t>(l - 1)];
}
inline const wyckoff_site_entry& site(int32_t l, int32_t k) { return magnetic_group(k).wyckoff[static_cast<std::size_t>(l - 1)]; }
inline const wyckoff_position_entry& position(bool og, int32_t m, int32_t l, int32_t k) {
  const auto& s = site(l, k);
  return (og ? s.og : s.bns)[static_cast<std::size_t>(m - 1)];
}
}  // namespace magnetic_detail

inline int32_t ops_bns_point_op(int32_t l, int32_t k) { return magnetic_detail::op(false, l, k).point_op; }
inline const std::array<int32_t, 3>& ops_bns_trans(int32_t l, int32_t k) { return magnetic_detail::op(false, l, k).trans; }
inline int32_t ops_bns_trans_denom(int32_t l, int32_t k) { return magnetic_detail::op(false, l, k).trans_denom; }
inline int32_t ops_bns_timeinv(int32_t l, int32_t k) { return magnetic_detail::op(false, l, k).timeinv; }
inline int32_t ops_og_point_op(int32_t l, int32_t k) { return magnetic_detail::op(true, l, k).point_op; }
inline const std::array<int32_t, 3>& ops_og_trans(int32_t l, int32_t k) { return magnetic_detail::op(true, l, k).trans; }
inline int32_t ops_og_trans_denom(int32_t l, int32_t k) { return magnetic_detail::op(true, l, k).trans_denom; }
inline int32_t ops_og_timeinv(int32_t l, int32_t k) { return magnetic_detail::op(true, l, k).timeinv; }
inline const std::array<int32_t, 3>& lattice_bns_vectors(int32_t l, int32_t k) { return magnetic_detail::lattice(false, l, k).vector; }
inline int32_t lattice_bns_vectors_denom(int32_t l, int32_t k) { return magnetic_detail::lattice(false, l, k).denom; }
inline const std::array<int32_t, 3>& lattice_og_vectors(int32_t l, int32_t k) { return magnetic_detail::lattice(true, l, k).vector; }
inline int32_t lattice_og_vectors_denom(int32_t l, int32_t k) { return magnetic_detail::lattice(true, l, k).denom; }
inline int32_t wyckoff_pos_count(int32_t l, int32_t k) { return magnetic_detail::site(l, k).pos_count; }
inline int32_t wyckoff_mult(int32_t l, int32_t k) { return magnetic_detail::site(l, k).mult; }
inline char wyckoff_label(int32_t l, int32_t k) { return magnetic_detail::site(l, k).label; }
inline const std::array<int32_t, 3>& wyckoff_bns_fract(int32_t m, int32_t l, int32_t k) { return magnetic_detail::position(false, m, l, k).fract; }
inline int32_t wyckoff_bns_fract_denom(int32_t m, int32_t l, int32_t k) { return magnetic_detail::position(false, m, l, k).fract_denom; }
inline const mat3i& wyckoff_bns_xyz(int32_t m, int32_t l, int32_t k) { return magnetic_detail::position(false, m, l, k).xyz; }
inline const mat3i& wyckoff_bns_mag(int32_t m, int32_t l, int32_t k) { return magnetic_detail::position(false, m, l, k).mag; }
inline const std::array<int32_t, 3>& wyckoff_og_fract(int32_t m, int32_t l, int32_t k) { return magnetic_detail::position(true, m, l, k).fract; }
inline int32_t wyckoff_og_fract_denom(int32_t m, int32_t l, int32_t k) { return magnetic_detail::position(true, m, l, k).fract_denom; }
inline const mat3i& wyckoff_og_xyz(int32_t m, int32_t l, int32_t k) { return magnetic_detail::position(true, m, l, k).xyz; }
inline const mat3i& wyckoff_og_mag(int32_t m, int32_t l, int32_t k) { return magnetic_detail::position(true, m, l, k).mag; }

// ---- lifecycle ------------------------------------------------------------

// Once: the table of 1651 empty groups. A second call does nothing.
void allocate_database();
// Back to no table; nothing happens without one.
void deallocate_database();

// The path of the text file from PARDOVIN (a closing "/" or not), empty when
// the variable is unset or blank.
std::string magnetic_data_path();

// Loads magnetic_data.txt. Clears err_magg first; failures: PARDOVIN unset
// (three lines), " Error opening the data base: " + path, wrong numbering of
// the point operators, a file of fewer or more than the 1651 group records,
// and (with the line number) a file that ends inside a record, a value of
// the wrong kind or a count beyond the capacities. Text after the last
// record that is no group record is no part of the table.
void read_magnetic_data();

// The binary copy magnetic_data.bin in the working directory: the same
// items in the order of the text file, native 32-bit integers and fixed-width
// blank-padded texts. Reading expects an allocated table. Neither touches
// err_magg on success; an open, read or write that fails, a stream that ends
// early or counts beyond the capacities set it.
void write_magnetic_binary();
void read_magnetic_binary();

// ---- listings of one group of a loaded table (num in 1..1651) -------------

// Readable description: header, operators as Seitz symbols, lattice
// translations and Wyckoff positions; for type 4 both descriptions and the
// transformation between them. With `lun` given (its presence, not its
// value) the lattice and position lists come one per line. With a setting
// matrix and origin both given, only the Wyckoff positions, transformed to
// that setting (forward_setting false: the setting leads back to the
// standard). og_or_bns "OG" lists the OG positions of a type-4 group. mcif
// writes the Wyckoff position texts in the magnetic-CIF form.
struct magnetic_listing_setting {
  mat3f setting_mat{};
  vec3f orig{};
  bool forward_setting = true;
};
void write_magnetic_data(int32_t num, std::optional<int32_t> lun = {},
                         const std::optional<magnetic_listing_setting>& setting = {},
                         std::optional<std::string_view> og_or_bns = {}, bool mcif = false);

// The same items one per line without titles, always BNS then (type 4) OG.
void write_magnetic_data_ascii(int32_t num, int32_t lun);
// The same items as records of a sequential unformatted unit.
void write_magnetic_data_binary(int32_t num, int32_t lun);

}  // namespace vorx

#endif

// vorx/geometry/sigma_outputs.hpp: the two optional texts of the distance and
// angle calculation with standard deviations: the restraints file and the
// CIF geometry block. Internal to vorx/geometry; calc_dist_angle_sigma feeds
// them each neighbour and each angle triple in the order it finds them.
#ifndef VORX_GEOMETRY_SIGMA_OUTPUTS_HPP
#define VORX_GEOMETRY_SIGMA_OUTPUTS_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/vecmat.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace vorx::detail {

// One accepted angle triple around a central atom: the first neighbour j and
// the second neighbour k, each with its operator number and whole-cell
// translation; ang1 at the central atom, ang2 at k, ang3 at j.
struct angle_triple {
  std::string_view label;  // central atom, as in the atom list
  std::string_view nam;    // padded labels (6 characters)
  std::string_view nam1;
  std::string_view nam2;
  int32_t op_j = 0, op_k = 0;
  vec3f trans_j{}, trans_k{};
  float ang1 = 0, ang2 = 0, ang3 = 0;
  float sig1 = 0, sig2 = 0, sig3 = 0;
};

// "_op" and, for a translation other than zero, "." and one digit nint(t)+5
// per component; blank for operator 1 without translation and for op <= 0.
std::string symmetry_code(int32_t op, const vec3f& t);

// Candidate distance and angle restraints, kept once each, and help lines.
class restraints_writer {
 public:
  // Opens the file on the unit and writes its header; false when it cannot be opened.
  bool start(int32_t unit, std::string_view file, const space_group_type& spg, float restr_dmax, float restr_amin);
  void distance(std::string_view label_i, std::string_view label_k, int32_t op, const vec3f& trans, float dd,
                float sdd);
  void angle_header(std::string_view label_i);
  void angle(const angle_triple& t);
  // The summary and the buffered lines, then the file is put in place:
  // false when it could not be written whole (an older file then stays).
  bool finish();
  // Closes the file without its summary: what was written so far stays.
  bool abandon();

 private:
  void store_angle_line(const std::string& line, bool unchecked);

  int32_t unit_ = -1;
  whole_file_writer file_;
  const space_group_type* spg_ = nullptr;
  float dmax_ = 0.0f, amin_ = 0.0f;
  int32_t identity_index_ = 1;
  std::vector<int32_t> itnum_;
  std::vector<std::string> restr_lines, dfix_lines, afix_lines;
};

// The symmetry part of a CIF data block and its bond and angle loops.
class cif_writer {
 public:
  void start(int32_t unit, const space_group_type& spg);
  void bond(std::string_view label_i, std::string_view label_k, int32_t op, const vec3f& trans, float dd, float sdd);
  void angle(const angle_triple& t);
  void finish();

 private:
  int32_t unit_ = -1;
  std::vector<std::string> cif_bond_lines, cif_angle_lines;
};

}  // namespace vorx::detail

#endif

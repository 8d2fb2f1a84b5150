// vorx/symmetry/magnetic_operators.cpp: the reset of the magnetic group
// record and the text forms of magnetic operators.
#include <string>

#include "vorx/symmetry/magnetic_symmetry.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// The integer of a list-directed read of one item: an optional sign and
// digits up to a blank, a comma or a slash.
bool list_integer(std::string_view s, int& v) {
  s = trim_both(s);
  std::size_t e = 0;
  while (e < s.size() && s[e] != ' ' && s[e] != ',' && s[e] != '/') ++e;
  s = s.substr(0, e);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.size() > 9) return false;
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = 10 * n + (c - '0');
  }
  v = negative ? -n : n;
  return true;
}

// Fills empty rows of an operator text with "0": a leading comma, a
// trailing one, and the first ",," inside.
void fill_empty_rows(std::string& s) {
  s = std::string(trim_right(s));
  if (!s.empty() && s.front() == ',') s.insert(0, 1, '0');
  if (!s.empty() && s.back() == ',') s.push_back('0');
  if (const std::size_t p = s.find(",,"); p != std::string::npos) s.insert(p + 1, 1, '0');
  std::erase(s, ' ');
}

}  // namespace

void init_magnetic_space_group_type(magnetic_space_group_type& group) {
  group.shubnikov_number = 0;
  group.bns_number.clear();
  group.og_number.clear();
  group.bns_symbol.clear();
  group.og_symbol.clear();
  group.group_type = 0;
  group.parent_number = 0;
  group.parent_symbol.clear();
  group.standard_setting = false;
  group.mxmymz_notation = true;
  group.cell_given = false;
  group.constraints_given = false;
  group.transform_to_parent.clear();
  group.transform_from_parent.clear();
  group.transform_to_standard.clear();
  group.transform_from_standard.clear();
  group.multiplicity = 0;
  group.spare_count = 0;
  group.kvector_count = 0;
}

void read_msymm(std::string_view text, mat3i& rotation, int& time_inversion, bool check) {
  init_err_symm();
  const std::string passed(text);
  const auto fail = [&](std::string_view why) { symm_fail(std::string(why) + passed); };

  std::string work = l_case(trim_both(text));
  const std::size_t last_comma = work.rfind(',');
  int ti = 0;
  if (!list_integer(last_comma == std::string::npos ? std::string_view(work) : std::string_view(work).substr(last_comma + 1), ti))
    ti = 0;
  time_inversion = ti;
  rotation = mat3i{};

  // The rows stand before the last comma, after a keyword when there is one.
  const std::size_t end = last_comma == std::string::npos ? 0 : last_comma;  // one past the last character
  std::size_t start = 0;
  if (work.rfind("msym", 0) == 0 || work.rfind("dsym", 0) == 0) start = 5;

  for (int i = 0; i < 3; ++i) {
    if (start >= end) {
      fail(" Blank operator field ");
      return;
    }
    int sign = 1;
    bool empty = true;
    bool separated = false;
    std::size_t q = start;
    for (; q < end; ++q) {
      const char c = work[q];
      if (c == ' ') continue;
      if (c == ',' || c == '*') {
        separated = true;
        break;
      }
      if (c == '+' || c == '-') {
        sign = c == '+' ? 1 : -1;
        empty = false;
      } else if (c == 'u' || c == 'v' || c == 'w') {
        rotation(i, c - 'u') = sign;
        sign = 1;
        empty = false;
      } else {
        symm_fail(std::string(" Invalid character... ") + c + " in Sym. Op.");
        return;
      }
    }
    if (empty) {
      fail(" Blank operator field ");
      return;
    }
    // A part that ends inside a row gives that row again to the next ones.
    if (separated) start = q + 1;
  }
  if (check && determ_a_i(rotation) == 0) fail(" The above operator is wrong ");
}

std::string get_magmatsymb(std::string_view text, bool as_moments, std::size_t length) {
  std::string out;
  for (char c : trim_right(text)) {
    if (c == ' ') continue;
    if (c == 'x') out += as_moments ? "mx" : "u";
    else if (c == 'y') out += as_moments ? "my" : "v";
    else if (c == 'z') out += as_moments ? "mz" : "w";
    else out += c;
  }
  if (out.size() > length) out.resize(length);
  return out;
}

void decodmatmag(const mat3i& matrix, std::string& text) {
  init_err_symm();
  text.clear();
  for (const int s : {1, -1}) {
    for (int j = 1; j <= mod6_count; ++j) {
      mat3i r = mod6(j);
      for (int32_t& e : r.a) e *= s;
      if (r != matrix) continue;
      // Rows 1-24 of the table follow the cubic rotations, 25-48 their
      // negatives, 49-60 the hexagonal ones and 61-72 their negatives. A
      // rotation only the hexagonal frame has is named from its rows
      // whatever the frame flag says: its action on a moment is the same.
      const int row = j <= 24 ? (s > 0 ? j : 24 + j) : (s > 0 ? 24 + j : 36 + j);
      text = std::string(magmat(row));
      return;
    }
  }
  symm_fail(" Try to re-write your S.O. using a rotational part identical to a S.O. of the space group P m -3 m or P 6/m m m");
}

void get_shubnikov_operator_symbol(const mat3i& rotation, const mat3i& magnetic_rotation, const vec3f& translation,
                                   std::string& text, bool notation, int* time_inversion, std::size_t length) {
  std::string xyz = get_symsymbi(rotation, translation, 40);
  std::string uvw = get_symsymbi(magnetic_rotation, vec3f{}, 40);
  for (char& c : uvw) {
    if (c == 'x') c = 'u';
    else if (c == 'y') c = 'v';
    else if (c == 'z') c = 'w';
  }
  fill_empty_rows(xyz);
  fill_empty_rows(uvw);

  const int d = determ_a_i(rotation);
  bool keeps_time = true;
  for (int q = 0; q < 9; ++q)
    if (magnetic_rotation.a[q] != d * rotation.a[q]) keeps_time = false;
  const char* ti = keeps_time ? "+1" : "-1";

  if (!notation) {
    text = "(" + xyz + ";" + uvw + ")";
  } else {
    std::string moments;
    for (char c : uvw) {
      if (c == 'u') moments += "mx";
      else if (c == 'v') moments += "my";
      else if (c == 'w') moments += "mz";
      else moments += c;
    }
    text = xyz + " " + moments + " " + ti;
  }
  if (text.size() > length) text.resize(length);
  if (time_inversion) *time_inversion = keeps_time ? 1 : -1;
}

}  // namespace vorx

// vorx/symmetry/laue_class.cpp: the kind of a rotation, its place among the
// reference rotations of m-3m and 6/mmm, the crystal system of a set of
// rotations, the Laue class and point group of a group, and the number and
// text look-ups of the Laue-class and point-group tables.
#include <algorithm>
#include <array>

#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace {

// Kinds are indexed kind + 6 (kinds -6 .. 6).
struct kind_counts {
  std::array<int, 13> n{};
  int& operator[](int kind) { return n[static_cast<std::size_t>(kind + 6)]; }
};

int kind_of(int trace, int det) {
  if (det == 1) {
    switch (trace) {
      case 2: return 6;
      case 1: return 4;
      case 0: return 3;
      case -1: return 2;
      case 3: return 1;
      default: return 0;
    }
  }
  if (det == -1) {
    switch (trace) {
      case 1: return -2;
      case 0: return -3;
      case -1: return -4;
      case -2: return -6;
      case -3: return -1;
      default: return 0;
    }
  }
  return 0;
}

std::string_view cut5(std::string_view s) { return trim_right(s.substr(0, 5)); }

// The reference row of a rotation in the hexagonal (25..36) or cubic (1..24)
// part of mod6: r for the rotation of row r, and for minus row r, r - 12
// (hexagonal) or r + 24 (cubic), so a mirror has its own number.
int reference_row(const mat3i& r, bool hexagonal_part) {
  int k = 0;
  if (hexagonal_part)
    searchop(r, 25, 36, k);
  else
    searchop(r, 1, 24, k);
  if (k >= 0) return k;
  return hexagonal_part ? -k - 12 : -k + 24;
}

// Some two-fold of the first n operators is one of the rows `twofolds`, or
// some mirror one of `mirrors` (numbered as reference_row gives them). The
// orientation of a point group is a property of the whole group, not of
// whichever of its two-folds or mirrors happens to come first.
bool any_in_family(const space_group_type& spg, int n, bool hexagonal_part, std::initializer_list<int> twofolds,
                   std::initializer_list<int> mirrors) {
  for (int k = 0; k < n; ++k) {
    const mat3i& r = spg.operators[static_cast<std::size_t>(k)].rotation;
    const int kind = axes_rotation(r);
    if (kind != 2 && kind != -2) continue;
    const int row = reference_row(r, hexagonal_part);
    const auto& family = kind == 2 ? twofolds : mirrors;
    if (std::find(family.begin(), family.end(), row) != family.end()) return true;
  }
  return false;
}

int table_number(std::string_view text, int count, std::string_view (*table)(int)) {
  std::size_t b = 0;
  while (b < text.size() && text[b] == ' ') ++b;
  const std::string_view want = cut5(text.substr(b));
  for (int k = 1; k <= count; ++k)
    if (cut5(table(k)) == want) return k;
  return 0;
}

}  // namespace

int axes_rotation(const mat3i& r) { return kind_of(trace_i(r), determ_a_i(r)); }

void searchop(const mat3i& r, int first, int last, int& result) {
  init_err_symm();
  result = 0;
  for (int k = first; k <= last; ++k)
    if (r == mod6(k)) {
      result = k;
      return;
    }
  for (int k = first; k <= last; ++k)
    if (r == -mod6(k)) {
      result = -k;
      return;
    }
  std::string why = " Try to re-write your S.O. using a rotational part";
  if (first == 1 && last == 24)
    why += " identical to a S.O. of the space group P m -3 m";
  else if (first == 25 && last == 36)
    why += " identical to a S.O. of the space group P 6/m m m";
  else
    why += " identical to a S.O. of the space group P m -3 m or P 6/m m m";
  symm_fail(why);
}

void get_crystal_system_r_op(int n, std::span<const mat3i> rotations, int& system, char& code) {
  kind_counts c;
  const int m = std::min<int>(n, static_cast<int>(rotations.size()));
  for (int k = 0; k < m; ++k) {
    const int kind = axes_rotation(rotations[static_cast<std::size_t>(k)]);
    if (kind == 0) {
      symm_fail(" Axes rotation wrong");
      return;
    }
    ++c[kind];
  }
  if (c[3] + c[-3] == 8)
    system = 7, code = 'c';
  else if (c[6] + c[-6] == 2)
    system = 6, code = 'h';
  else if (c[3] + c[-3] == 2)
    system = 5, code = 'h';
  else if (c[4] + c[-4] == 2)
    system = 4, code = 't';
  else if (c[2] + c[-2] == 3)
    system = 3, code = 'o';
  else if (c[2] + c[-2] == 1)
    system = 2, code = 'm';
  else
    system = 1, code = 'a';
}

void get_crystal_system_r_st(int n, std::span<const std::string> texts, int& system, char& code) {
  const int m = std::max(0, std::min<int>(n, static_cast<int>(texts.size())));
  std::vector<mat3i> rotations(static_cast<std::size_t>(m));
  for (int k = 0; k < m; ++k) read_xsym(texts[static_cast<std::size_t>(k)], 1, rotations[static_cast<std::size_t>(k)]);
  get_crystal_system_r_op(m, rotations, system, code);
}

void get_laue_pg(const space_group_type& spg, std::string& laue, std::string& point_group) {
  laue.assign(1, ' ');
  point_group.assign(1, ' ');
  init_err_symm();
  const int n = std::min<int>(spg.reduced_op_count, static_cast<int>(spg.operators.size()));
  if (n <= 0) {
    symm_fail(" No symmetry operators are given");
    return;
  }
  kind_counts c;
  int total = 0;
  for (int k = 0; k < n; ++k) {
    const int kind = axes_rotation(spg.operators[static_cast<std::size_t>(k)].rotation);
    if (kind == 0) {
      symm_fail(" Rotation Not Determined");
      return;
    }
    ++c[kind];
    ++total;
  }
  const bool acentric = spg.centre_flag == 1;
  // Writes the result: the point group for an acentric group, the Laue class
  // for both.
  const auto put = [&](std::string_view lc, std::string_view acentric_pg) {
    laue = std::string(lc);
    point_group = std::string(acentric ? acentric_pg : lc);
  };

  if (c[3] + c[-3] == 8) {
    if (total == 12) {
      put("m-3", "23");
    } else if (total == 24) {
      std::string_view pg = " ";
      if (c[4] == 6) pg = "432";
      if (c[-4] == 6) pg = "-43m";
      put("m-3m", pg);
    }
  } else if (c[6] + c[-6] == 2) {
    if (total == 6) {
      std::string_view pg = " ";
      if (c[6] == 2) pg = "6";
      if (c[-6] == 2) pg = "-6";
      put("6/m", pg);
    } else if (total == 12) {
      std::string_view pg = " ";
      // -62m: two-folds along a, b, a+b (rows 31-33), mirrors across the
      // [1-10] directions (minus rows 34-36).
      if (acentric && c[-6] == 2) pg = any_in_family(spg, n, true, {31, 32, 33}, {22, 23, 24}) ? "-62m" : "-6m2";
      if (c[6] == 2 && c[2] == 7) pg = "622";
      if (c[6] == 2 && c[-2] == 6) pg = "6mm";
      put("6/mmm", pg);
    }
  } else if (c[3] + c[-3] == 2) {
    if (total == 3) {
      put("-3", "3");
    } else if (total == 6 && !spg.hexagonal) {
      std::string_view pg = " ";
      if (c[2] == 3) pg = "32";
      if (c[-2] == 3) pg = "3m";
      put("-3m", pg);
    } else if (total == 6) {
      // On hexagonal axes the 312 / 31m orientation has its two-folds along
      // the [1-10] directions (rows 34-36) and its mirrors across them.
      const bool family_31m = any_in_family(spg, n, true, {34, 35, 36}, {22, 23, 24});
      if (acentric) {
        std::string_view lc = " ", pg = " ";
        if (c[2] == 3) lc = family_31m ? "-31m" : "-3m", pg = family_31m ? "312" : "32";
        if (c[-2] == 3) lc = family_31m ? "-31m" : "-3m", pg = family_31m ? "31m" : "3m";
        laue = std::string(lc);
        point_group = std::string(pg);
      } else {
        put(family_31m ? "-31m" : "-3m", "");
      }
    }
  } else if (c[4] + c[-4] == 2) {
    if (total == 4) {
      std::string_view pg = " ";
      if (c[4] == 2) pg = "4";
      if (c[-4] == 2) pg = "-4";
      put("4/m", pg);
    } else if (total == 8) {
      std::string_view pg = " ";
      // -4m2: mirrors across a and b (minus rows 3, 4), two-folds along
      // [110] and [1-10] (rows 13, 14).
      if (acentric && c[-4] == 2) pg = any_in_family(spg, n, false, {13, 14}, {27, 28}) ? "-4m2" : "-42m";
      if (c[4] == 2 && c[2] == 5) pg = "422";
      if (c[4] == 2 && c[-2] == 4) pg = "4mm";
      put("4/mmm", pg);
    }
  } else if (c[2] + c[-2] == 3) {
    std::string_view pg = " ";
    if (c[2] == 3) pg = "222";
    if (acentric && c[-2] == 2) {
      pg = "mm2";
      for (int k = 0; k < n; ++k) {
        const mat3i& r = spg.operators[static_cast<std::size_t>(k)].rotation;
        if (axes_rotation(r) != 2) continue;
        const int row = reference_row(r, false);
        if (row == 4) pg = "2mm";
        if (row == 3) pg = "m2m";
        break;
      }
    }
    put("mmm", pg);
  } else if (c[2] + c[-2] == 1) {
    std::string_view pg = " ";
    if (c[2] == 1) pg = "2";
    if (c[-2] == 1) pg = "m";
    put("2/m", pg);
  } else if (total == 1) {
    put("-1", "1");
  }
}

bool is_hexa(int n, std::span<const mat3i> rotations) {
  const int m = std::min<int>(n, static_cast<int>(rotations.size()));
  for (int k = 1; k < m; ++k) {
    const mat3i& r = rotations[static_cast<std::size_t>(k)];
    for (int j = 0; j < 2; ++j) {
      int s = 0;
      for (int i = 0; i < 3; ++i) s += std::abs(r(i, j));
      if (s > 1) return true;
    }
  }
  return false;
}

void get_laue_str(int n, std::string& text) {
  init_err_symm();
  if (n < 1 || n > 16) {
    symm_fail(" Laue Number Incorrect");
    return;
  }
  text = std::string(cut5(laue_class(n)));
}

void get_pointgroup_str(int n, std::string& text) {
  init_err_symm();
  if (n < 1 || n > 41) {
    symm_fail(" Point Group Number Incorrect");
    return;
  }
  text = std::string(cut5(point_group(n)));
}

int get_laue_num(std::string_view text) {
  const int k = table_number(text, laue_class_count, &laue_class);
  if (k == 15) return 13;
  if (k == 16) return 14;
  return k;
}

int get_pointgroup_num(std::string_view text) {
  const int k = table_number(text, point_group_count, &point_group);
  if (k == 40) return 36;
  if (k == 41) return 39;
  if (k == 42) return 23;
  return k;
}

}  // namespace vorx

// vorx/symmetry/hall_from_generators.cpp: get_hallsymb_from_gener, the Hall
// symbol of a group known only by its operators. The operators are matched
// against the rotation matrices of Hall's notation, at most four are chosen
// as generators in the order the notation writes them, and the symbol is
// looked up among the tabulated settings; a setting the symbol does not find
// (its tabulated symbol carries an origin vector, or names other generators)
// is found by comparing the group's operators with those of the table's
// groups (group_identity.cpp).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "vorx/symmetry/group_closure.hpp"
#include "vorx/symmetry/hall_matrices.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

using namespace hall;
constexpr mat3i z_1 = x_1;

// The candidates for a generator: every Hall matrix but the identity.
constexpr std::array<mat3i, 19> catalogue = {x_2, y_2,  z_2,  x_3,  y_3,   z_3,   x_4,   y_4,   z_4,  x_6,
                                             y_6, z_6, x_2p, y_2p, z_2p, x_2pp, y_2pp, z_2pp, xyz_3};

constexpr char prime = '\'';
constexpr char double_prime = '"';

// Translation letters and their vectors in twelfths; the digits after them
// are the screw components, written by their own rule.
constexpr std::string_view traslacion = "NABCDUVW12345";
constexpr int tras_val[8][3] = {{6, 6, 6}, {6, 0, 0}, {0, 6, 0}, {0, 0, 6}, {3, 3, 3}, {3, 0, 0}, {0, 3, 0}, {0, 0, 3}};

struct hall_generator {
  int order = 0;
  char axis_char = ' ';
  char axis2 = ' ';
  std::string translation_symbols;  // at most 3 characters
};

int mod12(int v) {
  const int m = v % 12;
  return m < 0 ? m + 12 : m;
}

// Centring vectors of a lattice letter, in twelfths.
int centring_twelfths(char letter, int (&c)[3][3]) {
  const auto set = [&c](int k, int a, int b, int d) { c[k][0] = a, c[k][1] = b, c[k][2] = d; };
  switch (letter) {
    case 'A': set(0, 0, 6, 6); return 1;
    case 'B': set(0, 6, 0, 6); return 1;
    case 'C': set(0, 6, 6, 0); return 1;
    case 'I': set(0, 6, 6, 6); return 1;
    case 'R': set(0, 8, 4, 4), set(1, 4, 8, 8); return 2;
    case 'F': set(0, 6, 6, 0), set(1, 6, 0, 6), set(2, 0, 6, 6); return 3;
    default: return 0;
  }
}

// Brings the translation towards the origin by the centring vectors of the
// lattice, each tried on the translation in hand.
void reduce_by_centring(char letter, int (&tt)[3]) {
  int c[3][3];
  const int nc = centring_twelfths(letter, c);
  for (int k = 0; k < nc; ++k) {
    int cand[3];
    for (int j = 0; j < 3; ++j) cand[j] = mod12(tt[j] - c[k][j] + 48);
    if (cand[0] + cand[1] + cand[2] < tt[0] + tt[1] + tt[2])
      for (int j = 0; j < 3; ++j) tt[j] = cand[j];
  }
}

// The translation written as letters N A B C D U V W: at most three passes,
// each taking the first letter whose vector leaves no negative component.
void write_letters(int (&tt)[3], std::string& tras) {
  for (int pass = 0; pass < 3; ++pass) {
    if (tt[0] == 0 && tt[1] == 0 && tt[2] == 0) return;
    for (int l = 0; l < 8; ++l) {
      if (tt[0] >= tras_val[l][0] && tt[1] >= tras_val[l][1] && tt[2] >= tras_val[l][2]) {
        if (tras.size() < 3) tras += static_cast<char>(traslacion[static_cast<std::size_t>(l)] - 'A' + 'a');
        for (int j = 0; j < 3; ++j) tt[j] -= tras_val[l][j];
        break;
      }
    }
  }
}

// The axis of a rotation of signed order o among Hall's matrices (or their
// negatives for an improper o); blank when it is none of them.
void find_axis(int o, const mat3i& rot, char& axis, char& axis2) {
  axis = ' ';
  axis2 = ' ';
  const mat3i r = o < 0 ? -rot : rot;
  switch (std::abs(o)) {
    case 6:
      if (r == x_6) axis = 'x';
      else if (r == y_6) axis = 'y';
      else if (r == z_6) axis = 'z';
      break;
    case 4:
      if (r == x_4) axis = 'x';
      else if (r == y_4) axis = 'y';
      else if (r == z_4) axis = 'z';
      break;
    case 3:
      if (r == x_3) axis = 'x';
      else if (r == y_3) axis = 'y';
      else if (r == z_3) axis = 'z';
      else if (r == xyz_3) axis = '*';
      break;
    case 2:
      if (r == x_2) axis = 'x';
      else if (r == y_2) axis = 'y';
      else if (r == z_2) axis = 'z';
      else if (r == x_2p) axis = prime, axis2 = 'x';
      else if (r == y_2p) axis = prime, axis2 = 'y';
      else if (r == z_2p) axis = prime, axis2 = 'z';
      else if (r == x_2pp) axis = double_prime, axis2 = 'x';
      else if (r == y_2pp) axis = double_prime, axis2 = 'y';
      else if (r == z_2pp) axis = double_prime, axis2 = 'z';
      break;
    case 1:
      if (r == z_1) axis = 'z';
      break;
    default:
      break;
  }
}

bool same_text_nocase(std::string_view a, std::string_view b, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    char x = i < a.size() ? a[i] : ' ';
    char y = i < b.size() ? b[i] : ' ';
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

void set_row_fields(int row, space_group_type& spg) {
  if (spgr_info.empty()) set_spgr_info();
  const spacegroup_setting_row_type& r = spgr_info_row(row);
  spg.number = r.it_number;
  spg.hm_symbol = cut(r.hm_symbol, hm_symbol_length);
  spg.hall_symbol = cut(r.hall_symbol, hall_symbol_length);
  // The table look-ups clear the pair, which the callers keep.
  const bool err = err_symm;
  const std::string mess = err_symm_mess;
  get_laue_str(r.laue_index, spg.laue_symbol);
  get_pointgroup_str(r.pg_index, spg.point_group_symbol);
  err_symm = err;
  err_symm_mess = mess;
  spg.table_setting = cut(r.setting_code, table_setting_length);
  for (int i = 0; i < 3; ++i) {
    spg.asymmetric_unit[0][i] = static_cast<float>(r.asu_limits[static_cast<std::size_t>(i)]) / 24.0f;
    spg.asymmetric_unit[1][i] = static_cast<float>(r.asu_limits[static_cast<std::size_t>(i + 3)]) / 24.0f;
  }
}

void get_hallsymb_from_gener(space_group_type& spg, std::string* hall) {
  if (spgr_info.empty()) set_spgr_info();
  const int nops = std::clamp(spg.reduced_op_count, 0, static_cast<int>(spg.operators.size()));
  const char letter = spg.lattice_letter;

  // Step 1: work copies of the reduced set.
  std::vector<mat3i> ss(static_cast<std::size_t>(nops));
  std::vector<vec3f> ts(static_cast<std::size_t>(nops));
  for (int i = 0; i < nops; ++i) {
    ss[static_cast<std::size_t>(i)] = spg.operators[static_cast<std::size_t>(i)].rotation;
    ts[static_cast<std::size_t>(i)] = spg.operators[static_cast<std::size_t>(i)].translation;
  }
  std::array<hall_generator, 5> generador;
  int g = 0;

  // Step 2: the lattice part.
  std::string symbol = spg.centre_flag == 2 ? std::string("-") + letter : std::string(1, letter);

  // Step 3: an inversion off the origin is a generator of its own.
  if (spg.centre_flag == 0) {
    int tt[3];
    for (int j = 0; j < 3; ++j) tt[j] = static_cast<int>(std::lround(24.0f * spg.centre_coords[j]));
    reduce_by_centring(letter, tt);
    std::string tras;
    write_letters(tt, tras);
    generador[0] = {-1, 'z', ' ', tras};
    g = 1;
  }

  // Step 4: only the catalogued matrices and their negatives are candidates.
  for (mat3i& r : ss) {
    bool listed = false;
    for (const mat3i& c : catalogue)
      if (r == c || r == -c) {
        listed = true;
        break;
      }
    if (!listed) r = mat3i{};
  }

  // Step 5: candidates by falling order of rotation.
  const auto abs_order = [](const mat3i& r) { return std::abs(axes_rotation(r)); };
  int placed = 0;
  for (int k = 6; k >= 1; --k) {
    for (int p = 0; p < nops; ++p) {
      const mat3i& r = ss[static_cast<std::size_t>(p)];
      if (r == mat3i{} || abs_order(r) != k) continue;
      std::swap(ss[static_cast<std::size_t>(p)], ss[static_cast<std::size_t>(placed)]);
      std::swap(ts[static_cast<std::size_t>(p)], ts[static_cast<std::size_t>(placed)]);
      ++placed;
    }
  }
  const int n = placed;
  if (n == 0) {
    // Only the identity: P 1 or -P 1.
    generador[static_cast<std::size_t>(g++)] = {1, 'z', ' ', ""};
  }
  std::array<int, 7> norden{};
  for (int p = 0; p < n; ++p) ++norden[static_cast<std::size_t>(abs_order(ss[static_cast<std::size_t>(p)]))];
  // With a six-fold axis the three-folds are its powers.
  if (norden[6] != 0) norden[3] = 0;

  // Step 6: classify each candidate and choose the generators.
  const auto add = [&](int o, char axis, char axis2, const std::string& tras) {
    if (g == 4) return false;
    generador[static_cast<std::size_t>(g++)] = {o, axis, axis2, tras};
    return true;
  };
  const auto fail = [] { symm_fail(" Error in generators"); };
  bool diagonal_taken[2] = {false, false};  // prime, double prime
  for (int i = 0; i < n; ++i) {
    const mat3i& r = ss[static_cast<std::size_t>(i)];
    const int o = axes_rotation(r);
    const int ao = std::abs(o);
    if (norden[static_cast<std::size_t>(ao)] == 0) continue;
    char axes = ' ', axes2 = ' ';
    find_axis(o, r, axes, axes2);

    int tt[3];
    for (int j = 0; j < 3; ++j)
      tt[j] = mod12(static_cast<int>(std::lround(12.0f * ts[static_cast<std::size_t>(i)][j])) + 48);
    reduce_by_centring(letter, tt);

    std::string tras;
    if ((ao == 3 || ao == 6) && (axes == 'x' || axes == 'y' || axes == 'z')) {
      const int along = axes - 'x';
      const int a1 = (along + 1) % 3, a2 = (along + 2) % 3;
      if (tt[a1] == 0 && tt[a2] == 0) {
        char digit = ' ';
        const int v = tt[along];
        if (ao == 3) {
          if (v == 4) digit = '1';
          if (v == 8) digit = '2';
        } else {
          if (v == 2) digit = '1';
          if (v == 4) digit = '2';
          if (v == 8) digit = '4';
          if (v == 10) digit = '5';
        }
        if (digit != ' ') {
          tras += digit;
          tt[along] = 0;
        }
      }
    }
    write_letters(tt, tras);

    if (n == 1) {
      if (!add(o, axes, ' ', tras)) return fail();
      continue;
    }
    const bool diagonal = axes == prime || axes == double_prime;
    bool take = false;
    char keep2 = ' ';
    if (norden[6] > 0) {
      if (ao == 6 && axes == 'z') take = true;
      if (ao == 2 && diagonal && axes2 == 'z') take = true, keep2 = 'z';
    } else if (norden[4] > 0) {
      take = (ao == 4 && axes == 'z') || (ao == 3 && axes == '*') || (ao == 2 && axes == 'x');
    } else if (norden[3] > 0) {
      if (ao == 3 && (axes == 'z' || axes == '*')) take = true;
      // On rhombohedral axes the three-fold along a+b+c carries three
      // face-diagonal two-folds of one family; one of them generates the
      // others with it.
      if (ao == 2 && (axes == 'z' || axes == 'x' || (diagonal && !diagonal_taken[axes == prime ? 0 : 1])))
        take = true, keep2 = axes2;
      if (take && diagonal && ao == 2) diagonal_taken[axes == prime ? 0 : 1] = true;
    } else if (norden[2] > 0) {
      take = ao == 2 && (axes == 'z' || axes == 'x');
    }
    if (take && !add(o, axes, keep2, tras)) return fail();
  }

  // Step 7: one family of face-diagonal two-folds.
  if (g > 1) {
    int p1 = -1, p2 = -1;
    for (int k = 0; k < g; ++k) {
      if (generador[static_cast<std::size_t>(k)].axis_char == prime) p1 = k;
      if (generador[static_cast<std::size_t>(k)].axis_char == double_prime) p2 = k;
    }
    if (p1 >= 0 && p2 >= 0) {
      const int gone = generador[static_cast<std::size_t>(p1)].axis2 == 'z' ? p2 : p1;
      for (int k = gone; k + 1 < g; ++k) generador[static_cast<std::size_t>(k)] = generador[static_cast<std::size_t>(k + 1)];
      generador[static_cast<std::size_t>(g - 1)] = hall_generator{};
      --g;
    }
  }

  // Step 8: the order of Hall's notation.
  const auto ord = [&generador](int k) { return std::abs(generador[static_cast<std::size_t>(k - 1)].order); };
  const auto rotate = [&generador](int from, int to) {
    std::rotate(generador.begin() + from - 1, generador.begin() + from, generador.begin() + to);
  };
  const auto exchange = [&generador](int a, int b) {
    std::swap(generador[static_cast<std::size_t>(a - 1)], generador[static_cast<std::size_t>(b - 1)]);
  };
  if (g == 3) {
    if (ord(1) == 1 || ord(1) == 3) rotate(1, 3);
    if (ord(2) == 1 || ord(2) == 3) exchange(2, 3);
  } else if (g == 4) {
    if (ord(1) == 1) rotate(1, 4);
    if (ord(2) == 1) rotate(2, 4);
    if (ord(3) == 1) exchange(3, 4);
    if (ord(1) == 3) rotate(1, 3);
    if (ord(2) == 3) exchange(2, 3);
  }
  if (g >= 2 && (ord(1) < ord(2) || (ord(1) == ord(2) && generador[1].axis_char == 'z'))) exchange(1, 2);

  // Step 9: writing.
  for (int k = 1; k <= g; ++k) {
    const hall_generator& h = generador[static_cast<std::size_t>(k - 1)];
    const int ak = std::abs(h.order);
    symbol += ' ';
    symbol += std::to_string(h.order);
    bool write_axis = false;
    switch (k) {
      case 1:
        write_axis = h.axis_char != 'z';
        break;
      case 2:
        if (ak == 2) {
          const int o1 = ord(1);
          write_axis = !(o1 == 1 || (h.axis_char == 'x' && (o1 == 2 || o1 == 4)) ||
                         (h.axis_char == prime && (o1 == 3 || o1 == 6)));
        } else {
          write_axis = ak != 1;
        }
        break;
      case 3:
        write_axis = ak != 1 && ak != 3;
        break;
      default:
        break;
    }
    if (write_axis) symbol += h.axis_char;
    symbol += trim_right(h.translation_symbols);
  }

  // Step 10: with the inversion at the origin, an improper generator is as
  // good as its proper partner.
  if (!symbol.empty() && symbol[0] == '-') {
    const std::size_t last = symbol.rfind('-');
    if (last > 0) symbol.erase(last, 1);
  }

  // Step 11: the table. A row found by its symbol stands only if it holds
  // the group's operators; otherwise, and when no symbol matches, the first
  // row that holds them is the group's setting.
  int by_symbol = 0;
  for (int r = 1; r <= spgr_info_rows && by_symbol == 0; ++r)
    if (same_text_nocase(spgr_info_row(r).hall_symbol, symbol, spgr_hall_length)) by_symbol = r;
  const int row = row_of_operators(spg, by_symbol);

  if (symbol[0] != '-') symbol.insert(0, 1, ' ');

  // Step 12: the results.
  if (row > 0) {
    set_row_fields(row, spg);
    spg.setting_text = "Tabulated Setting";
  } else {
    spg.hm_symbol = "Unknown";
    spg.table_setting = "Gen.";
    spg.setting_text = "Non-standard Setting";
  }
  if (hall) *hall = symbol;
}

}  // namespace vorx

// vorx/symmetry/symmetry_labels.cpp: Seitz, Kovalev and element labels of an
// operator, looked up in the m-3m and 6/mmm tables of vorx_symmetry_tables,
// and the one-line operator listing built from them.
#include "vorx/symmetry/symmetry_labels.hpp"

#include <cmath>
#include <cstdio>

#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {


// Magnitudes a Seitz translation component may take, with their texts.
constexpr float frac[16] = {0.0f,       0.5f,       1.0f / 3.0f, 2.0f / 3.0f, 0.25f,  0.75f,
                                  1.0f / 6.0f, 5.0f / 6.0f, 0.125f,     0.375f,      0.625f, 0.875f,
                                  1.0f,       2.0f,       3.0f,        4.0f};
constexpr const char* fracc[16] = {" 0 ", "1/2", "1/3", "2/3", "1/4", "3/4", "1/6", "5/6",
                                         "1/8", "3/8", "5/8", "7/8", "1  ", "2  ", "3  ", "4  "};

// Row of the frame's label tables (x_oh, intsymoh, kov_oh: 1..48; x_d6h,
// intsymd6h, kov_d6h: 1..24) for a rotation, 0 with the pair set when the
// rotation is not in the frame. c is the signed mod6 row searchop returns;
// the improper operations follow the proper ones in the label tables.
int label_row(bool hexa, const mat3i& rotation, int& c) {
  if (hexa)
    searchop(rotation, 25, 36, c);
  else
    searchop(rotation, 1, 24, c);
  if (c == 0) return 0;
  if (hexa) return c > 0 ? c - 24 : -c - 12;
  return c > 0 ? c : 24 - c;
}

}  // namespace

void get_seitz(bool hexa, int n, const vec3f& translation, std::string& symbol) {
  std::string s;
  if (hexa) {
    if (n < 1 || n > d6h_count) {
      symm_fail(" Operator number out of range in get_seitz");
      return;
    }
    s.assign(1, '{');
    s.append(x_d6h(n).substr(1, 12));
    s += '|';
  } else {
    if (n < 1 || n > oh_count) {
      symm_fail(" Operator number out of range in get_seitz");
      return;
    }
    s.assign(1, '{');
    s.append(x_oh(n).substr(1, 8));
    s += '|';
  }
  for (int j = 0; j < 3; ++j) {
    const float t = translation[j];
    for (int k = 0; k < 16; ++k) {
      if (std::fabs(frac[k] - std::fabs(t)) < 0.0002f) {
        s += t < 0.0f ? '-' : ' ';
        s += fracc[k];
        break;
      }
    }
  }
  s += '}';
  if (symbol.size() < s.size()) symbol.resize(s.size(), ' ');
  symbol.replace(0, s.size(), s);
}

void get_seitz_symbol(bool hexa, int n, int time_inversion, const vec3f& translation, std::string& symbol) {
  const std::string_view operator_symb = hexa ? litvin_point_op_hex_label(n) : litvin_point_op_label(n);
  if (operator_symb.empty()) {
    symm_fail(" Operator number out of range in get_seitz_symbol");
    return;
  }
  std::string transl;
  for (int j = 0; j < 3; ++j) {
    std::string fraction;
    get_fraction_2dig(translation[j], fraction);
    transl += fraction;
    transl += ',';
  }
  transl.pop_back();  // the final comma
  for (char& ch : transl)
    if (ch == '+') ch = ' ';
  std::string joined(1, '(');
  joined.append(trim_right(operator_symb));
  joined.append(" | ");
  joined.append(trim_right(transl));
  joined += ')';
  symbol = pack_string(joined);
  if (time_inversion == -1) symbol += '\'';
}

void get_symel(bool hexa, const mat3i& rotation, std::string& label) {
  init_err_symm();
  int c = 0;
  const int row = label_row(hexa, rotation, c);
  if (row == 0) {
    label.clear();
    return;
  }
  label = std::string(trim_right(hexa ? intsymd6h(row) : intsymoh(row)));
}

void get_symkov(bool hexa, const mat3i& rotation, std::string& label) {
  init_err_symm();
  int c = 0;
  const int row = label_row(hexa, rotation, c);
  if (row == 0) {
    label.clear();
    return;
  }
  label = std::string(hexa ? intsymd6h(row) : intsymoh(row)) + " -> " + std::string(hexa ? kov_d6h(row) : kov_oh(row));
}

void write_sym(bool hexa, int unit, int n, const mat3i& rotation, const vec3f& translation, float phase,
               bool magnetic) {
  init_err_symm();
  int c = 0;
  const int row = label_row(hexa, rotation, c);
  std::string symcod;
  get_symsymbi(rotation, translation, symcod, 35);
  std::string line = write_i(n, 4) + " :: ";
  if (row == 0) {
    put_line(unit, line + std::string(trim_right(symcod)));
    return;
  }
  std::string seitz_symb;
  get_seitz(hexa, row, translation, seitz_symb);
  line += std::string(trim_right(hexa ? intsymd6h(row) : intsymoh(row)));
  line += " :: ";
  line += std::string(trim_right(hexa ? kov_d6h(row) : kov_oh(row)));
  line += " :: ";
  line += std::string(trim_right(symcod));
  line += " :: ";
  line += std::string(trim_right(seitz_symb));
  put_line(unit, line);
  if (!magnetic) return;
  // The moment actions follow the label rows; the cubic texts have only 13
  // significant characters.
  const std::string moment = hexa ? std::string(magmat(48 + row)) : std::string(magmat(row).substr(0, 13));
  put_line(unit, "      (" + write_i(n, 2) + "): " + moment + " MPhas: " + write_f(phase, 12, 4));
}

}  // namespace vorx

// vorx/symmetry/setting_symbols.cpp: the texts of a change of setting (new
// basis vectors and origin) and of a translation vector.
#include <string>

#include "vorx/symmetry/setting_changes.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

constexpr std::size_t part_length = 40;  // joined rows, joined origin

void to_basis_letters(std::string& s) {
  for (char& c : s) {
    if (c == 'x') c = 'a';
    else if (c == 'y') c = 'b';
    else if (c == 'z') c = 'c';
  }
}

bool it_reading(std::optional<std::string_view> convention) {
  if (!convention) return false;
  const std::string_view c = convention->substr(0, 2);
  return c == "IT" || c == "it";
}

std::string cut_to(std::string s, std::size_t length) {
  if (s.size() > length) s.resize(length);
  return std::string(trim_right(s));
}

}  // namespace

void get_setting_info(const mat3f& matrix, const vec3f& origin, std::string& setting,
                      std::optional<std::string_view> convention, std::size_t length) {
  mat3f s = matrix;
  if (it_reading(convention))
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s(i, j) = matrix(j, i);
  // The rows as an operator without translation: one component per new
  // basis vector, in the letters of the old one.
  std::string rows = pack_string(get_symsymbr(s, vec3f{}, 3 * part_length));
  const std::size_t c1 = rows.find(',');
  const std::size_t c2 = rows.rfind(',');
  std::string text = "a'=" + rows;
  if (c1 != std::string::npos) {
    // Labels after the commas, the later one first so the first position holds.
    text.insert(3 + c2 + 1, " c'=");
    text.insert(3 + c1 + 1, " b'=");
  }
  to_basis_letters(text);
  std::string o;
  frac_trans_2dig(origin, o);
  setting = cut_to(std::string(trim_right(text)) + " " + " -> Origin: " + o, length);
}

void get_trasfm_symbol(const mat3i& matrix, const vec3f& origin, std::string& text, bool rows_first,
                       std::size_t length) {
  // The row rules of the integer operator writer: a zero row is left empty.
  std::string rows = pack_string(get_symsymbi(matrix, vec3f{}, 3 * part_length));
  to_basis_letters(rows);
  rows = cut_to(rows, part_length);
  std::string o;
  for (int i = 0; i < 3; ++i) {
    std::string f;
    get_fraction_2dig(origin[i], f);
    o += f;
    o += i < 2 ? ',' : ';';
  }
  std::erase(o, '+');
  o = cut_to(pack_string(o), part_length);
  if (rows_first) {
    if (!o.empty() && o.back() == ';') o.pop_back();
    text = cut_to("(" + rows + "; " + o + ")", length);
  } else {
    text = cut_to("(" + o + " " + rows + ")", length);
  }
}

void get_transl_symbol(const vec3f& translation, std::string& text, std::size_t length) {
  std::string t;
  for (int i = 0; i < 3; ++i) {
    std::string f;
    get_fraction_2dig(translation[i], f);
    if (i > 0) t += ',';
    t += f;
  }
  for (char& c : t)
    if (c == '+') c = ' ';
  t = cut_to(t, part_length);
  text = cut_to("(" + t + ")", length);
}

}  // namespace vorx

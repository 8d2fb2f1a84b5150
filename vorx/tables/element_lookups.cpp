// vorx/tables/element_lookups.cpp: the element table chem_info, the look-ups
// of element constants by chemical symbol, the chemical symbol of an atom label
// and the key of a magnetic ion. None of them fails: a symbol that names no
// element gives a default, and the caller decides what that means.
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

#include "vorx/tables/table_rows.hpp"
#include "vorx/tables/table_fill.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

element_record_type to_record(const element_row& r) {
  return {r.symbol,          r.name,          r.z,          r.atomic_mass,  r.covalent_radius, r.second_radius,
          r.atomic_vol,      r.oxidation_states, r.ionic_radii, r.fermi_length, r.inc_xs,         r.abs_xs};
}

// Row of the element whose two-character symbol equals a and b exactly, after
// filling the table when it is not; nullptr when none does.
const element_record_type* element_row_of(char a, char b) {
  if (chem_info.empty()) set_chem_info();
  for (const element_record_type& row : chem_info)
    if (char_at(row.symbol, 1) == a && char_at(row.symbol, 2) == b) return &row;
  return nullptr;
}

// The look-ups read the first two characters, upper-cased. Most of them also
// blank a second character that is not a letter, so that "Fe1", "FE3+" and
// "H1" name iron and hydrogen; the mass and volume look-ups do not, and find
// nothing for "H1".
const element_record_type* element_of(std::string_view symbol, bool blank_non_letter) {
  std::string k = u_case(substr1(symbol, 1, 2));
  if (blank_non_letter && !(k[1] >= 'A' && k[1] <= 'Z')) k[1] = ' ';
  return element_row_of(k[0], k[1]);
}

template <class Field>
void look_up(std::string_view symbol, bool blank_non_letter, float fallback, Field field, float& value) {
  value = fallback;
  if (const element_record_type* row = element_of(symbol, blank_non_letter)) value = row->*field;
}

// One integer with blanks around it, an optional sign in front; nothing else.
bool read_one_integer(std::string_view t, int& out) {
  t = trim_both(t);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  return ec == std::errc() && end == t.data() + t.size();
}

}  // namespace

void set_chem_info() { fill_table(chem_info, chem_info_rows, to_record); }

void remove_chem_info() { release_table(chem_info); }

void get_atomic_mass(std::string_view symbol, float& value) {
  look_up(symbol, false, 0.0f, &element_record_type::atomic_mass, value);
}

void get_atomic_vol(std::string_view symbol, float& value) {
  look_up(symbol, false, 0.0f, &element_record_type::atomic_vol, value);
}

// 1.4 is a typical covalent radius, for elements the table does not hold; a
// held element without a known radius gives its stored 0.
void get_covalent_radius(std::string_view symbol, float& value) {
  look_up(symbol, true, 1.4f, &element_record_type::covalent_radius, value);
}

void get_fermi_length(std::string_view symbol, float& value) {
  look_up(symbol, true, 0.0f, &element_record_type::fermi_length, value);
}

void get_inc_xs(std::string_view symbol, float& value) {
  look_up(symbol, true, 0.0f, &element_record_type::inc_xs, value);
}

void get_abs_xs(std::string_view symbol, float& value) {
  look_up(symbol, true, 0.0f, &element_record_type::abs_xs, value);
}

// Empty slots hold state 0 with radius 0, so a valence of 0 gives 0 as well.
void get_ionic_radius(std::string_view symbol, int32_t valence, float& value) {
  value = 0.0f;
  const element_record_type* row = element_of(symbol, true);
  if (!row) return;
  for (std::size_t i = 0; i < row->oxidation_states.size(); ++i) {
    if (row->oxidation_states[i] == valence) {
      value = row->ionic_radii[i];
      return;
    }
  }
}

void get_chemsymb(std::string_view label, std::string& symbol, int32_t* z) {
  std::size_t lead = 0;
  while (lead < label.size() && label[lead] == ' ') ++lead;
  label.remove_prefix(lead);
  std::string first = u_case(substr1(label, 1, 1));
  std::string second = l_case(substr1(label, 2, 2));
  // Only charge and numbering marks are taken off: "OW1" stays "Ow", "C_1" "C_".
  if (std::string_view("1234567890+-.").find(second[0]) != std::string_view::npos) second[0] = ' ';
  symbol = first + second;
  if (z) {
    const std::string key = u_case(symbol);
    if (const element_record_type* row = element_row_of(key[0], key[1])) *z = row->z;
  }
}

std::string get_magnetic_form_factor(std::string_view label) {
  std::string w = l_case(fixed(label, 6));

  int charge = 0;
  std::string key;
  static constexpr std::string_view rare_earths[] = {"ce", "pr", "nd", "sm", "eu", "gd",
                                                     "tb", "dy", "ho", "er", "tm", "yb"};
  bool rare_earth = false;
  for (std::string_view re : rare_earths) rare_earth = rare_earth || w.find(re) != std::string::npos;

  if (rare_earth) {
    // The dipole ("J") sets are filed by the two leading characters; the charge
    // is the integer in characters 3 to 6 when a "+" marks one, else 3.
    std::string t = w.substr(2, 4);
    charge = 3;
    if (const std::size_t plus = t.find('+'); plus != std::string::npos) {
      t[plus] = ' ';
      int q = 0;
      if (read_one_integer(t, q)) charge = q;
    }
    key = "J" + w.substr(0, 2);
  } else {
    charge = 2;
    if (const std::size_t plus = w.find('+'); plus != std::string::npos) {
      if (plus > 0 && is_digit(w[plus - 1])) {
        charge = w[plus - 1] - '0';  // "Fe3+"
        w[plus - 1] = ' ';
      } else if (plus + 1 < w.size() && is_digit(w[plus + 1])) {
        charge = w[plus + 1] - '0';  // "Fe+3", the sign first
        w[plus + 1] = ' ';
      } else {
        charge = 1;  // "Fe+"
      }
      w[plus] = ' ';
    }
    key = "M" + std::string(trim_right(w));
  }
  key += (charge >= 0 && charge <= 9) ? static_cast<char>('0' + charge) : '*';
  // A label of more than four characters can give a longer key; no row of
  // the tables has one, so the cut key is as good as any.
  return fixed(u_case(key), 6);
}

}  // namespace vorx

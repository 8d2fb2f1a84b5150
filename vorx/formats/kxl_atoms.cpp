// vorx/formats/kxl_atoms.cpp: atoms of the keyword file, one "atom" line each,
// optionally followed by a line of anisotropic displacement terms.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "vorx/formats/formats_detail.hpp"
#include "vorx/formats/io_formats.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

[[gnu::cold]] void form_fail(std::string_view why) { raise_error(err_form, err_form_mess, why); }

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Numbers with uncertainties of a text, read as the rest of a keyword line
// whose keyword is put before it.
int32_t values_of(std::string_view key, std::string_view text, std::span<float> v, std::span<float> s) {
  const std::string line = std::string(key) + " " + std::string(text);
  const std::span<const std::string> one(&line, 1);
  int32_t ini = 1, n = 0;
  read_key_valuestd(one, ini, 1, key, v, s, n);
  return n;
}

// A charge written in the type, as Fe3+, O2-, O-2: the digit beside the sign.
float charge_from_type(std::string_view type) {
  // Positions count from 1 and 0 means no sign found; a plus in the first five characters is taken
  // before a minus.
  std::size_t pos = 0;
  float sign = 1.0f;
  for (std::size_t i = 1; i <= 5 && pos == 0; ++i)
    if (char_at(type, i) == '+') pos = i;
  if (pos == 0) {
    for (std::size_t i = 1; i <= 5 && pos == 0; ++i)
      if (char_at(type, i) == '-') pos = i;
    sign = -1.0f;
  }
  char digit = ' ';
  // In Fe3+ (sign at 4) and O-2 (sign at 2) the digit is at 3. With the sign at 3 it may stand on
  // either side: O2- takes position 2, Fe+3 position 4. A sign at 1 or 5 gives charge 0.
  switch (pos) {
    case 2:
    case 4:
      digit = char_at(type, 3);
      break;
    case 3:
      digit = is_digit(char_at(type, 2)) ? char_at(type, 2) : char_at(type, 4);
      break;
    default:
      break;
  }
  return is_digit(digit) ? sign * static_cast<float>(digit - '0') : 0.0f;
}

std::string upper4(std::string_view s) { return u_case(substr1(s, 1, 4)); }

}  // namespace

namespace detail {

// A digit or sign in second place ends a one-letter symbol: "O2-" gives O, while "FE3+" gives Fe.
std::string chem_symbol_from(std::string_view word) {
  const char c1 = upper(char_at(word, 1)), c2 = char_at(word, 2);
  if (std::string_view("0123456789+-").find(c2) != std::string_view::npos) return std::string(1, c1);
  return cut(std::string{c1, lower(c2)}, 2);
}

}  // namespace detail

// Strips the info text and the moment from the end of the line, then the words from its front,
// until only numbers remain. On failure err_form is set and atom may be partly filled, so callers
// test the flag before using it.
void read_atom(std::string_view line_in, atom_type& atom) {
  init_err_form();
  // Callers reuse one atom variable for line after line; without the reset, fields this line does
  // not give would keep the previous atom's values.
  atom = atom_type{};
  std::string line(line_in);
  // The info text is cut off before the search for "Moment:", so that the same word inside a
  // remark is not taken for magnetic components.
  if (const std::size_t h = line.find('#'); h != std::string::npos) {
    atom.info = cut(line.substr(h + 1), atom_info_length);
    line.resize(h);
  }
  std::string moment;
  if (const std::size_t m = line.find("Moment:"); m != std::string::npos) {
    moment = cut(line.substr(m + 7), 40);
    line.resize(m);
  }
  std::string word;
  cutst(line, nullptr, &word);
  if (upper4(word) != "ATOM") {
    form_fail(" Error reading the ATOM keyword");
    return;
  }
  cutst(line, nullptr, &word);
  atom.label = cut(word, 5);
  cutst(line, nullptr, &word);
  const std::string type = cut(word, 5);
  const std::string label20 = fixed(atom.label, atom_label_length);

  if (moment.empty()) {
    atom.chem_symbol = detail::chem_symbol_from(type);
  } else {
    // With a moment the type must begin with M or J and the element follows that letter: "MFE3"
    // gives the symbol Fe and keeps MFE3 as scatt_symbol.
    const char c1 = upper(char_at(type, 1));
    if (c1 != 'M' && c1 != 'J') {
      form_fail(" Error reading the magnetic form factor of ATOM: " + atom.label);
      return;
    }
    atom.chem_symbol = cut(std::string{upper(char_at(type, 2)), lower(char_at(type, 3))}, 2);
  }
  atom.scatt_symbol = cut(type, 4);

  // Numbers are taken by position: x, y, z, biso, occ, moment, charge. Only the first three are
  // required.
  std::array<float, 10> v{}, s{};
  const int32_t n = values_of("atm", line, v, s);
  if (n == 0) {
    form_fail("Error reading parameters of atom:" + label20);
    return;
  }
  if (n < 3) {
    form_fail("Error reading Coordinates of atom:" + label20);
    return;
  }
  atom.x = {{v[0], v[1], v[2]}};
  atom.x_sigma = {{s[0], s[1], s[2]}};
  atom.biso = v[3];
  atom.biso_sigma = s[3];
  atom.occ = v[4];
  atom.occ_sigma = s[4];
  atom.moment = v[5];
  atom.charge = v[6];
  // A charge written as 0 counts as not given, so type Fe3+ with 0 in that column still ends with
  // charge 3.
  if (std::fabs(atom.charge) < 0.00001f) atom.charge = charge_from_type(type);

  if (!moment.empty()) {
    std::array<float, 10> mv{}, ms{};
    if (values_of("mom", moment, mv, ms) < 3) {
      form_fail("Error reading magnetic moment components of atom:" + label20);
      return;
    }
    atom.m_xyz = {{mv[0], mv[1], mv[2]}};
    atom.m_xyz_sigma = {{ms[0], ms[1], ms[2]}};
    // A moment given among the numbers is kept; otherwise the largest absolute component stands in
    // for it, not the vector length: 1 -3 2 gives 3.
    if (atom.moment < 0.001f)
      atom.moment = std::max({std::fabs(mv[0]), std::fabs(mv[1]), std::fabs(mv[2])});
  }
}

// Must run after read_atom, which resets the whole atom. thermal_type becomes "aniso" only once
// six terms are stored, so it marks that u holds values.
void read_uvals(std::string_view line_in, atom_type& atom, std::string_view u_type) {
  init_err_form();
  atom.u_type = std::string(u_type);
  std::string line(line_in);
  cutst(line);
  // One slot more than the six terms, so that a seventh number is seen.
  std::array<float, 7> v{}, s{};
  if (values_of("Uval", line, v, s) != 6) {
    form_fail("  Error reading the anisotropic thermal parameters of atom:" + fixed(atom.label, atom_label_length));
    return;
  }
  std::copy_n(v.begin(), 6, atom.u.begin());
  std::copy_n(s.begin(), 6, atom.u_sigma.begin());
  atom.thermal_type = "aniso";
}

void read_file_atomlist(std::span<const std::string> lines, int32_t first, int32_t last, atom_list_type& atoms) {
  detail::read_atom_lines(lines, first, last, atoms, nullptr);
}

namespace detail {

void read_atom_lines(std::span<const std::string> lines, int32_t first, int32_t last, atom_list_type& atoms,
                     std::vector<std::pair<int32_t, std::string>>* left_out) {
  const int32_t n_lines = static_cast<int32_t>(lines.size());
  const int32_t end = std::min(last, n_lines);
  int32_t stored = 0;
  atom_type atom;
  for (int32_t i = std::max(first, 1); i <= end; ++i) {
    const std::string_view line = trim_both(lines[static_cast<std::size_t>(i - 1)]);
    if (upper4(line) != "ATOM") continue;
    const auto dropped = [&] {
      if (left_out) left_out->emplace_back(i, std::string(trim_both(err_form_mess)));
    };
    read_atom(line, atom);
    // Both readers clear the flag when they start, so it has to be tested after each call, before
    // the next one wipes it.
    if (err_form) {
      dropped();
      continue;
    }
    // Since i counts from 1, lines[i] is the line after the atom. The terms are looked for there
    // alone, and the test is against n_lines, so they may lie just past last. If they do not read,
    // the atom is dropped too.
    if (i < n_lines) {
      const std::string_view next = trim_both(lines[static_cast<std::size_t>(i)]);
      const std::string key = upper4(next);
      const char* u_type = key == "U_IJ" ? "u_ij" : key == "B_IJ" ? "b_ij" : key == "BETA" ? "beta" : nullptr;
      if (u_type) {
        read_uvals(next, atom, u_type);
        if (err_form) {
          dropped();
          continue;
        }
      }
    }
    // Slots the caller allocated are filled first, then the list grows. It may stay longer than
    // the atoms read, so natoms, not the vector's size, gives the valid count.
    if (static_cast<std::size_t>(stored) < atoms.atoms.size())
      atoms.atoms[static_cast<std::size_t>(stored)] = atom;
    else
      atoms.atoms.push_back(atom);
    ++stored;
  }
  atoms.natoms = stored;
}

}  // namespace detail

}  // namespace vorx

// vorx/formats/shx_reader.cpp: a crystal structure from a SHELX instruction or
// result file: CELL, ZERR, LATT, SYMM, SFAC, FVAR and the atom lines, with the
// SHELX codes for fixed parameters, free variables and riding displacement
// parameters decoded. Instructions are read as SHELX reads them: 80 columns,
// "!" comments dropped, a record ending in "=" joined with its continuation.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

#include "vorx/formats/formats_detail.hpp"
#include "vorx/formats/io_formats.hpp"
#include "vorx/symmetry/orbits.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

constexpr float eight_pi2 = 78.95683f;
constexpr std::size_t shx_max_generators = 192;
constexpr std::size_t shx_generator_length = 60;
constexpr std::size_t shx_operator_length = 80;
constexpr std::size_t shx_record_length = 80;
// Places of the element table the SFAC numbers of atoms refer to.
constexpr std::size_t shx_max_elements = 15;
// SHELXL numbers its free variables up to 99 (the occupancy code 991 names
// the last one).
constexpr std::size_t shx_max_fvar = 99;

[[gnu::cold]] void form_fail(std::string_view why) { raise_error(err_form, err_form_mess, why); }

struct numbers {
  std::array<float, 30> v{};
  std::array<int32_t, 30> i{};
  int32_t n = 0;
};

// The numbers after a keyword; the running start line moves to its line.
numbers key_numbers(std::span<const std::string> lines, int32_t& first, int32_t last, std::string_view key) {
  numbers r;
  read_key_value(lines, first, last, key, r.v, r.i, r.n);
  return r;
}

// Exactly one finite number in a word (1E39 overflows to infinity).
bool numeric(std::string_view word, float& v) {
  std::array<float, 2> vv{};
  std::array<int32_t, 2> ii{};
  int32_t n = 0;
  getnum(word, vv, ii, n);
  if (n != 1 || err_string || !std::isfinite(vv[0])) return false;
  v = vv[0];
  return true;
}

// A word that stands for a number that is no finite one: nan, inf,
// infinity (either sign, any case) or a number beyond single precision.
bool non_finite(std::string_view word) {
  std::string w = l_case(trim_both(word));
  if (!w.empty() && (w[0] == '-' || w[0] == '+')) w.erase(0, 1);
  if (w.rfind("nan", 0) == 0 || w == "inf" || w == "infinity") return true;
  std::array<float, 2> vv{};
  std::array<int32_t, 2> ii{};
  int32_t n = 0;
  getnum(word, vv, ii, n);
  const bool overflow = n == 1 && !err_string && !std::isfinite(vv[0]);
  err_string = false;
  return overflow;
}

// An occupancy written with the SHELX codes: 10 + p fixed, 10m + p for p
// times free variable m, -(10m + p) for p times (1 - fv(m)), the second part
// of a disorder refined against the first. False when the code names a free
// variable that FVAR does not give.
bool decode_occupancy(float v, int32_t fvar_count, std::span<const float> fvar, float& occ) {
  occ = v;
  const float a = std::fabs(v);
  if (a <= 10.0f) return true;
  // Beyond the codes of the last free variable: the fixed-value rule, and no
  // conversion of a huge value to an integer.
  int32_t m = 0;
  if (!detail::count_in_range(a / 10.0f, 1, static_cast<int32_t>(shx_max_fvar), m)) {
    occ = v > 0.0f ? v - 10.0f : v;
    return true;
  }
  const float p = a - 10.0f * static_cast<float>(m);
  if (m >= 2 && p > 0.0f) {
    if (m > fvar_count || static_cast<std::size_t>(m) > fvar.size()) return false;
    const float f = fvar[static_cast<std::size_t>(m - 1)];
    occ = v > 0.0f ? p * f : p * (1.0f - f);
    return true;
  }
  occ = v > 0.0f ? v - 10.0f : v;
  return true;
}

// A line the keyword search would take: the keyword at its start, without
// case, on a line that is neither blank nor a "!" comment.
bool has_key(std::string_view line, std::string_view key) {
  const std::string_view t = trim_both(line);
  return !t.empty() && t[0] != '!' && u_case(t).rfind(u_case(key), 0) == 0;
}

// Deuterium rides like hydrogen.
bool is_hydrogen(std::string_view symbol) {
  const std::string_view s = trim_right(symbol);
  return s == "H" || s == "h" || s == "D" || s == "d";
}

std::string first_word_upper(std::string_view line) {
  const std::string_view t = trim_both(line);
  return u_case(t.substr(0, std::min(t.find(' '), t.size())));
}

// The instruction names of SHELXL: a line that begins with one of them is no
// atom, however numeric the rest (UNIT 4 8 2 2, ZERR, SUMP, BASF ...).
bool is_instruction(std::string_view word) {
  static constexpr std::string_view names[] = {
      "ABIN", "ACTA", "AFIX", "ANIS", "ANSC", "ANSR", "BASF", "BIND", "BLOC", "BOND", "BUMP", "CELL", "CGLS",
      "CHIV", "CONF", "CONN", "DAMP", "DANG", "DEFS", "DELU", "DFIX", "DISP", "EADP", "END",  "EQIV", "EXTI",
      "EXYZ", "FEND", "FLAT", "FMAP", "FRAG", "FREE", "FVAR", "GRID", "HFIX", "HKLF", "HOPE", "HTAB", "ISOR",
      "LATT", "LAUE", "LIST", "L.S.", "MERG", "MOLE", "MORE", "MOVE", "MPLA", "NCSY", "NEUT", "OMIT", "PART",
      "PATT", "PLAN", "PRIG", "REM",  "RESI", "RIGU", "RTAB", "SADI", "SAME", "SFAC", "SHEL", "SIMU", "SIZE",
      "SPEC", "STIR", "SUMP", "SWAT", "SYMM", "TEMP", "TIME", "TITL", "TREF", "TWIN", "TWST", "UNIT", "WGHT",
      "WIGL", "WPDB", "XNPD", "ZERR"};
  const std::string_view w = word.substr(0, std::min<std::size_t>(word.size(), 4));
  return std::find(std::begin(names), std::end(names), w) != std::end(names);
}

// Q1, Q2, ... are the difference-map peaks of a result file, not atoms.
bool is_q_peak(std::string_view word) {
  return word.size() >= 2 && word[0] == 'Q' && std::isdigit(static_cast<unsigned char>(word[1]));
}

// The instructions of lines first..last as SHELX reads them: each record cut
// to 80 columns, its "!" comment dropped, and a record that ends in "="
// joined with the line that continues it (the anisotropic U may be split
// after U22 or after U33: both are SHELX). A final "=" with no line after it
// stays, so that the record reads as no atom. REM and TITL texts do not
// continue.
std::vector<std::string> shx_records(std::span<const std::string> lines, int32_t first, int32_t last) {
  std::vector<std::string> out;
  last = std::min<int32_t>(last, static_cast<int32_t>(lines.size()));
  for (int32_t i = std::max(first, 1); i <= last; ++i) {
    auto record = [&](int32_t k) {
      std::string r = cut(lines[static_cast<std::size_t>(k - 1)], shx_record_length);
      if (const std::size_t bang = r.find('!'); bang != std::string::npos) r.resize(bang);
      r.resize(len_trim(r));
      return r;
    };
    std::string r = record(i);
    const std::string word = first_word_upper(r);
    if (word != "REM" && word != "TITL")
      while (!r.empty() && r.back() == '=' && i < last) {
        r.pop_back();
        r += ' ';
        r += record(++i);
      }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

void read_shx_cell(std::span<const std::string> lines, int32_t& first, int32_t last, std::array<float, 6>& cell_values,
                   std::array<float, 6>* std_values, float* lambda, int32_t* z) {
  cell_values = {};
  if (std_values) *std_values = {};
  if (lambda) *lambda = 0.0f;
  if (z) *z = 0;
  numbers c = key_numbers(lines, first, last, "CELL");
  if (c.n == 7) {
    if (lambda) *lambda = c.v[0];
    std::copy_n(c.v.begin() + 1, 6, cell_values.begin());
  }
  numbers e = key_numbers(lines, first, last, "ZERR");
  if (e.n == 7) {
    if (z) *z = e.i[0];
    if (std_values) std::copy_n(e.v.begin() + 1, 6, std_values->begin());
  }
}

void read_shx_latt(std::span<const std::string> lines, int32_t& first, int32_t last, int32_t& lattice_code) {
  const numbers l = key_numbers(lines, first, last, "LATT");
  lattice_code = l.n == 1 ? l.i[0] : 1;
}

void read_shx_symm(std::span<const std::string> lines, int32_t& first, int32_t last, int32_t& operator_count,
                   std::span<std::string> operator_texts) {
  for (auto& t : operator_texts) t.clear();
  operator_count = 0;
  bool any = false;
  const int32_t end = std::min<int32_t>(last, static_cast<int32_t>(lines.size()));
  for (;;) {
    int32_t at = first;
    std::string text;
    read_key_strval(lines, at, end, "SYMM", text);
    // The search leaves the start line alone when it finds nothing, and when
    // it finds the keyword on that very line.
    const bool hit = at != first || (at >= 1 && at <= end && has_key(lines[static_cast<std::size_t>(at - 1)], "SYMM"));
    if (!hit) break;
    any = true;
    if (len_trim(text) > 0 && static_cast<std::size_t>(operator_count) < operator_texts.size())
      operator_texts[static_cast<std::size_t>(operator_count++)] = cut(text, shx_operator_length);
    first = at + 1;
  }
  if (!any) first = 1;
}

void read_shx_cont(std::span<const std::string> lines, int32_t& first, int32_t last, int32_t& element_count,
                   std::span<std::string> element_names, std::span<float> unit_counts) {
  element_count = 0;
  for (auto& t : element_names) t.clear();
  std::fill(unit_counts.begin(), unit_counts.end(), 0.0f);
  std::string text;
  read_key_strval(lines, first, last, "SFAC", text);
  if (len_trim(text) > 0) {
    getword(text, element_names, element_count, 2);
    element_count = std::min<int32_t>(element_count, static_cast<int32_t>(element_names.size()));
  }
  if (unit_counts.empty()) return;
  const numbers u = key_numbers(lines, first, last, "UNIT");
  if (u.n >= 1) std::copy_n(u.v.begin(), std::min<std::size_t>(unit_counts.size(), 15), unit_counts.begin());
}

void read_shx_fvar(std::span<const std::string> lines, int32_t& first, int32_t last, int32_t& fvar_count,
                   std::span<float> fvar) {
  std::fill(fvar.begin(), fvar.end(), 1.0f);
  fvar_count = 1;
  const numbers f = key_numbers(lines, first, last, "FVAR");
  if (f.n < 1) return;
  std::fill(fvar.begin(), fvar.end(), 0.0f);
  std::size_t n = 0;
  auto take = [&](const numbers& line) {
    for (int32_t k = 0; k < std::min<int32_t>(line.n, static_cast<int32_t>(line.v.size())) && n < fvar.size(); ++k)
      fvar[n++] = line.v[static_cast<std::size_t>(k)];
  };
  take(f);
  // Long lists go on further FVAR lines, each continuing the numbering.
  const int32_t end = std::min<int32_t>(last, static_cast<int32_t>(lines.size()));
  for (int32_t i = first + 1; i <= end; ++i) {
    const std::string_view l = lines[static_cast<std::size_t>(i - 1)];
    if (first_word_upper(l) != "FVAR") continue;
    numbers more;
    getnum(trim_both(l).substr(4), more.v, more.i, more.n);
    if (err_string) break;
    take(more);
    first = i;
  }
  fvar_count = static_cast<int32_t>(n);
}

void read_shx_titl(std::span<const std::string> lines, int32_t& first, int32_t last, std::string& title) {
  read_key_strval(lines, first, last, "TITL", title);
}

namespace {

// The part of a disordered structure that atoms belong to, as PART sets it
// for the atoms after it: its number (0 for the atoms common to all parts)
// and, when PART gives one, the site occupation factor (SHELX code) that
// replaces the one on each atom line until the next PART.
struct shx_part {
  int32_t number = 0;
  std::optional<float> sof;
};

shx_part part_of(std::string_view record) {
  shx_part p;
  std::array<float, 4> v{};
  std::array<int32_t, 4> iv{};
  int32_t n = 0;
  getnum(trim_both(record).substr(4), v, iv, n);
  if (err_string) {
    err_string = false;
    return p;
  }
  if (n >= 1) p.number = iv[0];
  if (n >= 2 && v[1] != 0.0f && std::isfinite(v[1])) p.sof = v[1];
  return p;
}

// The atoms of records already cut and joined by shx_records.
void atoms_of_records(std::span<const std::string> records, int32_t fvar_count, std::span<const float> fvar,
                      std::span<const std::string> elem_atm, const cell_type& cell, atom_list_type& atoms) {
  atoms = atom_list_type{};
  std::vector<atom_type> work;
  std::vector<int32_t> parts;  // the part of each atom
  shx_part part;
  bool ok = true;
  // Lines that are neither an instruction nor an atom: an atom line with a
  // word that is no number, a line of text. Left out, and counted for the
  // caller.
  int32_t left_out = 0;
  std::string first_left_out;
  std::array<std::string, 15> w;
  for (const std::string& line : records) {
    if (len_trim(line) == 0) continue;
    int32_t nd = 0;
    getword(line, w, nd, 30);
    nd = std::min<int32_t>(nd, 15);
    const std::string name = u_case(w[0]);
    // Nothing after the reflection-data instruction or END is structure.
    if (name == "HKLF" || name == "END") break;
    if (name == "PART") part = part_of(line);
    if (is_instruction(name) || is_q_peak(name)) continue;
    std::array<float, 11> v{};
    auto numeric_words = [&](int32_t upto) {
      for (int32_t k = 2; k <= upto; ++k)
        if (!numeric(w[static_cast<std::size_t>(k - 1)], v[static_cast<std::size_t>(k - 2)])) return false;
      return true;
    };
    // An atom line with a value that is no finite number (nan, inf) is no
    // atom to leave out in silence: the file is refused.
    if (nd >= 5 && nd <= 12) {
      bool numbers = true, bad = false;
      for (int32_t k = 2; k <= nd && numbers; ++k) {
        float x = 0.0f;
        const std::string_view word = w[static_cast<std::size_t>(k - 1)];
        if (non_finite(word))
          bad = true;
        else if (!numeric(word, x))
          numbers = false;
      }
      if (numbers && bad) {
        if (ok)
          form_fail(" => Atom " + std::string(trim_right(w[0])) + " of the SHELX file has a value that is no finite " +
                    "number (nan or inf): " + std::string(trim_right(line)));
        ok = false;
        continue;
      }
    }
    atom_type a;
    if (nd == 5 && numeric_words(5)) {
      a.label = cut(w[0], 4);
    } else if (nd == 6 && numeric_words(6)) {
      a.label = cut(w[0], atom_label_length);
      a.occ = v[4];
    } else if ((nd == 7 || nd == 8) && numeric_words(7)) {
      a.label = cut(w[0], atom_label_length);
      a.occ = v[4];
      a.u_equiv = v[5];
      a.thermal_type = "isotr";
    } else if (nd == 12 && numeric_words(12)) {
      // name sfac x y z occ U11 U22 U33 U23 U13 U12, the library order being
      // U11 U22 U33 U12 U13 U23.
      a.label = cut(w[0], atom_label_length);
      a.occ = v[4];
      a.u = {v[5], v[6], v[7], v[10], v[9], v[8]};
      a.thermal_type = "aniso";
    } else {
      if (left_out++ == 0) first_left_out = std::string(trim_both(line));
      continue;
    }
    // An SFAC number beyond the elements listed, up to the 15 places of the
    // element table, gives a blank symbol, which the caller is told; one that
    // names no place of the table at all (0, negative, beyond 15) is a fault
    // of a file that lists its elements. The range is checked on the real, whose conversion could
    // otherwise overflow.
    int32_t sfac = 0;
    if (detail::count_in_range(v[0], 1, static_cast<int32_t>(elem_atm.size()), sfac)) {
      const std::string& e = elem_atm[static_cast<std::size_t>(sfac - 1)];
      if (!e.empty())
        a.chem_symbol = cut(std::string{static_cast<char>(std::toupper(static_cast<unsigned char>(char_at(e, 1)))),
                                        static_cast<char>(std::tolower(static_cast<unsigned char>(char_at(e, 2))))},
                            2);
    } else {
      char number[32];
      std::snprintf(number, sizeof number, "%g", static_cast<double>(v[0]));
      const std::string listed = std::to_string(elem_atm.size()) + (elem_atm.size() == 1 ? " element" : " elements");
      const std::string atom = std::string(trim_right(w[0]));
      // Without SFAC line every atom is blank, which the caller is told once.
      if (!elem_atm.empty() && !detail::count_in_range(v[0], 1, static_cast<int32_t>(shx_max_elements), sfac)) {
        if (ok)
          form_fail(" => Atom " + atom + " of the SHELX file names scattering factor " + number +
                    ", which is no SFAC number (1 to 15); SFAC lists " + listed);
        ok = false;
        continue;
      }
      if (!elem_atm.empty())
        detail::note_form(" => Atom " + atom + " names scattering factor " + number + ", but SFAC lists " + listed +
                          ": it has no chemical symbol");
    }
    a.x = {{v[1], v[2], v[3]}};
    a.u_type = "u_ij";
    // A part's site occupation factor stands for the atom's own.
    if (part.sof) a.occ = *part.sof;
    work.push_back(std::move(a));
    parts.push_back(part.number);
  }

  if (left_out > 0)
    detail::note_form(" => " + std::to_string(left_out) + (left_out == 1 ? " line" : " lines") +
                      " of the SHELX file " + (left_out == 1 ? "is" : "are") +
                      " neither an instruction nor an atom and left out (the first: " +
                      (first_left_out.size() > 60 ? first_left_out.substr(0, 60) + "..." : first_left_out) + ")");

  for (std::size_t k = 0; k < work.size(); ++k) {
    atom_type& a = work[k];
    for (int j = 0; j < 3; ++j)
      if (a.x[j] >= 10.0f) a.x[j] -= 10.0f;
    const float code = a.occ;
    if (!decode_occupancy(code, fvar_count, fvar, a.occ) && ok) {
      form_fail(" => The occupancy of atom " + std::string(trim_right(a.label)) +
                " names a free variable that no FVAR line gives");
      ok = false;
    }
    if (a.thermal_type == "aniso") {
      a.u_equiv = u_equiv(cell, a.u);
      a.biso = eight_pi2 * a.u_equiv;
    } else if (a.u_equiv < 0.0f && std::fabs(a.u_equiv) >= 0.5f && std::fabs(a.u_equiv) <= 5.0f) {
      // A riding atom: the factor times the Ueq of the last atom before it
      // that is not a hydrogen, in its own part or in the part common to all
      // (atoms of two alternative parts are never bonded).
      std::size_t p = k;
      const auto other_part = [&](std::size_t q) { return parts[q] != 0 && parts[q] != parts[k]; };
      while (p > 0 && (is_hydrogen(work[p - 1].chem_symbol) || other_part(p - 1))) --p;
      if (p == 0) {
        if (ok)
          form_fail(" => Atom " + std::string(trim_right(a.label)) +
                    " rides (negative U) on no atom: none but hydrogens before it");
        ok = false;
        continue;
      }
      a.u_equiv = std::fabs(a.u_equiv) * work[p - 1].u_equiv;
      a.biso = eight_pi2 * a.u_equiv;
    }
  }
  atoms.natoms = static_cast<int32_t>(work.size());
  atoms.atoms = std::move(work);
}

}  // namespace

void read_shx_atom(std::span<const std::string> lines, int32_t first, int32_t last, int32_t fvar_count,
                   std::span<const float> fvar, std::span<const std::string> elem_atm, const cell_type& cell,
                   atom_list_type& atoms) {
  atoms_of_records(shx_records(lines, first, last), fvar_count, fvar, elem_atm, cell, atoms);
}

namespace {

// The element names of the SFAC records from the first one on: the words
// that begin with a letter, in order, so that the long form (one element a
// record, followed by its scattering-factor coefficients) numbers its
// elements as SHELX does. A record whose words name no element ("SFAC 0
// 99") is refused; a file without SFAC is read, its atoms without chemical
// symbol, and said so. `start` moves to the first SFAC record.
bool element_names(std::span<const std::string> records, int32_t& start, int32_t n, int32_t& count,
                   std::array<std::string, 15>& names) {
  for (auto& e : names) e.clear();
  count = 0;
  std::array<std::string, 15> first;
  int32_t first_count = 0;
  read_shx_cont(records, start, n, first_count, first);
  if (first_count == 0) {
    detail::note_form(" => The SHELX file has no SFAC line: its atoms have no chemical symbol");
    return true;
  }
  const int32_t end = std::min<int32_t>(n, static_cast<int32_t>(records.size()));
  for (int32_t i = std::max(start, 1); i <= end; ++i) {
    const std::string_view r = records[static_cast<std::size_t>(i - 1)];
    if (first_word_upper(r) != "SFAC") continue;
    std::array<std::string, 15> w;
    int32_t nw = 0;
    getword(trim_both(r).substr(4), w, nw, 2);
    nw = std::min<int32_t>(nw, static_cast<int32_t>(w.size()));
    bool any = false;
    for (int32_t k = 0; k < nw; ++k) {
      const std::string& word = w[static_cast<std::size_t>(k)];
      if (word.empty() || !std::isalpha(static_cast<unsigned char>(word[0]))) continue;
      any = true;
      if (count < static_cast<int32_t>(names.size())) names[static_cast<std::size_t>(count++)] = word;
    }
    if (nw > 0 && !any) {
      form_fail(" => SFAC names no chemical element: " + std::string(trim_both(r)));
      return false;
    }
  }
  return true;
}

}  // namespace

void readn_set_xtal_shx(std::span<const std::string> lines, int32_t count, cell_type& cell,
                        space_group_type& space_group, atom_list_type& atoms, std::optional<std::string_view> frame) {
  atoms = atom_list_type{};
  space_group = space_group_type{};
  clear_error(warn_form, warn_form_mess);
  const std::size_t n_given = static_cast<std::size_t>(std::clamp<int32_t>(count, 0, static_cast<int32_t>(lines.size())));
  const std::vector<std::string> records = shx_records(lines, 1, static_cast<int32_t>(n_given));
  const std::span<const std::string> l(records);
  const int32_t n = static_cast<int32_t>(l.size());
  int32_t start = 1;

  std::array<float, 6> c{}, s{};
  read_shx_cell(l, start, n, c, &s);
  if (const std::string why = cell_parameters_fault(c); !why.empty()) {
    const bool none = std::all_of(c.begin(), c.end(), [](float v) { return v == 0.0f; });
    form_fail(" => Problems reading Cell Parameters on SHELX file: " +
              (none ? std::string("no CELL line with the wavelength and six cell parameters") : why));
    return;
  }
  set_crystal_cell({{c[0], c[1], c[2]}}, {{c[3], c[4], c[5]}}, cell, frame ? *frame : std::string_view("A"),
                   vec3f{{s[0], s[1], s[2]}}, vec3f{{s[3], s[4], s[5]}});
  cell.length_sigmas = {{s[0], s[1], s[2]}};
  cell.angle_sigmas = {{s[3], s[4], s[5]}};

  int32_t latt = 1;
  read_shx_latt(l, start, n, latt);
  // A code that names no lattice is read as SHELX reads no centring: the
  // structure is taken primitive, centrosymmetric for a positive code.
  if (latt == 0 || std::abs(latt) > 7)
    detail::note_form(" => LATT " + std::to_string(latt) + " names no lattice (1 to 7, negative when acentric): read as " +
                      (latt > 0 ? "primitive and centrosymmetric" : "primitive and acentric"));
  std::vector<std::string> symm_car(shx_max_generators);
  int32_t n_symm = 0;
  read_shx_symm(l, start, n, n_symm, symm_car);
  for (int32_t k = 0; k < n_symm; ++k)
    symm_car[static_cast<std::size_t>(k)] = cut(symm_car[static_cast<std::size_t>(k)], shx_generator_length);
  std::vector<const char*> extra;
  if (latt >= 1) extra.push_back("-X,-Y,-Z");
  switch (std::abs(latt)) {
    case 2: extra.push_back("X+1/2,Y+1/2,Z+1/2"); break;
    case 3:
      extra.push_back("X+2/3,Y+1/3,Z+1/3");
      extra.push_back("X+1/3,Y+2/3,Z+2/3");
      break;
    case 4:
      extra.push_back("X,Y+1/2,Z+1/2");
      extra.push_back("X+1/2,Y,Z+1/2");
      extra.push_back("X+1/2,Y+1/2,Z");
      break;
    case 5: extra.push_back("X,Y+1/2,Z+1/2"); break;
    case 6: extra.push_back("X+1/2,Y,Z+1/2"); break;
    case 7: extra.push_back("X+1/2,Y+1/2,Z"); break;
    default: break;
  }
  const int32_t listed_symm = n_symm;
  // More generators than the table holds: the last ones are dropped.
  for (const char* e : extra)
    if (static_cast<std::size_t>(n_symm) < symm_car.size()) symm_car[static_cast<std::size_t>(n_symm++)] = e;
  if (n_symm == 0) symm_car[static_cast<std::size_t>(n_symm++)] = "X,Y,Z";
  if (!detail::build_spacegroup(" ", space_group,
                                {.generators = std::span<const std::string>(symm_car.data(), static_cast<std::size_t>(n_symm)),
                                 .generator_count = n_symm,
                                 .mode = "gen"},
                                "of the SYMM and LATT lines"))
    return;
  // SYMM lists the operators of the group apart from the identity and what
  // LATT adds (the inversion, the centring translations). Operators that
  // generate more than that are not the group the file lists: they are
  // closed as generators, and the caller is told.
  {
    std::vector<std::string> with_identity{"X,Y,Z"};
    with_identity.insert(with_identity.end(), symm_car.begin(), symm_car.begin() + listed_symm);
    const bool centric = latt >= 1;
    const auto lattice_points = static_cast<int32_t>(extra.size()) + (centric ? 0 : 1);
    const int32_t listed = detail::distinct_operators(with_identity) * lattice_points * (centric ? 2 : 1);
    if (listed > 0 && space_group.multiplicity > listed) {
      std::vector<std::string_view> added{"the identity"};
      if (centric) added.push_back("the inversion");
      if (lattice_points > 1) added.push_back("the centring");
      std::string with;
      for (std::size_t k = 0; k < added.size(); ++k)
        with += std::string(k == 0 ? "" : k + 1 == added.size() ? " and " : ", ") + std::string(added[k]);
      detail::note_form(" => The SYMM lines and LATT " + std::to_string(latt) + " form no group: with " + with +
                        " they give " + std::to_string(listed) + " operators, the group they generate has " +
                        std::to_string(space_group.multiplicity));
    }
  }

  std::array<std::string, 15> elem;
  int32_t n_elem = 0;
  if (!element_names(l, start, n, n_elem, elem)) return;
  std::array<float, shx_max_fvar> fvar{};
  int32_t fvar_count = 1;
  read_shx_fvar(l, start, n, fvar_count, fvar);
  atoms_of_records(l.subspan(static_cast<std::size_t>(std::clamp(start, 1, std::max(n, 1)) - 1)), fvar_count, fvar,
                   std::span<const std::string>(elem.data(), static_cast<std::size_t>(n_elem)), cell, atoms);

  for (atom_type& a : atoms.atoms) {
    a.mult = get_multip_pos_crys(a.x, space_group);
    if (a.thermal_type == "isotr") {
      a.biso = eight_pi2 * a.u_equiv;
    } else if (a.thermal_type == "aniso") {
      a.u_equiv = u_equiv(cell, a.u);
      a.biso = eight_pi2 * a.u_equiv;
      if (a.u_type == "u_ij")
        a.u = convert_u_betas(a.u, cell);
      else if (a.u_type == "b_ij")
        a.u = convert_b_betas(a.u, cell);
      a.u_type = "beta";
    }
  }
}

}  // namespace vorx

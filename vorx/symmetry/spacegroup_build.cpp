// vorx/symmetry/spacegroup_build.cpp: set_spacegroup, the constructor of a
// space group from a number, a Hermann-Mauguin or a Hall symbol: the choice
// of the settings row and of the parser, the full operator list in its fixed
// order with its texts, the classes and the centring, and the Wyckoff block
// with the orbits of its special positions.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/symmetry/group_closure.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/symmetry/tables/wyckoff_table.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// Keeps the module's error pair through a step whose own failure the
// caller judges (a representative's singular matrix, a trial build): the
// pair is as it was when the guard goes.
class kept_symm_error {
 public:
  kept_symm_error() : err_(err_symm), mess_(err_symm_mess) {}
  ~kept_symm_error() {
    err_symm = err_;
    err_symm_mess = mess_;
  }
  kept_symm_error(const kept_symm_error&) = delete;
  kept_symm_error& operator=(const kept_symm_error&) = delete;

 private:
  bool err_;
  std::string mess_;
};

// Tabulated symbols that the Hermann-Mauguin parser does not place in their
// tabulated setting; they are built from their rows' Hall symbols.
constexpr std::string_view hall_built[7] = {"P N M 21", "P 21 N M", "P M 21 N", "B A M B",
                                            "C 4 2 21", "C -4 B 2", "F -4 D 2"};

constexpr std::string_view failed_without_message = "Error in the provided symbol/number of the space group";

enum class route_kind : unsigned char { hms, hal, gen, itc, fix };

// Both tables are constants; they are filled the first time a group is
// built, and every build reads them as filled.
void ensure_tables() {
  if (spgr_info.empty()) set_spgr_info();
  if (wyckoff_info.empty()) set_wyckoff_info();
}

// The text left-adjusted, upper case, cut or padded to 20 characters.
std::string normalise(std::string_view text) {
  std::size_t b = 0;
  while (b < text.size() && text[b] == ' ') ++b;
  std::string s = fixed(text.substr(b), hm_symbol_length);
  ucase(s);
  return s;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Fixed-field equality of the first `width` characters of a and b, each
// blank-padded; `fold` compares without letter case.
bool field_equal(std::string_view a, std::string_view b, std::size_t width, bool fold) {
  for (std::size_t i = 0; i < width; ++i) {
    char x = i < a.size() ? a[i] : ' ';
    char y = i < b.size() ? b[i] : ' ';
    if (fold) x = upper(x), y = upper(y);
    if (x != y) return false;
  }
  return true;
}

// A key longer than the table's field names no row: "P 1 21/C 1   X" is
// not P 1 21/C 1.
int row_by_hm(std::string_view key) {
  if (len_trim(key) > spgr_hm_length) return 0;
  for (int r = 1; r <= spgr_info_rows; ++r)
    if (field_equal(spgr_info_row(r).hm_symbol, key, spgr_hm_length, false)) return r;
  return 0;
}

int row_by_hall(std::string_view key) {
  if (len_trim(key) > spgr_hall_length) return 0;
  for (int r = 1; r <= spgr_info_rows; ++r)
    if (field_equal(spgr_info_row(r).hall_symbol, key, spgr_hall_length, true)) return r;
  return 0;
}

// ---------------------------------------------------------------------------
// Hermann-Mauguin symbols as people write them: P21/c, p 21/c, Fm-3m, Fm3m,
// P6_3/mmc, P 21/n 21/m 21/a. Each form is brought to the table's spelling
// before the look-up; none of this runs for a text the table holds as it is.

// Upper case, blanks around the symbol gone and runs of them one, no "_"
// before a subscript, and the typographic bars as "-": the minus sign
// U+2212 and a combining macron or overline (U+0304, U+0305) after its digit.
std::string written_form(std::string_view text) {
  std::string s;
  s.reserve(text.size() + 4);
  for (std::size_t k = 0; k < text.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    if (c == 0xE2 && k + 2 < text.size() && static_cast<unsigned char>(text[k + 1]) == 0x88 &&
        static_cast<unsigned char>(text[k + 2]) == 0x92) {
      s += '-';
      k += 2;
    } else if (c == 0xCC && k + 1 < text.size() &&
               (static_cast<unsigned char>(text[k + 1]) == 0x84 || static_cast<unsigned char>(text[k + 1]) == 0x85) &&
               !s.empty() && s.back() >= '1' && s.back() <= '6') {
      s.insert(s.size() - 1, 1, '-');
      ++k;
    } else if (c == '_') {
      continue;
    } else if (c == ' ' || c == '\t') {
      if (!s.empty() && s.back() != ' ') s += ' ';
    } else {
      s += upper(static_cast<char>(c));
    }
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The spellings of other programs brought to ours, before any look-up:
// blanks around the setting colon dropped ("F d -3 m :1" is origin choice 1,
// not the default), screw subscripts in parentheses written plainly
// ("P2(1)/c", "P2(1)2(1)2(1)", as SHELX writes them), and the H lattice of
// the rhombohedral groups on hexagonal axes ("H 3", "H -3 m") read as R
// with the setting ":H". Texts without any of these come back as they were,
// blanks around them removed.
std::string respelled(std::string_view text) {
  const std::string_view t = trim_both(text);
  std::string s;
  s.reserve(t.size() + 2);
  for (std::size_t k = 0; k < t.size(); ++k) {
    const char c = t[k];
    if (c == ':') {
      while (!s.empty() && s.back() == ' ') s.pop_back();
      s += c;
      while (k + 1 < t.size() && t[k + 1] == ' ') ++k;
    } else if (c == '(' && !s.empty() && s.back() >= '1' && s.back() <= '6' && k + 2 < t.size() && t[k + 1] >= '1' &&
               t[k + 1] <= '5' && t[k + 2] == ')') {
      s += t[k + 1];
      k += 2;
    } else {
      s += c;
    }
  }
  if (s.size() >= 2 && (s[0] == 'H' || s[0] == 'h') && (s[1] == ' ' || s[1] == '-' || s[1] == '3') &&
      s.find('3') != std::string::npos) {
    const std::size_t colon = s.find(':');
    if (colon == std::string::npos) {
      s[0] = 'R';
      s += ":H";
    } else if (field_equal(trim_both(std::string_view(s).substr(colon + 1)), "H", 2, true)) {
      s[0] = 'R';
    }
  }
  return s;
}

// The row whose symbol, blanks removed, is the key (blanks removed too).
// The table's symbols stay apart that way: only rows that share one
// spelling, and with it their group, meet (P 1 2/C 1 at 111 and 113).
int row_by_compact(std::string_view key) {
  for (int r = 1; r <= spgr_info_rows; ++r) {
    const std::string& t = spgr_info_row(r).hm_symbol;
    std::size_t i = 0, j = 0;
    for (;;) {
      while (i < t.size() && t[i] == ' ') ++i;
      while (j < key.size() && key[j] == ' ') ++j;
      if (i == t.size() || j == key.size()) break;
      if (t[i] != key[j]) break;
      ++i, ++j;
    }
    if (i == t.size() && j == key.size()) return r;
  }
  return 0;
}

// The older cubic symbols write a plain 3 for the bar. The table holds them
// for the standard settings (F M 3 M) but not for origin choice 1: Fd3m:1
// is F d -3 m:1. A 3 right after a plane letter is a -3 there and nowhere
// else.
std::string with_bar_three(std::string_view c) {
  std::string s;
  for (std::size_t k = 0; k < c.size(); ++k) {
    if (c[k] == '3' && k >= 2 && std::string_view("ABCDMN").find(c[k - 1]) != std::string_view::npos) s += '-';
    s += c[k];
  }
  return s;
}

// The short symbol of a full one written with blanks: P 21/n 21/m 21/a is
// P n m a, P 4/m 2/m 2/m is P 4/m m m, F 4/m -3 2/m is F m -3 m, R -3 2/c
// is R -3 c. The rotation part before a "/" goes from every position but
// the principal axis of a tetragonal, trigonal or hexagonal symbol. The
// monoclinic full symbols are in the table as they stand; nothing else
// changes. Empty when the text is no such full symbol.
std::string short_of_full(std::string_view w) {
  std::vector<std::string_view> part;
  for (std::size_t k = 0; k < w.size();) {
    const std::size_t e = std::min(w.find(' ', k), w.size());
    part.push_back(w.substr(k, e - k));
    k = e + 1;
  }
  if (part.size() < 3 || part.size() > 4) return {};
  const auto starts_three = [](std::string_view p) { return p.starts_with("3") || p.starts_with("-3"); };
  const bool cubic = starts_three(part[2]);
  int slashed = 0;
  for (std::size_t k = 1; k < part.size(); ++k) slashed += part[k].find('/') != std::string_view::npos ? 1 : 0;
  const bool principal = !cubic && (starts_three(part[1]) || part[1].starts_with("4") || part[1].starts_with("6") ||
                                    part[1].starts_with("-4") || part[1].starts_with("-6"));
  const bool orthorhombic = !cubic && !principal && part.size() == 4 && slashed == 3;
  if (!cubic && !principal && !orthorhombic) return {};
  std::string s(part[0]);
  bool changed = false;
  for (std::size_t k = 1; k < part.size(); ++k) {
    std::string_view p = part[k];
    const std::size_t bar = p.find('/');
    if (bar != std::string_view::npos && !(principal && k == 1)) {
      p = p.substr(bar + 1);
      changed = true;
    }
    s += ' ';
    s += p;
  }
  return changed ? s : std::string{};
}

// The setting written after ":" fits a row when it is the row's own setting
// code (":2" for origin choice 2, ":H" for hexagonal axes, ":b1" ...) or the
// one its symbol carries; no setting fits every row. The origin choice of a
// setting of other axes is the first character of its code ("2cab" is
// origin choice 2 of P n c b), so ":2" fits it as well.
bool setting_fits(int row, std::string_view suffix) {
  if (suffix.empty()) return true;
  const spacegroup_setting_row_type& r = spgr_info_row(row);
  const std::string_view code = trim_both(r.setting_code);
  if (field_equal(code, suffix, std::max(suffix.size(), r.setting_code.size()), true)) return true;
  if ((suffix == "1" || suffix == "2") && code.size() > 1 && code[0] == suffix[0] &&
      (code[1] < '0' || code[1] > '9'))
    return true;
  const std::size_t c = r.hm_symbol.find(':');
  return c != std::string::npos &&
         field_equal(trim_right(std::string_view(r.hm_symbol).substr(c + 1)), suffix, spgr_hm_length, true);
}

// Old spellings of settings that the table writes otherwise, blanks
// removed: B b m b, the bca setting of C c c m, is B A M B there.
constexpr std::pair<std::string_view, std::string_view> old_spellings[] = {{"BBMB", "BAMB"}};

// The row of a Hermann-Mauguin symbol as people write it, or of a Hall
// symbol written with loose blanks (`hall` set then); 0 when neither. With
// a setting after ":" the row of that setting is taken when the table has
// one (P4/n:1, R-3m:R), else the symbol's own row when the setting is that
// row's (":2", ":H", ":b1"); a symbol found with a setting that is not its
// own sets `bad_setting` to the row found. An e in a symbol is the double
// glide plane of the current tables (Cmce, Aem2, Ccce): the older symbol
// writes one of its two glides, and the first of a, b, c that the table
// knows in that place is the row.
int row_by_written_symbol(std::string_view text, bool& hall, int& bad_setting) {
  hall = false;
  bad_setting = 0;
  const std::string w = written_form(text);
  const std::size_t colon = w.find(':');
  const std::string body = std::string(trim_right(std::string_view(w).substr(0, colon)));
  std::string suffix;
  if (colon != std::string::npos) {
    for (char c : std::string_view(w).substr(colon + 1))
      if (c != ' ') suffix += c;
  }
  if (body.empty()) return 0;
  if (const int r = row_by_hall(body); r > 0) {
    hall = true;
    if (!setting_fits(r, suffix)) bad_setting = r;
    return bad_setting ? 0 : r;
  }
  const std::string shortened = short_of_full(body);
  std::vector<std::string> bodies;
  for (const std::string* b : {&body, &shortened}) {
    if (b->empty()) continue;
    for (const std::string& key : {*b, with_bar_three(*b)}) {
      bodies.push_back(key);
      std::string compact;
      for (char c : key)
        if (c != ' ') compact += c;
      for (const auto& [old, table] : old_spellings)
        if (compact == old) bodies.emplace_back(table);
    }
  }
  // The setting asked for first in every spelling: Fd3m:1 is F d -3 m:1,
  // not the F d 3 m of origin choice 2.
  for (const bool with_setting : {true, false}) {
    if (with_setting && suffix.empty()) continue;
    for (const std::string& key : bodies)
      if (const int r = row_by_compact(with_setting ? key + ":" + suffix : key); r > 0) {
        if (!with_setting && !setting_fits(r, suffix)) {
          bad_setting = r;
          return 0;
        }
        return r;
      }
  }
  // One e at most, as in every symbol that has one: the glides of each e
  // are tried in turn, and a text of many would take three tries per e.
  // An e names one double glide, so two of its spellings can both be rows
  // of the table (B m c m and B m a m differ only in origin); the setting
  // the e-symbol stands for is the one the table lists first.
  const std::string_view before_colon = std::string_view(w).substr(0, colon);
  if (const std::size_t e = w.find('E'); e != std::string::npos && e < colon &&
                                          std::count(before_colon.begin(), before_colon.end(), 'E') == 1) {
    int first_bad = 0;
    int first_row = 0;
    for (const char glide : {'A', 'B', 'C'}) {
      std::string t = w;
      t[e] = glide;
      bool h = false;
      int bad = 0;
      if (const int r = row_by_written_symbol(t, h, bad); r > 0 && (first_row == 0 || r < first_row)) first_row = r;
      if (first_bad == 0) first_bad = bad;
    }
    if (first_row > 0) return first_row;
    bad_setting = first_bad;
  }
  return 0;
}

// The row of a symbol of the tables as people write it (with its setting,
// spelled as other programs do), 0 for a text that is none: the look-ups
// of set_spacegroup without a mode, for a symbol followed by a change of
// basis.
int row_of_table_symbol(std::string_view text) {
  const std::string spelled = respelled(text);
  const std::string full = u_case(trim_both(spelled));
  const std::size_t colon = full.find(':');
  const std::string plain = std::string(trim_right(std::string_view(full).substr(0, colon)));
  const std::string suffix = colon == std::string::npos ? std::string() : full.substr(colon + 1);
  if (colon != std::string::npos)
    if (const int r = row_by_hm(full); r > 0) return r;
  if (const int r = row_by_hm(plain); r > 0) return setting_fits(r, suffix) ? r : 0;
  bool hall = false;
  int bad = 0;
  const int r = row_by_written_symbol(spelled, hall, bad);
  return r > 0 && !hall ? r : 0;
}

// Refusals that say what was wrong with the text, each naming it. The
// first words stay those of the construction's general refusal, which
// callers and users know.
std::string quoted(std::string_view text) { return "\"" + std::string(trim_both(text)) + "\""; }

[[gnu::cold]] void refuse_setting(std::string_view text, std::string_view suffix, int row) {
  const spacegroup_setting_row_type& r = spgr_info_row(row);
  std::string hm(trim_right(r.hm_symbol));
  if (const std::size_t c = hm.find(':'); c != std::string::npos) hm.resize(c);
  symm_fail(std::string(failed_without_message) + ": " + quoted(text) + ": \"" + std::string(suffix) +
            "\" is no setting of " + hm + " (No. " + std::to_string(r.it_number) + ")");
}

// A text no look-up found and no parser read; `parser` is the Hall parser's
// message, if any.
[[gnu::cold]] void refuse_text(std::string_view text, std::string_view parser) {
  const std::string_view t = trim_both(text);
  std::string why;
  if (t.empty()) {
    why = "no symbol or number was given";
  } else if ((t[0] >= '0' && t[0] <= '9') || ((t[0] == '-' || t[0] == '+') && t.size() > 1 && t[1] >= '0' && t[1] <= '9')) {
    why = quoted(t) + " is no whole number from 1 to 230";
  } else if (t.find(',') != std::string_view::npos && t.find('(') == std::string_view::npos) {
    why = quoted(t) + " is an operator, not a symbol; operators are read as generators";
  } else if (parser.find("Dimension of Table") != std::string_view::npos) {
    why = "the generators of " + quoted(t) + " do not close into a space group";
  } else if (const std::string_view basis = " The change of basis"; parser.substr(0, basis.size()) == basis) {
    // The symbol was read; what it asks of the cell cannot be done.
    why = quoted(t) + ": t" + std::string(parser.substr(2));
  } else {
    why = quoted(t) + " is neither a Hermann-Mauguin symbol of the tables nor a Hall symbol";
  }
  symm_fail(std::string(failed_without_message) + ": " + why);
}

// A text the Hall mode read as a Hall symbol and refused: the parser's own
// message when it has one, then the text and why.
[[gnu::cold]] void refuse_hall(std::string_view text, std::string_view parser, std::string_view reason) {
  const std::string_view basis = " The change of basis";
  const bool of_basis = parser.substr(0, basis.size()) == basis;
  const std::string head = len_trim(parser) == 0 || of_basis ? std::string(failed_without_message) : std::string(parser);
  const std::string why = !reason.empty() ? std::string(reason)
                          : of_basis      ? "t" + std::string(trim_right(parser.substr(2)))
                                          : std::string("it is no Hall symbol");
  symm_fail(head + ": " + quoted(text) + ": " + why);
}

// The table's symbol of a row as the record holds it: P M -3 as P m -3.
std::string shown_symbol(int row) {
  std::string hm(trim_right(spgr_info_row(row).hm_symbol));
  return hm.size() > 1 ? hm.substr(0, 1) + l_case(hm.substr(1)) : hm;
}

int first_row_of_number(int n) {
  for (int r = 1; r <= spgr_info_rows; ++r)
    if (spgr_info_row(r).it_number == n) return r;
  return 0;
}

int generator_count_by_number(int n) {
  if (n <= 2) return 0;
  if (n <= 15 || (n >= 75 && n <= 88) || (n >= 143 && n <= 148) || (n >= 168 && n <= 176)) return 1;
  if (n <= 194) return 2;
  return 3;
}

// The record at the values of a fresh construction. Arrays are emptied but
// keep their storage, so a record rebuilt in a loop allocates nothing.
void reset_group(space_group_type& spg) {
  spg.number = 0;
  spg.hm_symbol.clear();
  spg.hall_symbol.clear();
  spg.general_hall_symbol.clear();
  spg.crystal_system.clear();
  spg.laue_symbol.clear();
  spg.point_group_symbol.clear();
  spg.table_setting.clear();
  spg.setting_text.clear();
  spg.hexagonal = false;
  spg.lattice_letter = ' ';
  spg.lattice_symbol.clear();
  spg.centring_count = 0;
  spg.centring_vectors.clear();
  spg.lattice_text.clear();
  spg.centre_text.clear();
  spg.centre_flag = 0;
  spg.centre_coords = vec3f{};
  spg.reduced_op_count = 0;
  spg.multiplicity = 0;
  spg.generator_count = 0;
  spg.operators.clear();
  spg.operator_texts.clear();
  spg.wyckoff.count = 0;
  for (auto& o : spg.wyckoff.orbits) {
    o.multiplicity = 0;
    o.text_count = 0;
    o.representative.clear();
    for (auto& t : o.texts) t.clear();
  }
  spg.asymmetric_unit = {vec3f{}, vec3f{{1.0f, 1.0f, 1.0f}}};
}

// The lattice and centre fields, from the parser's results and the lattice
// work variables it set in them.
void copy_lattice_fields(const reduced_set_type& w, space_group_type& spg) {
  spg.crystal_system = std::string(trim_right(sys_cry(w.system)));
  const lattice_work_type& lat = w.lattice;
  spg.lattice_letter = lat.lat_ch;
  spg.lattice_symbol = w.lattice_symbol;
  spg.centring_count = lat.nlat;
  spg.centring_vectors.assign(lat.ltr.begin(), lat.ltr.begin() + std::clamp(lat.nlat, 0, max_centring));
  spg.lattice_text = std::string(trim_right(latt(w.lattice_index)));
  spg.centre_text = std::string(centre_flag_text(w.centre));
  spg.centre_flag = w.centre;
  spg.centre_coords = w.centre_coords;
  spg.reduced_op_count = w.count;
}

void parse_hall_into(std::string_view hall, reduced_set_type& w, bool strict = false, std::string* why = nullptr) {
  get_so_from_hall(w.lattice, w.system, w.centre, w.lattice_index, w.count, w.rotations, w.translations, w.lattice_symbol,
                   w.centre_coords, w.generator_count, hall, strict, why);
}

// Whether a symbol splits, at its blanks, into a lattice letter and at most
// three position symbols of at most four characters each. The parser cuts
// what does not fit and reads the rest as another group: P63/mmc, written
// without its blanks, would be P 63/m.
bool positions_fit(std::string_view symbol) {
  std::vector<std::string_view> positions;
  bool letter = true;
  for (std::size_t k = 0; k < symbol.size();) {
    if (symbol[k] == ' ') {
      ++k;
      continue;
    }
    std::size_t e = k;
    while (e < symbol.size() && symbol[e] != ' ') ++e;
    std::string_view word = symbol.substr(k, e - k);
    k = e;
    // The lattice letter may open the first position symbol (P21/c).
    if (letter) word.remove_prefix(1), letter = false;
    if (!word.empty()) positions.push_back(word);
  }
  return positions.size() <= 3 &&
         std::all_of(positions.begin(), positions.end(), [](std::string_view p) { return p.size() <= 4; });
}

void parse_hms_into(std::string_view symbol, reduced_set_type& w) {
  w.centre_coords = vec3f{};
  w.generator_count = 0;
  get_so_from_hms(w.lattice, w.system, w.centre, w.lattice_index, w.count, w.rotations, w.translations, w.lattice_symbol,
                  symbol);
}

// The Wyckoff row of a settings row: that of its symbol, else that of another
// symbol of the same setting (the monoclinic rows hold both the full symbol,
// P 1 21/C 1, and the short one, P 21/C, that keys the Wyckoff table).
int wyckoff_row_of_setting(int row) {
  const spacegroup_setting_row_type& mine = spgr_info_row(row);
  for (int r = first_row_of_number(mine.it_number); r > 0 && r <= spgr_info_rows; ++r) {
    const spacegroup_setting_row_type& t = spgr_info_row(r);
    if (t.it_number != mine.it_number) break;
    if (t.hall_symbol != mine.hall_symbol) continue;
    if (const int w = wyckoff_row_of(t.hm_symbol); w > 0) return w;
  }
  return 0;
}

// The Wyckoff row of a group: the row keyed by its symbol, else that of its
// settings row.
int wyckoff_row_for(const space_group_type& spg, int row) {
  if (const int w = wyckoff_row_of(spg.hm_symbol); w > 0) return w;
  if (row == 0 && spg.number > 0) {
    for (int r = first_row_of_number(spg.number); r > 0 && r <= spgr_info_rows; ++r) {
      const spacegroup_setting_row_type& t = spgr_info_row(r);
      if (t.it_number != spg.number) break;
      if (field_equal(t.hall_symbol, spg.hall_symbol, spgr_hall_length, true)) {
        row = r;
        break;
      }
    }
  }
  return row == 0 ? 0 : wyckoff_row_of_setting(row);
}

// The special positions of Wyckoff row w, each representative moved to the
// group's origin: a point x of the row's group is x + origin of the group.
void fill_wyckoff_from(space_group_type& spg, int w, const vec3f& origin) {
  const wyckoff_table_row& wr = wyckoff_table[w - 1];
  const bool moved = origin != vec3f{};
  spg.wyckoff.count = wr.special_count;
  for (int k = 0; k < wr.special_count; ++k) {
    special_orbit_type& o = spg.wyckoff.orbits[static_cast<std::size_t>(k)];
    std::string rep(wr.representatives[k]);
    if (moved) {
      mat3i wi;
      vec3f t;
      {
        // A representative's matrix is singular by nature.
        const kept_symm_error kept;
        read_xsym(rep, 1, wi, &t);
      }
      get_symsymbr(wi.as<float>(), modulo_lat(t + origin), rep, special_text_length);
    }
    int count = 0;
    wyckoff_orbit(spg, rep, count, o.texts);
    o.text_count = count;
    o.multiplicity = spg.centring_count * count;
  }
}

void fill_wyckoff(space_group_type& spg, int row) {
  const int w = wyckoff_row_for(spg, row);
  if (w > 0) fill_wyckoff_from(spg, w, vec3f{});
}

// A fraction of a small denominator as the tables write one (1/12, -1/8,
// 0), else the decimal.
std::string fraction_text(float x) {
  const double v = static_cast<double>(x);
  for (int d = 1; d <= 96; ++d) {
    const double n = std::round(v * d);
    if (std::fabs(v * d - n) < 1e-4 * d) {
      if (n == 0.0) return "0";
      const long num = std::lround(n);
      return d == 1 ? std::to_string(num) : std::to_string(num) + "/" + std::to_string(d);
    }
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

// A group that is the group of a settings row on another origin or other
// axes, or in another cell: the row's IT number, and in the setting text
// which row and how. A symbol route keeps the text given as the group's
// symbol (no tabulated symbol names this setting); on the row's own axes the
// asymmetric unit and the special positions are the row's, moved to the
// group's origin. A fixed list keeps its own fields and only gains the name.
void name_by_identity(space_group_type& spg, const table_identity& id, bool other_cell, std::string_view given,
                      bool fixed_list) {
  const spacegroup_setting_row_type& r = spgr_info_row(id.row);
  spg.number = r.it_number;
  std::string hm(trim_right(r.hm_symbol));
  if (hm.size() > 1) hm = hm.substr(0, 1) + l_case(hm.substr(1));
  std::string how = hm + " (No. " + std::to_string(r.it_number) + ")";
  if (other_cell)
    how += " in another cell";
  else if (!(id.axes == mat3i::identity()))
    how += " on relabelled axes";
  if (!other_cell && id.origin != vec3f{})
    how += ", its origin at " + fraction_text(id.origin[0]) + "," + fraction_text(id.origin[1]) + "," +
           fraction_text(id.origin[2]);
  spg.setting_text = cut(std::string(trim_right(spg.setting_text)) + ": " + how, setting_text_length);
  if (!trim_both(given).empty()) spg.hm_symbol = std::string(trim_both(given));
  if (fixed_list || other_cell || !(id.axes == mat3i::identity())) return;
  for (int i = 0; i < 3; ++i) {
    spg.asymmetric_unit[0][i] = static_cast<float>(r.asu_limits[static_cast<std::size_t>(i)]) / 24.0f + id.origin[i];
    spg.asymmetric_unit[1][i] = static_cast<float>(r.asu_limits[static_cast<std::size_t>(i + 3)]) / 24.0f + id.origin[i];
  }
  if (const int w = wyckoff_row_of_setting(id.row); w > 0) fill_wyckoff_from(spg, w, id.origin);
}

// Equal modulo lattice translations, component by component.
bool equal_mod1(const vec3f& a, const vec3f& b) {
  for (int i = 0; i < 3; ++i) {
    // Components stay within a few cells: truncating d + 1/2 rounds them.
    const float d = a[i] - b[i] + 16.0f;
    if (std::fabs(d - static_cast<float>(static_cast<int>(d + 0.5f))) > 0.001f) return false;
  }
  return true;
}

}  // namespace

int spacegroup_row_of_number(std::string_view normalised, std::string_view out_of_range_message) {
  const std::size_t colon = normalised.find(':');
  const std::string_view body = normalised.substr(0, colon);
  float values[2];
  int32_t ivalues[2];
  int32_t count = 0;
  const bool string_error = err_string;
  const std::string string_mess = err_string_mess;
  getnum(body, values, ivalues, count);
  // The probe is no failure of the text module.
  err_string = string_error;
  err_string_mess = string_mess;
  // A number followed by other words ("14 abc") names no group.
  if (count != 1 || trim_both(body).find(' ') != std::string_view::npos) return 0;
  // Nor does a number that is no whole one: 14.5 is not group 14, nor 1e3
  // group 1.
  std::string_view digits = trim_both(body);
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    symm_fail(std::string(failed_without_message) + ": \"" + std::string(trim_both(normalised)) +
              "\" is no whole number from 1 to 230");
    return -1;
  }
  const int n = ivalues[0];
  if (n < 1 || n > spg_gen_rows) {
    symm_fail(out_of_range_message);
    return -1;
  }
  const int first = first_row_of_number(n);
  if (colon == std::string_view::npos) {
    // Origin choice 2 is the default of the two-origin groups.
    if (spgr_info_row(first).hm_symbol.find(':') != std::string::npos && first < spgr_info_rows &&
        spgr_info_row(first + 1).it_number == n)
      return first + 1;
    return first;
  }
  // A setting after ":" names a row of the same number with that setting
  // code (1, 2, H, R, b1, ...); a number without that setting is an error,
  // not the next row of the table.
  const std::string_view setting = trim_both(normalised.substr(colon + 1));
  for (int r = first; r <= spgr_info_rows && spgr_info_row(r).it_number == n; ++r)
    if (!setting.empty() && field_equal(trim_right(spgr_info_row(r).setting_code), setting, table_setting_length, true))
      return r;
  symm_fail(std::string(" The setting ") + std::string(setting) + " is not tabulated for space group number " +
            std::to_string(n));
  return -1;
}

void get_row_generators(int row, std::string& generators) {
  generators.clear();
  if (row < 1 || row > spgr_info_rows) return;
  ensure_tables();
  const spacegroup_setting_row_type& r = spgr_info_row(row);
  int standard = 0;
  {
    const kept_symm_error kept;
    standard = spacegroup_row_of_number(std::to_string(r.it_number), "");
  }
  if (standard == row) {
    std::string list;
    get_generators(std::to_string(r.it_number), list);
    generators = std::string(trim_both(list));
    return;
  }
  get_generators_from_hall(r.hall_symbol, generators);
}

void set_spacegroup(std::string_view text, space_group_type& spg, const set_spacegroup_options& options) {
  reset_group(spg);
  init_err_symm();
  ensure_tables();

  // Without a mode the spellings of other programs are brought to ours
  // first; a mode reads the text as it stands.
  const std::string spelled = options.mode ? std::string(text) : respelled(text);
  const std::string norm = normalise(spelled);
  // The whole text, upper case and without its blanks around: the look-ups
  // compare all of it, not only the characters a field would keep.
  const std::string full = u_case(trim_both(spelled));
  const std::size_t colon = full.find(':');
  const std::string full_plain = std::string(trim_right(std::string_view(full).substr(0, colon)));
  const std::string suffix = colon == std::string::npos ? std::string() : full.substr(colon + 1);
  int row = 0;
  route_kind route = route_kind::hal;
  std::string hall_text;
  // The Hermann-Mauguin text the parser reads: the text itself, or the
  // table's spelling of a symbol found as it was written.
  std::string hms_text(spelled);
  // A free Hall symbol, read as it stands.
  bool free_hall = false;
  // The row a Hermann-Mauguin text of the HMS mode names in other
  // spellings, which its group must be.
  int named_row = 0;
  // Why a free Hall symbol was refused, in words.
  std::string hall_why;

  if (!options.mode) {
    const int by_number = spacegroup_row_of_number(norm, " Number of Space Group out of limits");
    if (by_number < 0) return;
    if (by_number > 0) {
      row = by_number;
      hall_text = spgr_info_row(row).hall_symbol;
      route = route_kind::hal;
    } else if (const std::size_t open = full.find('(');
               colon != std::string::npos && open != std::string::npos && open > colon && full.back() == ')' &&
               row_of_table_symbol(std::string_view(full).substr(0, open)) > 0) {
      // A setting and then a change of basis (R 3:R (z,x,y)): no Hall
      // symbol has a colon, so the text is the table's symbol moved.
      route = route_kind::hal;
      hall_text = std::string(trim_right(spgr_info_row(row_of_table_symbol(std::string_view(full).substr(0, open))).hall_symbol)) +
                  " " + full.substr(open);
      free_hall = true;
    } else {
      // The full symbol first: P 4/n:1 and R 3:R name rows of their own.
      if (colon != std::string::npos) row = row_by_hm(full);
      int bad_setting = 0;
      if (row == 0 && (row = row_by_hm(full_plain)) > 0 && !setting_fits(row, suffix)) bad_setting = row;
      bool by_hm = row > 0;
      if (row == 0 && (row = row_by_hall(full_plain)) > 0 && !setting_fits(row, suffix)) bad_setting = row;
      if (row == 0 && bad_setting == 0) {
        bool hall = false;
        if ((row = row_by_written_symbol(spelled, hall, bad_setting)) > 0 && !hall) {
          by_hm = true;
          hms_text = std::string(trim_right(spgr_info_row(row).hm_symbol));
        }
      }
      if (bad_setting > 0) {
        refuse_setting(text, suffix, bad_setting);
        return;
      }
      if (row > 0 && by_hm) {
        route = route_kind::hms;
        const std::string_view key = trim_right(spgr_info_row(row).hm_symbol);
        if (options.hall_switch || std::find(std::begin(hall_built), std::end(hall_built), key) != std::end(hall_built)) {
          route = route_kind::hal;
          hall_text = spgr_info_row(row).hall_symbol;
        }
      } else if (row > 0) {
        route = route_kind::hal;
        hall_text = spgr_info_row(row).hall_symbol;
      } else if (options.generators) {
        route = route_kind::gen;
      } else if (!suffix.empty() || colon != std::string::npos) {
        // A Hall symbol takes no setting: the text names nothing.
        refuse_text(text, "");
        return;
      } else {
        route = route_kind::hal;
        hall_text = written_form(full_plain);
        free_hall = true;
      }
    }
  } else {
    std::string_view m = *options.mode;
    std::size_t b = 0;
    while (b < m.size() && m[b] == ' ') ++b;
    std::string mode = fixed(m.substr(b), 3);
    ucase(mode);
    if (mode == "HMS") {
      route = route_kind::hms;
      row = row_by_hm(norm);
      // The seven symbols the Hermann-Mauguin parser does not place in their
      // tabulated setting are built from their rows' Hall symbols, as
      // without a mode; parsed, they would carry the row's number and
      // symbol over another setting's operators.
      if (row > 0 && std::find(std::begin(hall_built), std::end(hall_built), trim_right(spgr_info_row(row).hm_symbol)) !=
                         std::end(hall_built)) {
        route = route_kind::hal;
        hall_text = spgr_info_row(row).hall_symbol;
      }
      // A symbol of the tables written without blanks (Pm-3, P432,
      // P4/n:1): the mode reads a symbol's parts apart by blanks, so it may
      // read such a text as another group, which is then refused.
      if (row == 0 && trim_both(full_plain).find(' ') == std::string::npos) {
        bool hall = false;
        int bad = 0;
        named_row = row_by_written_symbol(spelled, hall, bad);
        if (hall) named_row = 0;
      }
    } else if (mode == "HAL") {
      route = route_kind::hal;
      row = row_by_hall(full);
      free_hall = row == 0;
      hall_text = row > 0 ? spgr_info_row(row).hall_symbol : written_form(full);
    } else if (mode == "ITC") {
      route = route_kind::itc;
      row = spacegroup_row_of_number(norm, " The number of the space group should be in the interval [1,230]");
      if (row < 0) return;
      if (row == 0) row = row_by_hm(norm);
    } else if (mode == "GEN") {
      route = route_kind::gen;
    } else if (mode == "FIX") {
      route = route_kind::fix;
    } else {
      symm_fail(" Problems in SpaceGroup");
      return;
    }
  }

  reduced_set_type w;
  switch (route) {
    case route_kind::hms: {
      const std::string_view source = hms_text;
      const std::size_t q = source.find(':');
      bool by_hall = false;
      if (row == 0 && !positions_fit(source.substr(0, q))) {
        symm_fail(std::string(" Wrong space-group symbol: ") + std::string(trim_both(source)) +
                  ": a position symbol has more than four characters or there are more than three; write it with "
                  "blanks, as P 63/m m c");
        return;
      }
      if (q == std::string_view::npos) {
        parse_hms_into(source.substr(0, hm_symbol_length), w);
      } else if (row == 0) {
        parse_hms_into(source.substr(0, q), w);
      } else {
        parse_hall_into(spgr_info_row(row).hall_symbol, w);
        by_hall = true;
      }
      if (row == 0) {
        spg.hm_symbol = cut(text, hm_symbol_length);
        spg.generator_count = 0;
      } else {
        set_row_fields(row, spg);
      }
      if (!by_hall) {
        spg.setting_text = "IT (Generated from Hermann-Mauguin symbol)";
        if (row > 0) spg.generator_count = generator_count_by_number(spg.number);
      } else {
        spg.setting_text = "Generated from Hall symbol";
        spg.generator_count = std::max(0, w.generator_count);
      }
      break;
    }
    case route_kind::hal:
      parse_hall_into(hall_text, w, free_hall, &hall_why);
      // A text that is no Hall symbol may be a symbol of the tables followed
      // by a change of basis (P 1 21/c 1 (x-z,y,z), R 3:R (z,x,y)): its
      // row's Hall symbol takes the change, after the row's own origin
      // shift if it has one. A Hall symbol keeps the first reading: P 31 2
      // (0 0 4) is P 31 2 1, not P 3 1 2 moved.
      if (err_symm && free_hall && !options.mode) {
        const std::size_t open = full.find('(');
        const int base = open != std::string::npos && open > 0 && full.back() == ')'
                             ? row_of_table_symbol(std::string_view(full).substr(0, open))
                             : 0;
        if (base > 0) {
          w = reduced_set_type{};
          hall_text = std::string(trim_right(spgr_info_row(base).hall_symbol)) + " " + full.substr(open);
          parse_hall_into(hall_text, w, true);
        }
      }
      // A free symbol is kept whole: cut, it would name another group or
      // none ("-F 2uv 2vw (x+1/8,y+1/8,z+1/8)").
      if (row == 0)
        spg.hall_symbol = free_hall ? std::string(trim_both(hall_text)) : cut(hall_text, hall_symbol_length);
      else
        set_row_fields(row, spg);
      spg.setting_text = "Generated from Hall symbol";
      spg.generator_count = std::max(0, w.generator_count);
      break;
    case route_kind::gen:
      spacegroup_from_operators(operator_route::gen, text, norm, 0, options, w, spg);
      break;
    case route_kind::itc:
      spacegroup_from_operators(operator_route::itc, text, norm, row, options, w, spg);
      break;
    case route_kind::fix:
      spacegroup_from_operators(operator_route::fix, text, norm, 0, options, w, spg);
      break;
  }
  if (err_symm) {
    const std::string parser = err_symm_mess;
    if (free_hall && !options.mode) {
      reset_group(spg);
      refuse_text(text, parser);
    } else if (free_hall) {
      reset_group(spg);
      refuse_hall(text, parser, hall_why);
    } else if (named_row > 0) {
      symm_fail(std::string(trim_right(parser)) + ": " + quoted(text) +
                " is read with its parts apart by blanks in the Hermann-Mauguin mode: write it " +
                shown_symbol(named_row));
    }
    if (len_trim(err_symm_mess) == 0) err_symm_mess = failed_without_message;
    return;
  }
  copy_lattice_fields(w, spg);
  // A fixed list names no crystal system.
  if (route == route_kind::fix) spg.crystal_system.clear();

  // Finishing, common to every route.
  const int n = std::clamp(spg.reduced_op_count, 0, std::min(w.count, max_reduced_ops));
  spg.hexagonal = is_hexa(n, std::span<const mat3i>(w.rotations.data(), static_cast<std::size_t>(n)));

  const bool fixed_list = route == route_kind::fix;
  const int ncent = std::max(1, spg.centring_count);
  const bool centric = spg.centre_flag == 0 || spg.centre_flag == 2;
  spg.multiplicity = fixed_list ? n : n * ncent * (centric ? 2 : 1);
  spg.operators.resize(static_cast<std::size_t>(spg.multiplicity));
  for (int k = 0; k < n; ++k)
    spg.operators[static_cast<std::size_t>(k)] = {w.rotations[static_cast<std::size_t>(k)],
                                                  w.translations[static_cast<std::size_t>(k)]};
  if (!fixed_list) {
    int m = n;
    if (centric) {
      const vec3f twice_centre = 2.0f * spg.centre_coords;
      for (int k = 0; k < n; ++k) {
        const sym_oper_type& op = spg.operators[static_cast<std::size_t>(k)];
        const vec3f t = spg.centre_flag == 0 ? twice_centre - op.translation : -op.translation;
        spg.operators[static_cast<std::size_t>(m++)] = {-op.rotation, reduce_translation(t)};
      }
    }
    const int block = m;
    for (int c = 1; c < ncent; ++c) {
      const vec3f& cv = spg.centring_vectors[static_cast<std::size_t>(c)];
      for (int k = 0; k < block; ++k) {
        const sym_oper_type& op = spg.operators[static_cast<std::size_t>(k)];
        spg.operators[static_cast<std::size_t>(m++)] = {op.rotation, reduce_translation(op.translation + cv)};
      }
    }
  }
  // A free Hall symbol need not name a group: C 3 does not, a C centring
  // does not go with a three-fold axis.
  if (free_hall && !operators_form_group(spg.operators)) {
    reset_group(spg);
    if (options.mode)
      refuse_hall(text, "", "its operators do not form a space group");
    else
      refuse_text(text, "");
    return;
  }
  // A text the HMS mode read as another group than the one it names.
  if (named_row > 0 && row_of_operators(spg, named_row) != named_row) {
    const int read_as = row_of_operators(spg);
    const int read_count = spg.multiplicity;
    reset_group(spg);
    symm_fail(std::string(failed_without_message) + ": " + quoted(text) +
              ": the Hermann-Mauguin mode reads the parts of a symbol apart by blanks, and reads this text as " +
              (read_as > 0 ? shown_symbol(read_as) + " (No. " + std::to_string(spgr_info_row(read_as).it_number) + ")"
                           : "another group, of " + std::to_string(read_count) + " operators") +
              ", not " + shown_symbol(named_row) + " (No. " + std::to_string(spgr_info_row(named_row).it_number) +
              "): write it " + shown_symbol(named_row));
    return;
  }
  // A group no table row was chosen for is looked for among the table's
  // groups: one with a row's operators is that row's group ("-C 2ac 2" is
  // C m c e, "P 31 2 (0 0 4)" is P 31 2 1), and for a symbol route number,
  // symbols, classes and asymmetric unit come from that row. One that is a
  // row's group on another origin or other axes ("P 2yb (0 0 1)") keeps its
  // own operators and symbol and is named by the row's number below.
  table_identity identity;
  const bool symbol_route = route == route_kind::hal || route == route_kind::hms || route == route_kind::itc;
  if (row == 0 && symbol_route) {
    identity = identify_in_table(spg);
    if (identity.exact) {
      row = identity.row;
      set_row_fields(row, spg);
      identity = table_identity{};
    }
  }
  spg.operator_texts.resize(spg.operators.size());
  for (std::size_t k = 0; k < spg.operators.size(); ++k)
    get_symsymbi(spg.operators[k].rotation, spg.operators[k].translation, spg.operator_texts[k]);

  if (row == 0) {
    if (fixed_list)
      fixed_list_laue_pg(spg, spg.laue_symbol, spg.point_group_symbol);
    else
      get_laue_pg(spg, spg.laue_symbol, spg.point_group_symbol);
    // An operator outside the reference rotations only leaves the orientation
    // of the point group open; it is no failure of the construction.
    if (err_symm && err_symm_mess.rfind(" Try to re-write", 0) == 0) init_err_symm();
  }

  if (spg.centre_flag == 0) {
    // The inversion partner of the identity: the first one for a symbol
    // route, the inversion found in the list for a fixed one.
    std::string gen;
    if (!fixed_list && n < spg.multiplicity) {
      gen = spg.operator_texts[static_cast<std::size_t>(n)];
    } else {
      for (std::size_t k = 0; k < spg.operators.size(); ++k)
        if (spg.operators[k].rotation == -mat3i::identity()) {
          gen = spg.operator_texts[k];
          break;
        }
    }
    if (!gen.empty()) spg.centre_text = cut(spg.centre_text + "  Gen(-1):" + gen, centre_text_length);
  }

  if (route == route_kind::gen) {
    get_hallsymb_from_gener(spg);
    if (err_symm) return;
  }

  // A group from operators is named after its Hall symbol has looked for
  // its row.
  if (spg.number == 0 && !symbol_route) identity = identify_in_table(spg);
  bool other_cell = false;
  // In a cell of no table setting (a change of basis of a Hall symbol,
  // P 2y (a,b,2c)) the group is still of a type: found from its operators
  // in its conventional cell, as every other group's is.
  if (spg.number == 0 && identity.row == 0 && symbol_route) {
    identity = identify_type(spg);
    other_cell = identity.row > 0;
  }
  if (spg.number == 0 && identity.row > 0) {
    name_by_identity(spg, identity, other_cell,
                     route == route_kind::gen || route == route_kind::fix ? std::string_view() : std::string_view(text),
                     fixed_list);
    return;
  }

  if (len_trim(spg.hm_symbol) > 0) {
    fill_wyckoff(spg, row);
    if (spg.hm_symbol.size() > 1) spg.hm_symbol = spg.hm_symbol.substr(0, 1) + l_case(spg.hm_symbol.substr(1));
  }
}

void wyckoff_orbit(const space_group_type& spg, std::string_view representative, int& count,
                   std::span<std::string> texts) {
  for (auto& t : texts) t.clear();
  count = 0;
  const std::string_view rep = trim_both(representative);
  if (rep.empty() || texts.empty()) return;
  count = 1;
  texts[0] = std::string(rep);

  mat3i wi;
  vec3f t0;
  {
    // A representative's matrix is singular by nature: the determinant
    // check has nothing to say about it.
    const kept_symm_error kept;
    read_xsym(rep, 1, wi, &t0);
  }

  // The members found so far, as numbers: images are compared modulo the
  // lattice and its centring, so neither the way a table text is written nor
  // a translation that rounds to 1 instead of 0 can make a member count twice.
  // Image matrices R W are integral; a packed key compares them at once.
  const std::size_t capacity = std::min<std::size_t>(texts.size(), max_orbit_texts);
  std::array<uint64_t, max_orbit_texts> keys;
  std::array<vec3f, max_orbit_texts> tm;
  const auto key_of = [](const mat3i& m) {
    uint64_t k = 0;
    for (int e = 0; e < 9; ++e) k = (k << 7) | static_cast<uint64_t>((m.a[e] + 64) & 0x7f);
    return k;
  };
  keys[0] = key_of(wi);
  tm[0] = t0;
  const int ncent = std::clamp(spg.centring_count, 1, static_cast<int>(spg.centring_vectors.size()));
  const int reps = spg.multiplicity / std::max(1, spg.centring_count);
  for (int j = 1; j < reps && j < static_cast<int>(spg.operators.size()); ++j) {
    const sym_oper_type& op = spg.operators[static_cast<std::size_t>(j)];
    const mat3i w1 = op.rotation * wi;
    const uint64_t key = key_of(w1);
    vec3f t1;
    bool computed = false;
    bool found = false;
    for (int m = 0; m < count && !found; ++m) {
      if (keys[static_cast<std::size_t>(m)] != key) continue;
      if (!computed) {
        t1 = modulo_lat(applyso(op, t0));
        computed = true;
      }
      for (int c = 0; c < ncent && !found; ++c)
        found = equal_mod1(t1 + spg.centring_vectors[static_cast<std::size_t>(c)], tm[static_cast<std::size_t>(m)]);
    }
    if (found || static_cast<std::size_t>(count) >= capacity) continue;
    if (!computed) t1 = modulo_lat(applyso(op, t0));
    for (int i = 0; i < 3; ++i)
      if (t1[i] >= 0.9999f) t1[i] = 0.0f;
    keys[static_cast<std::size_t>(count)] = key;
    tm[static_cast<std::size_t>(count)] = t1;
    get_symsymbr(w1.as<float>(), t1, texts[static_cast<std::size_t>(count)], special_text_length);
    ++count;
  }
}

}  // namespace vorx

// vorx/symmetry/spacegroup_listing.cpp: the readable description of a space
// group on an output unit (the short form goes into every job's log), and
// the table of its special Wyckoff positions.
#include <algorithm>
#include <array>
#include <cstdio>

#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

constexpr std::size_t half_line = 50;
// With two entries to a line, 192 lines take 384 entries; half_buffer ignores whatever is added
// after them.
constexpr std::size_t buffer_lines = 192;

std::string i3(int v) { return write_i(v, 3); }
std::string f63(float v) { return write_f(v, 6, 3); }

std::string frac1(const vec3f& v) {
  std::string s;
  frac_trans_1dig(v, s);
  return std::string(trim_right(s));
}

// Lines of two entries: odd entries in the left half, even ones in the right
// half. An entry longer than its half keeps all its characters and pushes
// its neighbour one blank further.
class half_buffer {
 public:
  // left_ alone records which half comes next, so entries must arrive in listing order. An odd
  // entry fills the empty current line, and an even one completes it and opens the next.
  void add(std::string_view entry) {
    if (full_) return;
    if (lines_.empty()) lines_.emplace_back();
    std::string& line = lines_.back();
    if (left_) {
      line = std::string(entry);
    } else {
      // The right entry normally starts at column 51. A " => SYMM(  1): " prefix is 15 characters,
      // so an operator text of up to 34 characters still gets padded to 50; with 35 the line is
      // already full and one blank is added instead.
      if (line.size() < half_line)
        line.resize(half_line, ' ');
      else
        line += ' ';
      line += entry;
      // The notice is joined to the last line rather than put on a line of its own, so the buffer
      // never grows past buffer_lines. No new line is opened here, and full_ makes every later add
      // return at once.
      if (lines_.size() == buffer_lines) {
        line = std::string(trim_right(line)) + "   <= Maximum number of lines exhausted!";
        full_ = true;
        return;
      }
      lines_.emplace_back();
    }
    left_ = !left_;
  }
  // Lines 1 up to and including the current one, the current one blank
  // after an even number of entries.
  const std::vector<std::string>& lines() {
    // With no entries at all there is still one empty line, so a caller looping over the result
    // prints one blank line for an empty list.
    if (lines_.empty()) lines_.emplace_back();
    return lines_;
  }

 private:
  std::vector<std::string> lines_;
  bool left_ = true;
  bool full_ = false;
};

}  // namespace

// Both forms share the header. The short form then lists the reduced operators and returns, while
// the full form lists centring vectors, all operators with their symbols, and the special
// positions through write_wyckoff.
void write_spacegroup(const space_group_type& spg, int unit, bool full) {
  const auto out = [unit](std::string_view line) { put_line(unit, line); };
  const auto field = [](const std::string& s) { return std::string(trim_right(s)); };
  out("");
  out("");
  out("        Information on Space Group: ");
  out("        --------------------------- ");
  out("");
  out(" =>   Number of Space group: " + i3(spg.number));
  out(" =>  Hermann-Mauguin Symbol: " + field(spg.hm_symbol));
  out(" =>             Hall Symbol: " + field(spg.hall_symbol));
  // A text of a single character counts as absent here and in the next test, and its line is left
  // out.
  if (len_trim(spg.general_hall_symbol) > 1) out(" => Generalized Hall Symbol: " + field(spg.general_hall_symbol));
  if (len_trim(spg.table_setting) > 1) out(" =>    Table Setting Choice: " + field(spg.table_setting));
  out(" =>            Setting Type: " + field(spg.setting_text));
  out(" =>          Crystal System: " + field(spg.crystal_system));
  out(" =>              Laue Class: " + field(spg.laue_symbol));
  out(" =>             Point Group: " + field(spg.point_group_symbol));
  out(std::string(" =>         Bravais Lattice: ") + (spg.lattice_letter == ' ' ? std::string() : std::string(1, spg.lattice_letter)));
  out(" =>          Lattice Symbol: " + field(spg.lattice_symbol));
  out(" =>  Reduced Number of S.O.: " + i3(spg.reduced_op_count));
  out(" =>    General multiplicity: " + i3(spg.multiplicity));
  out(" =>          Centrosymmetry: " + field(spg.centre_text));
  out(" =>  Generators (exc. -1&L): " + i3(spg.generator_count));
  const auto& asu = spg.asymmetric_unit;
  out(" =>         Asymmetric unit: " + f63(asu[0][0]) + " <= x <= " + f63(asu[1][0]));
  // The 29 blanks equal the length of the "Asymmetric unit" label above, so the three ranges stand
  // under each other.
  out(std::string(29, ' ') + f63(asu[0][1]) + " <= y <= " + f63(asu[1][1]));
  out(std::string(29, ' ') + f63(asu[0][2]) + " <= z <= " + f63(asu[1][2]));
  if (spg.centre_flag == 0) out(" =>               Centre at: " + frac1(spg.centre_coords));

  if (spg.lattice_letter == 'Z' || full) {
    if (spg.lattice_letter == 'Z')
      out(" => Non-conventional Centring vectors:" + i3(spg.centring_count));
    else
      out(" => Centring vectors:" + i3(spg.centring_count - 1));
    half_buffer buf;
    // Vector 0 is not listed, so a centring_count of 4 gives entries 1 to 3. The second bound
    // keeps the index inside the vector when the count is larger than what is stored.
    for (int k = 1; k < spg.centring_count && k < static_cast<int>(spg.centring_vectors.size()); ++k)
      buf.add(" => Latt(" + write_i(k, 2) + "): " + frac1(spg.centring_vectors[static_cast<std::size_t>(k)]));
    // Lines are padded to 100 characters but never cut, since the width grows with a longer line.
    for (const std::string& line : buf.lines()) out(fixed(line, std::max<std::size_t>(100, line.size())));
  }

  if (!full) {
    out("");
    out(" => List of S.O. without inversion and lattice centring translations");
    half_buffer buf;
    for (int k = 1; k <= spg.reduced_op_count && k <= static_cast<int>(spg.operator_texts.size()); ++k)
      buf.add(" => SYMM(" + i3(k) + "): " + field(spg.operator_texts[static_cast<std::size_t>(k - 1)]));
    for (const std::string& line : buf.lines()) out(trim_right(line));
    return;
  }

  out("");
  out(" => List of all Symmetry Operators and Symmetry Symbols");
  out("");
  std::string symbol;
  // Operators are numbered from 1 in the listing and stored from 0, hence the k - 1. Here the
  // limit is the general multiplicity, where the short form stops at reduced_op_count.
  for (int k = 1; k <= spg.multiplicity && k <= static_cast<int>(spg.operator_texts.size()); ++k) {
    const std::string& text = spg.operator_texts[static_cast<std::size_t>(k - 1)];
    symmetry_symbol_xyz(text, symbol, 80);
    // The prefix takes 15 characters, so a text of up to 33 leaves the symbol at column 50, and
    // one of 34 moves it to column 51.
    std::string line = " => SYMM(" + i3(k) + "): " + field(text);
    // The symbol stands at column 50, or one blank after a longer text.
    if (line.size() < 49)
      line.resize(49, ' ');
    else
      line += ' ';
    out(line + "Symbol: " + std::string(trim_right(symbol)));
  }
  if (spg.wyckoff.count != 0) write_wyckoff(spg.wyckoff, spg.hm_symbol, unit);
}

void write_wyckoff(const special_orbit_list_type& wyckoff, std::string_view symbol, int unit, bool sort) {
  // Entries beyond the capacity of the local arrays are ignored.
  const int n = std::min(wyckoff.count, max_wyckoff_positions);
  if (wyckoff.count == 0) return;
  const auto out = [unit](std::string_view line) { put_line(unit, line); };
  std::array<int32_t, max_wyckoff_positions> list{}, order{};
  for (int i = 0; i < n; ++i) {
    list[static_cast<std::size_t>(i)] = wyckoff.orbits[static_cast<std::size_t>(i)].text_count;
    // order holds 1-based position numbers. Unless sort_i rearranges them they stay in stored
    // order.
    order[static_cast<std::size_t>(i)] = i + 1;
  }
  if (sort && n > 0) sort_i(list, n, order);
  out("");
  out(" => Special Wyckoff Positions for " + std::string(trim_right(symbol)));
  out(" ");
  out("    Multp     Site        Representative Coordinates (centring translations excluded)");
  constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz";
  for (int s = 1; s <= n; ++s) {
    // order is read from its end: three unsorted positions come out as 3, 2, 1, with the letters
    // c, b, a.
    const int k = order[static_cast<std::size_t>(n - s)];
    const special_orbit_type& o = wyckoff.orbits[static_cast<std::size_t>(k - 1)];
    std::string carm = i3(o.multiplicity);
    // A position keeps its own letter in either order: the letter names the
    // Wyckoff position, not its place in the listing.
    std::string site = std::string(1, alphabet[static_cast<std::size_t>(k - 1)]) + std::string(11, ' ');
    const int m = std::min(o.text_count, max_orbit_texts);
    // Three texts go on a line and the count is rounded up, so 4 texts take 2 lines. A position
    // without texts writes only the blank separator.
    for (int line = 0; m > 0 && line < (m + 2) / 3; ++line) {
      std::string rec(109, ' ');
      // Columns count from 1, and characters that would fall beyond the 109 of the record are
      // dropped.
      const auto put = [&rec](std::size_t col, std::string_view item) {
        for (std::size_t i = 0; i < item.size() && col - 1 + i < rec.size(); ++i) rec[col - 1 + i] = item[i];
      };
      put(5, carm);
      put(15, site);
      for (int c = 0; c < 3; ++c) {
        // Rounding up can carry t past the last slot of the array on the final line, so it is
        // checked before o.texts is indexed.
        const int t = 3 * line + c;
        const std::string text = t < max_orbit_texts ? fixed(o.texts[static_cast<std::size_t>(t)], special_text_length)
                                                     : std::string(special_text_length, ' ');
        put(static_cast<std::size_t>(30 + 20 * c), text);
      }
      out(rec);
      // Multiplicity and letter appear on the first line of a position only; continuation lines
      // get blanks of the same width.
      carm = "   ";
      site = std::string(12, ' ');
    }
    out(" ");
  }
}

}  // namespace vorx

// vorx/symmetry/magnetic_listing.cpp: write_magnetic_space_group, the
// readable description of a magnetic space group.
#include <algorithm>
#include <string>

#include "vorx/symmetry/magnetic_symmetry.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// Prints a magnetic group record as a fixed-layout report: labelled header fields, then the
// centring and anti-centring vectors, then one line per symmetry operator. Everything goes through
// put_line to the same unit, and the record is only read. The counts printed are those of the
// record, while the loops are also bounded by the stored arrays, so a heading may announce more
// entries than follow it. Operator lines join entries of parallel arrays that share one index.
constexpr std::size_t work_line_length = 100;
constexpr std::size_t symbol_column = 60;

std::string trimmed(std::string_view s) { return std::string(trim_right(s)); }

// Two vectors to a line of 100 characters, the odd ones in columns 1-50;
// after an even one the next line begins, so an even count ends on a blank
// line. As many lines as the vectors need.
void write_vectors(std::optional<int32_t> unit, std::string_view label, const std::vector<vec3f>& vectors,
                   std::size_t first, std::size_t count) {
  std::string line(work_line_length, ' ');
  for (std::size_t j = 1; j <= count; ++j) {
    std::string v;
    frac_trans_1dig(vectors[first + j - 1], v);
    // The item must be exactly 50 characters wide, or the replacement below would change the
    // length of the line and shift the second half. Numbering starts at 1 whatever the value of
    // first.
    const std::string item = fixed(std::string(label) + write_i(static_cast<long long>(j), 2) + "): " + trimmed(v), 50);
    line.replace(j % 2 == 1 ? 0 : 50, 50, item);
    if (j % 2 == 0) {
      put_line(unit, line);
      line.assign(work_line_length, ' ');
    }
  }
  put_line(unit, line);
}

}  // namespace

void write_magnetic_space_group(const magnetic_space_group_type& group, int unit_number, bool full) {
  const std::optional<int32_t> unit = unit_number;
  const auto put = [&](std::string_view s) { put_line(unit, s); };
  const auto i = [](long long v, int w) { return write_i(v, w); };

  put("");
  put("");
  put("        Information on Magnetic Space Group: ");
  put("        ------------------------------------ ");
  put("");
  put(" =>              Shubnikov Number: " + i(group.shubnikov_number, 4));
  put(" =>                    BNS Number: " + trimmed(group.bns_number));
  put(" =>                     OG Number: " + trimmed(group.og_number));
  put(" =>                    BNS Symbol: " + trimmed(group.bns_symbol));
  put(" =>                     OG Symbol: " + trimmed(group.og_symbol));
  put(" =>        Type of Magnetic group: " + i(group.group_type, 3));
  put(" =>           Parent group number: " + i(group.parent_number, 3));
  put(" =>           Parent group Symbol: " + trimmed(group.parent_symbol));
  put(" =>   Magnetic point group Symbol: " + trimmed(group.magnetic_point_group));
  put(" =>    Transformation   to parent: " + trimmed(group.transform_to_parent));
  put(" =>    Transformation from parent: " + trimmed(group.transform_from_parent));
  put(" =>    Transformation to standard: " + trimmed(group.transform_to_standard));
  put(" =>  Transformation from standard: " + trimmed(group.transform_from_standard));
  put(" =>                Crystal system: " + fixed(group.crystal_system, 12));
  put(" =>                  Lattice type: " + fixed(group.lattice_type, 3));
  put(" =>           Lattice type Symbol: " + fixed(group.lattice_type_symbol, 4));
  // The stored count includes the zero translation: 4 is shown as 3, and both 0 and 1 as 0.
  put(" =>    Number of centring vectors: " + i(group.centring_count < 2 ? 0 : group.centring_count - 1, 3));
  put(" =>   Number of anti-translations: " + i(group.anticentring_count, 3));
  put(" => Number of reduced set of S.O.: " + i(group.reduced_op_count, 3));
  put(" =>         General Multiplicitiy: " + i(group.multiplicity, 3));
  put(" =>                       Centred: " + i(group.centred, 3));
  // Coordinates are printed for the value 1 alone; for other values the centre text below is the
  // only description.
  if (group.centred == 1) {
    std::string c;
    frac_trans_1dig(group.centre_coords, c);
    put(" =>                     Centre at: " + trimmed(c));
  }
  put(" =>                Centrosymmetry: " + fixed(group.centre_text, 80));
  put(" =>        Generators (exc. -1&L): " + i(group.generator_count, 3));
  // A type 2 group contains each operator both with and without time inversion, which is why the
  // note speaks of doubling.
  if (group.group_type == 2) {
    put("");
    put(" =>  This is a Paramagnetic Space Group: the number of cosets should be doubled with TimeReversal = +1");
  }

  // Counts never run past the stored vectors.
  if (group.centring_count > 1) {
    // The size is checked before 1 is subtracted, because an unsigned 0 - 1 would wrap to a huge
    // number and defeat the limit.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(group.centring_count - 1),
                                                group.centring_vectors.size() > 0 ? group.centring_vectors.size() - 1 : 0);
    put(" => Centring vectors:" + i(group.centring_count - 1, 3));
    // Starts at element 1 to leave out the zero translation. The anti-centring list has no such
    // entry and is written from element 0.
    write_vectors(unit, " => Latt(", group.centring_vectors, 1, n);
  }
  if (group.anticentring_count > 0) {
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(group.anticentring_count), group.anticentring_vectors.size());
    put("");
    put(" => Anti-Centring vectors:" + i(group.anticentring_count, 3));
    write_vectors(unit, " => aLatt(", group.anticentring_vectors, 0, n);
  }

  const int n = full ? group.multiplicity : group.reduced_op_count;
  put("");
  // The heading follows the numbers and not the full flag: a group whose reduced count equals its
  // multiplicity gets the complete-list heading even when full is false.
  put(n == group.multiplicity ? " => List of all Symmetry Operators and Symmetry Symbols"
                              : " => Reduced set (no centring) of Symmetry Operators and Symmetry Symbols");
  put("");
  // All three arrays are read at the same index, so the shortest one sets the limit. A negative
  // count simply lists nothing.
  const int listed = std::min({n, static_cast<int>(group.operators.size()), static_cast<int>(group.magnetic_operators.size()),
                               static_cast<int>(group.operator_texts.size())});
  for (int k = 0; k < listed; ++k) {
    const std::size_t kk = static_cast<std::size_t>(k);
    mat3i r;
    vec3f t;
    // The geometric symbol is derived from the stored operator text, whereas the operator text
    // printed on the line is rebuilt from the stored matrices.
    read_xsym(group.operator_texts[kk], 1, r, &t);
    std::string symbol;
    symmetry_symbol_str(r, t, symbol);
    std::string text;
    // The final true selects the form with mx, my, mz and a trailing +1 or -1. That sign comes
    // from comparing the magnetic rotation with the determinant times the rotation, while the
    // prime below depends on the time_inversion field.
    get_shubnikov_operator_symbol(group.operators[kk].rotation, group.magnetic_operators[kk].rotation,
                                  group.operators[kk].translation, text, true);
    // Leading blanks must go first, since the first blank found below has to mark the end of the
    // first word.
    symbol = std::string(trim_both(symbol));
    if (group.magnetic_operators[kk].time_inversion < 0.0f) {
      // The prime belongs to the first word: "2 0,y,0" becomes "2' 0,y,0". Without a blank, b is
      // the full length, so "1" becomes "1'" once the trailing blank is trimmed.
      const std::size_t b = std::min(symbol.find(' '), symbol.size());
      symbol = symbol.substr(0, b) + "' " + (b < symbol.size() ? symbol.substr(b + 1) : std::string());
      symbol = trimmed(symbol);
    }
    std::string line = " => SYMM(" + i(k + 1, 3) + "): " + trimmed(text);
    // A tab to column 60: a longer operator text is overwritten from there.
    const std::string tail = "Symbol: " + symbol;
    // Column 60 is index 59, so a short line is padded to 59 characters.
    if (line.size() < symbol_column - 1) line.resize(symbol_column - 1, ' ');
    const std::size_t end = symbol_column - 1 + tail.size();
    if (line.size() < end) line.resize(end, ' ');
    // Only as many characters as the tail has are replaced; anything of a longer operator text
    // beyond the end of the tail stays on the line.
    line.replace(symbol_column - 1, tail.size(), tail);
    put(line);
  }
}

}  // namespace vorx

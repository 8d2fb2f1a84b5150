// vorx/magnetic/mcif_reader.cpp: a magnetic structure from a magnetic CIF
// file. One scan stores single items at once and copies the rows of the
// loops it knows (by their first item) into blocks; then the cell, the
// operators multiplied out by the centrings and put in canonical form, the
// irreps and propagation vectors, and last the atoms with their moments,
// constraints and form-factor symbols. Both the early underscore names and
// the dotted names of magnetic CIF are accepted. Not a general CIF parser:
// values stand on the line of their item.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <vector>

#include "vorx/formats/file_list.hpp"
#include "vorx/magnetic/magnetic_structures.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/tables/scattering_chemical_tables.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// A full block of 384 rows is still accepted; the row after it makes rows() fail.
constexpr std::size_t max_rows = 384;
// The factor between the two displacement forms, B = 8π²U: a U of 0.01 gives a B of about 0.79.
constexpr float eight_pi2 = 78.95683f;

// Only records the error; the caller must itself return false to stop the read.
[[gnu::cold]] void form_fail(std::string_view why) { raise_error(err_form, err_form_mess, why); }

std::string left(std::string_view s) { return std::string(trim_right(trim_both(s))); }
bool contains(std::string_view s, std::string_view key) { return s.find(key) != std::string_view::npos; }

// Splits a row at its blanks into at most 15 words. The count is clamped to the array before it is
// used as the end of the range.
std::vector<std::string> words_of(std::string_view row) {
  std::array<std::string, 15> w;
  int32_t n = 0;
  getword(row, w, n, 20);
  return {w.begin(), w.begin() + std::clamp<int32_t>(n, 0, 15)};
}

// The first number of a word and its deviation, as 1.234(5).
void number_of(std::string_view word, float& value, float& sigma) {
  // A word may hold several numbers, hence the arrays of four; only the first is passed on.
  std::array<float, 4> v{}, s{};
  int32_t n = 0;
  getnum_std(word, v, s, n);
  value = v[0];
  sigma = s[0];
}

// Only the opening character is tested. If it is a quote, the last character goes with it: for
// 'P4', of length 4, characters 2 to 3 are kept. A text without an opening quote comes back
// unchanged.
std::string unquoted(const std::string& v) {
  if (v.empty() || (v[0] != '\'' && v[0] != '"')) return v;
  return left(substr1(v, 2, len_trim(v) - 1));
}

// "mx,-my,mz" as a matrix, read like a coordinate text.
mat3i moment_matrix(std::string_view text) {
  // Without its letters m the text is an ordinary coordinate triplet: "mx,-my,mz" becomes
  // "x,-y,z". A moment has no translation, so the null pointer stands in its place.
  std::string t;
  for (char c : text)
    if (c != 'm' && c != ' ') t += c;
  mat3i m;
  read_xsym(t, 1, m, nullptr, false);
  return m;
}

// The reverse of moment_matrix: the symbol is written for a zero translation and each axis letter
// gets an m in front, so "-x,y,-z" becomes "-mx,my,-mz".
std::string moment_text(const mat3i& m) {
  std::string t;
  for (char c : get_symsymbi(m, vec3f{})) {
    if (c == 'x' || c == 'y' || c == 'z') t += 'm';
    t += c;
  }
  return cut(t, moment_text_length);
}

// Holds what the scan leaves for later: mcif_scan fills it, then build_group and build_atoms parse
// the rows. The blocks stay plain text because the loops may come in any order in the file, while
// atoms need the finished group.
struct mcif_blocks {
  std::vector<std::string> SYM_STRINGS, CENT_STRINGS, ATM_STRINGS, MOM_STRINGS, KV_STRINGS, IRREPS_STRINGS,
      MAG_SCATT_STRING, CONSTR_STRINGS;
  // n_op_a counts the rows of the loops opened by "symop_id", "magn_operation.id" or "magn.id",
  // n_op_b those opened by "magn_id". The rows themselves share SYM_STRINGS, and build_group takes
  // n_op_b when it is not zero.
  int32_t n_op_a = 0, n_op_b = 0, n_cent = 0;
  bool four_column_rows = false;  // rows "id xyz mxmymz time-inversion"
  // Slots: 1 label, 2 type symbol, 3 to 5 the coordinates, 6 U, 7 occupancy, 8 multiplicity, 9
  // Wyckoff letter, 10 B. A 0 means that the file has no such column; slot 0 is not used.
  std::array<int, 11> LUGAR{};  // columns of the atom-site items, 1-based
  // Slots: 1 id, 2 dimension, 3 small dimension, 4 direction, 5 action, 6 number of modes, 7
  // presence; 0 again means absent.
  std::array<int, 8> IRREP_POS{};
  bool kxkykz_form = false, symmform_present = false, cent_no_mxmymz = false;
  vec3f lengths{}, angles{}, length_sigmas{}, angle_sigmas{};
};

// Walks the lines once. Header items go straight into the group, loop rows into b, which is valid
// for the builders only after run() has returned true. Lines and group are held by reference and
// must outlive the scan.
class mcif_scan {
 public:
  mcif_scan(const std::vector<std::string>& lines, magnetic_space_group_type& g) : lines_(lines), g_(g) {}

  bool run() {
    // The index has no step in the loop head, since a loop_ moves it past a whole block while an
    // item moves it by one.
    for (std::size_t i = 0; i < lines_.size();) {
      const std::string& line = lines_[i];
      // A "!" or "#" anywhere drops the whole line, not only the text after it. Rows inside a
      // known loop do not pass this test, as rows() copies them directly.
      if (contains(line, "!") || contains(line, "#") || trim_both(line).empty()) {
        ++i;
        continue;
      }
      const std::string work = cut(left(line), 132);
      const std::string lower = l_case(work);
      const std::size_t blank = lower.find(' ');
      // Item names are compared in lower case, so the names listed in item() must be written in
      // lower case too.
      const std::string name = lower.substr(0, blank);
      // The remainder is kept twice: rest in lower case and uncut for numbers, value with its own
      // case and at most 50 characters for symbols and transformations, where case matters.
      const std::string rest = blank == std::string::npos ? std::string() : lower.substr(blank);
      const std::string value = blank == std::string::npos ? std::string() : cut(left(work.substr(blank)), 50);
      if (name == "loop_") {
        if (i + 1 >= lines_.size()) break;
        std::size_t next = i + 2;
        // loop() gets the index of the first item line, not of loop_ itself, and sets next to the
        // line where the scan goes on.
        if (!loop(i + 1, next)) return false;
        i = next;
        continue;
      }
      if (!item(name, rest, value)) return false;
      ++i;
    }
    return true;
  }

  mcif_blocks b;

 private:
  // Stores one single item. A name that matches nothing is passed over and still returns true;
  // false is kept for numbers that cannot be read.
  bool item(const std::string& name, const std::string& rest, const std::string& value) {
    auto is = [&](std::initializer_list<std::string_view> names) {
      for (auto n : names)
        if (name == n) return true;
      return false;
    };
    if (is({"_magnetic_space_group_standard_setting", "_magnetic_space_group.standard_setting"})) {
      // The value is expected in quotes, so the letter that decides is the second one: 'yes' has
      // its y at index 1. Otherwise the flag keeps the false set at the start.
      if (value.size() > 1 && (value[1] == 'y' || value[1] == 'Y')) g_.standard_setting = true;
    } else if (is({"_parent_space_group.name_h-m", "_parent_space_group_name_h-m", "_parent_space_group.name_h-m_alt"})) {
      const std::size_t l = len_trim(value);
      g_.parent_symbol = cut(l >= 2 ? substr1(value, 2, l - 1) : std::string(), 20);
    } else if (is({"_parent_space_group.it_number", "_parent_space_group_it_number"})) {
      int32_t n = 0;
      // A number that cannot be read ends the whole read, not just this item.
      if (read_list(rest, {n}) != read_ok) {
        form_fail(" Error reading the number of the parent space group");
        return false;
      }
      g_.parent_number = n;
    } else if (is({"_magnetic_space_group_bns_number", "_space_group.magn_number_bns", "_space_group_magn.number_bns"})) {
      g_.bns_number = cut(unquoted(value), 15);
    } else if (is({"_magnetic_space_group_bns_name", "_space_group_magn.name_bns", "_space_group.magn_name_bns"})) {
      g_.bns_symbol = cut(pack_string(unquoted(value)), 34);
    } else if (is({"_magnetic_space_group_og_number", "_space_group_magn.number_og", "_space_group.magn_number_og"})) {
      g_.og_number = cut(unquoted(value), 15);
    } else if (is({"_magnetic_space_group_point_group", "_space_group_magn.point_group", "_space_group.magn_point_group"})) {
      g_.magnetic_point_group = cut(pack_string(unquoted(value)), 34);
    } else if (is({"_magnetic_space_group_og_name", "_space_group_magn.name_og", "_space_group.magn_name_og"})) {
      g_.og_symbol = cut(pack_string(unquoted(value)), 34);
    } else if (is({"_magnetic_space_group.transform_from_parent_pp_abc",
                   "_magnetic_space_group_transform_from_parent_pp_abc", "_parent_space_group.child_transform_pp_abc"})) {
      g_.transform_from_parent = cut(pack_string(unquoted(value)), transform_text_length);
    } else if (is({"_parent_space_group.transform_pp_abc"})) {
      g_.transform_to_parent = cut(pack_string(unquoted(value)), transform_text_length);
    } else if (is({"_magnetic_space_group.transform_to_standard_pp_abc",
                   "_magnetic_space_group_transform_to_standard_pp_abc", "_space_group_magn.transform_bns_pp_abc"})) {
      g_.transform_to_standard = cut(pack_string(unquoted(value)), transform_text_length);
    } else {
      static constexpr std::array<std::string_view, 6> cell_names = {"length_a", "length_b", "length_c",
                                                                     "angle_alpha", "angle_beta", "angle_gamma"};
      static constexpr std::array<std::string_view, 6> cell_labels = {"a", "b", "c", "alpha", "beta", "gamma"};
      for (std::size_t c = 0; c < 6; ++c) {
        // Both the magnetic and the plain cell names are accepted. They write to the same fields,
        // so if a file has both, the later line wins.
        if (name != "_magnetic_cell_" + std::string(cell_names[c]) && name != "_cell_" + std::string(cell_names[c]))
          continue;
        // err_string is a shared flag, so it is reset before the call whose outcome is tested
        // below.
        init_err_string();
        std::array<float, 4> v{}, s{};
        int32_t n = 0;
        getnum_std(rest, v, s, n);
        if (err_string) {
          form_fail(" Error reading the magnetic unit cell parameter '" + std::string(cell_labels[c]) + "' -> " +
                    std::string(trim_right(err_string_mess)));
          return false;
        }
        // Indices 0 to 2 are lengths and 3 to 5 angles; the remainder gives the axis. For
        // angle_beta c is 4, so k is 1 in angles.
        const int k = static_cast<int>(c % 3);
        (c < 3 ? b.lengths : b.angles)[k] = v[0];
        (c < 3 ? b.length_sigmas : b.angle_sigmas)[k] = s[0];
        // Length a alone marks the cell as given, and build_group sets up the cell only when this
        // flag is true.
        if (c == 0) g_.cell_given = true;
      }
    }
    return true;
  }

  // Past the end of the file this gives an empty text, so the fixed look-ahead in loop() fails its
  // header test instead of reading out of range.
  std::string at(std::size_t i) const { return i < lines_.size() ? lines_[i] : std::string(); }

  // Rows from line `from` to the first blank line; returns the line after it.
  bool rows(std::size_t from, std::vector<std::string>& dst, std::size_t& next, bool adjust = false) {
    // A second loop of the same kind replaces the rows of the first; they are not joined.
    dst.clear();
    std::size_t i = from;
    // An item line of the loop that its header did not name is no row.
    while (i < lines_.size() && left(lines_[i]).rfind('_', 0) == 0) ++i;
    // Only a blank line or the end of the file closes a block. A following item or loop_ with no
    // blank line before it would be copied as a row.
    for (; i < lines_.size() && !trim_both(lines_[i]).empty(); ++i) {
      if (dst.size() == max_rows) {
        form_fail(" Too many rows in a loop of the MCIF file (more than 384)");
        return false;
      }
      dst.push_back(cut(adjust ? left(lines_[i]) : lines_[i], 132));
    }
    // Steps over the closing blank line; at the end of the file this is beyond the last line,
    // which ends the scan.
    next = i + 1;
    return true;
  }

  // Recognises a loop by its first item, checks the header lines below it and copies the rows.
  // Only that first item is put in lower case; the other header lines are searched as they are
  // written, so the case of those keys matters.
  bool loop(std::size_t l, std::size_t& next) {
    const std::string first = l_case(left(at(l))).substr(0, l_case(left(at(l))).find(' '));
    auto fail = [&](std::string_view m) {
      form_fail(m);
      return false;
    };
    auto any = [&](std::size_t i, std::string_view a, std::string_view c) {
      return contains(at(i), a) || contains(at(i), c);
    };
    if (first == "_space_group_magn_transforms.id") {
      if (!contains(at(l + 1), "_space_group_magn_transforms") || !contains(at(l + 2), "_space_group_magn_transforms"))
        return fail(" Error reading _space_group_magn_transforms in loop");
      const auto w = words_of(left(at(l + 3)));
      if (w.size() >= 3 && w[2].rfind("BNS", 0) == 0) g_.transform_to_standard = cut(w[1], 20);
      // Counts on three header lines, one row and one blank line: from l that makes five lines to
      // pass.
      next = l + 5;
      return true;
    }
    if (first == "_irrep_id") {
      b.IRREP_POS.fill(0);
      // The id opened the loop, so it is column 1; every further known item takes the next column
      // in header order. For id, dimension, direction the result is slot 2 = 2 and slot 4 = 3.
      b.IRREP_POS[1] = 1;
      int col = 1;
      std::size_t i = l + 1;
      for (; i <= l + 6; ++i) {
        const std::string h = at(i);
        int pos = 0;
        // This test must come before the one for "_irrep_dimension", because that text is also
        // contained in "_small_irrep_dimension" and would claim the column first.
        if (contains(h, "_small_irrep_dimension") || contains(h, "_irrep_small_dimension")) pos = 3;
        else if (contains(h, "_irrep_dimension")) pos = 2;
        else if (contains(h, "_irrep_direction_type")) pos = 4;
        else if (contains(h, "_irrep_action")) pos = 5;
        else if (contains(h, "_irrep_modes_number")) pos = 6;
        else if (contains(h, "_irrep_presence")) pos = 7;
        // The first line with no known item ends the header; it is normally the first row, and i
        // is left pointing at it.
        if (pos == 0) break;
        b.IRREP_POS[static_cast<std::size_t>(pos)] = ++col;
      }
      return rows(i, b.IRREPS_STRINGS, next);
    }
    if (first == "_magnetic_propagation_vector_seq_id") {
      std::size_t i = l + 1;
      for (; i <= l + 3 && contains(at(i), "_magnetic_propagation_vector"); ++i) {
        if (contains(at(i), "_magnetic_propagation_vector_kxkykz")) {
          b.kxkykz_form = true;
          // The break skips the step of the for loop, so i is moved past this last header line by
          // hand.
          ++i;
          break;
        }
      }
      if (i == l + 1) return fail(" Error reading the propagation vector loop");
      if (!rows(i, b.KV_STRINGS, next)) return false;
      g_.kvector_count = static_cast<int32_t>(b.KV_STRINGS.size());
      // The vectors and labels get their full size here because build_group writes them by row
      // index.
      g_.kvectors.assign(b.KV_STRINGS.size(), vec3f{});
      g_.kvector_labels.assign(b.KV_STRINGS.size(), std::string());
      return true;
    }
    if (first == "_atom_type_symbol") {
      for (std::size_t i = l + 1; i <= l + 3; ++i)
        if (!contains(at(i), "_atom_type_symbol")) return fail(" Error reading the _atom_type_symbol in loop");
      return rows(l + 4, b.MAG_SCATT_STRING, next);
    }
    if (first == "_magnetic_atom_site_moment_symmetry_constraints_label") {
      if (!contains(at(l + 1), "_atom_site_magnetic_moment_symmetry_constraints_mxmymz"))
        return fail(" Error reading the magnetic_atom_site_moment_symmetry_constraints loop");
      g_.constraints_given = true;
      return rows(l + 2, b.CONSTR_STRINGS, next);
    }
    if (first == "_magnetic_space_group_symop_id") {
      for (std::size_t i = l + 1; i <= l + 3; ++i)
        if (!contains(at(i), "_magnetic_space_group_symop_operation"))
          return fail(" Error reading the _magnetic_space_group_symop_operation loop");
      if (!rows(l + 4, b.SYM_STRINGS, next)) return false;
      // A first value for the multiplicity; build_group sets it again from the operators it
      // builds.
      b.n_op_a = g_.multiplicity = static_cast<int32_t>(b.SYM_STRINGS.size());
      b.four_column_rows = true;
      return true;
    }
    if (first == "_space_group_symop_magn_operation.id" || first == "_space_group_symop_magn.id") {
      if (!contains(at(l + 1), "_space_group_symop_magn_operation.xyz"))
        return fail(" Error reading the _space_group_symop_magn_operation loop");
      if (!rows(l + 2, b.SYM_STRINGS, next)) return false;
      b.n_op_a = g_.multiplicity = static_cast<int32_t>(b.SYM_STRINGS.size());
      // In these rows the time inversion is not a column of its own but the fourth part of the
      // coordinate text, as in "x,y,z,+1".
      b.four_column_rows = false;
      return true;
    }
    if (first == "_space_group_symop.magn_id") {
      for (std::size_t i = l + 1; i <= l + 2; ++i)
        if (!any(i, "_space_group_symop.magn_operation", "_space_group_symop_magn_operation"))
          return fail(" Error reading the _space_group_symop_magn_operation loop");
      if (!rows(l + 3, b.SYM_STRINGS, next)) return false;
      b.n_op_b = static_cast<int32_t>(b.SYM_STRINGS.size());
      return true;
    }
    if (first == "_space_group_symop_magn_id") {
      if (!any(l + 1, "_space_group_symop.magn_operation", "_space_group_symop_magn_operation"))
        return fail(" Error reading the _space_group_symop.magn_operation loop");
      if (!rows(l + 2, b.SYM_STRINGS, next)) return false;
      b.n_op_b = static_cast<int32_t>(b.SYM_STRINGS.size());
      return true;
    }
    if (first == "_space_group_symop.magn_centering_id") {
      for (std::size_t i = l + 1; i <= l + 2; ++i)
        if (!any(i, "_space_group_symop.magn_centering", "_space_group_symop_magn_centering"))
          return fail(" Error reading the _space_group_symop_magn_centering loop");
      if (!any(l + 2, "_space_group_symop.magn_centering_mxmymz", "_space_group_symop_magn_centering_mxmymz"))
        b.cent_no_mxmymz = true;
      if (!rows(l + 3, b.CENT_STRINGS, next)) return false;
      b.n_cent = static_cast<int32_t>(b.CENT_STRINGS.size());
      return true;
    }
    if (first == "_space_group_symop_magn_centering.id") {
      if (!contains(at(l + 1), "_space_group_symop_magn_centering.xyz"))
        return fail(" Error reading the _space_group_symop_magn_centering.xyz loop");
      if (!rows(l + 2, b.CENT_STRINGS, next)) return false;
      b.n_cent = static_cast<int32_t>(b.CENT_STRINGS.size());
      return true;
    }
    if (first == "_magnetic_atom_site_label" || first == "_atom_site_label") {
      // The rows start after the last line with a leading underscore, known item or not, so an
      // item missing from the table below is never taken for an atom.
      std::size_t start = l + 1;
      while (start <= l + 10 && left(at(start)).rfind('_', 0) == 0) ++start;
      // Clears the columns of an earlier atom loop, whose rows are replaced as well.
      b.LUGAR.fill(0);
      b.LUGAR[1] = 1;
      int col = 1;
      // With label, type symbol, x, y, z and occupancy in the header, slots 1 to 5 get columns 1
      // to 5 and slot 7 gets column 6.
      static constexpr std::array<std::pair<std::string_view, int>, 9> items = {
          {{"_atom_site_type_symbol", 2}, {"_atom_site_fract_x", 3}, {"_atom_site_fract_y", 4},
           {"_atom_site_fract_z", 5}, {"_atom_site_U_iso_or_equiv", 6}, {"_atom_site_B_iso_or_equiv", 10},
           {"_atom_site_occupancy", 7}, {"_atom_site_symmetry_multiplicity", 8}, {"_atom_site_Wyckoff_label", 9}}};
      for (std::size_t i = l + 1; i < start; ++i) {
        int pos = 0;
        for (const auto& [key, p] : items)
          if (contains(at(i), key)) {
            pos = p;
            break;
          }
        // Columns are counted up to the first item that is not in the table; those after it keep 0
        // and are treated as absent.
        if (pos == 0) break;
        b.LUGAR[static_cast<std::size_t>(pos)] = ++col;
      }
      // The three coordinates are required; every other column has a fallback in build_atoms.
      if (b.LUGAR[3] == 0 || b.LUGAR[4] == 0 || b.LUGAR[5] == 0)
        return fail(" Error reading the asymmetric unit of magnetic atoms");
      return rows(start, b.ATM_STRINGS, next, true);
    }
    if (first == "_magnetic_atom_site_moment_label" || first == "_atom_site_moment_label" ||
        first == "_atom_site_moment.label") {
      for (std::size_t i = l + 1; i <= l + 3; ++i)
        if (!any(i, "_atom_site_moment_crystalaxis", "_atom_site_moment.crystalaxis"))
          return fail(" Error reading the magnetic_atom_site_moment loop");
      // The symmform column is optional. It moves the first row down by one line and raises the
      // number of words that build_atoms expects from 4 to 5.
      b.symmform_present = contains(at(l + 4), "_atom_site_moment.symmform");
      return rows(b.symmform_present ? l + 5 : l + 4, b.MOM_STRINGS, next);
    }
    next = l + 1;  // a loop we do not read: its lines are looked at as items
    return true;
  }

  const std::vector<std::string>& lines_;
  magnetic_space_group_type& g_;
};

// How a time inversion field reads: +1 and -1 are the only values an
// operation can have; any other number would scale the moments it carries
// (",+2" doubles them) and grow without bound through the centrings.
enum class time_field { read, unreadable, not_unit };

// p is written only when the result is read, so a caller must test the result before using it.
time_field read_time_inversion(std::string_view text, int& p) {
  int32_t v = 0;
  if (read_list(text, {v}) != read_ok) return time_field::unreadable;
  if (v != 1 && v != -1) return time_field::not_unit;
  p = v;
  return time_field::read;
}

// The time inversion after the last comma of a coordinate text.
time_field split_time_inversion(const std::string& word, std::string& xyz, int& p) {
  // "x+1/2,-y,z,-1" splits into "x+1/2,-y,z" and -1. A plain "x,y,z" leaves "z" as the last part,
  // which is no number, and the row is refused.
  const std::size_t comma = word.rfind(',');
  if (comma == std::string::npos) return time_field::unreadable;
  xyz = word.substr(0, comma);
  return read_time_inversion(std::string_view(word).substr(comma + 1), p);
}

// Turns the blocks into the cell, the operators, the irreps and the propagation vectors. It must
// run before build_atoms, which uses the operators and their number. On failure the group stays
// partly filled.
bool build_group(const mcif_blocks& b, std::string_view name, cell_type& cell, magnetic_space_group_type& g) {
  if (g.cell_given) {
    set_crystal_cell(b.lengths, b.angles, cell);
    cell.length_sigmas = b.length_sigmas;
    cell.angle_sigmas = b.angle_sigmas;
  }
  if (b.n_op_a == 0 && b.n_op_b == 0) {
    form_fail(" No symmetry operators have been provided in the MCIF file " + std::string(trim_right(name)));
    return false;
  }
  auto time_fail = [](const std::string& row, time_field why = time_field::unreadable) {
    form_fail(" Error reading the time inversion in line: " + std::string(trim_right(row)) +
              (why == time_field::not_unit ? ": a time inversion is +1 or -1" : ""));
    return false;
  };
  // Rows with four columns are taken as the complete list of operators, so the centrings are not
  // applied in this branch.
  if (b.four_column_rows && b.n_op_b == 0) {
    const auto n = static_cast<std::size_t>(b.n_op_a);
    g.operators.assign(n, {});
    g.magnetic_operators.assign(n, {});
    g.operator_texts.assign(n, {});
    g.moment_texts.assign(n, {});
    for (std::size_t k = 0; k < n; ++k) {
      const auto w = words_of(left(b.SYM_STRINGS[k]));
      int p = 0;
      // The words are id, coordinates, moment and time inversion; a shorter row has no time
      // inversion to read.
      if (w.size() < 4) return time_fail(b.SYM_STRINGS[k]);
      if (const time_field f = read_time_inversion(w[3], p); f != time_field::read)
        return time_fail(b.SYM_STRINGS[k], f);
      g.operator_texts[k] = cut(w[1], 40);
      g.moment_texts[k] = cut(w[2], 40);
      g.magnetic_operators[k].time_inversion = static_cast<float>(p);
      read_xsym(g.operator_texts[k], 1, g.operators[k].rotation, &g.operators[k].translation);
      g.magnetic_operators[k].rotation = moment_matrix(g.moment_texts[k]);
    }
    g.multiplicity = b.n_op_a;
  } else {
    const auto n = static_cast<std::size_t>(b.n_op_b != 0 ? b.n_op_b : b.n_op_a);
    // One centring row, or none, adds nothing and counts as a factor of 1. With 8 operators and 2
    // centrings the total is 16.
    const std::size_t cents = b.n_cent >= 2 ? static_cast<std::size_t>(b.n_cent) : 1;
    const std::size_t total = n * cents;
    g.multiplicity = static_cast<int32_t>(total);
    g.operators.assign(total, {});
    g.magnetic_operators.assign(total, {});
    g.operator_texts.assign(total, {});
    g.moment_texts.assign(total, {});
    // The first n places hold the operators as the file gives them; the copies made by the
    // centrings are filled in behind them.
    for (std::size_t k = 0; k < n; ++k) {
      const auto w = words_of(left(b.SYM_STRINGS[k]));
      int p = 0;
      std::string xyz;
      if (w.size() < 2) return time_fail(b.SYM_STRINGS[k]);
      if (const time_field f = split_time_inversion(w[1], xyz, p); f != time_field::read)
        return time_fail(b.SYM_STRINGS[k], f);
      auto& op = g.operators[k];
      auto& mop = g.magnetic_operators[k];
      g.operator_texts[k] = cut(xyz, 40);
      mop.time_inversion = static_cast<float>(p);
      read_xsym(g.operator_texts[k], 1, op.rotation, &op.translation);
      // A moment text in the file is used as it stands. The moment matrix already includes the
      // time inversion, in both cases here and for the centred copies.
      if (w.size() >= 3) {
        g.moment_texts[k] = cut(w[2], 40);
        mop.rotation = moment_matrix(w[2]);
      } else {
        mop.rotation = op.rotation;
        // A moment is an axial vector, so it turns with det(R)·p·R. For the inversion with p = -1
        // the factor is (-1)(-1) = 1 and the matrix stays -1: the moment is reversed. With p = +1
        // it becomes the identity and the moment is kept.
        const int f = determ_a_i(op.rotation) * p;
        for (int32_t& v : mop.rotation.a) v *= f;
        g.moment_texts[k] = moment_text(mop.rotation);
      }
    }
    std::size_t m = n;
    // Starts at 1 because the first centring row is taken to be the identity, already covered by
    // the first n operators.
    for (std::size_t c = 1; c < cents; ++c) {
      const auto w = words_of(left(b.CENT_STRINGS[c]));
      int p = 0;
      std::string xyz;
      if (w.size() < 2) return time_fail(b.CENT_STRINGS[c]);
      if (const time_field f = split_time_inversion(w[1], xyz, p); f != time_field::read)
        return time_fail(b.CENT_STRINGS[c], f);
      mat3i r;
      vec3f t{};
      read_xsym(xyz, 1, r, &t);
      for (std::size_t l = 0; l < n; ++l, ++m) {
        // A centring contributes its translation and its time inversion; the rotation is that of
        // operator l. The sum is reduced to one cell, so 1/2 + 3/4 becomes 1/4.
        g.operators[m] = {g.operators[l].rotation, modulo_lat(t + g.operators[l].translation)};
        msym_oper_type mo = g.magnetic_operators[l];
        // An anti-centring, p = -1, must reverse the matrix and the time inversion together, as
        // the one already contains the other.
        for (int32_t& v : mo.rotation.a) v *= p;
        mo.time_inversion *= static_cast<float>(p);
        g.magnetic_operators[m] = mo;
        // These operators have no text in the file, so both texts are written from the matrices.
        g.operator_texts[m] = get_symsymbi(g.operators[m].rotation, g.operators[m].translation);
        g.moment_texts[m] = moment_text(mo.rotation);
      }
    }
  }
  // Reports trouble through err_form rather than a return value, hence the test after it.
  cleanup_symmetry_operators(g);
  if (err_form) return false;

  // Irreps: a "?" id is the row of a file without irreps.
  g.irrep_ids.clear();
  g.irrep_dims.clear();
  g.small_irrep_dims.clear();
  g.irrep_directions.clear();
  g.irrep_actions.clear();
  g.irrep_modes.clear();
  for (const auto& row : b.IRREPS_STRINGS) {
    const auto w = words_of(row);
    if (w.empty()) continue;
    if (w[0] == "?") {
      g.irrep_ids.clear();
      g.irrep_dims.clear();
      g.small_irrep_dims.clear();
      g.irrep_directions.clear();
      g.irrep_actions.clear();
      g.irrep_modes.clear();
      break;
    }
    // Finds a value by its slot. An absent column and a row that is too short both give an empty
    // text.
    auto word = [&](int pos) -> std::string {
      const int c = b.IRREP_POS[static_cast<std::size_t>(pos)];
      return c > 0 && static_cast<std::size_t>(c) <= w.size() ? w[static_cast<std::size_t>(c - 1)] : std::string();
    };
    // A missing or unreadable number becomes 0 and is not an error.
    auto integer = [&](int pos) {
      int32_t v = 0;
      const std::string s = word(pos);
      return !s.empty() && read_list(s, {v}) == read_ok ? v : 0;
    };
    // Each row adds one entry to all six lists, so an index means the same irrep in each of them.
    g.irrep_ids.push_back(cut(w[0], 15));
    g.irrep_dims.push_back(integer(2));
    g.small_irrep_dims.push_back(integer(3));
    g.irrep_directions.push_back(cut(word(4), 20));
    g.irrep_actions.push_back(cut(word(5), 20));
    g.irrep_modes.push_back(integer(6));
  }

  for (std::size_t k = 0; k < b.KV_STRINGS.size(); ++k) {
    const std::string row = left(b.KV_STRINGS[k]);
    const std::size_t blank = row.find(' ');
    g.kvector_labels[k] = cut(row.substr(0, blank), 15);
    std::string text = blank == std::string::npos ? std::string() : left(row.substr(blank));
    char sep = ' ';
    if (b.kxkykz_form) {
      // Drops the brackets: "[1/2,0,0]" has 9 characters, and the 7 from index 1 give "1/2,0,0".
      text = text.size() >= 2 ? left(text.substr(1, len_trim(text) - 2)) : std::string();
      sep = ',';
    }
    const std::size_t p1 = text.find(sep);
    const std::size_t p2 = p1 == std::string::npos ? std::string::npos : text.find(sep, p1 + 1);
    // Three components need two separators; with fewer the row is refused.
    if (p2 == std::string::npos) {
      form_fail(" Error reading the propagation vector: " + row);
      return false;
    }
    // Written as a cell transformation, the components can be fractions or decimals alike.
    // "1/2,0,0" becomes "1/2a,0b,0c", and the diagonal of its matrix is the vector (0.5, 0, 0).
    const std::string t = pack_string(text.substr(0, p1) + "a," + text.substr(p1 + 1, p2 - p1 - 1) + "b," +
                                      std::string(trim_right(text.substr(p2 + 1))) + "c");
    mat3f m;
    get_mat_from_symb(t, m, "abc");
    g.kvectors[k] = vec3f{{m(0, 0), m(1, 1), m(2, 2)}};
  }
  return true;
}

// Takes at most two characters: "MN3+" gives "Mn" and "O1" gives "O", since a digit or sign in
// second place is left out. The casts are needed because toupper and tolower are undefined for
// negative char values.
std::string chemical_symbol(std::string_view word) {
  if (word.empty()) return {};
  std::string s(1, static_cast<char>(std::toupper(static_cast<unsigned char>(word[0]))));
  if (word.size() > 1 && std::string_view("1234567890+-").find(word[1]) == std::string_view::npos)
    s += static_cast<char>(std::tolower(static_cast<unsigned char>(word[1])));
  return s;
}

// Labels compared as fixed texts of 10 characters.
bool same_label(std::string_view atom_label, std::string_view row_label) {
  // Atom labels are stored with up to 20 characters but row labels are cut to 10. A longer atom
  // label therefore matches no row, even if its first 10 characters agree.
  return len_trim(atom_label) <= 10 && text_equal(atom_label, row_label);
}

// The passes depend on their order: atoms first, then the moments found by label, then the
// constraints acting on those moments, and last the scattering symbols.
bool build_atoms(const mcif_blocks& b, const magnetic_space_group_type& g, atom_list_type& atoms) {
  if (b.ATM_STRINGS.empty()) {
    atoms.natoms = 0;
    return true;
  }
  allocate_atom_list(static_cast<int32_t>(b.ATM_STRINGS.size()), atoms);
  for (std::size_t k = 0; k < b.ATM_STRINGS.size(); ++k) {
    const auto w = words_of(b.ATM_STRINGS[k]);
    auto word = [&](int pos) -> std::string {
      const int c = b.LUGAR[static_cast<std::size_t>(pos)];
      return c > 0 && static_cast<std::size_t>(c) <= w.size() ? w[static_cast<std::size_t>(c - 1)] : std::string();
    };
    atom_type& a = atoms.atoms[k];
    a.label = cut(word(1), 20);
    if (b.LUGAR[2] > 0) {
      a.scatt_symbol = cut(word(2), 4);
      a.chem_symbol = chemical_symbol(word(2));
    } else {
      // Without a type column the element is taken from the start of the label, so "FE1" gives
      // "Fe" for both symbols.
      a.chem_symbol = chemical_symbol(a.label);
      a.scatt_symbol = a.chem_symbol;
    }
    for (int i = 0; i < 3; ++i) number_of(word(3 + i), a.x[i], a.x_sigma[i]);
    float v = 0, s = 0;
    // U is preferred when the file has both forms; each form fills u_equiv and biso through the
    // 8π² factor, and the deviation is stored for B.
    if (b.LUGAR[6] > 0) {
      number_of(word(6), v, s);
      a.u_equiv = v;
      a.biso = eight_pi2 * v;
      a.biso_sigma = eight_pi2 * s;
    } else if (b.LUGAR[10] > 0) {
      number_of(word(10), v, s);
      a.u_equiv = v / eight_pi2;
      a.biso = v;
      a.biso_sigma = s;
    }
    a.u_type = "u_ij";
    // A file without an occupancy column describes full sites.
    float occ = 1.0f, occ_s = 0.0f;
    if (b.LUGAR[7] > 0) number_of(word(7), occ, occ_s);
    int32_t mult = 0;
    // The reading is done in the condition itself. Only when the column is missing or unreadable
    // is the multiplicity counted from the orbit of the position under the group.
    if (b.LUGAR[8] > 0 && read_list(word(8), {mult}) == read_ok) {
    } else {
      std::vector<vec3f> orbit;
      get_morbit_pos(a.x, g, mult, orbit);
    }
    a.mult = mult;
    // The file's occupancy is per site; ours is relative to the general position.
    const float per_site = g.multiplicity > 0 ? static_cast<float>(mult) / static_cast<float>(g.multiplicity) : 1.0f;
    // A full site of multiplicity 4 in a group of 16 operators gets 4/16 = 0.25; the deviation is
    // scaled by the same ratio.
    a.occ = per_site * occ;
    a.occ_sigma = per_site * occ_s;
    if (b.LUGAR[9] > 0) a.wyckoff = left(word(9)).substr(0, 1);
  }

  const std::size_t expected = b.symmform_present ? 5 : 4;
  for (std::size_t k = 0; k < b.MOM_STRINGS.size(); ++k) {
    const auto w = words_of(b.MOM_STRINGS[k]);
    if (w.size() != expected) {
      form_fail(" Error reading magnetic moment #" + write_i(static_cast<long long>(k + 1), 4) +
                " -> 4-5 items expected in this line: 'Label mx my mz', read: " + std::string(trim_right(b.MOM_STRINGS[k])));
      return false;
    }
    const std::string label = cut(w[0], 10);
    // There is no break, so every atom with this label receives the moment.
    for (auto& a : atoms.atoms) {
      if (!same_label(a.label, label)) continue;
      for (int j = 0; j < 3; ++j) number_of(w[static_cast<std::size_t>(j + 1)], a.m_xyz[j], a.m_xyz_sigma[j]);
      // A fixed value, not the length of m_xyz; the constraint and scattering passes below store
      // the same one.
      a.moment = 99.0f;
    }
  }

  for (const auto& row0 : b.CONSTR_STRINGS) {
    const std::string row = left(row0);
    const std::size_t blank = row.find(' ');
    const std::string label = cut(row.substr(0, blank), 10);
    std::string text = blank == std::string::npos ? std::string() : left(row.substr(blank));
    // Constraints may be separated by blanks: "mx 0 mz" is joined to "mx,0,mz" before the letters
    // m are removed.
    if (text.find(',') == std::string::npos) {
      const auto w = words_of(text);
      std::string joined;
      for (std::size_t i = 0; i < w.size(); ++i) joined += (i ? "," : "") + w[i];
      text = joined;
    }
    std::string t;
    for (char c : text)
      if (c != 'm' && c != ' ') t += c;
    mat3f m;
    get_mat_from_symb(t, m, "xyz");
    for (auto& a : atoms.atoms) {
      if (!same_label(a.label, label)) continue;
      // Imposes the constraint on the moment read above. For "mx,mx,0" the matrix belongs to
      // "x,x,0", and a moment (3, 2.9, 0.1) becomes (3, 3, 0). Before the moment pass there would
      // be nothing to constrain.
      a.m_xyz = m * a.m_xyz;
      a.info = cut(row0, 40);
      a.moment = 99.0f;
      // Unlike the moments, a constraint acts on the first matching atom only.
      break;
    }
  }

  for (const auto& row : b.MAG_SCATT_STRING) {
    const auto w = words_of(row);
    if (w.size() < 2) continue;
    for (auto& a : atoms.atoms) {
      // The comparison is exact, so the file must write the element as chemical_symbol does, "Mn"
      // and not "MN".
      if (a.chem_symbol != w[0]) continue;
      a.scatt_symbol = cut(w[1], 4);
      // A dot is the CIF sign for a value that does not apply, so it does not mark the atom as
      // magnetic.
      if (w[1] != ".") a.moment = 99.0f;
    }
  }

  // The form-factor table is shared and filled on first use only.
  if (magnetic_form.empty()) set_magnetic_form();
  for (auto& a : atoms.atoms) {
    // Both sides are brought to exactly 4 characters, padded with blanks, before they are
    // compared. Without a match the atom keeps its symbol.
    const std::string key = fixed(get_magnetic_form_factor(a.scatt_symbol), 4).substr(0, 4);
    for (std::size_t r = 0; r < magnetic_form.size() && r < static_cast<std::size_t>(num_mag_form); ++r) {
      if (fixed(magnetic_form[r].symbol, 4) == key) {
        // The atom record holds no form-factor row; the key is what names it.
        a.scatt_symbol = key;
        break;
      }
    }
  }
  return true;
}

}  // namespace

// Runs scan, group and atoms in that order and stops at the first failure, which the caller sees
// in err_form. Atoms and group are reset at the start, but cell keeps the caller's values when the
// file gives no length a.
void readn_set_magnetic_structure_mcif(std::string_view filename, cell_type& cell, magnetic_space_group_type& group,
                                       atom_list_type& atoms) {
  init_err_form();
  atoms = atom_list_type{};
  group = magnetic_space_group_type{};
  init_magnetic_space_group_type(group);
  group.cell_given = false;
  group.standard_setting = false;

  const std::string name(trim_right(filename));
  std::vector<std::string> lines;
  int32_t count = 0;
  number_lines(name, count);
  // With a count of 0 the list stays empty, and build_group then reports that there are no
  // operators.
  if (count > 0) reading_lines(name, count, lines);
  // The scan splits names, labels and values at blanks only, so tabs are replaced before it
  // starts.
  for (auto& l : lines) {
    const std::size_t end = len_trim(l);
    for (std::size_t i = 0; i < end; ++i)
      if (l[i] == '\t') l[i] = ' ';
  }
  mcif_scan scan(lines, group);
  if (!scan.run()) return;
  if (!build_group(scan.b, name, cell, group)) return;
  // The result is not needed here: this is the last step, and a failure is already recorded in
  // err_form.
  build_atoms(scan.b, group, atoms);
}

}  // namespace vorx

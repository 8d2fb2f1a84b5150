// vorx/formats/cif_reader.cpp: a crystal structure from one data block of a
// CIF file held as lines: the choice of the block, cell, space group from
// the file's own operators when they form a group, else the Hermann-Mauguin
// or Hall symbol, the atom loop and the anisotropic loop, and the completion
// of the atoms in the library's own conventions (occupancies relative to the
// general position, Biso, betas). Text fields and comments are hidden from
// every search first.
#include <algorithm>
#include <cmath>

#include "vorx/formats/formats_detail.hpp"
#include "vorx/formats/io_formats.hpp"
#include "vorx/symmetry/group_algebra.hpp"
#include "vorx/symmetry/orbits.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

constexpr int32_t cif_max_blocks = 250;
constexpr int32_t cif_max_operators = 192;
constexpr std::size_t cif_operator_length = 60;
constexpr float eight_pi2 = 78.95683f;

[[gnu::cold]] void form_fail(std::string_view why) { raise_error(err_form, err_form_mess, why); }

std::string adjusted(std::span<const std::string> lines, int32_t n) {
  return std::string(trim_both(lines[static_cast<std::size_t>(n - 1)]));
}

bool starts_with(std::string_view s, std::string_view key) { return s.substr(0, key.size()) == key; }

// A value and its uncertainty from one word; 0 and 0 for "?", "." or text.
void value_sigma(std::string_view word, float& v, float& s) {
  std::array<float, 1> vv{}, ss{};
  int32_t n = 0;
  v = s = 0.0f;
  if (len_trim(word) == 0) return;
  getnum_std(word, vv, ss, n);
  if (n >= 1 && !err_string) {
    v = vv[0];
    s = ss[0];
  }
}


// Data names only a magnetic CIF file has: its group is a magnetic one.
bool magnetic_block(std::span<const std::string> lines, int32_t first, int32_t last) {
  for (int32_t i = std::max(first, 1); i <= last; ++i) {
    const std::string l = l_case(adjusted(lines, i));
    for (std::string_view key : {"_space_group_magn", "_magnetic_space_group", "_space_group_symop_magn",
                                 "_space_group_symop.magn", "_atom_site_moment", "_parent_space_group"})
      if (starts_with(l, key)) return true;
  }
  return false;
}

[[gnu::cold]] void note(std::string_view why) { detail::note_form(why); }

// False, with the reason in err_form, when the values of a loop make no
// whole number of rows. Where the rows stand one a line, the first line
// that is not whole rows is named: that is where a value is missing or one
// too many.
bool whole_rows_or_fail(const detail::cif_loop_type& loop, std::span<const std::string> lines, std::string_view what) {
  if (loop.whole_rows()) return true;
  const std::size_t n = loop.names.size();
  std::vector<std::pair<int32_t, std::size_t>> per_line;  // line, values on it
  for (int32_t l : loop.value_lines) {
    if (per_line.empty() || per_line.back().first != l) per_line.emplace_back(l, 0);
    ++per_line.back().second;
  }
  const auto whole = [n](const std::pair<int32_t, std::size_t>& p) { return p.second % n == 0; };
  const auto odd = std::find_if_not(per_line.begin(), per_line.end(), whole);
  std::string where;
  if (odd != per_line.end() && 2 * static_cast<std::size_t>(std::count_if(per_line.begin(), per_line.end(), whole)) >=
                                   per_line.size()) {
    const std::string text(trim_both(lines[static_cast<std::size_t>(odd->first - 1)]));
    where = " (line " + std::to_string(odd->first) + " holds " + std::to_string(odd->second) + ": " +
            (text.size() > 60 ? text.substr(0, 60) + "..." : text) + ")";
  }
  form_fail(" Error reading atoms: the " + std::string(what) + " holds " + std::to_string(loop.values.size()) +
            " values, no whole number of rows of " + std::to_string(n) + " items" + where);
  return false;
}

// False, with the reason in err_form, when a row of a loop of whole rows
// runs over a line break and starts or ends inside a line. CIF lets a row
// span lines, and writers start each row on a line of its own; a row that
// ends in the middle of the next line is one value short (and the next one
// over), so every value after it would sit in the wrong column.
bool rows_line_up_or_fail(const detail::cif_loop_type& loop, std::span<const std::string> lines,
                          std::string_view what) {
  const std::size_t n = loop.names.size();
  const std::size_t total = loop.values.size();
  const auto line_of = [&](std::size_t k) { return loop.value_lines[k]; };
  for (std::size_t first = 0; first + n <= total; first += n) {
    const std::size_t last = first + n - 1;
    if (line_of(first) == line_of(last)) continue;
    const bool starts_inside = first > 0 && line_of(first - 1) == line_of(first);
    const bool ends_inside = last + 1 < total && line_of(last + 1) == line_of(last);
    if (!starts_inside && !ends_inside) continue;
    const int32_t at = line_of(first);
    std::size_t on_line = 0;
    for (std::size_t k = 0; k < total; ++k) on_line += line_of(k) == at ? 1 : 0;
    const std::string text(trim_both(lines[static_cast<std::size_t>(at - 1)]));
    form_fail(" Error reading atoms: row " + std::to_string(first / n + 1) + " of the " + std::string(what) + " (" +
              std::to_string(n) + " items) " + (starts_inside ? "starts inside" : "ends inside") +
              " a line, a value missing or one too many (line " + std::to_string(at) + " holds " +
              std::to_string(on_line) + ": " + (text.size() > 60 ? text.substr(0, 60) + "..." : text) + ")");
    return false;
  }
  return true;
}

// The group of a block. The file's own operators win when they form a
// group: a symbol that names the same group only names it (the record then
// carries the symbol's table identity), one that names another group or is
// refused is said once in warn_form. Operators that do not form a group
// give way to a symbol; without a usable symbol they are generators, as a
// block without any symbol has them. Neither usable: err_form, with the
// builder's reason.
bool block_group(std::string_view symbol, std::span<const std::string> ops, space_group_type& spg) {
  space_group_type by_symbol, by_ops;
  bool symbol_ok = false, ops_ok = false, ops_closed = false;
  int32_t listed = 0;
  std::string symbol_why, ops_why;
  if (!symbol.empty()) {
    set_spacegroup(symbol, by_symbol);
    symbol_ok = !err_symm;
    symbol_why = std::string(trim_both(err_symm_mess));
  }
  if (!ops.empty()) {
    set_spacegroup(" ", by_ops,
                   {.generators = ops, .generator_count = static_cast<int32_t>(ops.size()), .mode = "GEN"});
    ops_ok = !err_symm;
    ops_why = std::string(trim_both(err_symm_mess));
    // Every listed operator is in the group they generate, so as many
    // distinct ones as the group has elements means they are the group.
    listed = detail::distinct_operators(ops);
    ops_closed = ops_ok && listed == by_ops.multiplicity;
  }
  const std::string quoted = "'" + std::string(symbol) + "'";
  init_err_symm();
  if (ops_closed) {
    if (symbol_ok && spgr_equal(by_symbol, by_ops) && by_symbol.multiplicity == by_ops.multiplicity) {
      spg = std::move(by_symbol);
      return true;
    }
    if (symbol_ok)
      note(" => The symmetry operators of the file are used: the symbol " + quoted + " names another group");
    else if (!symbol.empty())
      note(" => The symmetry operators of the file are used: the symbol " + quoted + " is refused (" + symbol_why +
           ")");
    spg = std::move(by_ops);
    return true;
  }
  if (symbol_ok) {
    if (!ops.empty()) note(" => The symbol " + quoted + " is used: the symmetry operators of the file form no group");
    spg = std::move(by_symbol);
    return true;
  }
  if (ops_ok) {
    if (!symbol.empty())
      note(" => The group the symmetry operators generate is used: the symbol " + quoted + " is refused (" +
           symbol_why + ")");
    // Operators that are not the whole group are taken as its generators,
    // which may make a larger group than the file meant.
    note(" => The " + std::to_string(listed > 0 ? listed : static_cast<int32_t>(ops.size())) +
         " symmetry operators of the file form no group: taken as generators, they give a group of " +
         std::to_string(by_ops.multiplicity));
    spg = std::move(by_ops);
    return true;
  }
  err_symm = true;
  err_symm_mess = symbol.empty() ? ops_why : symbol_why;
  detail::spacegroup_refused(symbol.empty() ? std::string_view("of the symmetry operators") : quoted);
  return false;
}

}  // namespace

void read_cif_atom(std::span<const std::string> all_lines, int32_t& first, int32_t last, int32_t& n_atom,
                   atom_list_type& atoms) {
  const std::span<const std::string> lines = all_lines;
  atoms = atom_list_type{};
  n_atom = 0;
  last = std::min<int32_t>(last, static_cast<int32_t>(lines.size()));
  const int32_t block_first = std::max(first, 1);
  if (last < block_first) {
    form_fail(" Error reading atoms");
    return;
  }

  // The atom table: the loop of the coordinates, or, for a block of one
  // atom, its items standing alone.
  static constexpr std::string_view site_items[8] = {
      "_atom_site_label",   "_atom_site_type_symbol", "_atom_site_fract_x",        "_atom_site_fract_y",
      "_atom_site_fract_z", "_atom_site_occupancy",   "_atom_site_U_iso_or_equiv", "_atom_site_B_iso_or_equiv"};
  enum { c_label, c_type, c_x, c_y, c_z, c_occ, c_u, c_b };
  detail::cif_loop_type table = detail::cif_loop(lines, block_first, last, "_atom_site_fract_x");
  if (!table.found) {
    for (std::string_view item : site_items)
      if (const detail::cif_item_type it = detail::cif_item(lines, block_first, last, item); it.found) {
        table.names.push_back(l_case(item));
        table.values.push_back(it.value);
        table.value_lines.push_back(it.line);
      }
  }
  std::array<int32_t, 8> col{};
  for (std::size_t k = 0; k < 8; ++k) col[k] = table.column(site_items[k]);
  if (col[c_x] < 0 || col[c_y] < 0 || col[c_z] < 0) {
    form_fail(" Error reading atoms");
    return;
  }
  // A row short of a value would shift every value after it into the
  // wrong column: the loop is refused, naming where its rows stop lining up.
  if (!whole_rows_or_fail(table, lines, "atom loop") || !rows_line_up_or_fail(table, lines, "atom loop")) return;
  // A loop of the atom items with no values names no atom: the block would
  // give a structure without atoms in silence.
  if (table.rows() == 0) {
    form_fail(" Error reading atoms: the atom loop has no rows");
    return;
  }

  std::vector<atom_type> work(table.rows());
  for (atom_type& a : work) a.occ = 0.0f;
  bool long_label = false;
  for (std::size_t r = 0; r < table.rows(); ++r) {
    const auto word = [&](int32_t c) -> std::string_view {
      return c < 0 ? std::string_view() : std::string_view(table.values[r * table.names.size() + static_cast<std::size_t>(c)]);
    };
    atom_type& a = work[static_cast<std::size_t>(n_atom++)];
    const std::string_view label = word(col[c_label]);
    a.label = cut(label, atom_label_length);
    if (label.size() > atom_label_length && !long_label) {
      long_label = true;
      note(" => Atom label " + a.label + "... is longer than " + std::to_string(atom_label_length) +
           " characters: it is cut there");
    }
    if (col[c_type] >= 0) {
      const std::string_view type = word(col[c_type]);
      a.scatt_symbol = cut(type, 4);
      a.chem_symbol = detail::chem_symbol_from(type);
    } else {
      a.chem_symbol = detail::chem_symbol_from(label);
      a.scatt_symbol = a.chem_symbol;
    }
    for (int k = 0; k < 3; ++k) value_sigma(word(col[c_x + k]), a.x[k], a.x_sigma[k]);
    if (col[c_occ] >= 0) {
      value_sigma(word(col[c_occ]), a.occ, a.occ_sigma);
    } else {
      a.occ = 1.0f;
      a.occ_sigma = 0.0f;
    }
    float v = 0, s = 0;
    if (col[c_u] >= 0) {
      value_sigma(word(col[c_u]), v, s);
      a.u_equiv = v;
      a.biso = eight_pi2 * v;
      a.biso_sigma = eight_pi2 * s;
    } else if (col[c_b] >= 0) {
      value_sigma(word(col[c_b]), v, s);
      a.u_equiv = v / eight_pi2;
      a.biso = v;
      a.biso_sigma = s;
    }
    a.u_type = "u_ij";
    a.thermal_type = "isotr";
  }

  // The anisotropic loop, when it gives the label and the six U.
  static constexpr std::string_view aniso_items[7] = {"_atom_site_aniso_label", "_atom_site_aniso_U_11",
                                                      "_atom_site_aniso_U_22",  "_atom_site_aniso_U_33",
                                                      "_atom_site_aniso_U_12",  "_atom_site_aniso_U_13",
                                                      "_atom_site_aniso_U_23"};
  const detail::cif_loop_type aniso = detail::cif_loop(lines, block_first, last, "_atom_site_aniso_label");
  std::array<int32_t, 7> ac{};
  for (std::size_t k = 0; k < 7; ++k) ac[k] = aniso.column(aniso_items[k]);
  if (aniso.found && std::all_of(ac.begin(), ac.end(), [](int32_t c) { return c >= 0; })) {
    if (!whole_rows_or_fail(aniso, lines, "anisotropic loop") || !rows_line_up_or_fail(aniso, lines, "anisotropic loop"))
      return;
    std::string unmatched;
    int32_t n_unmatched = 0;
    for (std::size_t r = 0; r < aniso.rows(); ++r) {
      const auto word = [&](int32_t c) -> std::string_view {
        return aniso.values[r * aniso.names.size() + static_cast<std::size_t>(c)];
      };
      const std::string label = cut(word(ac[0]), atom_label_length);
      bool matched = false;
      for (int32_t k = 0; k < n_atom && !matched; ++k) {
        atom_type& a = work[static_cast<std::size_t>(k)];
        if (a.thermal_type == "aniso" || trim_right(a.label) != trim_right(label)) continue;
        for (int j = 0; j < 6; ++j) value_sigma(word(ac[1 + j]), a.u[j], a.u_sigma[j]);
        a.thermal_type = "aniso";
        a.biso = a.biso_sigma = 0.0f;
        matched = true;
      }
      if (!matched && n_unmatched++ == 0) unmatched = std::string(trim_right(label));
    }
    // A row for an atom the atom loop does not have is no atom to invent.
    if (n_unmatched > 0)
      note(" => The anisotropic loop gives " + std::to_string(n_unmatched) + (n_unmatched == 1 ? " row" : " rows") +
           " for no atom of the atom loop (the first for " + unmatched + "): left out");
  }

  // Occupancies relative to the largest read; a block whose occupancies are
  // all zero is left as read rather than divided by zero.
  float omax = 0.0f;
  for (const atom_type& a : work) omax = std::max(omax, a.occ);
  if (omax > 0.0f)
    for (atom_type& a : work) {
      a.occ /= omax;
      a.occ_sigma /= omax;
    }
  for (int32_t k = 0; k < n_atom; ++k)
    if (std::fabs(work[static_cast<std::size_t>(k)].occ - 1.0f) < 1.0e-4f) {
      if (k != 0) std::swap(work[0], work[static_cast<std::size_t>(k)]);
      break;
    }
  if (n_atom > 0) {
    atoms.atoms = std::move(work);
    atoms.natoms = n_atom;
  }
  first = aniso.found ? aniso.line : block_first;
}

void readn_set_xtal_cif(std::span<const std::string> all_lines, int32_t count, cell_type& cell,
                        space_group_type& space_group, atom_list_type& atoms, std::optional<std::string_view> frame,
                        std::optional<int32_t> phase) {
  space_group = space_group_type{};
  atoms = atom_list_type{};
  clear_error(warn_form, warn_form_mess);
  const int32_t n_lines = std::min<int32_t>(count, static_cast<int32_t>(all_lines.size()));
  // The item and loop readers hide text fields and comments themselves;
  // the blocks are found on the lines so hidden.
  const std::span<const std::string> lines = all_lines.first(static_cast<std::size_t>(std::max(n_lines, 0)));
  const std::vector<std::string> visible = detail::cif_visible_lines(lines);
  if (n_lines < 1) {
    form_fail(" Error reading atoms");
    return;
  }

  // Data blocks: the first begins at the first "data_" line that is not a
  // global block; from there on every "data_" line begins one.
  std::vector<int32_t> table(cif_max_blocks, n_lines);
  table[0] = 1;
  int32_t from = 1;
  for (int32_t i = 1; i <= n_lines; ++i) {
    const std::string l = l_case(adjusted(visible, i));
    if (starts_with(l, "data_") && !starts_with(l, "data_global")) {
      table[0] = from = i;
      break;
    }
  }
  int32_t n_blocks = 0;
  for (int32_t i = from; i <= n_lines; ++i) {
    if (!starts_with(l_case(adjusted(visible, i)), "data_")) continue;
    if (n_blocks >= cif_max_blocks - 1) {
      form_fail(" => Too many phases in this file ");
      return;
    }
    table[static_cast<std::size_t>(n_blocks++)] = i;
  }
  const int32_t p = phase.value_or(1);
  if (p < 1 || p > cif_max_blocks - 1) {
    form_fail(" => Phase number out of range (1 to 249)");
    return;
  }
  const int32_t first = table[static_cast<std::size_t>(p - 1)];
  const int32_t last = table[static_cast<std::size_t>(p)];

  // A data name the block gives twice is a fault of the file; the readers
  // take the first, and the caller is told.
  {
    static constexpr std::string_view used[] = {
        "_cell_length_a", "_cell_length_b", "_cell_length_c", "_cell_angle_alpha", "_cell_angle_beta",
        "_cell_angle_gamma", "_symmetry_space_group_name_h-m", "_space_group_name_h-m_alt",
        "_symmetry_space_group_name_hall", "_space_group_name_hall", "_symmetry_equiv_pos_as_xyz",
        "_space_group_symop_operation_xyz", "_atom_site_label", "_atom_site_type_symbol", "_atom_site_fract_x",
        "_atom_site_fract_y", "_atom_site_fract_z", "_atom_site_occupancy", "_atom_site_u_iso_or_equiv",
        "_atom_site_b_iso_or_equiv", "_atom_site_aniso_label", "_atom_site_aniso_u_11", "_atom_site_aniso_u_22",
        "_atom_site_aniso_u_33", "_atom_site_aniso_u_12", "_atom_site_aniso_u_13", "_atom_site_aniso_u_23"};
    for (const auto& [name, times] : detail::cif_repeated_names(lines, first, last))
      if (std::find(std::begin(used), std::end(used), name) != std::end(used))
        note(" => The CIF block gives " + name + " " + std::to_string(times) + " times: the first is read");
  }

  std::array<float, 6> v{}, s{};
  std::array<bool, 6> given{};
  int32_t n = first;
  read_cif_cell(lines, n, last, v, &s, &given);
  if (const std::string why = cell_parameters_fault(v); !why.empty()) {
    form_fail(" => Problems reading Cell Parameters on CIF file: " + why);
    return;
  }
  // A cell item the block does not give as a number keeps its default, 1 A
  // or 90 degrees, which the caller is told: a structure in a cell of 1 A
  // is rarely what the file meant.
  {
    static constexpr std::string_view names[6] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                                                  "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
    // An angle the block leaves out is a right angle, as monoclinic blocks
    // may have it; one it writes as "?" is noted with the lengths.
    std::string absent;
    bool length_absent = false, angle_absent = false;
    for (int k = 0; k < 6; ++k)
      if (!given[static_cast<std::size_t>(k)] && (k < 3 || detail::cif_item(lines, first, last, names[k]).found)) {
        absent += (absent.empty() ? "" : ", ") + std::string(names[k]);
        (k < 3 ? length_absent : angle_absent) = true;
      }
    if (!absent.empty())
      note(" => The CIF block gives no number for " + absent + ": " +
           (length_absent && angle_absent ? "1 A and 90 degrees are" : length_absent ? "1 A is" : "90 degrees are") +
           " taken");
  }
  set_crystal_cell({{v[0], v[1], v[2]}}, {{v[3], v[4], v[5]}}, cell, frame ? *frame : std::string_view("A"),
                   vec3f{{s[0], s[1], s[2]}}, vec3f{{s[3], s[4], s[5]}});
  cell.length_sigmas = {{s[0], s[1], s[2]}};
  cell.angle_sigmas = {{s[3], s[4], s[5]}};
  if (err_form) return;

  n = first;
  int32_t n_atom = 0;
  read_cif_atom(lines, n, last, n_atom, atoms);
  if (err_form) return;

  std::string symbol;
  n = first;
  read_cif_hm(lines, n, last, symbol, kxl_spg_length);
  if (symbol.empty()) {
    n = first;
    read_cif_hall(lines, n, last, symbol, kxl_spg_length);
  }
  std::vector<std::string> ops(cif_max_operators);
  int32_t n_ops = 0;
  n = first;
  read_cif_symm(lines, n, last, n_ops, ops, cif_operator_length);
  if (symbol.empty() && n_ops == 0) {
    if (magnetic_block(visible, first, last))
      form_fail(" => A magnetic CIF file: its magnetic space group is read by the magnetic CIF reader, not as a "
                "crystal structure");
    else
      form_fail(" => No Space Group/No Symmetry information in this file ");
    return;
  }
  if (!block_group(symbol, std::span<const std::string>(ops.data(), static_cast<std::size_t>(n_ops)), space_group))
    return;

  const float general = static_cast<float>(std::max(space_group.multiplicity, 1));
  for (atom_type& a : atoms.atoms) {
    a.mult = get_multip_pos_crys(a.x, space_group);
    // Its sigma in the same terms, as every other reader and the writer
    // keep it: left as read, a round trip through a file changed it.
    a.occ = a.occ * static_cast<float>(a.mult) / general;
    a.occ_sigma = a.occ_sigma * static_cast<float>(a.mult) / general;
    if (a.occ < 1.0e-5f) a.occ = static_cast<float>(a.mult) / general;
    if (a.thermal_type == "isotr") {
      a.biso = eight_pi2 * a.u_equiv;
    } else if (a.thermal_type == "aniso") {
      // Biso from the Ueq of the tensor, as the SHELX reader gives it.
      if (a.u_type == "u_ij") {
        a.u_equiv = u_equiv(cell, a.u);
        a.biso = eight_pi2 * a.u_equiv;
        a.u = convert_u_betas(a.u, cell);
      } else if (a.u_type == "b_ij") {
        a.u = convert_b_betas(a.u, cell);
      }
      a.u_type = "beta";
    } else {
      a.biso = eight_pi2 * a.u_equiv;
      a.thermal_type = "isotr";
    }
  }
}

}  // namespace vorx

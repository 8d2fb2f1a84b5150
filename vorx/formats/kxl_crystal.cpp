// vorx/formats/kxl_crystal.cpp: the crystal part of the keyword file: phases,
// cell, space group by symbol, generators or operator list, the completion of
// the atoms once the group is known, and the small item readers (wavelength,
// sin(theta)/lambda range, change of setting).
#include <algorithm>
#include <cmath>

#include "vorx/formats/formats_detail.hpp"
#include "vorx/formats/io_formats.hpp"
#include "vorx/geometry/point_lists.hpp"
#include "vorx/symmetry/orbits.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

[[gnu::cold]] void form_fail(std::string_view why) { raise_error(err_form, err_form_mess, why); }

std::string left_lower(std::string_view s) { return l_case(trim_both(s)); }

bool starts_with(std::string_view s, std::string_view key) { return s.substr(0, key.size()) == key; }

// Line numbers count from 1, so the number of lines is also the highest valid one.
int32_t last_line(std::span<const std::string> lines, int32_t last) {
  return std::min<int32_t>(last, static_cast<int32_t>(lines.size()));
}

// The space-group text of the first keyword that gives one.
std::string space_group_text(std::span<const std::string> lines, int32_t first, int32_t last,
                             std::string_view first_key, std::size_t length) {
  // The order of the keys decides, not the order of the lines: each key is searched from first
  // again, so a "spaceg" line standing above the line with first_key still loses to it.
  std::string text;
  for (std::string_view key : {first_key, std::string_view("spaceg"), std::string_view("shub")}) {
    int32_t n = first;
    read_key_strval(lines, n, last, key, text);
    if (len_trim(text) > 0) return cut(text, length);
  }
  return {};
}

}  // namespace

// Reads lengths, angles and their standard deviations from the "cell" line. Exactly six numbers
// are accepted, and both checks come before the first write to cell, so a refused line leaves the
// caller's cell as it was.
void read_file_cellt(std::span<const std::string> lines, int32_t first, int32_t last, cell_type& cell,
                     std::optional<std::string_view> frame) {
  init_err_form();
  // One slot more than a cell needs, so that a seventh number is seen.
  std::array<float, 7> v{}, s{};
  int32_t n = 0, ini = first;
  read_key_valuestd(lines, ini, last, "cell", v, s, n);
  if (n != 6) {
    form_fail(" Bad Cell Parameters...");
    return;
  }
  const vec3f len{{v[0], v[1], v[2]}}, ang{{v[3], v[4], v[5]}};
  // Six numbers that make no cell (a negative length gives a negative
  // volume) are refused as the other structure readers refuse them.
  if (const std::string why = cell_parameters_fault(len, ang); !why.empty()) {
    form_fail(" Bad Cell Parameters... " + why);
    return;
  }
  const vec3f slen{{s[0], s[1], s[2]}}, sang{{s[3], s[4], s[5]}};
  set_crystal_cell(len, ang, cell, frame.value_or("A"), slen, sang);
  // Stored after set_crystal_cell, so that the cell ends up with the deviations as read, whatever
  // that call puts there.
  cell.length_sigmas = slen;
  cell.angle_sigmas = sang;
}

// The same checks as in read_file_cellt for callers that need the bare numbers: no deviations are
// read and no cell is built. constants is written only when the six values pass.
void read_file_cellc(std::span<const std::string> lines, int32_t first, int32_t last,
                     std::array<float, 6>& constants) {
  init_err_form();
  std::array<float, 7> v{};
  std::array<int32_t, 7> iv{};
  int32_t n = 0, ini = first;
  read_key_value(lines, ini, last, "cell", v, iv, n);
  if (n != 6) {
    form_fail(" Bad Cell Parameters...");
    return;
  }
  if (const std::string why = cell_parameters_fault({v[0], v[1], v[2], v[3], v[4], v[5]}); !why.empty()) {
    form_fail(" Bad Cell Parameters... " + why);
    return;
  }
  std::copy_n(v.begin(), 6, constants.begin());
}

// The subgroup flag only changes which keyword is tried first; "spaceg" and "shub" remain the
// fallbacks for both. symbol is overwritten in either case and is empty on failure.
void read_file_spg(std::span<const std::string> lines, int32_t first, int32_t last, std::string& symbol,
                   bool subgroup, std::size_t symbol_length) {
  init_err_form();
  symbol = space_group_text(lines, first, last, subgroup ? "subg" : "spgr", symbol_length);
  if (symbol.empty()) form_fail(" Problems reading the Space Group symbol/number");
}

void read_file_lambda(std::span<const std::string> lines, int32_t first, int32_t last, float& lambda1,
                      float& lambda2, float& ratio) {
  init_err_form();
  std::array<float, 3> v{};
  std::array<int32_t, 3> iv{};
  int32_t n = 0, ini = first;
  read_key_value(lines, ini, last, "wave", v, iv, n);
  // A missing wavelength is not an error. One value serves for both wavelengths with ratio 0, two
  // values get the ratio 0.5, and with three the ratio is the one written.
  switch (n) {
    case 0:
      lambda1 = lambda2 = 1.54056f;
      ratio = 0.0f;
      break;
    case 1:
      lambda1 = lambda2 = v[0];
      ratio = 0.0f;
      break;
    case 2:
      lambda1 = v[0];
      lambda2 = v[1];
      ratio = 0.5f;
      break;
    default:
      lambda1 = v[0];
      lambda2 = v[1];
      ratio = v[2];
      break;
  }
}

void read_file_rngsintl(std::span<const std::string> lines, int32_t first, int32_t last, float& minimum,
                        float& maximum) {
  init_err_form();
  std::array<float, 2> v{};
  std::array<int32_t, 2> iv{};
  int32_t n = 0, ini = first;
  read_key_value(lines, ini, last, "rngsl", v, iv, n);
  // A single number is the upper limit, with 0 below it: "rngsl 0.6" gives 0 to 0.6. No line at
  // all gives 0 to 1. Two numbers are taken in the order written.
  if (n == 0) {
    minimum = 0.0f;
    maximum = 1.0f;
  } else if (n == 1) {
    minimum = 0.0f;
    maximum = v[0];
  } else {
    minimum = v[0];
    maximum = v[1];
  }
}

// Accepts two ways of writing the change of setting: twelve plain numbers, or a text that
// get_transf takes apart. The numbers are tried first, and the text of the same line is kept for
// the second attempt.
void read_file_transf(std::span<const std::string> lines, int32_t first, int32_t last, mat3f& matrix,
                      vec3f& origin) {
  init_err_form();
  std::array<float, 12> v{};
  std::array<int32_t, 12> iv{};
  int32_t n = 0, ini = first;
  std::string kept;
  read_key_value(lines, ini, last, "trans", v, iv, n, '#', &kept);
  kept = cut(kept, 80);
  // Twelve numbers count only if err_string is clear as well. The first nine fill the matrix row
  // by row, so v[3] is the first element of the second row, and the last three are the origin.
  if (n == 12 && !err_string) {
    matrix = mat3f::from_rows({{v[0], v[1], v[2]}}, {{v[3], v[4], v[5]}}, {{v[6], v[7], v[8]}});
    origin = {{v[9], v[10], v[11]}};
    return;
  }
  if (kept.empty()) {
    form_fail(" Bad matrix/origin setting...");
    return;
  }
  get_transf(kept, matrix, origin);
  if (err_string)
    form_fail(" Bad matrix/origin setting in string: " + kept + " -> " + std::string(trim_right(err_string_mess)));
}

// Keeps the label and position of each atom line that reads; other lines, including those of
// anisotropic terms, are passed over. An atom line that fails leaves no gap, since n moves on only
// after a point is stored.
void read_file_pointlist(std::span<const std::string> lines, int32_t first, int32_t last, point_list_type& points) {
  const int32_t end = last_line(lines, last);
  std::size_t n = 0;
  atom_type atom;
  for (int32_t i = std::max(first, 1); i <= end; ++i) {
    const std::string_view line = trim_both(lines[static_cast<std::size_t>(i - 1)]);
    if (l_case(substr1(line, 1, 4)) != "atom") continue;
    read_atom(line, atom);
    if (err_form) continue;
    // The caller sizes the list; a list too small grows rather than being
    // written past its end.
    if (n >= points.names.size()) points.names.resize(n + 1);
    // The three arrays are sized separately because the caller may have given them different
    // lengths; index n must exist in each before the writes below.
    if (n >= points.orbit_number.size()) points.orbit_number.resize(n + 1);
    if (n >= points.coords.size()) points.coords.resize(n + 1);
    points.names[n] = cut(atom.label, atom_label_length);
    points.orbit_number[n] = 0;
    points.coords[n] = atom.x;
    ++n;
  }
  // Arrays larger than needed are not shortened, so num_points tells how many entries belong to
  // this read.
  points.num_points = static_cast<int32_t>(n);
}

// Reads one phase in a fixed order: cell, then space group, then atoms. The atoms come last
// because their multiplicities need the group and their anisotropic terms need the cell. An error
// in the cell or the group ends the read with the atom list empty.
void readn_set_xtal_kxl(std::span<const std::string> lines, int32_t count, cell_type& cell,
                        space_group_type& space_group, atom_list_type& atoms, std::optional<std::string_view> frame,
                        std::optional<int32_t> phase, job_info_type* job_info) {
  space_group = space_group_type{};
  atoms = atom_list_type{};
  if (job_info) *job_info = job_info_type{};
  clear_error(warn_form, warn_form_mess);
  const int32_t n_lines = last_line(lines, count);

  // Phase k runs from its own "phase_" line to the next one inclusive, the
  // last to the end; without phases the whole file is phase 1.
  std::array<int32_t, kxl_max_phases + 1> table{};
  table.fill(n_lines);
  int32_t n_phases = 0;
  for (int32_t i = 1; i <= n_lines && n_phases < kxl_max_phases; ++i)
    if (starts_with(left_lower(lines[static_cast<std::size_t>(i - 1)]), "phase_")) table[n_phases++] = i;
  if (n_phases == 0) table[0] = 1;
  const int32_t p = phase.value_or(1);
  if (p < 1 || p > kxl_max_phases) {
    form_fail(" Phase number out of range (1 to 20)");
    return;
  }
  const int32_t first = table[static_cast<std::size_t>(p - 1)];
  const int32_t last = table[static_cast<std::size_t>(p)];

  if (job_info) get_job_info(lines, first, last, *job_info);

  read_file_cellt(lines, first, last, cell, frame ? *frame : std::string_view("A"));
  if (err_form) return;

  init_err_form();
  // A symbol takes precedence: operator lines are looked at only when no keyword gives one.
  const std::string symbol = space_group_text(lines, first, last, "spgr", kxl_spg_length);
  if (!symbol.empty()) {
    if (!detail::build_spacegroup(symbol, space_group, {}, "'" + std::string(trim_right(symbol)) + "'")) return;
  } else {
    std::vector<std::string> gen, symm;
    for (int32_t i = first; i <= last; ++i) {
      const std::string l = left_lower(lines[static_cast<std::size_t>(i - 1)]);
      // Positions count from 1, so the operator text starts after "gen " or "symm ": "symm x,y,-z"
      // gives x,y,-z. Lines beyond kxl_max_operators are not collected.
      if (starts_with(l, "gen") && gen.size() < kxl_max_operators)
        gen.push_back(cut(trim_both(substr1(l, 5, l.size())), kxl_operator_length));
      else if (starts_with(l, "symm") && symm.size() < kxl_max_operators)
        symm.push_back(cut(trim_both(substr1(l, 6, l.size())), kxl_operator_length));
    }
    if (gen.empty() && symm.empty()) {
      form_fail(" Problems reading the Space Group symbol/number");
      return;
    }
    // If both kinds of line occur, the GEN lines are used and the SYMM lines ignored. The mode
    // tells build_spacegroup which kind it is given.
    const bool by_gen = !gen.empty();
    const std::vector<std::string>& ops = by_gen ? gen : symm;
    if (!detail::build_spacegroup(" ", space_group,
                                  {.generators = std::span<const std::string>(ops),
                                   .generator_count = static_cast<int32_t>(ops.size()),
                                   .mode = by_gen ? "gen" : "fix"},
                                  by_gen ? "of the GEN lines" : "of the SYMM lines"))
      return;
  }

  int32_t n_atoms = 0;
  for (int32_t i = first; i <= last; ++i)
    if (starts_with(left_lower(lines[static_cast<std::size_t>(i - 1)]), "atom")) ++n_atoms;
  // A phase without atoms is no error: cell and group stay set and the list stays empty.
  if (n_atoms == 0) return;
  allocate_atom_list(n_atoms, atoms);
  std::vector<std::pair<int32_t, std::string>> left_out;
  detail::read_atom_lines(lines, first, last, atoms, &left_out);
  // The allocation counted every atom line, including those that then failed to read. Without this
  // cut the loop below would also treat the unused entries at the end as atoms.
  atoms.atoms.resize(static_cast<std::size_t>(atoms.natoms));
  if (err_form) return;
  // An atom line that does not read is left out, as the format has it; the
  // structure is then not the one the file meant, which the caller is told.
  if (!left_out.empty()) {
    // Only the first line left out is named, with its number counted from the start of the file
    // and not of the phase; the others appear in the count alone.
    const auto& [line, why] = left_out.front();
    const std::size_t n = left_out.size();
    detail::note_form(" => " + std::to_string(n) + (n == 1 ? " atom line" : " atom lines") +
                      " could not be read and " + (n == 1 ? "is" : "are") + " left out (the first, line " +
                      std::to_string(line) + ": " + why + ")");
  }

  // The lower bound of 1 keeps the division below from dividing by zero.
  const float general = static_cast<float>(std::max(space_group.multiplicity, 1));
  for (atom_type& at : atoms.atoms) {
    at.mult = get_multip_pos_crys(at.x, space_group);
    // An occupancy that was left out or written as 0 becomes the share of a full site:
    // multiplicity 4 in a group of general multiplicity 8 gives 0.5. at.mult must therefore be set
    // first.
    if (at.occ < 0.00001f) at.occ = static_cast<float>(at.mult) / general;
    // Whichever form the file used, the terms leave here as betas, and u_type is changed along
    // with them so that later code does not convert them twice.
    if (at.thermal_type == "aniso") {
      if (at.u_type == "u_ij")
        at.u = convert_u_betas(at.u, cell);
      else if (at.u_type == "b_ij")
        at.u = convert_b_betas(at.u, cell);
      at.u_type = "beta";
    }
  }
}

}  // namespace vorx

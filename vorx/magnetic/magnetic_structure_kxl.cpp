// vorx/magnetic/magnetic_structure_kxl.cpp: a magnetic structure from the
// lines of a keyword file (cell, a magnetic group of the database named on
// a "spgr", "spaceg" or "shub" line, atoms), and the entry that reads a
// magnetic structure from a file by its kind.
#include <algorithm>
#include <array>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/formats/io_formats.hpp"
#include "vorx/magnetic/magnetic_structures.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

[[gnu::cold]] void form_fail(std::string_view why) { raise_error(err_form, err_form_mess, why); }

// The line, leading blanks removed, begins with `key` in any case.
bool starts_with_key(std::string_view line, std::string_view key) {
  // Only the line is lowered, so keys must be passed in lower case. The test is a prefix match:
  // "Phase_2" and "phase_x" both match "phase_".
  const std::string_view l = trim_both(line);
  return l.size() >= key.size() && l_case(l.substr(0, key.size())) == key;
}

}  // namespace

// Works in dependency order: phase range, cell, group, then atoms, whose multiplicities need the
// group and whose betas need the cell. A bad cell stops the read with group and atoms still empty;
// a group failure does not stop the atom lines from being read.
void readn_set_xtal_kxl_shub(std::span<const std::string> lines, int32_t n, cell_type& cell,
                             magnetic_space_group_type& group, atom_list_type& atoms,
                             std::optional<std::string_view> frame, std::optional<int32_t> phase,
                             job_info_type* job) {
  if (job) *job = job_info_type{};
  atoms = atom_list_type{};
  group = magnetic_space_group_type{};
  n = std::min<int32_t>(n, static_cast<int32_t>(lines.size()));

  // Phase blocks: each "phase_" line starts one; the last runs to line n.
  std::array<int32_t, 21> bounds;
  // Entry p-1 is where phase p begins and entry p where it ends. With "phase_" lines at 3 and 40
  // and n = 90 the entries are 3, 40, 90, 90 and so on, so phase 2 spans 40 to 90. Without such
  // lines entry 0 stays 1 and phase 1 is the whole text.
  bounds.fill(n);
  bounds[0] = 1;
  std::size_t next = 0;
  for (int32_t k = 1; k <= n && next < bounds.size(); ++k)
    if (starts_with_key(lines[static_cast<std::size_t>(k - 1)], "phase_")) bounds[next++] = k;
  // The limit of 20 keeps index p inside the 21 bounds; a phase of 0 or less is read as 1.
  const int32_t p = std::clamp<int32_t>(phase.value_or(1), 1, 20);
  const int32_t first = bounds[static_cast<std::size_t>(p - 1)];
  const int32_t last = bounds[static_cast<std::size_t>(p)];

  if (job) get_job_info(lines, first, last, *job);
  err_form = false;
  err_form_mess.clear();

  read_file_cellt(lines, first, last, cell, frame ? frame : std::optional<std::string_view>("A"));
  if (err_form) {
    form_fail(" Bad Cell Parameters...");
    return;
  }

  std::string text;
  // Key order decides, not line order: a "spgr" value wins over a "shub" line that stands earlier
  // in the block.
  for (std::string_view key : {"spgr", "spaceg", "shub"}) {
    int32_t line = first;
    read_key_strval(lines, line, last, key, text);
    if (!trim_both(text).empty()) break;
  }
  text = cut(text, 50);
  if (trim_both(text).empty()) form_fail(" Problems reading the Space Group symbol/number");

  std::string symbol = text, setting;
  const std::size_t i = text.find('{');
  if (i != std::string::npos) {
    const std::size_t j = len_trim(text);  // one past the last non-blank character
    symbol = text.substr(0, i);
    // Drops the last non-blank character as the closing brace. For "12{ab}", i = 2 and j = 6, so
    // two characters from index 3 give "ab"; "{}" fails the test and leaves the setting blank.
    if (j >= i + 3) setting = text.substr(i + 1, j - 1 - (i + 1));
  }
  set_magnetic_space_group(symbol, setting, group);

  int32_t count = 0;
  for (int32_t k = first; k <= last; ++k)
    if (starts_with_key(lines[static_cast<std::size_t>(k - 1)], "atom")) ++count;
  // A block without atom lines is no error here: the list stays empty and err_form keeps what the
  // group step left.
  if (count == 0) return;
  const bool failed_before = err_form;
  const std::string message_before = err_form_mess;
  allocate_atom_list(count, atoms);
  read_file_atomlist(lines, first, last, atoms);
  if (failed_before) {
    // The atom reader clears the pair: keep the group's failure in view.
    err_form = true;
    err_form_mess = message_before;
  }
  if (err_form) return;

  for (int32_t a = 0; a < atoms.natoms; ++a) {
    atom_type& at = atoms.atoms[static_cast<std::size_t>(a)];
    at.mult = get_multip_pos_mag(at.x, group);
    // An occupancy of zero counts as not given. An atom of multiplicity 4 in a group of 16 gets
    // 0.25; the second test avoids dividing by zero.
    if (at.occ < 1e-5f && group.multiplicity > 0)
      at.occ = static_cast<float>(at.mult) / static_cast<float>(group.multiplicity);
    if (at.thermal_type == "aniso") {
      if (at.u_type == "u_ij")
        at.u = convert_u_betas(at.u, cell);
      else if (at.u_type == "b_ij")
        at.u = convert_b_betas(at.u, cell);
      // Values of any other u_type are relabelled without conversion, so they are taken to be
      // betas already.
      at.u_type = "beta";
    }
  }
}

void readn_set_xtal_structure_magn(std::string_view filename, cell_type& cell, magnetic_space_group_type& group,
                                   atom_list_type& atoms, const magnetic_structure_request& request) {
  if (request.job) *request.job = job_info_type{};
  atoms = atom_list_type{};
  group = magnetic_space_group_type{};
  err_form = false;
  err_form_mess.clear();

  const std::string name(trim_right(filename));
  std::vector<std::string> lines;
  // A filled list replaces reading the file; an empty one is filled below, so a later call with it
  // reuses those lines.
  if (request.file_list && request.file_list->line_count != 0) {
    for (int32_t k = 1; k <= request.file_list->line_count; ++k) lines.push_back(cut(request.file_list->line(k), 132));
  } else {
    int32_t count = 0;
    number_lines(name, count);
    if (count == 0) {
      form_fail("The file " + name + " contains nothing");
      return;
    }
    reading_lines(name, count, lines);
    for (auto& l : lines) l = cut(l, 132);
    if (request.file_list) {
      request.file_list->line_count = static_cast<int32_t>(lines.size());
      request.file_list->lines = lines;
    }
  }
  // Only the first three characters count, so "CIF" and "cifx" both select the mCIF reader.
  const std::string mode = request.mode ? l_case(std::string(request.mode->substr(0, 3))) : std::string();
  if (mode == "cif") {
    // This reader works from the file name; phase, frame and job are not passed to it.
    readn_set_magnetic_structure_mcif(name, cell, group, atoms);
    return;
  }
  readn_set_xtal_kxl_shub(lines, static_cast<int32_t>(lines.size()), cell, group, atoms, request.frame,
                          request.phase, request.job);
}

}  // namespace vorx

// vorx/formats/structure_split.cpp: the entrance to the structure readers. A
// file is read once into lines of 132 characters and handed to the reader
// of its format; a caller's line list spares the reading.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vorx/formats/formats_detail.hpp"
#include "vorx/formats/io_formats.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace detail {

// Brings a structure from a file, or from a caller's line list, to the reader of its format.
// readn_set_xtal_structure_split resets its results and the form error and warning, has
// structure_lines fill the work lines, and hands a span over them to the reader that the mode
// selects. An empty list passed in is filled on the way, so a later call with it needs no file.
// The other functions check values (counts, cell parameters, operators, space-group text) and
// report by return value or through the shared err_form and warn_form pairs.
bool structure_lines(std::string_view filename, file_list_type* list, std::vector<std::string>& work,
                     int32_t& count, std::size_t length) {
  work.clear();
  count = 0;
  const auto kept = [length](std::string_view l) { return std::string(length ? l.substr(0, length) : l); };
  if (list && list->line_count != 0) {
    // The smaller of the stated count and the real size, so that line(i), counted from 1, stays
    // inside the list.
    count = std::min<int32_t>(list->line_count, static_cast<int32_t>(list->lines.size()));
    work.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 1; i <= count; ++i) work.push_back(kept(list->line(i)));
    return true;
  }
  const std::string_view name = trim_right(filename);
  number_lines(name, count);
  if (count <= 0) {
    count = 0;
    raise_error(err_form, err_form_mess, "The file " + std::string(name) + " contains nothing");
    return false;
  }
  if (length) {
    reading_lines(name, count, work, length);
  } else {
    int ios = 0;
    const unit_guard unit(open_free_unit(name, unit_options{}, ios));
    work.reserve(static_cast<std::size_t>(count));
    for (std::string record; static_cast<int32_t>(work.size()) < count && unit.get() > 0 &&
                             read_record(unit.get(), record) == 0;)
      work.push_back(record);
  }
  // Reading may stop before count records; padding with empty lines keeps work.size() equal to
  // count, which the readers get as a separate argument.
  work.resize(static_cast<std::size_t>(count));
  if (list) {
    list->line_count = count;
    list->lines = work;
  }
  return true;
}

bool count_in_range(float v, int32_t lo, int32_t hi, int32_t& count) {
  // In double the limits are exact; written so that NaN fails too.
  const double d = v;
  if (!(d >= lo && d <= hi)) return false;
  count = static_cast<int32_t>(d);
  return true;
}

}  // namespace detail

std::string cell_parameters_fault(const vec3f& lengths, const vec3f& angles) {
  return cell_parameters_fault({lengths[0], lengths[1], lengths[2], angles[0], angles[1], angles[2]});
}

// Returns an empty string for a usable cell, otherwise the text of the first fault met: lengths,
// then single angles, then the three angles together.
std::string cell_parameters_fault(const std::array<float, 6>& c) {
  const auto text = [](float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", static_cast<double>(v));
    return std::string(b);
  };
  for (int k = 0; k < 3; ++k)
    if (!(std::isfinite(c[k]) && c[k] >= 0.01f && c[k] <= 1.0e5f))
      return "the cell length " + text(c[k]) + " is no length from 0.01 to 100000 A";
  for (int k = 3; k < 6; ++k)
    if (!(std::isfinite(c[k]) && c[k] > 0.0f && c[k] < 180.0f))
      return "the cell angle " + text(c[k]) + " is no angle between 0 and 180 degrees";
  // The volume is a b c sqrt(D); angles whose D is not positive close no
  // cell (60, 60, 120 lie in one plane).
  constexpr double rad = 3.14159265358979323846 / 180.0;
  const double ca = std::cos(c[3] * rad), cb = std::cos(c[4] * rad), cg = std::cos(c[5] * rad);
  // For 90, 90, 90 D is 1; for 60, 60, 120 it is 1 - 0.75 - 0.25 = 0. The limit just above 0
  // leaves room for rounding in the cosines.
  const double d = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
  if (!(d > 1.0e-6))
    return "the cell angles " + text(c[3]) + ", " + text(c[4]) + ", " + text(c[5]) + " close no cell (its volume is 0)";
  return {};
}

namespace detail {

// Counts operators that differ by more than whole lattice translations. One unreadable text makes
// the whole result 0.
int32_t distinct_operators(std::span<const std::string> ops) {
  std::vector<sym_oper_type> seen;
  for (const std::string& text : ops) {
    sym_oper_type op;
    read_xsym(text, 1, op.rotation, &op.translation, true);
    if (err_symm) {
      // The symmetry error is cleared here, so the caller learns of the failure from the 0 alone.
      init_err_symm();
      return 0;
    }
    const bool known = std::any_of(seen.begin(), seen.end(), [&](const sym_oper_type& s) {
      if (s.rotation != op.rotation) return false;
      for (int j = 0; j < 3; ++j) {
        // Distance to the nearest integer: translations 0.25 and 1.25 differ by a whole cell and
        // count as equal, 0 and 0.5 do not.
        const float d = s.translation[j] - op.translation[j];
        if (std::fabs(d - std::round(d)) > 1.0e-3f) return false;
      }
      return true;
    });
    if (!known) seen.push_back(op);
  }
  return static_cast<int32_t>(seen.size());
}

void note_form(std::string_view why) {
  if (!warn_form) {
    raise_error(warn_form, warn_form_mess, why);
    return;
  }
  // Later notes are appended, since raising the warning again would lose the first: "a" then "b"
  // reads "a;b".
  warn_form_mess += ";";
  warn_form_mess += why;
}

bool build_spacegroup(std::string_view text, space_group_type& spg, const set_spacegroup_options& options,
                      std::string_view source) {
  set_spacegroup(text, spg, options);
  if (!err_symm) return true;
  spacegroup_refused(source);
  return false;
}

// Quotes err_symm_mess, so it must run before anything clears the symmetry error.
void spacegroup_refused(std::string_view source) {
  raise_error(err_form, err_form_mess,
              " => Space group " + std::string(source) + " not accepted: " + std::string(trim_both(err_symm_mess)));
}

}  // namespace detail

void readn_set_xtal_structure_split(std::string_view filename, cell_type& cell, space_group_type& space_group,
                                    atom_list_type& atoms, std::optional<std::string_view> mode_in,
                                    std::optional<int32_t> phase, job_info_type* job_info, file_list_type* list,
                                    std::optional<std::string_view> frame) {
  // Cleared before reading, so a failed read leaves no atoms or symmetry of an earlier structure.
  // The cell is not reset here.
  space_group = space_group_type{};
  atoms = atom_list_type{};
  if (job_info) *job_info = job_info_type{};
  init_err_form();
  clear_error(warn_form, warn_form_mess);

  const std::string mode = mode_in ? l_case(substr1(*mode_in, 1, 3)) : std::string("   ");
  // A CIF line may hold more than 132 characters (a loop row of many
  // values, a long label): the CIF reader takes its lines whole, where a
  // cut row would lose its last values.
  std::vector<std::string> work;
  int32_t count = 0;
  if (!detail::structure_lines(filename, list, work, count, mode == "cif" ? 0 : structure_line_length)) return;

  // The span only refers to work, which must stay alive and unresized while a reader runs.
  const std::span<const std::string> lines(work);
  if (mode == "cif") {
    readn_set_xtal_cif(lines, count, cell, space_group, atoms, frame, phase);
  } else if (mode == "pcr") {
    readn_set_xtal_pcr(lines, count, cell, space_group, atoms, frame, phase);
  } else if (mode == "shx") {
    readn_set_xtal_shx(lines, count, cell, space_group, atoms, frame);
  } else {
    // Also taken when no mode is given. Only this reader receives job_info; after the others it
    // keeps the defaults set above.
    readn_set_xtal_kxl(lines, count, cell, space_group, atoms, frame, phase, job_info);
  }
}

}  // namespace vorx

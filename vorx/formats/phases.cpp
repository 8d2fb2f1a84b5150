// vorx/formats/phases.cpp: the phases of a CIF file (its data blocks) or a PCR
// file (its "Data for PHASE" groups): how many, their names and line ranges,
// listed before a structure is read.
#include <algorithm>

#include "vorx/formats/formats_detail.hpp"
#include "vorx/formats/io_formats.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

[[gnu::cold]] void form_fail(std::string_view why) { raise_error(err_form, err_form_mess, why); }

// Runs before anything that can fail, so an early return leaves the caller a count of 0 and no
// entries from a previous call.
void reset(int32_t& n_ph, std::span<std::string> names, std::span<std::array<int32_t, 2>> ranges) {
  init_err_form();
  n_ph = 0;
  for (auto& t : names) t.clear();
  for (auto& r : ranges) r = {0, 0};
}

// Counts the lines first, then reads that many. False means that err_form is already raised, so
// callers just return.
bool read_all(std::string_view filename, std::size_t length, std::vector<std::string>& lines) {
  const std::string_view name = trim_right(filename);
  int32_t n = 0;
  number_lines(name, n);
  if (n <= 0) {
    form_fail("No lines were read for " + std::string(name) + " !!");
    return false;
  }
  reading_lines(name, n, lines, length);
  // Callers take the size of this vector as the last line number of the file.
  lines.resize(static_cast<std::size_t>(n));
  return true;
}

}  // namespace

void get_nphases_ciffile(std::string_view filename, int32_t& n_ph, std::span<std::string> names,
                         std::span<std::array<int32_t, 2>> ranges) {
  reset(n_ph, names, ranges);
  std::vector<std::string> lines;
  if (!read_all(filename, 150, lines)) return;
  // The smaller array sets the limit, because one index serves both.
  const int32_t room = static_cast<int32_t>(std::min(names.size(), ranges.size()));
  const int32_t n = static_cast<int32_t>(lines.size());
  for (int32_t i = 1; i <= n && n_ph < room; ++i) {
    const std::string l(trim_both(lines[static_cast<std::size_t>(i - 1)]));
    // A data_global line opens no phase and closes none: if it follows a listed block, its lines
    // stay in that block's range.
    if (l.empty() || l[0] == '#' || l.find("data_global") != std::string::npos || l.rfind("data_", 0) != 0)
      continue;
    if (n_ph > 0) ranges[static_cast<std::size_t>(n_ph - 1)][1] = i - 1;
    ranges[static_cast<std::size_t>(n_ph)][0] = i;
    // Position 6, counted from 1, is the first after "data_", so "data_quartz" is listed as
    // "quartz".
    names[static_cast<std::size_t>(n_ph)] = cut(substr1(l, 6, 150), 150);
    ++n_ph;
  }
  // The last block has no successor to set its end, which is still 0 from the reset.
  if (n_ph > 0 && ranges[static_cast<std::size_t>(n_ph - 1)][1] == 0) ranges[static_cast<std::size_t>(n_ph - 1)][1] = n;
}

void get_nphases_pcrfile(std::string_view filename, int32_t& n_ph, std::span<std::string> names,
                         std::span<std::array<int32_t, 2>> ranges) {
  reset(n_ph, names, ranges);
  std::vector<std::string> lines;
  if (!read_all(filename, 80, lines)) return;
  const int32_t n = static_cast<int32_t>(lines.size());
  // Entries that get no phase keep the whole file as their range, also when the search fails.
  for (auto& r : ranges) r = {1, n};
  const std::size_t room = std::min(names.size(), ranges.size());
  const detail::pcr_phases ph = detail::find_pcr_phases(lines, room);
  if (ph.result == detail::pcr_phases::status::no_phase_info) {
    form_fail(" No Phase information was found in this PCR file. Please, check it! ");
    return;
  }
  // Provisional: the announced number stands only if locating fails, when the phases found keep
  // their names and starts, with the last line as their end.
  n_ph = ph.announced;
  for (std::size_t k = 0; k < ph.starts.size(); ++k) {
    ranges[k][0] = ph.starts[k];
    names[k] = std::string(trim_both(lines[static_cast<std::size_t>(ph.starts[k] - 1)]));
  }
  if (ph.result == detail::pcr_phases::status::locating_failed) {
    form_fail(" Locating Phases failed in this PCR. Please, check it!");
    return;
  }
  // More phases than the caller's arrays hold: those that fit are listed.
  n_ph = static_cast<int32_t>(ph.starts.size());
  for (int32_t k = 0; k + 1 < n_ph; ++k)
    ranges[static_cast<std::size_t>(k)][1] = ranges[static_cast<std::size_t>(k + 1)][0] - 1;
  if (n_ph > 0) ranges[static_cast<std::size_t>(n_ph - 1)][1] = n;
}

void get_phases_file(std::string_view filename, int32_t& n_ph, std::span<std::string> names,
                     std::span<std::array<int32_t, 2>> ranges) {
  reset(n_ph, names, ranges);
  const std::string_view name = trim_right(filename);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    form_fail("No extension was found in the name of the file!");
    return;
  }
  // Case and anything after the third letter are ignored, so "cif" and "CIF2" both select the CIF
  // reader.
  const std::string ext = u_case(substr1(name.substr(dot + 1), 1, 3));
  if (ext == "CIF")
    get_nphases_ciffile(name, n_ph, names, ranges);
  else if (ext == "PCR")
    get_nphases_pcrfile(name, n_ph, names, ranges);
  else
    form_fail("Extension for this file not valid!");
}

}  // namespace vorx

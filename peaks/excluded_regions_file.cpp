// The EXCL_RECT / EXCL_CIRC lines of job and instrument files: the reader
// over the file's lines, with its echo, and the writer of the block.
#include <algorithm>
#include <string>

#include "peaks/excluded_regions.hpp"
#include "vorx/formats/file_list.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

using vorx::put_line;

namespace {

// Keyword lines are compared in lower case after their leading blanks, cut
// to 132 characters, by their first characters only.
constexpr std::size_t region_line_length = 132;

// The numbers of a keyword line: the text after the first blank that
// follows the keyword.
std::string_view values_after(std::string_view line, std::size_t key_length) {
  // The keyword is matched by its first characters only, so the search starts at key_length and
  // goes on to the next blank: "excl_rect 3 1" gives "3 1", and letters trailing the keyword are
  // skipped. Without a blank the result is empty.
  const std::size_t blank = line.find(' ', key_length);
  return blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);
}

// Each region has a line of its own: the record is sized for the regions
// the lines after the count (line `at`, from 0) can hold, never for the
// count alone; a block cut short then stops at its first missing line.
int32_t regions_room(int32_t n, std::size_t at, std::size_t lines) {
  const std::size_t after = lines > at + 1 ? lines - at - 1 : 0;
  return static_cast<int32_t>(std::min<std::size_t>(static_cast<std::size_t>(n), after));
}

}  // namespace

// One pass over the lines: a keyword line takes the region lines below it along and moves the
// index past them. Since the record is cleared first and each block assigns its list anew, a
// second block of the same kind replaces the earlier one.
void read_excluded_regions(std::string_view filename, excluded_regions_type& exclr, bool& ok,
                           std::optional<int32_t> unit, std::vector<std::string>* notes) {
  clear_excluded_regions(exclr);
  const std::string file(vorx::trim_right(filename));
  vorx::file_list_type fl;
  vorx::file_to_filelist(file, fl);
  // Stays false through every early return; only the end of the function sets it.
  ok = false;
  put_line(unit, "");
  put_line(unit, "=> Information about Excluded Regions read in file " + file);

  auto warn = [&](const std::string& s) {
    put_line(std::nullopt, s);
    // substr(3) drops the leading "=> ", so each message given to warn has to start with these
    // three characters.
    if (notes) notes->push_back(s.substr(3) + ": the excluded regions from there on are not read");
  };
  const auto n_lines = static_cast<std::size_t>(std::max<int32_t>(fl.line_count, 0));
  const std::size_t lines_held = std::min(n_lines, fl.lines.size());
  bool max_known = false;
  for (std::size_t i = 0; i < n_lines && i < fl.lines.size(); ++i) {
    std::string copy = vorx::l_case(fl.lines[i]);
    const std::size_t lead = copy.find_first_not_of(' ');
    if (lead == std::string::npos) continue;
    copy.erase(0, lead);
    // The cut affects keyword lines only; the region lines below them are read from fl.lines at
    // full length.
    if (copy.size() > region_line_length) copy.resize(region_line_length);

    if (copy.starts_with("dim_xzp")) {
      float h = 0.0f, v = 0.0f;
      int32_t np_h = 0, np_v = 0;
      // Read into locals first, so a line that fails leaves the maxima in the record alone. The
      // horizontal count becomes jmax, the vertical one imax.
      if (vorx::read_list(values_after(copy, 7), {h, v, np_h, np_v}) == vorx::read_ok) {
        exclr.jmax = np_h;
        exclr.imax = np_v;
        max_known = true;
      }
    } else if (copy.starts_with("excl_rect")) {
      int32_t n = 0, inv = 0;
      if (!read_region_count(values_after(copy, 9), n, inv)) {
        warn("=> Warning! Error reading number of rectangular excluded regions in " + file);
        return;
      }
      check_inverse_number(inv, n, "rectangular", "");
      exclr.nrect = regions_room(n, i, lines_held);
      exclr.inv_rect = inv;
      exclr.rect.assign(static_cast<std::size_t>(exclr.nrect), excl_rect_type{});
      for (int32_t k = 1; k <= n; ++k) {
        const std::size_t at = i + static_cast<std::size_t>(k);
        excl_rect_type r;
        // The bounds are tested before the line is read and before anything is stored. As the
        // record has an entry for every line that exists, index k - 1 stays inside it even when n
        // is larger.
        if (at >= n_lines || at >= fl.lines.size() ||
            vorx::read_list(fl.lines[at], {r.i_min, r.j_min, r.i_max, r.j_max}) != vorx::read_ok) {
          warn("=> Error reading rectangular excluded region: " + vorx::write_i(k, 3) + " in file " + file);
          return;
        }
        // max_known is passed as it stands here, so a dim_xzp line counts for this call only when
        // it comes before the block.
        fit_rect_to_max(exclr, r, max_known);
        exclr.rect[static_cast<std::size_t>(k - 1)] = r;
      }
      // Steps to the last region line, and the loop's ++i goes on from there: a count at index 10
      // with n = 3 resumes at 14.
      i += static_cast<std::size_t>(n);
    } else if (copy.starts_with("excl_circ")) {
      int32_t n = 0, inv = 0;
      if (!read_region_count(values_after(copy, 9), n, inv)) {
        warn("=> Warning! Error reading number of circular excluded regions in " + file);
        return;
      }
      check_inverse_number(inv, n, "circular", "");
      exclr.ncirc = regions_room(n, i, lines_held);
      exclr.inv_circ = inv;
      exclr.circ.assign(static_cast<std::size_t>(exclr.ncirc), excl_circ_type{});
      for (int32_t k = 1; k <= n; ++k) {
        const std::size_t at = i + static_cast<std::size_t>(k);
        excl_circ_type c;
        if (at >= n_lines || at >= fl.lines.size() ||
            vorx::read_list(fl.lines[at], {c.i_c, c.j_c, c.radius}) != vorx::read_ok) {
          warn("=> Error reading circular excluded region: " + vorx::write_i(k, 3) + " in file " + file);
          return;
        }
        exclr.circ[static_cast<std::size_t>(k - 1)] = c;
      }
      i += static_cast<std::size_t>(n);
    }
  }

  // Positive maxima already in the record are accepted without a dim_xzp line.
  if (max_known || (exclr.imax > 0 && exclr.jmax > 0)) {
    put_line(unit, "=> Maximum ij-indices for excluded regions " + vorx::write_i(exclr.imax, 5) +
                       vorx::write_i(exclr.jmax, 5));
  } else {
    // Positive bounds are needed because the point tests count any pixel beyond imax or jmax as
    // excluded; with zeros that would be every pixel.
    exclr.imax = exclr.jmax = 4000;
    put_line(unit, "=> Maximum ij-indices for excluded regions not given in the file");
    put_line(unit, "=> Provisional values: " + vorx::write_i(4000, 5) + vorx::write_i(4000, 5));
  }
  ok = true;
  for (const auto& l : excluded_regions_listing(exclr, "")) put_line(unit, l);
}

std::vector<std::string> excluded_regions_lines(const excluded_regions_type& exclr) {
  using vorx::write_i;
  std::vector<std::string> lines{"", "!  EXCLUDED REGIONS INFORMATION:"};
  // The inverse-mask number follows the count, where the readers look for it.
  auto inverse = [](int32_t k) { return k ? write_i(k, 4) : std::string(); };
  // Tested before the cast to an unsigned size below, where a negative count would turn into a
  // huge one.
  if (exclr.nrect < 1) {
    lines.push_back("!=> NO rectangular Excluded regions");
  } else {
    // The count written is the number of lines that really follow, since the reader stops with an
    // error when a counted line is missing.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(exclr.nrect), exclr.rect.size());
    lines.push_back("EXCL_RECT " + write_i(static_cast<long long>(n), 4) + inverse(active_inv_rect(exclr)) +
                    "   !(zmin,xmin) - (zmax,xmax) in pixels");
    for (std::size_t k = 0; k < n; ++k) {
      const auto& r = exclr.rect[k];
      // Same order as the reader's list: i_min, j_min, i_max, j_max.
      lines.push_back(" " + write_i(r.i_min, 8) + write_i(r.j_min, 8) + "    " + write_i(r.i_max, 8) +
                      write_i(r.j_max, 8));
    }
  }
  if (exclr.ncirc < 1) {
    lines.push_back("!=> NO circular excluded regions ");
  } else {
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(exclr.ncirc), exclr.circ.size());
    // The blank after the keyword is what values_after searches for, and the reader's lower-casing
    // makes the capitals match.
    lines.push_back("EXCL_CIRC " + write_i(static_cast<long long>(n), 4) + inverse(active_inv_circ(exclr)) +
                    "   !(z,x)coordinates of centre and radius in pixels");
    for (std::size_t k = 0; k < n; ++k) {
      const auto& c = exclr.circ[k];
      lines.push_back("  " + write_i(c.i_c, 8) + write_i(c.j_c, 8) + "    " + write_i(c.radius, 4));
    }
  }
  return lines;
}

void write_excluded_regions(const excluded_regions_type& exclr, int32_t unit) {
  for (const std::string& l : excluded_regions_lines(exclr)) put_line(unit, l);
}

}  // namespace tessaryne

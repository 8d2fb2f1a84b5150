// The parts of excluded-region reading that the instrument-file reader and
// the job-file reader share, and the listing both echo.
#include "laue/geometry/excluded_regions_type.hpp"

#include <algorithm>

#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

using vorx::put_line;

void clear_excluded_regions(excluded_regions_type& exclr) { exclr = excluded_regions_type{}; }

// The count is capped by the vector's real size, so a nonzero result minus 1 is a valid index into
// rect even when nrect and rect disagree. A negative nrect makes the range empty and gives 0.
int32_t active_inv_rect(const excluded_regions_type& exclr) {
  const auto n = std::min<int64_t>(exclr.nrect, static_cast<int64_t>(exclr.rect.size()));
  return exclr.inv_rect >= 1 && exclr.inv_rect <= n ? exclr.inv_rect : 0;
}

int32_t active_inv_circ(const excluded_regions_type& exclr) {
  const auto n = std::min<int64_t>(exclr.ncirc, static_cast<int64_t>(exclr.circ.size()));
  return exclr.inv_circ >= 1 && exclr.inv_circ <= n ? exclr.inv_circ : 0;
}

bool read_region_count(std::string_view values, int32_t& n, int32_t& inv) {
  int32_t a = 0, b = 0;
  // Two values are tried first; a line with the count alone fails here and is read again below
  // with the inverse number set to 0.
  if (vorx::read_list(values, {a, b}) == vorx::read_ok) {
    n = a;
    inv = b;
  } else {
    a = 0;
    if (vorx::read_list(values, {a}) != vorx::read_ok) return false;
    n = a;
    inv = 0;
  }
  // By now n and inv are already overwritten, so after this refusal the caller's variables hold
  // the rejected numbers; an unreadable line leaves them untouched.
  if (n > max_excluded_regions) return false;
  // A count of 0 or less reads no region: the record holds none.
  if (n < 0) n = 0;
  return true;
}

void check_inverse_number(int32_t& inv, int32_t n, std::string_view kind, std::string_view prefix) {
  // 0 means no inverse mask and passes silently. With n = 3, the numbers 0 to 3 are kept, while -1
  // and 4 are reported and reset.
  if (inv >= 0 && inv <= n) return;
  put_line(std::nullopt, std::string(prefix) + "=> Warning! Inverse mask number " + std::to_string(inv) +
                             " is not one of the " + std::to_string(n) + " " + std::string(kind) +
                             " excluded regions: ignored");
  inv = 0;
}

void fit_rect_to_max(excluded_regions_type& exclr, excl_rect_type& r, bool max_known) {
  if (max_known) {
    // Only the far corner moves. With imax = 100, rows 120 to 150 become 120 to 100, an empty
    // range for which rect_covers is false everywhere.
    r.i_max = std::min(r.i_max, exclr.imax);
    r.j_max = std::min(r.j_max, exclr.jmax);
  } else {
    // The maxima only grow here, so they end as the largest far corner of the rectangles passed
    // in, or their starting value if that is larger.
    exclr.imax = std::max(exclr.imax, r.i_max);
    exclr.jmax = std::max(exclr.jmax, r.j_max);
  }
}

std::vector<std::string> excluded_regions_listing(const excluded_regions_type& exclr, std::string_view prefix) {
  using vorx::write_i;
  std::vector<std::string> out;
  const std::string pre(prefix);
  // Both strings are 14 characters wide, so rows have equal length with or without the mark.
  const std::string inverse = " INVERSE MASK ", plain(14, ' ');
  if (exclr.nrect > 0) {
    out.push_back(pre + "=> Number of rectangular excluded regions " + write_i(exclr.nrect, 4));
    out.push_back("    i-min   j-min       i-max   j-max");
    // The cast is sound because nrect is positive in this branch. The heading prints nrect itself,
    // while the rows stop at the entries present.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(exclr.nrect), exclr.rect.size());
    for (std::size_t k = 0; k < n; ++k) {
      const auto& r = exclr.rect[k];
      out.push_back(" " + write_i(r.i_min, 8) + write_i(r.j_min, 8) + "    " + write_i(r.i_max, 8) +
                    write_i(r.j_max, 8) + "    " +
                    (static_cast<int32_t>(k + 1) == exclr.inv_rect ? inverse : plain));
    }
  } else {
    out.push_back(pre + "=> NO rectangular excluded regions ");
  }
  if (exclr.ncirc > 0) {
    out.push_back(pre + "=> Number of circular excluded regions " + write_i(exclr.ncirc, 4));
    out.push_back("    i-cent  j-cent  radius  ");
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(exclr.ncirc), exclr.circ.size());
    // k counts from 0 and inv_circ from 1, so inv_circ = 1 marks the row of circ[0].
    for (std::size_t k = 0; k < n; ++k) {
      const auto& c = exclr.circ[k];
      out.push_back("  " + write_i(c.i_c, 8) + write_i(c.j_c, 8) + "    " + write_i(c.radius, 4) +
                    (static_cast<int32_t>(k + 1) == exclr.inv_circ ? inverse : plain));
    }
  } else {
    out.push_back(pre + "=> NO circular excluded regions ");
  }
  return out;
}

}  // namespace tessaryne

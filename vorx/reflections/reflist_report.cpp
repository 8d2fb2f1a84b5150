// vorx/reflections/reflist_report.cpp: the reflection list as a table with
// its count and index extremes.
#include <algorithm>
#include <climits>
#include <string>

#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/reflections/reflections_utilities_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

// Prints a reflection list as a table: a title chosen by mode, one row per reflection, then the
// count and the extremes of H, K and L. Output goes to the given unit, or to standard output when
// none is given. The list is walked twice over the same clamped range, first for the extremes and
// then for the rows, and is not changed.
void write_reflist_info(const reflection_list_type& rfl, std::optional<int32_t> iunit,
                        std::optional<std::string_view> mode) {
  const std::optional<int32_t> unit = iunit ? iunit : std::optional<int32_t>(stdout_unit);
  const auto out = [&](std::string_view line) { put_line(unit, line); };
  if (mode) {
    const std::string m3 = substr1(*mode, 1, 3);
    out("");
    out("");
    // Only all-upper or all-lower case selects the neutron title; "Nuc" gets the X-ray one, as
    // does a mode shorter than three characters.
    if (mode->size() >= 3 && (m3 == "NUC" || m3 == "nuc")) {
      out("    LIST OF REFLECTIONS AND STRUCTURE FACTORS(NEUTRONS)");
      out("    " + std::string(51, '='));
    } else {
      out("    LIST OF REFLECTIONS AND STRUCTURE FACTORS(X-RAYS)");
      out("    " + std::string(49, '='));
    }
  } else {
    out("    LIST OF REFLECTIONS AND STRUCTURE FACTORS(X-RAYS)");
    out("    " + std::string(49, '='));
  }
  // The extremes of the reflections printed, never of storage beyond nref.
  const int32_t n = std::clamp<int32_t>(rfl.nref, 0, static_cast<int32_t>(rfl.ref.size()));
  // Each extreme starts at the opposite end of the integer range, so the first reflection replaces
  // all six.
  vec3i hmax{{INT32_MIN, INT32_MIN, INT32_MIN}}, hmin{{INT32_MAX, INT32_MAX, INT32_MAX}};
  for (int32_t i = 1; i <= n; ++i) {
    const vec3i& h = rfl.reflection(i).h;
    for (int c = 0; c < 3; ++c) {
      hmax[c] = std::max(hmax[c], h[c]);
      hmin[c] = std::min(hmin[c], h[c]);
    }
  }
  out("");
  out("   H   K   L   Mult  SinTh/Lda    |Fobs|      SFobs        |Fc|       Delta");
  out("");
  for (int32_t i = 1; i <= n; ++i) {
    const reflection_type& r = rfl.reflection(i);
    // Delta is not stored: it is formed here as f_obs - f_calc and is negative where the
    // calculated value is larger.
    out(fmt("(3i4,i5,5f12.5)",
            {r.h[0], r.h[1], r.h[2], r.mult, r.s, r.f_obs, r.sigma_f_obs, r.f_calc, r.f_obs - r.f_calc}));
  }
  out(" ");
  out(" ");
  out(" => Number of Reflections: " + write_i(rfl.nref, 6));
  out(" => H_max: " + write_i(hmax[0], 4) + "   " + " K_max: " + write_i(hmax[1], 4) + "   " + " L_max: " +
      write_i(hmax[2], 4));
  out(" => H_min: " + write_i(hmin[0], 4) + "   " + " K_min: " + write_i(hmin[1], 4) + "   " + " L_min: " +
      write_i(hmin[2], 4));
  out(" ");
}

}  // namespace vorx

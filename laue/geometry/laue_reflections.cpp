// Laue reflection records and lists, their status texts, the harmonics that
// share a spot (multiplicity and nodal index), and the listing of a list.
#include "laue/geometry/laue_reflections.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "vorx/text_math/string_utilities.hpp"
#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/whole_pages.hpp"

namespace tessaryne {

using vorx::put_line;
using vorx::stdout_unit;

// The views point to string literals, so they stay valid after the return and no caller owns or
// frees them. Status 4 without peak text leaves the switch and ends at the same last line as an
// unknown code.
std::string_view laue_status_comment(int32_t status, bool with_peak_text) {
  switch (status) {
    case laue_status_on_detector: return "  ";
    case laue_status_nu_limits: return " Outside Nu-limits ";
    case laue_status_gamma_limits: return " Outside Gamma-limits ";
    case laue_status_detector_area: return " Outside detector area ";
    case laue_status_non_indexed:
      if (with_peak_text) return " Non-indexed experimental peak ";
      break;
    case laue_status_wavelength: return " Outside Ewald spheres ";
    case laue_status_resolution: return " Outside the given resolution ";
    case laue_status_opposite_side: return " Oposite side of Ewald spheres ";
    default: break;
  }
  return " This comment should not be here! ";
}

void init_laue_ref(laue_ref_type& ref) {
  // The assignment below would set the domain back to its default of 1, so it is saved first.
  const int32_t domain = ref.domain;
  ref = laue_ref_type{};
  // A default record has status -1, which is laue_status_wavelength, so the 0 has to be written
  // explicitly.
  ref.status = 0;
  ref.domain = domain;
}

void allocate_laue_ref_list(laue_ref_list_type& list, int32_t n) {
  laue_ref_type zero;
  // Without this, each new record would carry the default -1 and be listed as outside the Ewald
  // spheres.
  zero.status = 0;
  const auto count = static_cast<std::size_t>(std::max(n, 0));
  // The old records go first, so that their memory can serve the new
  // ones; a list of a million (100 MB) is fresh memory, whose faults are
  // few in whole pages.
  list.reflections.clear();
  std::vector<laue_ref_type> fresh;
  fresh.reserve(count);
  // The advice comes between reserve and resize: the address is already final, because resize
  // stays within the capacity, and resize has not yet written to the pages.
  vorx::advise_whole_pages(fresh.data(), count * sizeof(laue_ref_type));
  fresh.resize(count, zero);
  list.reflections = std::move(fresh);
  // A negative n is stored as it is, beside an empty array. Loops over the list must therefore
  // bound count by the array size and by 0.
  list.count = n;
}

void reserve_laue_ref_list(laue_ref_list_type& list, int32_t n) {
  list.reflections.clear();
  std::vector<laue_ref_type> room;
  room.reserve(static_cast<std::size_t>(std::max(n, 0)));
  list.reflections = std::move(room);
  // The count is 0 whatever n is, so reflection(i) has no element to return until records are
  // appended.
  list.count = 0;
}

void nodal_indices(std::span<const int32_t> h, std::span<int32_t> reduced, int32_t& n) {
  // The same reduction as the library's co-prime vector: every prime up to
  // the first one above the largest component is divided out.
  vorx::co_prime_vector(h, reduced, n);
}

void laue_mult(const laue_diffractometer_type& ldiff, const vorx::space_group_type& spg, laue_ref_type& ref) {
  // Indices are real numbers, so a satellite is treated as its nearest integer reflection: (1.1,
  // 0, 0) becomes (1, 0, 0).
  const vorx::vec3i h{{static_cast<int32_t>(std::lround(ref.indices[0])),
                       static_cast<int32_t>(std::lround(ref.indices[1])),
                       static_cast<int32_t>(std::lround(ref.indices[2]))}};
  vorx::vec3i h0;
  int32_t n = 1;
  nodal_indices(h.x, h0.x, n);
  ref.nodal_index = n;
  // Harmonic i of H0 has d_n / i and lambda_n / i. Take (2, 4, 6) with d 1.5 and lambda 2: n = 2,
  // d_n = 3, lambda_n = 4. With d_min 0.9 and a band of 1 to 3, i = 1 is too long at 4, i = 2 is
  // the reflection, i = 3 (d 1, lambda 1.33) counts unless absent, and i = 4 (d 0.75) ends the
  // loop: multiplicity 2.
  const float d_n = static_cast<float>(n) * ref.d_spacing;
  const float lambda_n = static_cast<float>(n) * ref.lambda;
  int32_t count = 0;
  // An n above the harmonic limit extends the loop, so that the limit alone cannot leave out the
  // reflection itself.
  const int32_t last = std::max(n, laue_mult_max_harmonic);
  for (int32_t i = 1; i <= last; ++i) {
    // Tested ahead of the limits, so rounding in n * d / n cannot drop a reflection lying exactly
    // on one.
    if (i == n) {
      ++count;
      continue;
    }
    const float fi = static_cast<float>(i);
    // Both quantities fall as i grows, so once one is below its minimum no later harmonic can
    // pass.
    if (d_n / fi < ldiff.d_min) break;
    if (lambda_n / fi < ldiff.lambda_min) break;
    const vorx::vec3i hi{{h0[0] * i, h0[1] * i, h0[2] * i}};
    // Too long a wavelength only skips this harmonic, since higher ones are shorter and may enter
    // the band.
    if (!vorx::hkl_absenti(hi, spg) && lambda_n / fi <= ldiff.lambda_max) ++count;
  }
  ref.multiplicity = count;
}

void print_laue_ref_list(const laue_diffractometer_type& ldiff, const vorx::space_group_type& spg,
                         laue_ref_list_type& list, std::optional<std::span<const int32_t>> order,
                         std::optional<int32_t> unit) {
  const std::optional<int32_t> out = unit ? unit : std::optional<int32_t>(stdout_unit);
  put_line(out, "");
  put_line(out, "");
  put_line(out, "   => List of Laue reflections:");
  auto nint = [](float v) { return static_cast<int>(std::lround(v)); };
  // A count beyond the array, or an order entry outside it, names no
  // reflection: those are left out rather than read past the end.
  const int32_t stored = static_cast<int32_t>(list.reflections.size());
  const int32_t count = std::min(list.count, stored);
  if (order) {
    put_line(out, "");
    put_line(out,
             "   h   k   l   Mul   Nod   Lambda    D-spc    Gamma     Nu     2Theta    X(mm)    Z(mm)       Hx       "
             "Hy       Hz               F2           sTheta      sPhi");
    const int32_t printed = std::min(count, static_cast<int32_t>(order->size()));
    for (int32_t i = 1; i <= printed; ++i) {
      const int32_t k = (*order)[static_cast<std::size_t>(i - 1)];
      // Entries are checked against the stored records, not against count; a skipped entry still
      // uses up one of the printed turns.
      if (k < 1 || k > stored) continue;
      laue_ref_type& r = list.reflection(k);
      // Must precede the formatting, which reads the two fields it stores in the record.
      laue_mult(ldiff, spg, r);
      put_line(out, vorx::fmt("(3I4,2I6,2F9.5,3F9.3,2F9.2,A,3F9.5,A,F12.4,2F14.3)",
                              {nint(r.indices[0]), nint(r.indices[1]), nint(r.indices[2]), r.multiplicity,
                               r.nodal_index, r.lambda, r.d_spacing, r.gamma, r.nu, r.two_theta, r.x, r.z, "  (",
                               r.scattering_vector[0], r.scattering_vector[1], r.scattering_vector[2], " )  ",
                               r.int_calc, r.s_theta, r.s_phi}));
    }
    return;
  }
  put_line(out, "");
  put_line(out,
           "   h   k   l   Mul   Nod   Lambda    D-spc    Gamma     Nu     2Theta       Hx       Hy       Hz         "
           "Status");
  for (int32_t i = 1; i <= count; ++i) {
    laue_ref_type& r = list.reflection(i);
    // The comment sits in a 40-character field before it is trimmed.
    const std::string comment = vorx::cut(laue_status_comment(r.status), 40);
    // Other statuses print the stored values, which calc_laue_spot_xz_angles resets to 0. After
    // calc_monochromatic_spot_xz_angles, this call replaces the sphere marker held in nodal_index.
    if (r.status == laue_status_on_detector) laue_mult(ldiff, spg, r);
    // The spot calculation writes two_theta only for status 0, so on a rejected row that column
    // shows whatever the record held before.
    put_line(out, vorx::fmt("(3I4,2I6,2F9.5,3F9.3,A,3F9.5,A)",
                            {nint(r.indices[0]), nint(r.indices[1]), nint(r.indices[2]), r.multiplicity,
                             r.nodal_index, r.lambda, r.d_spacing, r.gamma, r.nu, r.two_theta, "  (",
                             r.scattering_vector[0], r.scattering_vector[1], r.scattering_vector[2],
                             " )  <-- " + comment}));
  }
}

}  // namespace tessaryne

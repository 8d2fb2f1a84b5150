// vorx/powder/pattern_record.cpp: the pattern record's error pair and arrays.
#include "vorx/powder/diffraction_patterns.hpp"
#include "vorx/text_math/error_pair.hpp"

namespace vorx {

// The pattern writers call this before opening their file, so an error found after one of them
// returns was raised by that call.
void init_err_diffpatt() { clear_error(err_diffpatt, err_diffpatt_mess); }

// Without count the present num_points is used. A size below 1 raises the error and leaves the
// arrays alone; otherwise old contents are overwritten, with status 1 and zeros elsewhere.
void allocate_diffraction_pattern(diffraction_pattern_type& p, std::optional<int32_t> count) {
  if (count) p.num_points = *count;
  if (p.num_points < 1) {
    raise_error(err_diffpatt, err_diffpatt_mess, " Attempt to allocate Diffraction_Pattern with 0-dimension ");
    return;
  }
  const auto n = static_cast<std::size_t>(p.num_points);
  p.y.assign(n, 0.0f);
  p.y_calc.assign(n, 0.0f);
  p.background.assign(n, 0.0f);
  p.x.assign(n, 0.0f);
  p.sigma.assign(n, 0.0f);
  p.status.assign(n, 1);
  p.contributions.assign(n, 0);
  p.y_present = p.y_allocated = p.y_calc_present = p.y_calc_allocated = true;
  p.background_present = p.background_allocated = p.x_allocated = true;
  p.sigma_present = p.sigma_allocated = p.status_allocated = true;
}

}  // namespace vorx

// dialogs/manual_change_dialog.cpp: the manual change of refinable
// parameters.
#include "dialogs/manual_change_dialog.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "kit/codes.hpp"
#include "kit/dialogs.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_spots.hpp"
#include "laue/job_files/crystal_in_force.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/reflections/propagation_vectors.hpp"

namespace tessaryne {

namespace {

// Entries from here on are the detector's geometry.
constexpr int32_t first_geometry_entry = 21;

// Entry numbers count from 1 while the array counts from 0. A number outside 1..26 is clamped to
// the nearest end, so 0 gives "x-offset" and 40 gives "Nu_D", and the array is never read out of
// bounds. The reference points into the shared table, so changes made through it persist.
refinable_type& entry_of(int32_t entry) {
  return refinables[static_cast<std::size_t>(std::clamp(entry, 1, refinable_count) - 1)];
}

// Keeps the address of the target, not its value: moving the track bar writes straight into that
// variable, which must therefore outlive the table.
refinable_type real_entry(const char* name, int32_t e, float& target, bool recalculate) {
  refinable_type r;
  r.name = name;
  r.range_exponent = e;
  r.real_target = &target;
  r.recalculate = recalculate;
  return r;
}
// Integer entries always ask for recalculation, so there is no flag to pass.
refinable_type int_entry(const char* name, int32_t e, int32_t& target) {
  refinable_type r;
  r.name = name;
  r.is_integer = true;
  r.range_exponent = e;
  r.int_target = &target;
  r.recalculate = true;
  return r;
}

// Position in this list is the entry number used everywhere else. "Dist/Radius" has to stay at 21,
// since first_geometry_entry splits the table there, and a new row also changes refinable_count.
// The names "min,d-spacing", "min,dk-spacing" and "Lambda-min" are compared as text by the bound
// functions, so renaming one here alone drops its special limits. Filling the table also clears
// the saved values.
void fill_refinables() {
  refinables = {
      real_entry("x-offset", 1, lauediff.xo, false),
      real_entry("z-offset", 1, lauediff.zo, false),
      real_entry("lattice a", 0, cell.lengths[0], true),
      real_entry("lattice b", 0, cell.lengths[1], true),
      real_entry("lattice c", 0, cell.lengths[2], true),
      real_entry("lattice alpha", 0, cell.angles[0], true),
      real_entry("lattice beta", 0, cell.angles[1], true),
      real_entry("lattice gamma", 0, cell.angles[2], true),
      real_entry("k-vector1, kx", 0, kvec[0][0], true),
      real_entry("k-vector1, ky", 0, kvec[0][1], true),
      real_entry("k-vector1, kz", 0, kvec[0][2], true),
      int_entry("# of harmonics1", 1, nharm[0]),
      real_entry("k-vector2, kx", 0, kvec[1][0], true),
      real_entry("k-vector2, ky", 0, kvec[1][1], true),
      real_entry("k-vector2, kz", 0, kvec[1][2], true),
      int_entry("# of harmonics2", 1, nharm[1]),
      real_entry("min,dk-spacing", 0, dklim, true),
      real_entry("min,d-spacing", 0, lauediff.d_min, true),
      real_entry("Lambda-min", 0, lauediff.lambda_min, true),
      real_entry("Lambda-max", 0, lauediff.lambda_max, true),
      real_entry("Dist/Radius", 0, lauediff.dist, true),
      real_entry("Tilt_x", 0, lauediff.tilt_x, true),
      real_entry("Tilt_y", 0, lauediff.tilt_y, true),
      real_entry("Tilt_z", 0, lauediff.tilt_z, true),
      real_entry("Gamma_D", 0, lauediff.gamma_c, true),
      real_entry("Nu_D", 0, lauediff.nu_c, true),
  };
}

// Ten to the range exponent in whole numbers: 1 gives 10, while 0 gives 1.
int32_t int_step(const refinable_type& r) {
  int32_t f = 1;
  for (int32_t k = 0; k < r.range_exponent; ++k) f *= 10;
  return f;
}
float real_step(const refinable_type& r) { return std::pow(10.0f, static_cast<float>(r.range_exponent)); }

// Division rounding towards minus infinity, where C++ rounds towards zero. For -3 and 10 the
// quotient is 0 with remainder -3; the signs differ, so the result is -1 and the range becomes -10
// to 0, which contains the value.
int32_t floor_div(int32_t v, int32_t f) { return v / f - (v % f != 0 && (v < 0) != (f < 0) ? 1 : 0); }

// Drops the fraction. NaN and infinity become 0, and the clamp comes before the cast because
// converting a double outside the int32_t range is undefined.
int32_t truncated(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

float value_of(const refinable_type& r) {
  if (r.is_integer) return r.int_target ? static_cast<float>(*r.int_target) : 0.0f;
  return r.real_target ? *r.real_target : 0.0f;
}

// The order matters: reflections are generated only after the instrument limits, the satellites of
// both propagation vectors and the cell's matrices have been renewed, and the repaint comes last.
// Pass true when an entry from 21 up may have changed.
void recompute(bool geometry) {
  if (geometry) {
    calc_rd_rod(lauediff);
    calc_angular_laue_limits(lauediff);
  }
  regenerateksatellites(job(), 1);
  regenerateksatellites(job(), 2);
  // The lattice entries move the cell's own numbers: its metrics, its B
  // matrix and the UB that stands on it follow.
  cell_numbers_in_force(job());
  reflection_generation(job(), false);
  re_calc_paint();
}

// Hide takes no dialog number, so this dialog is selected first in case another one is current.
void close_dialog() {
  kit::WDialogSelect(dlg_manual_change);
  kit::WDialogHide();
  kit::WDialogUnload(dlg_manual_change);
}

}  // namespace

// Integer and real entries have separate slots, and an entry without a target is skipped. A second
// call overwrites the value Cancel would return to.
void saverefinable(int32_t entry) {
  refinable_type& r = entry_of(entry);
  if (r.is_integer && r.int_target) r.saved_int = *r.int_target;
  if (!r.is_integer && r.real_target) r.saved_real = *r.real_target;
}

// Puts back the variable alone. Quantities derived from it stay stale until the caller runs
// recompute.
void restorerefinable(int32_t entry) {
  refinable_type& r = entry_of(entry);
  if (r.is_integer && r.int_target) *r.int_target = r.saved_int;
  if (!r.is_integer && r.real_target) *r.real_target = r.saved_real;
}

// Largest multiple of the step not above the value: 37 with step 10 gives 30, and the upper bound
// is then 40. A value already on a multiple, such as 40, becomes the lower end of 40 to 50.
int32_t refinablegetlowerint(int32_t entry) {
  const refinable_type& r = entry_of(entry);
  const int32_t f = int_step(r);
  return f * floor_div(r.int_target ? *r.int_target : 0, f);
}
int32_t refinablegetupperint(int32_t entry) { return refinablegetlowerint(entry) + int_step(entry_of(entry)); }

// Same rounding as for integers: 5.43 with step 1 gives 5, and -3.2 with step 10 gives -10.
float refinablegetlowerreal(int32_t entry) {
  const refinable_type& r = entry_of(entry);
  const float f = real_step(r);
  float lower = f * std::floor(value_of(r) / f);
  // Spacings and the shortest wavelength must not reach zero, so their lower end stops at 0.1 or
  // 0.2. A d-spacing limit of 0.5 gets the range 0.1 to 1.1.
  if (r.name == "min,d-spacing" || r.name == "min,dk-spacing") lower = std::max(lower, 0.1f);
  if (r.name == "Lambda-min") lower = std::max(lower, 0.2f);
  return lower;
}
float refinablegetupperreal(int32_t entry) {
  const refinable_type& r = entry_of(entry);
  const float f = real_step(r);
  float upper = f * std::floor(value_of(r) / f) + f;
  if (r.name == "min,d-spacing" || r.name == "min,dk-spacing") upper += 0.1f;
  if (r.name == "Lambda-min") upper += 0.2f;
  return upper;
}

// Places the bar at the value's percentage of the range: 7 between 0 and 10 gives 70. The bounds
// are read from the dialog's fields rather than computed again, because the user can type others.
// The dialog must already be selected.
void refinablesettrackbar(int32_t entry) {
  const refinable_type& r = entry_of(entry);
  double lower = 0, upper = 0;
  if (r.is_integer) {
    int32_t lo = 0, hi = 0;
    kit::WDialogGetInteger(fields::manual_change::int_lower, lo);
    kit::WDialogGetInteger(fields::manual_change::int_upper, hi);
    lower = lo;
    upper = hi;
  } else {
    float lo = 0, hi = 0;
    kit::WDialogGetReal(fields::manual_change::real_lower, lo);
    kit::WDialogGetReal(fields::manual_change::real_upper, hi);
    lower = lo;
    upper = hi;
  }
  // Bounds typed equal leave no span to place the value in.
  const double span = upper - lower;
  kit::WDialogPutTrackbar(fields::manual_change::track, span != 0.0 ? truncated((value_of(r) - lower) * 100.0 / span) : 0);
}

// Shows the three fields of the entry's kind, hides those of the other kind and offers a fresh
// range around the current value.
void refinableselect(int32_t entry) {
  const refinable_type& r = entry_of(entry);
  kit::WDialogSelect(dlg_manual_change);
  const int32_t real_state = r.is_integer ? kit::field_hidden : kit::field_enabled;
  const int32_t int_state = r.is_integer ? kit::field_enabled : kit::field_hidden;
  for (int32_t f : {fields::manual_change::real_lower, fields::manual_change::real_upper, fields::manual_change::real_value})
    kit::WDialogFieldState(f, real_state);
  for (int32_t f : {fields::manual_change::int_lower, fields::manual_change::int_upper, fields::manual_change::int_value})
    kit::WDialogFieldState(f, int_state);
  if (r.is_integer) {
    kit::WDialogPutInteger(fields::manual_change::int_lower, refinablegetlowerint(entry));
    kit::WDialogPutInteger(fields::manual_change::int_upper, refinablegetupperint(entry));
  } else {
    kit::WDialogPutReal(fields::manual_change::real_lower, refinablegetlowerreal(entry));
    kit::WDialogPutReal(fields::manual_change::real_upper, refinablegetupperreal(entry));
  }
  // Must follow the bounds, since it reads them back from the fields just written.
  refinablesettrackbar(entry);
}

// The table has to be filled before the values are saved, as saving reads through its targets. The
// dialog is modeless, so this returns while it is still open, and the handlers find their state in
// refinables and refinableselected.
void dlog_manualchange() {
  fill_refinables();
  kit::WDialogLoad(dlg_manual_change);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_modeless);
  // All 26 values are saved, not just the selected one, because the user may move several before
  // pressing Cancel.
  for (int32_t k = 1; k <= refinable_count; ++k) saverefinable(k);
  std::vector<std::string> names;
  for (const refinable_type& r : refinables) names.push_back(r.name);
  kit::WDialogPutMenu(fields::manual_change::list, names, 1);
  refinableselected = 1;
  refinableselect(1);
}

void manualchange_fieldchanged() {
  // Only a message whose two values name the same field is acted on.
  if (message.value1 != message.value2) return;
  kit::WDialogSelect(dlg_manual_change);
  if (message.value1 == fields::manual_change::track) {
    refinable_type& r = entry_of(refinableselected);
    int32_t p = 0;
    kit::WDialogGetTrackbar(fields::manual_change::track, p);
    if (r.is_integer) {
      int32_t lo = 0, hi = 0;
      kit::WDialogGetInteger(fields::manual_change::int_lower, lo);
      kit::WDialogGetInteger(fields::manual_change::int_upper, hi);
      // The span is taken in double so that far-apart bounds cannot overflow int32_t. Bounds 10
      // and 20 at position 37 give 13.7, stored as 13.
      const int32_t v = truncated(lo + (static_cast<double>(hi) - lo) * p / 100.0);
      if (r.int_target) *r.int_target = v;
      kit::WDialogPutInteger(fields::manual_change::int_value, v);
    } else {
      float lo = 0, hi = 0;
      kit::WDialogGetReal(fields::manual_change::real_lower, lo);
      kit::WDialogGetReal(fields::manual_change::real_upper, hi);
      // Linear between the bounds: 5 and 6 at position 50 give 5.5.
      const float v = lo + static_cast<float>(p) * (hi - lo) / 100.0f;
      if (r.real_target) *r.real_target = v;
      kit::WDialogPutReal(fields::manual_change::real_value, v);
    }
    // The two image offsets (entries 1 and 2) need only the repaint below; entries from 21 up also
    // renew the instrument's limits.
    if (r.recalculate) recompute(refinableselected >= first_geometry_entry);
    putpaint();
  } else if (message.value1 == fields::manual_change::list) {
    int32_t option = refinableselected;
    kit::WDialogGetMenu(fields::manual_change::list, option);
    refinableselected = std::clamp(option, 1, refinable_count);
    refinableselect(refinableselected);
  }
}

// Apply has nothing to copy, since each track bar move has already written its value to the global
// variable.
void manualchange_pushbutton() {
  if (message.value1 == fields::manual_change::apply) {
    close_dialog();
    main_win();
  } else if (message.value1 == kit::button_cancel) {
    for (int32_t k = 1; k <= refinable_count; ++k) restorerefinable(k);
    // The restored vectors go through k_star again before recompute regenerates their satellites.
    // Geometry is included there because any of the 26 entries may have moved.
    vorx::k_star(kvec[0], spg, g_k[0]);
    vorx::k_star(kvec[1], spg, g_k[1]);
    recompute(true);
    putpaint();
    close_dialog();
  }
}

}  // namespace tessaryne

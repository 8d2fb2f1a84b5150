// dialogs/contrast_dialog.cpp: the contrast and colour-table dialog.
#include "dialogs/contrast_dialog.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "dialogs/contrast_state.hpp"
#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "kit/codes.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/graphics.hpp"
#include "kit/messages.hpp"
#include "peaks/image_treatment.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

namespace {

// Theme radio buttons in the order of their codes 1..10.
constexpr int32_t theme_buttons[10] = {1050, 1051, 1108, 1155, 1330, 1109, 1110, 1111, 1156, 1434};

// Integer part, held to the range of a 32-bit integer: a fraction of a
// flat range can be huge.
int32_t truncated(float v) {
  // NaN is caught first because casting it to an integer is undefined. The clamp works in double,
  // which holds 2147483647 exactly; a float would round it up to 2147483648, too large for the
  // cast. 37.9 gives 37 and -0.5 gives 0.
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(static_cast<double>(v)), -2147483648.0, 2147483647.0));
}

int32_t color_theme() { return setting(set_color_theme).int_value; }

// The update comes first, so that paint uses the new curve samples and the cleared image flags. It
// can leave a dialog field as the drawing target, hence main_win before paint.
void redraw() {
  contrast_dialog_update();
  main_win();
  paint(img_n);
}

void put_check_boxes() {
  kit::WDialogPutCheckBox(fields::contrast::auto_rescale, auto_rescale);
  kit::WDialogPutCheckBox(fields::contrast::one_img_scale, one_img_scale);
}

// Turns counts into fractions of the range tot_min..tot_max. With a range of 0 to 1000, limits 100
// and 400 give i_min 0.1 and i_max 0.4, the sliders go to 10 and 40, and the control point moves
// to (0.25, 0.5), midway between the curve's two ends.
void apply_limits(int32_t lo, int32_t hi) {
  // An upper limit of 0 means that no limits are given: lo is ignored, the window starts at 0 and
  // its end comes from the setting in percent, so 80 gives 0.8.
  if (hi == 0) {
    i_min = 0.0f;
    i_max = static_cast<float>(setting(set_contrast_frac).int_value) * 0.01f;
  } else {
    // All images flat leave no range to take fractions of: one count then
    // stands for it, so the curve stays finite.
    const float range = std::max(static_cast<float>(static_cast<int64_t>(tot_max) - tot_min), 1.0f);
    i_min = static_cast<float>(static_cast<int64_t>(lo) - tot_min) / range;
    i_max = static_cast<float>(static_cast<int64_t>(hi) - tot_min) / range;
  }
  kit::WDialogSelect(dlg_contrast);
  kit::WDialogPutTrackbar(fields::contrast::start, truncated(100.0f * i_min));
  kit::WDialogPutTrackbar(fields::contrast::end, truncated(100.0f * i_max));
  y_contr = 0.5f;
  x_contr = (i_min + i_max) * 0.5f;
  // Applying limits also switches both automatic rescalings off; the boxes are refreshed so that
  // they agree with the variables.
  auto_rescale = 0;
  one_img_scale = 0;
  put_check_boxes();
  redraw();
}

// Draws in a unit square: x is the fraction of the intensity range, y the display level. The pale
// lines join the control point to both ends and mark the window's edges; the red line is the curve
// itself.
void draw_curve() {
  kit::IGrSelect(kit::target_field, fields::contrast::curve);
  kit::IGrColourModel(24);
  kit::IGrUnits(0.0f, 0.0f, 1.0f, 1.0f);
  kit::IGrAreaClear();
  kit::IGrColourN(kit::WRGB(255, 255, 255));
  kit::IGrRectangle(0.0f, 0.0f, 1.0f, 1.0f);
  kit::IGrColourN(kit::WRGB(222, 222, 233));
  kit::IGrJoin(x_contr, y_contr, i_min, 0.0f);
  kit::IGrJoin(x_contr, y_contr, i_max, 1.0f);
  kit::IGrJoin(i_min, 0.0f, i_min, 1.0f);
  kit::IGrJoin(i_max, 0.0f, i_max, 1.0f);
  kit::IGrColourN(kit::WRGB(255, 0, 0));
  // Outside the window the curve is flat: level 1 beyond i_max and level 0 before i_min.
  kit::IGrJoin(i_max, 1.0f, 1.0f, 1.0f);
  kit::IGrJoin(0.0f, 0.0f, i_min, 0.0f);
  // Each step joins a sample to the one before it, so the loop starts at 1; fewer than two samples
  // draw nothing.
  for (std::size_t k = 1; k < x_bz.size() && k < y_bz.size(); ++k)
    kit::IGrJoin(x_bz[k - 1], y_bz[k - 1], x_bz[k], y_bz[k]);
}

void draw_colour_bar() {
  kit::IGrSelect(kit::target_field, fields::contrast::colour_bar);
  kit::IGrUnits(0.0f, 0.0f, 10.0f, 200.0f);
  kit::IGrAreaClear();
  // Strips one unit high, from the bottom up: strip k takes the colour of level k/200, so the
  // lowest shows 0.005 and the top one 1.0.
  for (int32_t k = 1; k <= 200; ++k) {
    int32_t r = 0, g = 0, b = 0;
    red_green_blue(static_cast<float>(k) / 200.0f, r, g, b, color_theme());
    kit::IGrColourN(kit::WRGB(r, g, b));
    kit::IGrRectangle(0.0f, static_cast<float>(k), 10.0f, static_cast<float>(k - 1));
  }
}

// The code of the theme whose radio button is selected.
int32_t selected_theme() {
  // The button's position in its group, counted from 1, is the theme code itself. A position
  // outside 1..10 keeps the theme in force.
  int32_t position = 1;
  kit::WDialogGetRadioButton(theme_buttons[0], position);
  return position >= 1 && position <= 10 ? position : color_theme();
}

// Why the typed limits cannot be drawn with ("" when they can): an end at
// or before the start, or a window outside every count, would show the
// image in one colour.
std::string limits_refusal(int32_t lo, int32_t hi, int32_t& field) {
  // field names the entry that gets the note, so it is set ahead of the tests it belongs to. With
  // counts from 0 to 1000, limits 300 to 200 are refused at the upper field, 1200 to 1500 at the
  // lower one.
  field = fields::contrast::upper;
  // Accepted without further tests, since apply_limits does not use the typed numbers in this
  // case.
  if (hi == 0) return {};
  const std::string not_applied = ": the limits are not applied";
  if (hi <= lo) return "Max " + std::to_string(hi) + " is not above Min " + std::to_string(lo) + not_applied;
  if (hi <= tot_min)
    return "Max " + std::to_string(hi) + " is not above the smallest count of the images, " + std::to_string(tot_min) +
           not_applied;
  field = fields::contrast::lower;
  if (lo >= tot_max)
    return "Min " + std::to_string(lo) + " is not below the largest count of the images, " + std::to_string(tot_max) +
           not_applied;
  return {};
}

// The limits are tested before any state changes: a refusal leaves the curve alone and puts the
// reason beside the field and on standard output. Accepted limits clear both notes.
void limits_button() {
  int32_t lo = 0, hi = 0;
  kit::WDialogGetInteger(fields::contrast::lower, lo);
  kit::WDialogGetInteger(fields::contrast::upper, hi);
  int32_t field = 0;
  if (const std::string why = limits_refusal(lo, hi, field); !why.empty()) {
    kit::WDialogPutNote(field, why);
    std::printf(" => %s\n", why.c_str());
    std::fflush(stdout);
    return;
  }
  kit::WDialogPutNote(fields::contrast::upper, {});
  kit::WDialogPutNote(fields::contrast::lower, {});
  if (hi != 0) {
    // Stored before the call below, which clamps lo and hi in place; these two therefore keep the
    // numbers as typed.
    max_contrast = hi;
    min_contrast = lo;
  }
  redefinebeziercurve(lo, hi);
}

// lo and hi refer to the settings themselves. The test runs on clamped copies, so refused defaults
// leave the settings untouched; accepted ones are replaced by their clamped values.
void defaults_button() {
  int32_t& lo = setting(set_contrast_min).int_value;
  int32_t& hi = setting(set_contrast_max).int_value;
  int32_t field = 0;
  if (const std::string why = limits_refusal(std::max(lo, tot_min), std::min(hi, tot_max), field); !why.empty()) {
    // The reason is cut at its colon, which drops the closing words about limits not being
    // applied.
    const std::string text = "The default limits of the Preferences, " + std::to_string(lo) + " and " +
                             std::to_string(hi) + ", cannot be used: " + why.substr(0, why.find(':'));
    kit::WDialogPutNote(fields::contrast::defaults, text);
    std::printf(" => %s\n", text.c_str());
    std::fflush(stdout);
    return;
  }
  lo = std::max(lo, tot_min);
  hi = std::min(hi, tot_max);
  apply_limits(lo, hi);
  show_min_lim = lo;
  show_max_lim = hi;
}

// The click becomes the control point. Outside the window it takes the nearer end along, so the
// point stays between i_min and i_max: with a window of 0.2 to 0.6, a click at 0.75 moves i_max to
// 0.75 and its slider to 75.
void curve_click(float x, float y) {
  x_contr = x;
  y_contr = y;
  if (x_contr > i_max) {
    i_max = x_contr;
    kit::WDialogPutTrackbar(fields::contrast::end, truncated(100.0f * x_contr));
  } else if (x_contr < i_min) {
    i_min = x_contr;
    kit::WDialogPutTrackbar(fields::contrast::start, truncated(100.0f * x_contr));
  }
  redraw();
}

void field_changed(int32_t field) {
  int32_t start = 0, end = 0;
  kit::WDialogGetTrackbar(fields::contrast::start, start);
  kit::WDialogGetTrackbar(fields::contrast::end, end);
  if (field == fields::contrast::start) {
    i_min = static_cast<float>(start) / 100.0f;
    // A slider pushed past the other takes it along: start 70 with end 50 sets both to 70, and the
    // window closes to a single value instead of turning round.
    if (start > end) {
      kit::WDialogPutTrackbar(fields::contrast::end, start);
      i_max = static_cast<float>(start) / 100.0f;
    }
  } else if (field == fields::contrast::end) {
    i_max = static_cast<float>(end) / 100.0f;
    if (end < start) {
      kit::WDialogPutTrackbar(fields::contrast::start, end);
      i_min = static_cast<float>(end) / 100.0f;
    }
  } else {
    // The theme and both switches are read together, whichever field raised the message.
    setting(set_color_theme).int_value = selected_theme();
    kit::WDialogGetCheckBox(fields::contrast::auto_rescale, auto_rescale);
    kit::WDialogGetCheckBox(fields::contrast::one_img_scale, one_img_scale);
  }
  // A typed limit waits for its button.
  if (field == fields::contrast::lower || field == fields::contrast::upper) return;
  // Written out rather than std::clamp: an end typed below the start must
  // not make the clamp undefined.
  if (x_contr < i_min) x_contr = i_min;
  if (x_contr > i_max) x_contr = i_max;
  redraw();
}

}  // namespace

void contrast_dialog_update() {
  if (imageflags.allocated())
    for (bool& f : imageflags) f = false;
  // Sampled before the dialog is tested, so x_bz and y_bz follow the curve even when no dialog is
  // up; the last call in dlog_contrast relies on this.
  calc_curv_points(x_contr, y_contr, i_min, 0.0f, i_max, 1.0f, x_bz, y_bz);
  // Drawing into the fields of a dialog that is not up would draw on
  // whatever area was selected last.
  kit::WDialogSelect(dlg_contrast);
  if (kit::WInfoDialog(kit::info_current_dialog) != dlg_contrast) return;
  draw_curve();
  draw_colour_bar();
}

void redefinebeziercurve(int32_t& lo, int32_t& hi) {
  lo = std::max(lo, tot_min);
  hi = std::min(hi, tot_max);
  apply_limits(lo, hi);
  show_min_lim = lo;
  show_max_lim = hi;
}

void dlog_contrast() {
  // Edits go straight into the shared variables and the theme setting, so Cancel can only undo
  // them from copies taken here.
  const float saved_i_min = i_min, saved_i_max = i_max, saved_x = x_contr, saved_y = y_contr;
  const int32_t saved_theme = color_theme(), saved_auto = auto_rescale, saved_one = one_img_scale;

  kit::WDialogLoad(dlg_contrast);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  kit::IGrFillPattern(kit::fill_solid);
  contrast_dialog_update();
  kit::WDialogSelect(dlg_contrast);
  const int32_t theme = color_theme();
  // Code 1 and any code outside 2..10 both select the first button.
  kit::WDialogPutRadioButton(theme >= 2 && theme <= 10 ? theme_buttons[theme - 1] : theme_buttons[0]);
  put_check_boxes();
  show_min_lim = tot_min;
  show_max_lim = tot_max;
  kit::WDialogPutInteger(fields::contrast::lower, show_min_lim);
  kit::WDialogPutInteger(fields::contrast::upper, show_max_lim);
  kit::WDialogPutTrackbar(fields::contrast::end, static_cast<int32_t>(std::lround(100.0f * i_max)));
  kit::WDialogPutTrackbar(fields::contrast::start, static_cast<int32_t>(std::lround(100.0f * i_min)));
  max_contrast = truncated(static_cast<float>(tot_max) * i_max);
  min_contrast = truncated(static_cast<float>(tot_min) * i_min);
  const std::string limits =
      " Global Intensity Limits => min =" + vorx::write_i(tot_min, 7) + ", max =" + vorx::write_i(tot_max, 7);
  std::printf(" <<%s>>\n", limits.c_str());
  std::fflush(stdout);
  kit::WDialogPutString(fields::contrast::limits_text, limits);
  adjusting_contrast = true;

  // Starts as Cancel, so a loop that ends without one of the two closing buttons restores the
  // saved state.
  int32_t button = kit::button_cancel;
  kit::dialog_loop loop;
  loop.dialog = dlg_contrast;
  loop.reselect = true;
  loop.before_wait = [] {
    // Mouse positions in the curve field then arrive as curve coordinates.
    kit::IGrSelect(kit::target_field, fields::contrast::curve);
    kit::IGrUnits(0.0f, 0.0f, 1.0f, 1.0f);
  };
  loop.push_button = [&](const kit::win_message& m) {
    if (m.value1 == kit::button_ok || m.value1 == kit::button_cancel) {
      button = m.value1;
      return true;
    }
    // These two act on the curve and leave the dialog open.
    if (m.value1 == fields::contrast::limits) limits_button();
    if (m.value1 == fields::contrast::defaults) defaults_button();
    return false;
  };
  loop.field_changed = [](const kit::win_message& m) {
    field_changed(m.value2);
    return false;
  };
  loop.expose = [] {
    contrast_dialog_update();
    main_win();
    putpaint();
  };
  loop.message = [](int32_t kind, const kit::win_message& m) {
    // gx and gy can be used directly as fractions because before_wait has set the curve field's
    // units to 0..1.
    if (kind == kit::msg_mouse_down && m.value3 == 1 && m.value4 == fields::contrast::curve) curve_click(m.gx, m.gy);
    return false;
  };
  kit::run_dialog_loop(loop, itype, message);

  if (button == kit::button_ok) {
    // The only value written to the registry here; the curve and the switches are already in
    // place.
    setting(set_color_theme).writeregistry();
  } else {
    i_min = saved_i_min;
    i_max = saved_i_max;
    x_contr = saved_x;
    y_contr = saved_y;
    setting(set_color_theme).int_value = saved_theme;
    auto_rescale = saved_auto;
    one_img_scale = saved_one;
  }
  kit::WDialogSelect(dlg_contrast);
  kit::WDialogHide();
  kit::WDialogUnload(dlg_contrast);
  // After Cancel the samples still belong to the edited curve, so they are computed again from the
  // restored values before the image is painted.
  contrast_dialog_update();
  main_win();
  paint(img_n);
  clear_cache();
  adjusting_contrast = false;
}

}  // namespace tessaryne

// dialogs/preferences_dialog.cpp: the preferences dialog.
#include "dialogs/preferences_dialog.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "app/unwritten_files.hpp"
#include "app/utilities.hpp"
#include "kit/codes.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/graphics.hpp"
#include "kit/messages.hpp"
#include "kit/opengl.hpp"
#include "kit/os.hpp"
#include "kit/windows.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "view/opengl_primitives.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

namespace {

// Ties a dialog field to the position of the setting whose int_value it edits. The table is walked
// both when the dialog is filled and when save reads it back, so one new row covers both
// directions.
struct integer_field {
  int32_t field;
  int32_t setting;
};
constexpr integer_field integer_fields[] = {
    {1352, set_contrast_min},   {1351, set_contrast_max},  {1432, set_contrast_frac},
    {1340, set_image_max_x},    {1357, set_image_max_y},   {1358, set_sleep_time_img_play},
};

// Drops the fraction toward zero, so 25.7 becomes 25. NaN and infinities give 0, and the clamp is
// done in double because a float cannot hold 2147483647 exactly; a cast of a value outside the
// int32_t range would be undefined.
int32_t truncated(float v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(static_cast<double>(v)), -2147483648.0, 2147483647.0));
}

// The setting of the marker class chosen in the class combo: class i is
// position 3 + i.
settingsvalue& chosen_class() {
  // An option outside 1 to 11 falls back to the first class, so the index stays within the marker
  // settings. The result is a reference: what a caller assigns to it changes the setting in memory
  // at once, before OK.
  int32_t option = 1;
  kit::WDialogGetMenu(fields::preferences::peak_class, option);
  if (option < 1 || option > 11) option = 1;
  return setting(set_peak_exp1 - 1 + option);
}

// Parses the setting's text into a separate peaktype. A change to that copy reaches the setting
// only when the caller writes peakgetfreeformat back into text_value.
peaktype style_of(const settingsvalue& s) {
  peaktype p;
  p.peakcreatefromfreeformat(s.text_value);
  return p;
}

// The repaint comes last, so that the picture is drawn after the OpenGL state has been set up
// again and the cache cleared.
void restore_main_drawing() {
  setup_ogl();
  clear_cache();
  putpaint();
}

// The circle size from millimetres: the track bar shows tenths.
void size_from_mm(float mm) {
  size_mm2px(mm, circl_siz);
  putpaint();
}

// Default contrast limits that would draw every image in one colour: an
// upper limit (0 stands for the fraction) at or below the lower.
bool limits_usable() {
  int32_t lo = 0, hi = 0;
  kit::WDialogGetInteger(1352, lo);
  kit::WDialogGetInteger(1351, hi);
  // With Min 100, a Max of 100 is refused and 101 accepted; a Max of 0 passes whatever Min is.
  if (hi == 0 || hi > lo) return true;
  kit::WDialogPutNote(1351, "Max " + std::to_string(hi) + " is not above Min " + std::to_string(lo) +
                                ": nothing is saved (Max 0 takes the contrast fraction)");
  return false;
}

// Returns whether the dialog may close. The limits are checked before any field is read back, so a
// refusal leaves the settings as they were; a store that could not be written still returns true,
// after the box.
bool save() {
  if (!limits_usable()) return false;
  for (const integer_field& f : integer_fields) kit::WDialogGetInteger(f.field, setting(f.setting).int_value);
  float mm = 0.0f;
  kit::WDialogGetReal(fields::preferences::size_mm, mm);
  // Kept as whole tenths of a millimetre: 2.5 mm is stored as 25.
  setting(set_point_size).int_value = truncated(10.0f * mm);
  std::string editor;
  kit::WDialogGetString(fields::preferences::editor, editor);
  setting(set_editor_path).text_value = vorx::cut(editor, setting_text_length);
  kit::WInfoError(kit::error_os);  // an older failure is not this save's
  saveallregistry();
  // The store keeps its older file when it cannot write a whole one: the
  // preferences hold for this session, and the box says so.
  if (const int32_t code = kit::WInfoError(kit::error_os); code != 0) {
    const vorx::file_write_status st{kit::settings_file_path(), code, vorx::write_step::write, false};
    tell_unwritten(st, "The preferences hold until the program ends.");
    return true;
  }
  std::puts(" => Preferences saved!");
  std::fflush(stdout);
  return true;
}

}  // namespace

// Shows the chosen class in the shape list and the preview. It reads the setting and not the
// fields, so a handler must store its change before calling this.
void preferencesupdatepeak() {
  kit::WDialogSelect(dlg_preferences);
  const peaktype p = style_of(chosen_class());
  kit::WDialogPutOption(fields::preferences::shape, p.style);
  kit::WglSelect(kit::target_field, fields::preferences::preview);
  // OpenGL smooths edges through the alpha value, so the smoothing enabled below needs this
  // blending to show.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_POINT_SMOOTH);
  glEnable(GL_POLYGON_SMOOTH);
  glDepthMask(GL_FALSE);
  glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  const std::array<float, 4> colour = p.peakgetoglcolor();
  glColor4fv(colour.data());
  oglshape(0.0f, 0.0f, 0.6f, true, p.style);
  glFlush();
  kit::WglSwapBuffers();
  // The preview has changed the blending, the clear colour and the depth mask, so the drawing
  // state is set up again before anything else is painted.
  setup_ogl();
  clear_cache();
}

void dlog_preferences() {
  kit::WDialogLoad(dlg_preferences);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  for (const integer_field& f : integer_fields) kit::WDialogPutInteger(f.field, setting(f.setting).int_value);
  kit::WDialogPutString(fields::preferences::editor, setting(set_editor_path).text_value);
  float mm = 0.0f;
  // circl_siz is in pixels, while the dialog works in millimetres; the track bar takes tenths, so
  // 0.75 mm puts it at 7.
  size_px2mm(circl_siz, mm);
  kit::WDialogPutReal(fields::preferences::size_mm, mm);
  kit::WDialogPutTrackbar(fields::preferences::size_bar, truncated(10.0f * mm));
  // The theme the window draws with, not a blank choice.
  const int32_t theme = setting(set_color_theme).int_value;
  if (theme >= 1 && theme <= 10) kit::WDialogPutOption(fields::preferences::theme, theme);
  preferencesupdatepeak();

  kit::dialog_loop loop;
  loop.dialog = dlg_preferences;
  loop.reselect = true;
  // Returning true ends the dialog; the other buttons, and an OK that save refuses, return false
  // and leave it open.
  loop.push_button = [](const kit::win_message& message) {
    const int32_t button = message.value1;
    if (button == fields::preferences::colour) {
      int32_t colour = 0;
      kit::WSelectColour(colour);
      if (kit::WInfoDialog(kit::info_common_exit) == kit::answer_first) {
        settingsvalue& s = chosen_class();
        peaktype p = style_of(s);
        // Only the colour parts are replaced; the shape parsed from the setting goes back into the
        // text unchanged.
        kit::WRGBsplit(colour, p.red, p.green, p.blue);
        s.text_value = p.peakgetfreeformat();
        preferencesupdatepeak();
      }
    } else if (button == fields::preferences::browse) {
      std::string name;
      kit::WSelectFile("Program files|*.exe|", 0, name, "Select your editor executable");
      if (kit::WInfoDialog(kit::info_common_exit) == kit::answer_first) {
        kit::WDialogSelect(dlg_preferences);
        // This fills the field only; the editor setting takes the path when save reads the field.
        kit::WDialogPutString(fields::preferences::editor, vorx::cut(name, name.size()));
      }
    } else if (button == fields::preferences::apply) {
      restore_main_drawing();
    } else if (button == kit::button_ok || button == kit::button_cancel) {
      if (button == kit::button_ok && !save()) return false;
      restore_main_drawing();
      // The hide below names no dialog and acts on the selected one, so this dialog is selected
      // again after the repaint.
      kit::WDialogSelect(dlg_preferences);
      kit::WDialogHide();
      kit::WDialogUnload(dlg_preferences);
      return true;
    }
    return false;
  };
  loop.field_changed = [](const kit::win_message& message) {
    const int32_t left = message.value1, entered = message.value2;
    // Left and entered are the same when the change happened inside the field, so merely moving
    // the focus into or out of the list does nothing.
    if (left == fields::preferences::peak_class && entered == fields::preferences::peak_class) {
      preferencesupdatepeak();
    } else if (left == fields::preferences::shape && entered == fields::preferences::shape) {
      settingsvalue& s = chosen_class();
      peaktype p = style_of(s);
      kit::WDialogGetMenu(fields::preferences::shape, p.style);
      s.text_value = p.peakgetfreeformat();
      preferencesupdatepeak();
    } else if (left == fields::preferences::theme && entered == fields::preferences::theme) {
      kit::WDialogGetMenu(fields::preferences::theme, setting(set_color_theme).int_value);
    } else if (left == fields::preferences::size_bar && entered == fields::preferences::size_bar) {
      int32_t position = 0;
      kit::WDialogGetTrackbar(fields::preferences::size_bar, position);
      const float size = static_cast<float>(position) / 10.0f;
      kit::WDialogPutReal(fields::preferences::size_mm, size, "(F8.1)");
      // Position 25 gives 2.5 mm, which is shown in the field and converted to the circle size at
      // once.
      size_from_mm(size);
    } else if (left == fields::preferences::size_mm || entered == fields::preferences::size_mm) {
      // Unlike the lists and the bar, this field also reacts when the focus enters or leaves it,
      // so a typed number is taken up on moving away. Typing 2.57 sizes the circle from 2.57 mm,
      // while the bar goes to 25.
      float size = 0.0f;
      kit::WDialogGetReal(fields::preferences::size_mm, size);
      size_mm2px(size, circl_siz);
      kit::WDialogSelect(dlg_preferences);
      kit::WDialogPutTrackbar(fields::preferences::size_bar, truncated(10.0f * size));
      putpaint();
    }
    return false;
  };
  kit::run_dialog_loop(loop, itype, message);
}

}  // namespace tessaryne

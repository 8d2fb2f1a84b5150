// view/model3d_controls.cpp: the controls of the 3D view beyond its mouse
// and menu: observer and light placed by angles and a distance with their
// trackbar dialogs and two-panel sketches, the scale factors, the model's
// counts, and the hardcopy of the model into a file or onto the printer.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "kit/codes.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/graphics.hpp"
#include "kit/messages.hpp"
#include "kit/model3d.hpp"
#include "kit/windows.hpp"
#include "view/model3d.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

namespace {

// Angles in the view's state are kept in degrees; this factor is a float so that the trigonometry
// below stays in single precision.
constexpr float deg = static_cast<float>(vorx::to_rad);

// Spherical to Cartesian with Y as the vertical axis: the height is d sin(elev), and the rest, d
// cos(elev), is split between Z and X by the rotation. Elevation 0 with rotation 0 therefore lies
// on +Z. For d = 20, elev = 22.5 and rot = -45 the result is about x = -13.07, y = 7.65, z =
// 13.07, at distance 20 from the origin.
void position_from_angles(float d, float elev, float rot, float& x, float& y, float& z) {
  y = d * std::sin(elev * deg);
  z = d * std::cos(elev * deg) * std::cos(rot * deg);
  x = d * std::cos(elev * deg) * std::sin(rot * deg);
}

// Fixed notation, width 8 with two decimals. Only the right end is trimmed, so padding on the left
// stays in the text.
std::string f82(float v) { return std::string(vorx::trim_right(vorx::write_f(v, 8, 2))); }

void error_box(std::string_view text) { kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, text, "Error Message"); }

// The sketch of a position: a top view (rotation) and a side view
// (elevation) of the model with the marker of the observer or the light.
void draw_sketch(int32_t& bmp, int32_t background, int32_t marker, float rot, float elev, int32_t picture) {
  // The bitmap is made anew on each call. The handle is the caller's own variable, so it outlives
  // the dialog and the next call destroys the old bitmap; 0 means that none exists yet.
  if (bmp != 0) kit::WBitmapDestroy(bmp);
  kit::WBitmapCreate(bmp, 300, 100);
  kit::IGrSelect(kit::target_bitmap, bmp);
  // One unit is one pixel of the 300 by 100 bitmap. The top view takes x from 0 to 150, the side
  // view x from 150 to 300, and their centres are (75, 50) and (225, 50).
  kit::IGrUnits(0.0f, 0.0f, 300.0f, 100.0f);
  kit::IGrPalette(0, background);
  kit::IGrAreaClear();
  kit::IGrColourN(kit::WRGB(0, 0, 0));
  kit::IGrFillPattern(kit::fill_hollow);
  kit::IGrRectangle(0.0f, 0.0f, 150.0f, 100.0f);
  kit::IGrRectangle(150.0f, 0.0f, 300.0f, 100.0f);
  kit::IGrJoin(75.0f, 5.0f, 75.0f, 95.0f);
  kit::IGrJoin(20.0f, 50.0f, 130.0f, 50.0f);
  kit::WGrTextFont(101, 0.04f, 0.16f);
  kit::WGrTextString(135.0f, 60.0f, "+X");
  kit::WGrTextString(100.0f, 10.0f, "+Z");
  kit::WGrTextString(205.0f, 90.0f, "+Y");
  kit::WGrTextString(205.0f, 10.0f, "-Y");
  kit::IGrCircle(75.0f, 50.0f, 40.0f);
  kit::IGrArc(225.0f, 50.0f, 40.0f, 270.0f, 180.0f);
  // The model itself is a small box at the centre of each panel, filled with the model's current
  // colour and outlined in blue.
  for (float cx : {75.0f, 225.0f}) {
    kit::IGrFillPattern(kit::fill_solid);
    kit::IGrColourN(color);
    kit::IGrRectangle(cx - 6.0f, 46.0f, cx + 6.0f, 54.0f);
    kit::IGrFillPattern(kit::fill_hollow);
    kit::IGrColourN(kit::WRGB(0, 0, 255));
    kit::IGrRectangle(cx - 6.0f, 46.0f, cx + 6.0f, 54.0f);
  }
  // Index 0 is the top view, index 1 the side view; both markers run on circles of radius 40. The
  // cosine is subtracted in the top view because +Z is labelled at low y: rotation 0 gives (75,
  // 10) and rotation 90 gives (115, 50), towards +X. In the side view elevation 90 gives (225,
  // 90), at +Y.
  const float px[2] = {75.0f + 40.0f * std::sin(rot * deg), 225.0f + 40.0f * std::cos(elev * deg)};
  const float py[2] = {50.0f - 40.0f * std::cos(rot * deg), 50.0f + 40.0f * std::sin(elev * deg)};
  for (int k = 0; k < 2; ++k) {
    kit::IGrFillPattern(kit::fill_solid);
    kit::IGrColourN(marker);
    kit::IGrCircle(px[k], py[k], 5.0f);
    kit::IGrFillPattern(kit::fill_hollow);
    kit::IGrColourN(kit::WRGB(0, 0, 255));
    kit::IGrCircle(px[k], py[k], 5.0f);
  }
  kit::IGrSelect(kit::target_field, picture);
  kit::WBitmapPut(bmp);
  // Drawing goes back to the 3D window with its own units; otherwise later drawing would still go
  // to the dialog's picture field.
  kit::IGrSelect(kit::target_window, iwin_gl);
  kit::IGrUnits(igrx_min, igry_min, igrx_max, igry_max);
}

// The local loop of a position dialog: trackbar moves apply at once, the
// close buttons end it, every other message is dropped (a running spin
// stands still meanwhile).
template <class OnField>
void position_loop(int32_t dialog, int32_t close, OnField on_field) {
  kit::dialog_loop loop;
  loop.push_button = [=](const kit::win_message& m) {
    // Both the dialog's cancel button and its own close button end the loop, and neither undoes
    // the moves already applied.
    return m.win == dialog && (m.value1 == kit::button_cancel || m.value1 == close);
  };
  loop.close_request = [=](const kit::win_message& m) { return m.win == dialog; };
  // The handler is captured by reference, which holds because the loop runs to its end inside this
  // function. Messages whose two values differ do not reach it, and returning false keeps the loop
  // going.
  loop.field_changed = [&](const kit::win_message& m) {
    if (m.win == dialog && m.value1 == m.value2) on_field(m.value1);
    return false;
  };
  kit::run_dialog_loop(loop);
}

// Replays the model with the current light, eye and method into the
// hardcopy opened under `name`.
void replay(std::string_view name) {
  kit::WInfoError(kit::error_os);  // an older failure is not this one's
  kit::IGrHardcopy(name);
  kit::W3dLight(litxpos, litypos, litzpos);
  kit::W3dEye(obsxpos, obsypos, obszpos);
  kit::W3dShow(method);
  // The "S" call ends the hardcopy, so the error code is read after it and covers the closing as
  // well.
  kit::IGrHardcopy("S");
  // The file is written whole or not at all: a failure keeps an older one.
  if (const int32_t code = kit::WInfoError(kit::error_os); code != 0 && vorx::len_trim(name) != 0)
    error_box(vorx::file_write_status{std::string(vorx::trim_right(name)), code, vorx::write_step::write, false}
                  .message());
}

// An empty name and one of spaces alone both count as blank.
bool blank(const std::string& s) { return vorx::len_trim(s) == 0; }

}  // namespace

// The Cartesian position is derived from the angles and the distance, and it is what the kit is
// given as the eye. Call this after each change to them and before the model is shown.
void model3d_obscalcpos() { position_from_angles(obsdistance, obsangelev, obsangrot, obsxpos, obsypos, obszpos); }
// The same rule for the light. With distance 12, elevation 45 and rotation 0 it stands at about
// (0, 8.49, 8.49).
void model3d_litcalcpos() { position_from_angles(litdistance, litangelev, litangrot, litxpos, litypos, litzpos); }

// Needs the observer dialog loaded and the position already recalculated, since it only displays
// the stored values.
void model3d_obscontrolupdate() {
  kit::WDialogSelect(fields::m3d_observer::dialog);
  kit::WDialogPutString(fields::m3d_observer::x, f82(obsxpos));
  kit::WDialogPutString(fields::m3d_observer::y, f82(obsypos));
  kit::WDialogPutString(fields::m3d_observer::z, f82(obszpos));
  kit::WindowSelect(iwin_gl);
  kit::WindowOutStatusBar(3, " Rotation : " + f82(obsangrot));
  kit::WindowOutStatusBar(4, " Elevation : " + f82(obsangelev));
  // The status bar needed the 3D window selected; the dialog is selected again before its sketch
  // is put.
  kit::WDialogSelect(fields::m3d_observer::dialog);
  draw_sketch(ibmpobs, kit::WRGB(194, 162, 156), kit::WRGB(255, 50, 50), obsangrot, obsangelev, fields::m3d_observer::sketch);
}

void model3d_litcontrolupdate() {
  kit::WDialogSelect(fields::m3d_light::dialog);
  kit::WDialogPutString(fields::m3d_light::x, f82(litxpos));
  kit::WDialogPutString(fields::m3d_light::y, f82(litypos));
  kit::WDialogPutString(fields::m3d_light::z, f82(litzpos));
  draw_sketch(ibmplit, kit::WRGB(100, 162, 80), kit::WRGB(220, 220, 220), litangrot, litangelev, fields::m3d_light::sketch);
}

void dialog_m3d_obspos() {
  kit::WDialogLoad(fields::m3d_observer::dialog);
  // The trackbars hold whole numbers, so the fraction is cut towards zero: an elevation of 22.5
  // shows as 22. The stored angle keeps 22.5 until that trackbar is moved.
  irot = static_cast<int32_t>(obsangrot);
  ielev = static_cast<int32_t>(obsangelev);
  idist = static_cast<int32_t>(obsdistance);
  kit::WDialogPutTrackbar(fields::m3d_observer::rotation, irot);
  kit::WDialogPutTrackbar(fields::m3d_observer::distance, idist);
  kit::WDialogPutTrackbar(fields::m3d_observer::elevation, ielev);
  model3d_obscalcpos();
  // A semi-modeless dialog returns at once from being shown, so the local loop below has to keep
  // it alive.
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  model3d_obscontrolupdate();
  // Field messages are switched on only while the dialog is up, after its trackbars have their
  // starting values, and off again once it is unloaded.
  kit::WMessageEnable(kit::msg_field_changed, 1);
  position_loop(fields::m3d_observer::dialog, fields::m3d_observer::close, [](int32_t field) {
    kit::WDialogSelect(fields::m3d_observer::dialog);
    int32_t v = 0;
    if (field == fields::m3d_observer::elevation) {
      kit::WDialogGetTrackbar(fields::m3d_observer::elevation, v);
      // Held just short of the vertical, the same limit as a mouse drag: 90 on the trackbar
      // becomes 89.9.
      obsangelev = std::clamp(static_cast<float>(v), -89.9f, 89.9f);
    } else if (field == fields::m3d_observer::rotation) {
      kit::WDialogGetTrackbar(fields::m3d_observer::rotation, v);
      obsangrot = static_cast<float>(v);
    } else if (field == fields::m3d_observer::distance) {
      kit::WDialogGetTrackbar(fields::m3d_observer::distance, v);
      obsdistance = static_cast<float>(v);
    } else {
      return;
    }
    // The order matters: the position comes first, because the dialog's fields and the redrawn
    // model both use it.
    model3d_obscalcpos();
    model3d_obscontrolupdate();
    model3d_showmodel();
  });
  kit::WDialogUnload(fields::m3d_observer::dialog);
  kit::WMessageEnable(kit::msg_field_changed, 0);
}

// Works as the observer's dialog does, but the light has no distance trackbar here and its
// elevation is taken unclamped.
void dialog_m3d_litpos() {
  kit::WDialogLoad(fields::m3d_light::dialog);
  ilitrot = static_cast<int32_t>(litangrot);
  ilitelev = static_cast<int32_t>(litangelev);
  kit::WDialogPutTrackbar(fields::m3d_light::rotation, ilitrot);
  kit::WDialogPutTrackbar(fields::m3d_light::elevation, ilitelev);
  model3d_litcalcpos();
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  model3d_litcontrolupdate();
  kit::WMessageEnable(kit::msg_field_changed, 1);
  position_loop(fields::m3d_light::dialog, fields::m3d_light::close, [](int32_t field) {
    kit::WDialogSelect(fields::m3d_light::dialog);
    int32_t v = 0;
    if (field == fields::m3d_light::elevation) {
      kit::WDialogGetTrackbar(fields::m3d_light::elevation, v);
      litangelev = static_cast<float>(v);
    } else if (field == fields::m3d_light::rotation) {
      kit::WDialogGetTrackbar(fields::m3d_light::rotation, v);
      litangrot = static_cast<float>(v);
    } else {
      return;
    }
    model3d_litcalcpos();
    model3d_litcontrolupdate();
    model3d_showmodel();
  });
  kit::WDialogUnload(fields::m3d_light::dialog);
  kit::WMessageEnable(kit::msg_field_changed, 0);
}

void dialog_m3d_scaling() {
  kit::WDialogLoad(fields::m3d_scaling::dialog);
  kit::WDialogPutReal(fields::m3d_scaling::x_scale, xscale);
  kit::WDialogPutReal(fields::m3d_scaling::y_scale, yscale);
  kit::WDialogPutReal(fields::m3d_scaling::z_scale, zscale);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_modal);
  if (kit::WInfoDialog(kit::info_exit_button) == kit::button_ok) {
    // Read into locals first, so that the scale factors in use change together or not at all.
    float a = 0.0f, b = 0.0f, c = 0.0f;
    kit::WDialogGetReal(fields::m3d_scaling::x_scale, a);
    kit::WDialogGetReal(fields::m3d_scaling::y_scale, b);
    kit::WDialogGetReal(fields::m3d_scaling::z_scale, c);
    // Written as a negated range test so that a NaN is refused too; 0.2 and 5.0 themselves are
    // accepted.
    const auto bad = [](float v) { return !(v >= 0.2f && v <= 5.0f); };
    if (bad(a) || bad(b) || bad(c)) {
      // The dialog is unloaded after this message, so another try means opening it again.
      error_box("Invalid value. Try again.");
    } else {
      xscale = a;
      yscale = b;
      zscale = c;
      model3d_buildmodel();
      model3d_showmodel();
    }
  }
  kit::WDialogUnload(fields::m3d_scaling::dialog);
}

void dialog_m3d_infomodel() {
  kit::WDialogLoad(fields::m3d_info::dialog);
  kit::WDialogPutInteger(fields::m3d_info::vertices, kit::WInfo3dInteger(1));
  kit::WDialogPutInteger(fields::m3d_info::facets, kit::WInfo3dInteger(2));
  kit::WDialogPutInteger(fields::m3d_info::max_vertices, kit::WInfo3dInteger(3));
  kit::WDialogPutInteger(fields::m3d_info::max_facets, kit::WInfo3dInteger(4));
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_modal);
  kit::WDialogUnload(fields::m3d_info::dialog);
}

void m3d_saveasfile() {
  kit::WDialogLoad(fields::m3d_format::dialog);
  if (!vorx::text_equal(op_system, "WIND")) kit::WDialogFieldState(fields::m3d_format::metafile, kit::field_disabled);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_modal);
  if (kit::WInfoDialog(kit::info_exit_button) != kit::button_ok) {
    kit::WDialogUnload(fields::m3d_format::dialog);
    return;
  }
  int32_t option = 0;
  // The radio group must be read before the dialog is unloaded. The option counts from 1.
  kit::WDialogGetRadioButton(fields::m3d_format::postscript, option);
  kit::WDialogUnload(fields::m3d_format::dialog);
  // Drivers by the kit's names, so that each option writes the format its
  // text promises.
  static constexpr int32_t drivers[6] = {kit::hardcopy_postscript, kit::hardcopy_svg, kit::hardcopy_bitmap,
                                         kit::hardcopy_dxf,        kit::hardcopy_cgm, kit::hardcopy_metafile};
  // Keeps the table index in range; an option outside 1 to 6 ends the save without a message.
  // Option 2, for instance, takes drivers[1], the SVG driver, so the table must keep the order of
  // the buttons.
  if (option < 1 || option > 6) return;
  kit::IGrHardcopySelect(1, drivers[option - 1]);
  // A proposed name that the options dialog may replace, which is why it is tested afterwards.
  std::string file = "filename";
  kit::WHardcopyOptions(file);
  if (blank(file)) {
    error_box("Incorrect Filename ");
    return;
  }
  replay(file);
}

void m3d_printmodel() {
  std::string file = "filename.ps";
  // On these two systems printing means writing a PostScript file under a chosen name; only the
  // Windows branch drives a printer.
  if (vorx::text_equal(op_system, "LINU") || vorx::text_equal(op_system, "MACO")) {
    kit::IGrHardcopySelect(1, kit::hardcopy_postscript);
    kit::WHardcopyOptions(file);
    if (blank(file)) {
      error_box("Incorrect Filename ");
      return;
    }
    // Named, so that a page that cannot be written is said with its file.
    replay(file);
  } else if (vorx::text_equal(op_system, "WIND")) {
    kit::IGrHardcopySelect(1, kit::hardcopy_printer);
    std::string none;
    kit::WHardcopyOptions(none);
    // The single space stands for no file name.
    replay(" ");
  } else {
    error_box("Error detecting the Operating System");
  }
}

}  // namespace tessaryne

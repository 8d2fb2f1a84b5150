// dialogs/excluded_region_dialog.cpp: drawing excluded regions on the
// main window.
#include <cmath>
#include <cstdio>

#include "dialogs/image_dialogs.hpp"
#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "kit/codes.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/graphics.hpp"
#include "kit/messages.hpp"
#include "peaks/excluded_regions.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

namespace {

// Lets the user draw excluded circles and rectangles on the main window with the mouse. One
// message handler does the work: a press fixes the start point, moves while the button is held
// show the outline, and the release stores the region in exclr and repaints. mode, in_main, held
// and the start point live outside the handler, since each event sees only its own position. OK
// then builds the mask from the stored regions.
constexpr int32_t mode_circle = 1;
constexpr int32_t mode_rectangle = 2;

int32_t drawing_mode() {
  int32_t mode = mode_circle;
  kit::WDialogSelect(dlg_excluded_regions);
  kit::WDialogGetRadioButton(fields::excluded_regions::circular, mode);
  return mode;
}

float radius(float x0, float y0, float x, float y) { return std::sqrt((x - x0) * (x - x0) + (y - y0) * (y - y0)); }

}  // namespace

void dlog_exclud_region() {
  kit::WDialogLoad(dlg_excluded_regions);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_modeless);
  int32_t mode = drawing_mode();
  showexcluded = true;
  putpaint();
  bool in_main = false, held = false;
  float x0 = 0.0f, y0 = 0.0f;
  kit::dialog_loop loop;
  loop.dialog = dlg_excluded_regions;
  loop.message = [&](int32_t itype, const kit::win_message& message) {
    const float x = message.gx, y = message.gy;
    if (itype == kit::msg_mouse_move) {
      // Window 0 is the main window. The flag is remembered because presses and releases count
      // only if the last move was there.
      in_main = message.win == 0;
      if (!in_main) return false;
      main_win();
      if (!held) return false;
      // Repainted before each outline, so that the one from the previous move does not stay on the
      // screen.
      paint_exclud_region_fig();
      kit::IGrFillPattern(kit::fill_hollow);
      if (mode == mode_circle) {
        const float d = radius(x0, y0, x, y);
        draw_ellipse(x0 - d, y0 - d, x0 + d, y0 + d);
      } else if (mode == mode_rectangle) {
        kit::IGrRectangle(x0, y0, x, y);
      }
    } else if (itype == kit::msg_mouse_down && in_main) {
      x0 = x;
      y0 = y;
      held = true;
      std::printf(" 1 clicked at%s\n", vorx::list_directed({x, y}).c_str());
      std::fflush(stdout);
    } else if (itype == kit::msg_mouse_up && in_main) {
      held = false;
      float x1 = x0, y1 = y0, x2 = x, y2 = y;
      if (mode == mode_circle) {
        // The press is the centre and the release a point on the circle, which is stored as its
        // bounding box: a press at (100, 100) and a release at (130, 140) give radius 50 and a box
        // from (50, 50) to (150, 150).
        const float d = radius(x0, y0, x, y);
        x1 = x0 - d;
        y1 = y0 - d;
        x2 = x0 + d;
        y2 = y0 + d;
      }
      // The two threshold modes draw nothing.
      if (mode == mode_circle || mode == mode_rectangle) add_rectangular_excluded_region(exclr, x1, y1, x2, y2);
      putpaint();
    } else if (itype == kit::msg_field_changed) {
      // Read again only when a field changes; moves and releases in between use the stored mode.
      mode = drawing_mode();
    } else if (itype == kit::msg_push_button) {
      if (message.value1 == fields::excluded_regions::undo) {
        undo_rectangular_excluded_region(exclr);
        paint_exclud_region_fig();
      } else if (message.value1 == kit::button_ok || message.value1 == kit::button_cancel) {
        kit::WDialogSelect(dlg_excluded_regions);
        kit::WDialogHide();
        kit::WDialogUnload(dlg_excluded_regions);
        // The mask is rebuilt only on OK and only when at least one image is loaded, since the
        // call needs plane 1.
        if (message.value1 == kit::button_ok && data2d.allocated() && data2d.nimg() >= 1)
          set_mask_excl(exclr, data2d.plane(1), mask_excl);
        return true;
      }
    }
    return false;
  };
  kit::run_dialog_loop(loop, itype, message);
}

}  // namespace tessaryne

// tests/app/main/desktop_xvfb_test.cpp: the whole program on the desktop
// backend, driven the way a person drives it: pointer moves, clicks and keys
// go through the X server (XTest), so focus, traversal and resizing happen
// as they do on a desktop. The program's own loop runs; each step acts, then
// waits (within a bound) for the widgets or the program to show the result.
// A watchdog ends the run when the program stops answering.
#include "tests/app/main/desktop_script.hpp"  // first: GoogleTest before the X headers and their macros
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/MessageB.h>
#include <Xm/Scale.h>
#include <Xm/Xm.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/commands/app_commands.hpp"
#include "dialogs/orient_window.hpp"
#include "dialogs/peak_search_dialogs.hpp"
#include "app/resources/resources.hpp"
#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "dialogs/menu_greying.hpp"
#include "dialogs/orientation_dialogs.hpp"
#include "images/binary_files.hpp"
#include "kit/backend.hpp"
#include "kit/codes.hpp"
#include "kit/image_files.hpp"
#include "kit/input.hpp"
#include "kit/model.hpp"
#include "kit/motif/backend.hpp"
#include "kit/motif/testing.hpp"
#include "kit/os.hpp"
#include "kit/windows.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "peaks/peak_types.hpp"
#include "view/main_window.hpp"
#include "view/model3d.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace desktop_test;
// Key of the orienting angles dialog, both in kit::state().dialogs (its model) and in the mt::
// lookups (its widgets). The model leaves that map when the dialog closes, so the steps use
// count() to tell open from closed.
constexpr int32_t dlg_orient = 106;
// These tables run in parallel: index 0 is X, 1 is Y and 2 is Z in each of them. The numbers of
// the tracks are not consecutive, so a field has to be looked up by index and not computed from
// its neighbour.
constexpr int32_t fld_angles[3] = {1013, 1014, 1015};
constexpr int32_t fld_tracks[3] = {1010, 1042, 1012};
// The whole degrees written at the two ends of each slider; the upper one is expected to be the
// lower one plus 1.
constexpr int32_t fld_lower[3] = {1017, 1018, 1019}, fld_upper[3] = {1020, 1021, 1022};
constexpr int32_t btn_rotate_typed = 1032;

// The 3D view's picture: GL clears the whole window (its four corners show
// the clear colour) and the model covers a good part of it.
bool drawn_over_most_of(const kit::raster& r, std::string& why) {
  // This check comes first because rgb() indexes the pixels without a bounds check: the corner
  // samples below need a picture at least a few pixels wide and high.
  if (r.width < 100 || r.height < 100) {
    why = "the 3D window's drawing area is " + std::to_string(r.width) + " x " + std::to_string(r.height);
    return false;
  }
  // The clear colour is read from the picture itself, one pixel in from the top left corner, so
  // the test does not depend on which colour the view clears to.
  const uint32_t clear = rgb(r, 1, 1);
  // The other three corners, also one pixel in: for a 400 x 300 picture (398, 1), (1, 298) and
  // (398, 298).
  for (auto [x, y] : {std::pair{r.width - 2, 1}, {1, r.height - 2}, {r.width - 2, r.height - 2}})
    if (rgb(r, x, y) != clear) {
      why = "the 3D view's corners differ: the surface does not cover its window";
      return false;
    }
  // The bounding box starts inside out. If no pixel differs from the clear colour, right - left
  // stays at -1 - width, which is negative, so an empty picture fails the span test below without
  // a case of its own.
  int left = r.width, right = -1, top = r.height, bottom = -1;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      if (rgb(r, x, y) != clear) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  // The box must span two fifths of each side: a 500 x 400 window needs at least 200 and 160
  // pixels. The multiplication has to stand before the division, as 2 / 5 alone is 0 in integers.
  if (right - left < r.width * 2 / 5 || bottom - top < r.height * 2 / 5) {
    why = "the model spans (" + std::to_string(left) + ", " + std::to_string(top) + ") to (" + std::to_string(right) +
          ", " + std::to_string(bottom) + ") of a " + std::to_string(r.width) + " x " + std::to_string(r.height) +
          " window";
    return false;
  }
  // The reason is left untouched on success; a caller that polls has to clear what an earlier
  // failed try wrote.
  return true;
}

// The body first builds the whole list of steps and runs none of them. The lambdas are called
// later, from the script's ticks inside the program's own loop, so they read globals such as
// iwin_gl as they are at that moment. What one step hands to a later one lives in a shared_ptr
// that both capture by value.
TEST(DesktopProgram, JobAnglesReopenAndResizeAsAPersonDoesThem) {
  // The program looks for the job's relative paths from elsewhere.
  const desktop_folder folder("desktop_job", std::filesystem::temp_directory_path());
  // The temporary folder is an absolute path, and joining an absolute path replaces the left side:
  // the test therefore stands in the temporary folder itself, while the settings and the job stay
  // under this one.
  const std::filesystem::path& dir = folder.path();
  const std::string job = write_job(dir);
  // The job is the first recent file, so that the File menu opens it.
  kit::IOsRegistryPut(tessaryne::settings_key, job, "LastOpenedFile1", kit::reg_text);

  // An empty string means that the program can run here. GTEST_SKIP returns from the test, so
  // nothing below runs without a display and the XTest extension.
  if (const std::string cannot = start_on_the_desktop(); !cannot.empty()) GTEST_SKIP() << cannot;

  auto main_shown = [] { return on_screen(mt::canvas(0)); };
  // Fits only the first opening, because it also demands that the orienting angles are closed.
  // After the second opening they are expected to be back, so that step has a condition of its
  // own.
  auto job_open = [] {
    return tessaryne::img_opn && tessaryne::ncol == image_cols && on_screen(mt::canvas(0)) &&
           !kit::state().dialogs.count(dlg_orient);
  };
  // Builds a new pair of steps at each call, as the job is opened twice. The second step has no
  // condition and so ends in the tick that acts; its bound of 0 is never compared. Waiting for the
  // image is left to the step that follows.
  auto open_recent = [] {
    return std::vector<step>{
        {"open the File menu", [] { click(mt::menu_item(0, 40111)); },
         [] { return on_screen(mt::menu_item(0, tessaryne::cmd_recent_first)); }},
        {"choose the job in the File menu", [] { click(mt::menu_item(0, tessaryne::cmd_recent_first)); }, nullptr, 0.0},
    };
  };
  // Makes a condition for one field. The widget is looked up again at each poll, and a null one is
  // refused first, since it would otherwise equal a null focus widget.
  auto focus_in = [](int32_t field) {
    return [field] {
      Widget w = mt::field_widget(dlg_orient, field);
      return w && XmGetFocusWidget(mt::dialog_shell(dlg_orient)) == w;
    };
  };
  // Has to outlive the script, which keeps a reference to it, as do the steps that capture it.
  // Each step that writes a reason here empties it again when it passes.
  std::string why;
  std::vector<step> steps;
  // A step without an action only waits, here for the default bound of 10 seconds.
  steps.push_back({"the main window", nullptr, main_shown});
  for (step& s : open_recent()) steps.push_back(s);
  steps.push_back({"the job's image shown", nullptr, job_open, 20.0});
  // A step without a condition ends as soon as its action returns. The settling runs pending
  // events, possibly the script's own tick, which then returns at once because a tick is already
  // in progress.
  steps.push_back({"screenshot of the image",
                   [] {
                     mt::settle();
                     save_screenshot(mt::window_shell(0), "desktop_image.png");
                   },
                   nullptr});
  steps.push_back({"F5 opens the orienting angles",
                   [] {
                     // A key from XTest goes to whatever holds the input focus, not to a chosen
                     // widget. Where the focus follows the pointer, that is the window under it,
                     // so the pointer is moved first.
                     pointer_to(mt::canvas(0));
                     key(XK_F5);
                   },
                   [] { return on_screen(mt::dialog_shell(dlg_orient)); }});
  steps.push_back({"the fields show the job's orientation", nullptr,
                   [] {
                     const kit::dialog_model* d =
                         kit::state().dialogs.count(dlg_orient) ? &kit::state().dialogs.at(dlg_orient) : nullptr;
                     // An empty field parses as 0 and keeps the step waiting. The job's X angle is
                     // 10, so any value clearly off zero shows that the field has been filled.
                     return d && std::abs(std::strtod(d->field(fld_angles[0])->text.c_str(), nullptr)) > 1e-3;
                   },
                   3.0});
  steps.push_back({"click into X and type 20",
                   [] {
                     // The server takes the click and the keys in this order, so the typing need
                     // not wait for the focus. The condition checks the focus only; the text is
                     // replaced by a later step before it is used.
                     click(mt::field_widget(dlg_orient, fld_angles[0]));
                     type("20");
                   },
                   focus_in(fld_angles[0])});
  steps.push_back(
      {"click into Y", [] { click(mt::field_widget(dlg_orient, fld_angles[1])); }, focus_in(fld_angles[1])});
  steps.push_back({"click into Z and type 37",
                   [] {
                     click(mt::field_widget(dlg_orient, fld_angles[2]));
                     type("37");
                   },
                   focus_in(fld_angles[2])});
  // The focus stays where the user put it: sampled for half a second.
  auto stable_since = std::make_shared<clock_type::time_point>();
  // The action starts the clock and the condition reads it. Both hold the same time point, because
  // a copy in each lambda would never see the other's change.
  steps.push_back({"the focus stays in Z", [stable_since] { *stable_since = clock_type::now(); },
                   [stable_since, focus_in] {
                     // One look that finds the focus elsewhere moves the start an hour ahead. The
                     // elapsed time is then negative for the rest of the 3 seconds, so a focus
                     // that leaves and comes back still fails the step.
                     if (!focus_in(fld_angles[2])()) *stable_since = clock_type::now() + std::chrono::hours(1);
                     return clock_type::now() - *stable_since > std::chrono::milliseconds(500);
                   },
                   3.0});
  // Angles between whole degrees: each slider's window is the degree that
  // holds the angle, the slider at the fraction of it.
  steps.push_back({"type fractional angles and rotate to them",
                   [] {
                     // All three are exact in binary floating point, and their fractions differ,
                     // so sliders that were mixed up would show.
                     const char* typed[3] = {"20.5", "30.25", "37.75"};
                     // Retyping sends 20 backspaces, enough to remove both the job's value and the
                     // digits typed earlier; otherwise the new text would be added to the old.
                     for (int k = 0; k < 3; ++k) retype(mt::field_widget(dlg_orient, fld_angles[k]), typed[k]);
                     click(mt::field_widget(dlg_orient, btn_rotate_typed));
                   },
                   [] {
                     using namespace tessaryne;
                     // Reads the program's own angles and not the fields, which would show the
                     // typed text even if the button had done nothing.
                     return std::abs(phi_x - 20.5f) < 1e-3f && std::abs(phi_y - 30.25f) < 1e-3f &&
                            std::abs(phi_z - 37.75f) < 1e-3f;
                   }});
  steps.push_back({"the sliders stand between the whole degrees", nullptr,
                   [] {
                     // The slider counts hundredths of its one degree window: 20.5 gives the
                     // window 20 to 21 and position 50, 30.25 gives 30 to 31 and 25, 37.75 gives
                     // 37 to 38 and 75.
                     const int want_lower[3] = {20, 30, 37}, want_pos[3] = {50, 25, 75};
                     const kit::dialog_model& d = kit::state().dialogs.at(dlg_orient);
                     for (int k = 0; k < 3; ++k) {
                       // A missing slider reads as -1, which matches none of the wanted positions.
                       if (scale_value(mt::field_widget(dlg_orient, fld_tracks[k])) != want_pos[k]) return false;
                       if (std::atoi(d.field(fld_lower[k])->text.c_str()) != want_lower[k]) return false;
                       if (std::atoi(d.field(fld_upper[k])->text.c_str()) != want_lower[k] + 1) return false;
                     }
                     return true;
                   },
                   3.0});
  steps.push_back({"screenshot of the orienting angles",
                   [] {
                     mt::settle();
                     save_screenshot(mt::dialog_shell(dlg_orient), "desktop_orienting_angles.png");
                   },
                   nullptr});
  // The job is opened again with the dialog still open and the angles at 20.5, 30.25 and 37.75.
  for (step& s : open_recent()) steps.push_back(s);
  // The orienting angles the user had open come back, on the job's angles.
  steps.push_back({"the job's image shown again", nullptr,
                   [] { return tessaryne::img_opn && tessaryne::ncol == image_cols && on_screen(mt::canvas(0)); },
                   20.0});
  steps.push_back({"the orienting angles open again on the job's", nullptr,
                   [] {
                     // Tested before the model is fetched: at() throws for a dialog that is not
                     // open, and the dialog may be away for a while during the reopening.
                     if (!on_screen(mt::dialog_shell(dlg_orient))) return false;
                     const kit::dialog_model& d = kit::state().dialogs.at(dlg_orient);
                     // The job's own angles. They differ from the ones typed before, so values
                     // left over from the first session cannot pass.
                     const double want[3] = {10, 20, 30};
                     for (int k = 0; k < 3; ++k)
                       if (std::abs(std::atof(d.field(fld_angles[k])->text.c_str()) - want[k]) > 1e-3) return false;
                     return true;
                   },
                   3.0});
  steps.push_back({"open the Windows menu", [] { click(mt::menu_item(0, 40145)); },
                   [] { return on_screen(mt::menu_item(0, 40148)); }});
  steps.push_back({"its check mark closes them", [] { click(mt::menu_item(0, 40148)); },
                   [] { return !kit::state().dialogs.count(dlg_orient); }});
  // Opening the job twice must not leave a second main window. The count includes titles that go
  // on with " - " and a name after the program's.
  steps.push_back({"one main window", nullptr, [] { return count_windows("Tessaryne") == 1; }, 3.0});
  steps.push_back({"Tab enlarges the window",
                   [] {
                     pointer_to(mt::canvas(0));
                     key(XK_Tab);
                   },
                   [] {
                     Dimension w = 0;
                     XtVaGetValues(mt::canvas(0), XmNwidth, &w, nullptr);
                     return w > 1200;
                   }});
  steps.push_back({"screenshot of the enlarged window",
                   [] {
                     mt::settle();
                     save_screenshot(mt::window_shell(0), "desktop_enlarged.png");
                   },
                   nullptr});
  steps.push_back({"the image drawn over the enlarged window", nullptr,
                   [&why] {
                     // The helper writes a reason only when it fails. Without the clearing, the
                     // text of an early poll, taken while the window was still being redrawn,
                     // would fail the test at its end.
                     const bool ok = image_where_the_view_puts_it(why);
                     if (ok) why.clear();
                     return ok;
                   },
                   5.0});
  steps.push_back({"the status bar below the enlarged image", nullptr,
                   [] {
                     Widget part = mt::status_part(0, 1);
                     if (!on_screen(part)) return false;
                     Dimension h = 0;
                     // Measures the widget two levels above the part, so a bar squeezed to almost
                     // nothing by the enlarged image fails even though its part counts as on
                     // screen.
                     XtVaGetValues(XtParent(XtParent(part)), XmNheight, &h, nullptr);
                     return h > 10;
                   },
                   3.0});
  // The angle search from its menu: dialog 110 shows the spot count of the
  // peaks marked on the image, and Cancel leaves the orientation as it was.
  auto ub_before = std::make_shared<vorx::mat3f>();
  // Puts the marks straight into the mask, without a search, so the expected count is known. The
  // orientation is copied when this step runs, after the reopening, and not when the list is
  // built.
  steps.push_back({"peaks marked on the image", [ub_before] {
                     const int32_t cols[5] = {100, 250, 400, 550, 700};
                     // Row, column and image, counted from 1: k = 2 marks row 180, column 400 of
                     // image 1.
                     for (int32_t k = 0; k < 5; ++k) tessaryne::mask2d(100 + 40 * k, cols[k], 1) = tessaryne::mask_peak;
                     // Set before check_grayed, so that the call already sees that there are
                     // peaks.
                     tessaryne::peaks_found = true;
                     tessaryne::check_grayed();
                     *ub_before = tessaryne::current_ub.m;
                   },
                   nullptr});
  // Each step waits until the entry that the next one clicks is on screen; a click on a submenu
  // entry that is not yet shown would miss it.
  steps.push_back({"open Calculation Tools", [] { click(mt::menu_item(0, 40015)); },
                   [] { return on_screen(mt::menu_item(0, 40024)); }});
  steps.push_back({"open Automatic Orientation", [] { click(mt::menu_item(0, 40024)); },
                   [] { return on_screen(mt::menu_item(0, 40010)); }});
  steps.push_back({"choose the angle comparison", [] { click(mt::menu_item(0, 40010)); },
                   [] { return on_screen(mt::dialog_shell(tessaryne::dlg_orient_compare)); }});
  steps.push_back({"the dialog shows the five peaks", nullptr, [] {
                     const kit::dialog_model* d = kit::state().dialogs.count(tessaryne::dlg_orient_compare)
                                                       ? &kit::state().dialogs.at(tessaryne::dlg_orient_compare)
                                                       : nullptr;
                     // One marked pixel counts as one peak, hence 5. The field is tested for null
                     // before its text is read.
                     return d && d->field(1087) && std::atoi(d->field(1087)->text.c_str()) == 5;
                   },
                   3.0});
  auto shown_at = std::make_shared<clock_type::time_point>();
  // The time is let pass by polling and not by a sleep in the action: the ticks run inside the
  // program's own loop, which a sleep would hold up together with the drawing it waits for.
  steps.push_back({"the dialog drawn", [shown_at] { *shown_at = clock_type::now(); },
                   [shown_at] {
                     XSync(mt::display(), False);
                     return clock_type::now() - *shown_at > std::chrono::milliseconds(400);
                   },
                   2.0});
  steps.push_back({"screenshot of the orientation conditions",
                   [] { save_screenshot(mt::dialog_shell(tessaryne::dlg_orient_compare), "desktop_orientation_conditions.png"); },
                   nullptr});
  steps.push_back({"Cancel closes it", [] { click(mt::field_widget(tessaryne::dlg_orient_compare, 2)); },
                   [] { return !kit::state().dialogs.count(tessaryne::dlg_orient_compare); }});
  // Compared exactly, without a tolerance: nothing should have recalculated the matrix, so all
  // nine elements must equal their copy.
  steps.push_back({"the orientation is unchanged", nullptr, [ub_before] {
                     for (int k = 0; k < 9; ++k)
                       if (tessaryne::current_ub.m.a[k] != ub_before->a[k]) return false;
                     return true;
                   },
                   1.0});
  // A peak search from its menu: the count in the status bar, the markers
  // on the image in a colour that shows on the black default scheme.
  auto before_search = std::make_shared<kit::raster>();
  steps.push_back({"clear the marked peaks",
                   [before_search] {
                     // Wipes the five marks set by hand, so that the count reported later comes
                     // from the search alone.
                     for (int32_t r = 1; r <= image_rows; ++r)
                       for (int32_t c = 1; c <= image_cols; ++c) tessaryne::mask2d(r, c, 1) = 0;
                     tessaryne::putpaint();
                   },
                   [before_search] {
                     // The picture without markers is the baseline for the step that counts
                     // changed pixels, so the repaint has to be finished before it is captured.
                     mt::settle();
                     return mt::capture(mt::canvas(0), *before_search);
                   }});
  // The window lies over the image, where F5 would reach it rather than the
  // main window: closed from its menu item.
  steps.push_back({"open Windows", [] { click(mt::menu_item(0, 40145)); },
                   [] { return on_screen(mt::menu_item(0, tessaryne::cmd_orienting_angles)); }});
  steps.push_back({"the menu item closes the orienting angles",
                   [] { click(mt::menu_item(0, tessaryne::cmd_orienting_angles)); },
                   [] { return !kit::state().dialogs.count(dlg_orient); }});
  steps.push_back({"open Peaks Tools", [] { click(mt::menu_item(0, 40014)); },
                   [] { return on_screen(mt::menu_item(0, 40001)); }});
  steps.push_back({"choose the peak search", [] { click(mt::menu_item(0, 40001)); },
                   [] { return on_screen(mt::dialog_shell(tessaryne::dlg_peak_finding)); }});
  // The spots of the test image are a few pixels across: a radius of 4.
  steps.push_back({"type the peak radius and OK",
                   [] {
                     retype(mt::field_widget(tessaryne::dlg_peak_finding, 1002), "4");
                     click(mt::field_widget(tessaryne::dlg_peak_finding, kit::button_ok));
                   },
                   [] {
                     // Both are needed: the dialog closing shows that OK was taken, the text that
                     // the search has ended. Only the start of the text is compared, so more may
                     // follow it.
                     return !kit::state().dialogs.count(tessaryne::dlg_peak_finding) &&
                            kit_test::label_of(mt::status_part(0, 1)).starts_with("5 peaks found in image 1");
                   },
                   20.0});
  steps.push_back({"the markers drawn",
                   nullptr,
                   [before_search, &why] {
                     mt::settle();
                     kit::raster after;
                     // The pictures are compared by index, which makes sense only when both have
                     // the same size.
                     if (!mt::capture(mt::canvas(0), after) || after.width != before_search->width ||
                         after.height != before_search->height)
                       return false;
                     // The markers are the pixels that changed, in colours the
                     // picture did not have before.
                     std::size_t marked = 0;
                     // Adds 1 for each pixel that differs. The mask drops the top byte, which is
                     // not part of the colour.
                     for (std::size_t i = 0; i < after.pixels.size(); ++i)
                       marked += (after.pixels[i] & 0xFFFFFFu) != (before_search->pixels[i] & 0xFFFFFFu);
                     // More than 100 changed pixels are asked of five markers, about 20 for each,
                     // so a few stray pixels do not pass for markers.
                     why = marked > 100 ? "" : "the peak search drew " + std::to_string(marked) + " pixels";
                     return marked > 100;
                   },
                   5.0});
  steps.push_back({"screenshot of the peak markers", [] { save_screenshot(mt::window_shell(0), "desktop_peaks.png"); },
                   nullptr});
  // The 3D view of the area shown: the surface fills its window, and a drag
  // turns it.
  auto model_before = std::make_shared<kit::raster>();
  steps.push_back({"open Image Tools", [] { click(mt::menu_item(0, 40005)); },
                   [] { return on_screen(mt::menu_item(0, 40023)); }});
  // Tests the window number before using it: while it is 0, canvas() would return the main
  // window's drawing area, which is already on screen.
  steps.push_back({"choose the 3D view", [] { click(mt::menu_item(0, 40023)); },
                   [] { return tessaryne::iwin_gl != 0 && on_screen(mt::canvas(tessaryne::iwin_gl)); }, 20.0});
  steps.push_back({"screenshot of the 3D view",
                   [] {
                     mt::settle();
                     save_screenshot(mt::window_shell(tessaryne::iwin_gl), "desktop_3d.png");
                   },
                   nullptr});
  steps.push_back({"the surface fills its window", nullptr,
                   [model_before, &why] {
                     mt::settle();
                     // Each poll overwrites the picture, so the one kept is the one that passed;
                     // the drag step compares against it.
                     if (!mt::capture(mt::canvas(tessaryne::iwin_gl), *model_before)) return false;
                     const bool ok = drawn_over_most_of(*model_before, why);
                     if (ok) why.clear();
                     return ok;
                   },
                   5.0});
  auto turned_from = std::make_shared<float>();
  steps.push_back({"a drag turns the surface",
                   [turned_from] {
                     *turned_from = tessaryne::obsangrot;
                     // Sent as ten moves of 12 and 4 pixels. Both distances divide by ten, so the
                     // integer division in drag() loses nothing.
                     drag(mt::canvas(tessaryne::iwin_gl), 120, 40);
                   },
                   [turned_from, model_before] {
                     // The angle is tested first because it costs little; the window is captured
                     // only once the angle has changed by 5 or more. The picture must then differ
                     // too, which shows that the turn was also drawn.
                     if (std::abs(tessaryne::obsangrot - *turned_from) < 5.0f) return false;
                     mt::settle();
                     kit::raster now;
                     return mt::capture(mt::canvas(tessaryne::iwin_gl), now) && now.pixels != model_before->pixels;
                   }});
  steps.push_back({"screenshot of the turned 3D view",
                   [] { save_screenshot(mt::window_shell(tessaryne::iwin_gl), "desktop_3d_turned.png"); }, nullptr});
  steps.push_back({"closing the 3D view", [] { kit::user_close_window(tessaryne::iwin_gl); },
                   [] { return !mt::canvas(tessaryne::iwin_gl); }});
  // Shows that the main window answers again once the 3D view is gone. The menu is left open for
  // the next step to close.
  steps.push_back({"a menu still opens", [] { click(mt::menu_item(0, 40111)); },
                   [] { return on_screen(mt::menu_item(0, tessaryne::cmd_open)); }});
  // The last two steps end the run: Escape closes the menu, the close box
  // asks the question and Yes ends the program.
  steps.push_back({"ask to quit",
                   [] {
                     key(XK_Escape);
                     // After a failed step the 3D view may still run its own
                     // loop, which takes the main window's messages too: it
                     // goes first, and the next try asks again.
                     if (tessaryne::iwin_gl != 0 && mt::canvas(tessaryne::iwin_gl))
                       kit::user_close_window(tessaryne::iwin_gl);
                     else
                       kit::user_close_window(0);
                   },
                   [] { return mt::common_dialog() && on_screen(XtParent(mt::common_dialog())); }});
  // Must stay last. It has no condition, so the script counts as completed once the click is sent;
  // run_program then checks that the program returns 0.
  steps.push_back(
      {"answer Yes", [] { click(XmMessageBoxGetChild(mt::common_dialog(), XmDIALOG_OK_BUTTON)); }, nullptr});

  // The script is a temporary that lives until the run is over; its destructor joins the watchdog
  // thread before the objects above are destroyed.
  script(std::move(steps), why).run_program();
  // Not empty only when a step that explains itself never passed.
  if (!why.empty()) ADD_FAILURE() << why;
}

}  // namespace

// tests/app/main/window_xvfb_test.cpp: what a person meets in the window of
// the whole program on the desktop backend, through real X events: the file
// chooser's size, the job opening on its first image with the title saying
// so, the nodal spot marked by a click (zoomed and not) after the command
// said how, File > New cancelled at each of its five boxes, Escape, a job
// opened again in a window the user sized with a tool window open, and the
// Close button of the laboratory-rotations window.
#include "tests/app/main/desktop_script.hpp"  // first: GoogleTest before the X headers and their macros
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/FileSB.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/app_commands.hpp"
#include "app/resources/resources.hpp"
#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "dialogs/menu_greying.hpp"
#include "dialogs/orientation_dialogs.hpp"
#include "kit/input.hpp"
#include "kit/model.hpp"
#include "kit/motif/backend.hpp"
#include "kit/os.hpp"
#include "peaks/peak_types.hpp"
#include "view/main_window.hpp"

namespace {

using namespace desktop_test;

// The names are long because the chooser is checked for cutting them: short ones would fit a
// narrow list and prove nothing.
const char* const series_folder = "second_series_of_the_nickel_crystal_on_the_cryostat";
const char* const job_name = "nickel_at_ten_kelvin_after_annealing_for_two_hours.kxl";

// Reads a compound-string resource as plain text. A widget without the resource, or with a null
// string, gives an empty text, so callers can search the result without a check.
std::string xm_text(Widget w, const char* resource) {
  XmString s = nullptr;
  XtVaGetValues(w, resource, &s, nullptr);
  char* t = s ? static_cast<char*>(
                  XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL))
              : nullptr;
  std::string out = t ? t : "";
  XtFree(t);
  // Motif hands out a copy of such a string, and the caller has to free it. The strings of a
  // list's XmNitems, read further down, stay the list's own and are not freed.
  if (s) XmStringFree(s);
  return out;
}

// A null list counts as empty, so a step that waits for items just goes on waiting while the list
// is not there.
int item_count(Widget list) {
  int n = 0;
  if (list) XtVaGetValues(list, XmNitemCount, &n, nullptr);
  return n;
}

Widget chooser() {
  std::string what;
  Widget w = mt::common_dialog(&what);
  // Other kinds of common dialog give null, so a step that waits for the file chooser is not
  // satisfied by a different box.
  return what == "file" ? w : nullptr;
}

Dimension width_of(Widget w) {
  // The variable must be a Dimension: XtVaGetValues writes through the pointer with the resource's
  // own size. Without a widget the result is 0, which matches no width the test looks for.
  Dimension d = 0;
  if (w) XtVaGetValues(w, XmNwidth, &d, nullptr);
  return d;
}

// Every item of the chooser's two lists shows whole, and the selection
// field shows the whole path it holds.
bool chooser_shows_whole_names(std::string& why) {
  Widget box = chooser();
  if (!box) return false;
  // An empty answer means that no name is cut; otherwise the answer is kept in why as the report.
  why = mt::name_cut_in_chooser(box);
  return why.empty();
}

// The pointer onto the place of an image pixel (row, column) in the main
// window's drawing area, off by the few screen pixels a hand is off by.
void pointer_to_pixel(int32_t row, int32_t col, int off_x = 2, int off_y = -1) {
  using namespace tessaryne;
  Display* d = mt::display();
  // Scales image coordinates to the drawing area, with rows counted upwards and screen y
  // downwards. With columns 0 to 800 over 1200 screen pixels, column 600 lands at 900; with rows 0
  // to 600 over 900, row 150 lands at 675. The limits are read at the time of the call, so it also
  // works zoomed in.
  const double sx = (col - xmin) / (xmax - xmin) * win_x_siz, sy = (ymax - row) / (ymax - ymin) * win_y_siz;
  Window child = 0;
  int x = 0, y = 0;
  XTranslateCoordinates(d, XtWindow(mt::canvas(0)), DefaultRootWindow(d), static_cast<int>(std::lround(sx)) + off_x,
                        static_cast<int>(std::lround(sy)) + off_y, &x, &y, &child);
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XFlush(d);
}

// Clicks wherever the pointer is, without moving it. Callers place the pointer first, call twice
// for a double click, and pass 3 for the right button.
void click_here(unsigned int button = 1) {
  Display* d = mt::display();
  XTestFakeButtonEvent(d, button, True, CurrentTime);
  XTestFakeButtonEvent(d, button, False, CurrentTime);
  XFlush(d);
}

// Pixels that differ between two captures of one widget.
std::size_t changed(const kit::raster& a, const kit::raster& b) {
  // Captures of different sizes cannot be compared pixel by pixel. They give one more than the
  // pixel count, which is never 0, so they cannot pass as equal.
  if (a.width != b.width || a.height != b.height) return a.pixels.size() + 1;
  std::size_t n = 0;
  // The mask leaves out the top byte, which carries no colour, so a difference there is not taken
  // for a change in the picture.
  for (std::size_t i = 0; i < a.pixels.size(); ++i) n += (a.pixels[i] & 0xFFFFFFu) != (b.pixels[i] & 0xFFFFFFu);
  return n;
}

// The image lies in the drawing area where the view puts it, its pixels
// square: the image's flat background (white, in the test's colour theme)
// fills the area but for the black of what lies beyond the image's edges.
// The main window is raised first: a tool window over it would be captured
// with it.
bool image_rectangle_where_the_view_puts_it(std::string& why) {
  using namespace tessaryne;
  XRaiseWindow(mt::display(), XtWindow(mt::window_shell(0)));
  mt::settle();
  kit::raster r;
  // The expected edges are worked out from the program's view, so the captured area must have the
  // size the view was made for. If it does not, the comparison below would mean nothing.
  if (!mt::capture(mt::canvas(0), r) || r.width != win_x_siz || r.height != win_y_siz) {
    why = "the drawing area is not on screen at the view's size";
    return false;
  }
  // The limits start crossed over, so the first pixel that is not black sets all four. A wholly
  // black area leaves left at the width and right at -1, which the comparison with the wanted
  // edges rejects.
  int left = r.width, right = -1, top = r.height, bottom = -1;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      if (rgb(r, x, y) != 0) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  // Square image pixels: the view is cut to the drawing area's shape.
  const double sx = r.width / (xmax - xmin), sy = r.height / (ymax - ymin);
  // The two scales may differ by one percent. At 1.50 screen pixels per column, 1.51 per row
  // passes and 1.52 does not.
  if (std::abs(sx - sy) > 0.01 * sx) {
    why = "the view stretches the image: " + std::to_string(sx) + " by " + std::to_string(sy) + " screen pixels";
    return false;
  }
  const auto to_x = [&](double col) { return (col - xmin) / (xmax - xmin) * r.width; };
  const auto to_y = [&](double row) { return (ymax - row) / (ymax - ymin) * r.height; };
  // Pixel centres lie on whole numbers from 1, so the image reaches from 0.5 to its size plus 0.5.
  // An edge outside the view is cut to the drawing area: with 800 columns shown from 0.5 to 800.5
  // over 1200 screen pixels, the right edge falls at 1200 and is cut to 1199.
  const double want[4] = {std::max(0.0, to_x(0.5)), std::min(r.width - 1.0, to_x(image_cols + 0.5)),
                          std::max(0.0, to_y(image_rows + 0.5)), std::min(r.height - 1.0, to_y(0.5))};
  // The order left, right, top, bottom must match that of want, as the loop below compares them by
  // index.
  const int got[4] = {left, right, top, bottom};
  why = "the image spans (" + std::to_string(left) + ", " + std::to_string(top) + ") to (" + std::to_string(right) +
        ", " + std::to_string(bottom) + ") of a " + std::to_string(r.width) + " x " + std::to_string(r.height) +
        " drawing area; the view puts it at (" + std::to_string(want[0]) + ", " + std::to_string(want[2]) + ") to (" +
        std::to_string(want[1]) + ", " + std::to_string(want[3]) + ")";
  // Each edge may be off by three screen pixels. The report is already in why when an edge fails,
  // and is cleared when all four agree.
  for (int k = 0; k < 4; ++k)
    if (std::abs(got[k] - want[k]) > 3.0) return false;
  why.clear();
  return true;
}

// What File > New must leave as it was.
struct job_seen {
  vorx::vec3f lengths{};
  std::string group, detector;
  float dist = 0;
  int32_t np_h = 0, np_v = 0, nrow = 0, ncol = 0, n_img = 0, img_n = 0;
  bool img_opn = false, cell_loaded = false;
  static job_seen now() {
    namespace t = tessaryne;
    // The values are matched to the members by position, so this list has to keep the order of the
    // declarations above.
    return {t::cell.lengths, t::spg.hm_symbol, t::lauediff.det_type, t::lauediff.dist, t::lauediff.np_h,
            t::lauediff.np_v, t::nrow, t::ncol, t::n_img, t::img_n, t::img_opn, t::cell_loaded};
  }
  // Compares every member, the floats exactly, which suits values that should not have been
  // touched. A member added above must also be filled in now(); otherwise it keeps its default on
  // both sides and a change goes unseen.
  bool operator==(const job_seen&) const = default;
};

// One session in which each part starts from what the last one left: the job opened through the
// chooser is marked, zoomed, kept through five cancelled File > New runs and at last opened again.
// Steps cannot be reordered without checking what the later ones rely on.
TEST(DesktopWindow, AsAPersonMeetsIt) {
  const desktop_folder folder("desktop_window");
  const std::filesystem::path& dir = folder.path();
  std::filesystem::create_directories(dir / series_folder);
  // The job is moved under its long name but stays in the same folder, next to the images written
  // with it.
  std::filesystem::rename(write_job(dir / series_folder, 2), dir / series_folder / job_name);

  if (const std::string cannot = start_on_the_desktop(); !cannot.empty()) GTEST_SKIP() << cannot;
  // The flat background is the images' lowest count, drawn at the bottom of
  // the colour scale: Inverted HEAT draws it white, apart from the black
  // beyond the image's edges.
  kit::IOsRegistryPut(tessaryne::settings_key, 6, "ColorTheme");

  std::string why;
  std::vector<step> steps;
  // Used for both openings of the job. It asks for the chooser to be gone as well, since an image
  // can be on screen while the chooser still covers it.
  auto job_open = [] {
    return tessaryne::img_opn && tessaryne::n_img == 2 && on_screen(mt::canvas(0)) && !chooser();
  };
  auto shot = [&](const char* what, std::function<Widget()> widget, const char* file) {
    steps.push_back({std::string("screenshot of ") + what,
                     [widget, file] {
                       mt::settle();
                       save_screenshot(widget(), file);
                     },
                     nullptr});
  };
  auto answer_box_ok = [&](const char* what) {
    steps.push_back({std::string("OK to ") + what,
                     [] { click(XmMessageBoxGetChild(message_box(), XmDIALOG_OK_BUTTON)); },
                     [] { return !message_box(); }});
  };

  steps.push_back({"the main window", nullptr, [] { return on_screen(mt::canvas(0)); }});

  // ---- the chooser: whole names at once, and the size the user gives it
  choose(steps, "File > Open", {40111}, tessaryne::cmd_open);
  // The chooser can be on screen before its lists are filled, so the step also waits for a first
  // entry in the folder list.
  steps.push_back({"the chooser lists the folder", nullptr, [] {
                     Widget box = chooser();
                     return box && on_screen(XtParent(box)) &&
                            item_count(XmFileSelectionBoxGetChild(box, XmDIALOG_DIR_LIST)) > 0;
                   }});
  steps.push_back({"the chooser shows whole names and paths", nullptr,
                   [&why] {
                     mt::settle();
                     return chooser_shows_whole_names(why);
                   },
                   3.0});
  shot("the chooser as it opens", [] { return XtParent(chooser()); }, "window_chooser_opened.png");
  auto shell_width = std::make_shared<Dimension>();
  steps.push_back({"the user widens the chooser",
                   [] {
                     // The resize goes to the chooser's shell, the parent of the box itself, as
                     // when a user pulls at the window. The later steps expect the same 1000.
                     XResizeWindow(mt::display(), XtWindow(XtParent(chooser())), 1000, 640);
                     XFlush(mt::display());
                   },
                   [] { return width_of(XtParent(chooser())) == 1000; }});
  steps.push_back({"double-click the series' folder",
                   [] {
                     Widget list = XmFileSelectionBoxGetChild(chooser(), XmDIALOG_DIR_LIST);
                     XmStringTable items = nullptr;
                     int count = 0;
                     XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, nullptr);
                     // Motif counts list positions from 1, so 0 is free to mean not found and also
                     // keeps the loop going.
                     int pos = 0;
                     for (int i = 0; i < count && pos == 0; ++i) {
                       char* t = static_cast<char*>(XmStringUnparse(items[i], nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT,
                                                                    nullptr, 0, XmOUTPUT_ALL));
                       // A search within the text, because an entry may show the whole path and
                       // not just the folder's name.
                       if (t && std::strstr(t, series_folder)) pos = i + 1;
                       XtFree(t);
                     }
                     Position x = 0, y = 0;
                     Dimension w = 0, h = 0;
                     // XmListPosToBounds also fails for an entry that is scrolled out of sight.
                     // The action then clicks nothing, and the step fails on its condition rather
                     // than on a click in the wrong place.
                     if (pos == 0 || !XmListPosToBounds(list, pos, &x, &y, &w, &h)) return;
                     Display* d = mt::display();
                     Window child = 0;
                     int rx = 0, ry = 0;
                     XTranslateCoordinates(d, XtWindow(list), DefaultRootWindow(d), x + 20, y + h / 2, &rx, &ry,
                                           &child);
                     XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
                     // The two clicks follow each other without a delay, which keeps them within
                     // the time allowed for a double click.
                     click_here();
                     click_here();
                   },
                   [] {
                     Widget box = chooser();
                     return box && xm_text(box, XmNdirectory).find(series_folder) != std::string::npos &&
                            item_count(XmFileSelectionBoxGetChild(box, XmDIALOG_LIST)) > 0;
                   }});
  auto since = std::make_shared<clock_type::time_point>();
  steps.push_back({"the chooser keeps the width the user gave it", [since] { *since = clock_type::now(); },
                   [since, shell_width] {
                     *shell_width = width_of(XtParent(chooser()));
                     // The width is judged only after half a second. Right after the folder
                     // changes it could still be the old one, with a new layout of the longer
                     // names yet to come.
                     return clock_type::now() - *since > std::chrono::milliseconds(500) && *shell_width == 1000;
                   },
                   3.0});
  steps.push_back({"the names in the series' folder show whole", nullptr,
                   [&why] {
                     mt::settle();
                     return chooser_shows_whole_names(why);
                   },
                   3.0});
  shot("the chooser in the series' folder", [] { return XtParent(chooser()); }, "window_chooser_folder.png");
  steps.push_back({"choose the job and OK",
                   [] {
                     Widget box = chooser();
                     Widget text = XmFileSelectionBoxGetChild(box, XmDIALOG_TEXT);
                     click(text);
                     key(XK_End);
                     // The directory already ends in a slash, so the name is simply appended. The
                     // joined string is a temporary that lives until the call ends, which is
                     // enough because the field copies it; the cast is there for Motif's non-const
                     // parameter.
                     XmTextFieldSetString(text, const_cast<char*>((xm_text(box, XmNdirectory) + job_name).c_str()));
                     click(XmFileSelectionBoxGetChild(box, XmDIALOG_OK_BUTTON));
                   },
                   job_open, 20.0});
  steps.push_back({"the job opens on its first image, and the title says so", nullptr,
                   [&why] {
                     Widget shell = mt::window_shell(0);
                     // The title returned here belongs to the shell and must not be freed, unlike
                     // the strings xm_text reads.
                     char* title = nullptr;
                     XtVaGetValues(shell, XmNtitle, &title, nullptr);
                     const std::string t = title ? title : "";
                     why = "image " + std::to_string(tessaryne::img_n) + " shown, title \"" + t + "\"";
                     return tessaryne::img_n == 1 && t == "Tessaryne - image 1 of 2: spots.tif";
                   },
                   3.0});
  shot("the job's first image", [] { return mt::window_shell(0); }, "window_first_image.png");
  choose(steps, "File > Open again", {40111}, tessaryne::cmd_open);
  // At least that width: it grows further only where the job's own path,
  // proposed in the selection, needs more.
  steps.push_back({"the chooser opens at the width given before", nullptr,
                   [&why] {
                     // The action is null and the chooser may not be up yet, so the condition
                     // returns early until it is. The calls after this line need a chooser.
                     if (!chooser() || !on_screen(XtParent(chooser()))) return false;
                     mt::settle();
                     why = "the chooser is " + std::to_string(width_of(XtParent(chooser()))) + " wide";
                     return width_of(XtParent(chooser())) >= 1000 && chooser_shows_whole_names(why);
                   }});
  shot("the chooser opened again", [] { return XtParent(chooser()); }, "window_chooser_again.png");
  steps.push_back({"Cancel the chooser",
                   [] { click(XmFileSelectionBoxGetChild(chooser(), XmDIALOG_CANCEL_BUTTON)); },
                   [] { return !chooser(); }});

  // ---- the nodal spot: the command says how to mark one; a click marks it
  // The peaks a search found, none marked as a nodal spot.
  steps.push_back({"peaks on the image",
                   [] {
                     // Peaks are entered straight into the mask, row before column, instead of
                     // running a search. The flag, the menus and the picture are then brought into
                     // line by the three calls that follow, so the nodal command can be chosen.
                     for (const auto& s : job_spots) tessaryne::mask2d(s[0], s[1], 1) = tessaryne::mask_peak;
                     tessaryne::peaks_found = true;
                     tessaryne::check_grayed();
                     tessaryne::putpaint();
                   },
                   nullptr});
  // The two numbers in braces are the menus opened one after the other, and the last is the item
  // chosen in the second of them.
  choose(steps, "Stepwise rotating around nodals", {40015, 40024}, 40030);
  steps.push_back({"the command says a nodal spot must be marked, and how", nullptr,
                   [] {
                     Widget box = message_box();
                     return box && on_screen(XtParent(box)) &&
                            xm_text(box, XmNmessageString).find("Mouse Clicking (On/Off)") != std::string::npos;
                   }});
  shot("the nodal message", [] { return XtParent(message_box()); }, "window_nodal_message.png");
  answer_box_ok("the nodal message");
  // The orienting window the command opened lies over the image: the user
  // moves it aside.
  steps.push_back({"move the orienting window aside",
                   [] {
                     XMoveWindow(mt::display(), XtWindow(mt::dialog_shell(106)), 1050, 950);
                     XFlush(mt::display());
                   },
                   [] {
                     XWindowAttributes a{};
                     // Asks the X server for the position, so the step passes only when the move
                     // has really been made. With no window manager the shell's parent is the root
                     // window, and x is the place on the screen.
                     XGetWindowAttributes(mt::display(), XtWindow(mt::dialog_shell(106)), &a);
                     return a.x == 1050;
                   }});
  // A click marks a spot only in this mode, so the step waits for the mode itself and not just for
  // the button to have been pressed.
  steps.push_back({"Mouse Clicking on, from the tool bar", [] { click(mt::tool_button(0, 40127)); },
                   [] { return tessaryne::mouse_function == 2; }});
  auto before_mark = std::make_shared<kit::raster>();
  steps.push_back({"click a peak of the whole image",
                   [before_mark] {
                     mt::settle();
                     // Taken before the click, so that the next step can count what the mark alone
                     // adds to the picture.
                     mt::capture(mt::canvas(0), *before_mark);
                     // The pointer lands 2 to the right of and 1 above the peak, yet the condition
                     // expects the mark exactly at (300, 600). The click therefore has to find the
                     // peak near it.
                     pointer_to_pixel(300, 600);
                     click_here();
                   },
                   [] { return tessaryne::mask2d(300, 600, 1) == tessaryne::mask_selected; }});
  steps.push_back({"the mark is drawn", nullptr,
                   [before_mark, &why] {
                     mt::settle();
                     kit::raster now;
                     // A failed capture counts as no change, so it fails the step and cannot be
                     // taken for a drawn mark.
                     const std::size_t n = mt::capture(mt::canvas(0), now) ? changed(*before_mark, now) : 0;
                     why = "the mark changed " + std::to_string(n) + " pixels";
                     return n > 20;
                   },
                   3.0});
  shot("the marked spot", [] { return mt::window_shell(0); }, "window_nodal_marked.png");
  steps.push_back({"zoom in with the keypad's +",
                   [] {
                     pointer_to(mt::canvas(0));
                     key(XK_KP_Add);
                   },
                   [] { return tessaryne::xmax - tessaryne::xmin < 500.0f; }});
  steps.push_back({"click a peak zoomed in",
                   [before_mark] {
                     mt::settle();
                     // The picture is taken anew because the zoom has changed all of it. Compared
                     // with the old one, even a click that drew nothing would seem to leave a
                     // mark.
                     mt::capture(mt::canvas(0), *before_mark);
                     pointer_to_pixel(200, 400, -3, 2);
                     click_here();
                   },
                   [] { return tessaryne::mask2d(200, 400, 1) == tessaryne::mask_selected; }});
  steps.push_back({"the zoomed mark is drawn", nullptr,
                   [before_mark, &why] {
                     mt::settle();
                     kit::raster now;
                     const std::size_t n = mt::capture(mt::canvas(0), now) ? changed(*before_mark, now) : 0;
                     why = "the zoomed mark changed " + std::to_string(n) + " pixels";
                     return n > 50;
                   },
                   3.0});
  shot("the marked spot zoomed in", [] { return mt::window_shell(0); }, "window_nodal_marked_zoomed.png");
  // The same command as before, but with marked spots on the image: now it must open its dialog
  // instead of the message.
  choose(steps, "Stepwise rotating around nodals with a spot marked", {40015, 40024}, 40030);
  steps.push_back(
      {"its dialog opens", nullptr, [] { return on_screen(mt::dialog_shell(tessaryne::dlg_orient_nodals)); }});
  steps.push_back({"Cancel it", [] { click(mt::field_widget(tessaryne::dlg_orient_nodals, kit::button_cancel)); },
                   [] { return !kit::state().dialogs.count(tessaryne::dlg_orient_nodals); }});
  steps.push_back({"the whole image again: right click", [] {
                     pointer_to(mt::canvas(0));
                     click_here(3);
                   },
                   [] { return tessaryne::xmax - tessaryne::xmin > 700.0f; }});

  // ---- File > New, cancelled at each of its five boxes
  auto seen = std::make_shared<job_seen>();
  auto picture = std::make_shared<kit::raster>();
  // The first three boxes are dialogs of the program, listed in the order in which File > New
  // shows them. Boxes 4 and 5 are file choosers and are told apart by their titles.
  const int32_t new_boxes[3] = {112, 109, 101};
  // Each run goes one box further. With cancel_at = 3, boxes 1 and 2 get OK and box 3 gets Cancel;
  // with 5, the first chooser gets OK and the second is cancelled.
  for (int cancel_at = 1; cancel_at <= 5; ++cancel_at) {
    const std::string run = " (Cancel in box " + std::to_string(cancel_at) + ")";
    // The reference is taken again before each run, into the same two shared objects. A run is
    // thus compared with the state just before it and not with the first run's start.
    steps.push_back({"the job before File > New" + run,
                     [seen, picture] {
                       *seen = job_seen::now();
                       mt::settle();
                       mt::capture(mt::canvas(0), *picture);
                     },
                     nullptr});
    choose(steps, "File > New" + run, {40111}, 40099);
    for (int box = 1; box <= cancel_at; ++box) {
      const bool cancel = box == cancel_at;
      const std::string what = std::string(cancel ? "Cancel" : "OK") + " in box " + std::to_string(box) + run;
      if (box <= 3) {
        const int32_t dlg = new_boxes[box - 1];
        steps.push_back({"box " + std::to_string(box) + " shown" + run, nullptr,
                         [dlg] { return on_screen(mt::dialog_shell(dlg)); }});
        if (cancel_at == 1 && box == 1) shot("the cell box of File > New", [dlg] { return mt::dialog_shell(dlg); },
                                             "window_new_cell.png");
        steps.push_back({what,
                         [dlg, cancel] {
                           click(mt::field_widget(dlg, cancel ? kit::button_cancel : kit::button_ok));
                         },
                         [dlg] { return !kit::state().dialogs.count(dlg); }});
      } else {
        const char* title = box == 4 ? "Save KXL-File" : "Save INF-File";
        steps.push_back({"chooser " + std::string(title) + run, nullptr, [title] {
                           Widget b = chooser();
                           if (!b || !on_screen(XtParent(b))) return false;
                           char* t = nullptr;
                           XtVaGetValues(XtParent(b), XmNtitle, &t, nullptr);
                           return t && std::string(t) == title;
                         }});
        steps.push_back({what,
                         [cancel] {
                           click(XmFileSelectionBoxGetChild(chooser(),
                                                            cancel ? XmDIALOG_CANCEL_BUTTON : XmDIALOG_OK_BUTTON));
                         },
                         [box] {
                           // The first chooser's OK brings the second.
                           Widget b = chooser();
                           if (!b) return true;
                           char* t = nullptr;
                           XtVaGetValues(XtParent(b), XmNtitle, &t, nullptr);
                           // After OK in box 4 the second chooser may be up before the script ever
                           // sees none, so its title counts as well. If a Cancel there brought it
                           // up by mistake, this condition would pass, but the step for no further
                           // box would not.
                           return box == 4 && t && std::string(t) == "Save INF-File";
                         }});
      }
    }
    steps.push_back({"no further box" + run, nullptr,
                     [] {
                       for (int32_t d : {112, 109, 101})
                         if (kit::state().dialogs.count(d)) return false;
                       return !mt::common_dialog();
                     },
                     2.0});
    // The job's values are compared first, then the picture pixel by pixel. A failed capture
    // counts as one changed pixel, so it cannot pass for an unchanged image.
    steps.push_back({"the job and its image as they were" + run, nullptr,
                     [seen, picture, &why] {
                       if (!(job_seen::now() == *seen)) {
                         why = "the job changed";
                         return false;
                       }
                       mt::settle();
                       kit::raster now;
                       const std::size_t n = mt::capture(mt::canvas(0), now) ? changed(*picture, now) : 1;
                       why = n ? "the picture changed in " + std::to_string(n) + " pixels" : "";
                       return n == 0;
                     },
                     3.0});
  }
  // The names are relative, so the check is on the working directory. It matters most for the
  // fifth run, where the first chooser was answered with OK and only the second was cancelled:
  // even then nothing may have been written.
  steps.push_back({"no files written by the cancelled chains", nullptr,
                   [] { return !std::filesystem::exists("My_Kxl.kxl") && !std::filesystem::exists("MyLaueInst.inf"); },
                   1.0});
  shot("the image after the cancelled File > New", [] { return mt::window_shell(0); }, "window_after_new.png");

  // ---- Escape: the window and the image drawn over it agree
  steps.push_back({"Escape puts the window to its size",
                   [] {
                     pointer_to(mt::canvas(0));
                     key(XK_Escape);
                   },
                   [] { return kit::WInfoWindow(kit::info_window_width) == 1200; }});
  // The window's new width alone does not show that the image was laid out for it. This step
  // compares the drawn edges with the view after the change.
  steps.push_back({"the image drawn where the view puts it", nullptr,
                   [&why] {
                     mt::settle();
                     return image_rectangle_where_the_view_puts_it(why);
                   },
                   5.0});
  shot("the window after Escape", [] { return mt::window_shell(0); }, "window_escape.png");

  // ---- a job opened again keeps the window's size and the tool windows
  steps.push_back({"F3 opens the real-time zoom",
                   [] {
                     pointer_to(mt::canvas(0));
                     key(XK_F3);
                   },
                   [] { return on_screen(mt::dialog_shell(102)); }});
  auto size_before = std::make_shared<std::pair<int32_t, int32_t>>();
  // Recorded just before the job is opened again and after Escape has set the size, so the
  // comparison is with the window the user had at that moment.
  steps.push_back({"the window's size before", [size_before] {
                     *size_before = {kit::WInfoWindow(kit::info_window_width),
                                     kit::WInfoWindow(kit::info_window_height)};
                   },
                   nullptr});
  // The job opened through the chooser is expected as the first recent item, so this also relies
  // on the program having entered it there.
  choose(steps, "the job in the File menu", {40111}, tessaryne::cmd_recent_first);
  steps.push_back({"the job open again", nullptr, job_open, 20.0});
  steps.push_back({"the same size, the real-time zoom open again", nullptr,
                   [size_before, &why] {
                     const std::pair<int32_t, int32_t> now{kit::WInfoWindow(kit::info_window_width),
                                                           kit::WInfoWindow(kit::info_window_height)};
                     why = "the window is " + std::to_string(now.first) + " x " + std::to_string(now.second);
                     return now == *size_before && on_screen(mt::dialog_shell(102)) && on_screen(mt::canvas(0));
                   },
                   5.0});
  // The size may be kept while the image is drawn for a different one. Checking the edges again
  // catches a picture that no longer fits the window.
  steps.push_back({"the image drawn over the window it kept", nullptr,
                   [&why] {
                     mt::settle();
                     return image_rectangle_where_the_view_puts_it(why);
                   },
                   5.0});
  shot("the job opened again", [] { return mt::window_shell(0); }, "window_reopened.png");

  // ---- the laboratory rotations have a Close button of their own
  choose(steps, "Simulation of Laboratory Rotations", {40015}, 40157);
  steps.push_back({"the window is shown", nullptr, [] { return on_screen(mt::dialog_shell(104)); }});
  shot("the laboratory rotations", [] { return mt::dialog_shell(104); }, "window_laboratory.png");
  // The Close button is found under the id of a Cancel button, and the window must then be gone
  // from the kit's list of open dialogs.
  steps.push_back({"its Close button closes it", [] { click(mt::field_widget(104, kit::button_cancel)); },
                   [] { return !kit::state().dialogs.count(104); }});

  steps.push_back({"ask to quit",
                   [] {
                     // After a failed step a chooser or a box may still be up.
                     if (Widget b = chooser()) click(XmFileSelectionBoxGetChild(b, XmDIALOG_CANCEL_BUTTON));
                     if (Widget b = message_box()) click(XmMessageBoxGetChild(b, XmDIALOG_OK_BUTTON));
                     kit::user_close_window(0);
                   },
                   [] { return message_box() && on_screen(XtParent(message_box())); }});
  steps.push_back({"answer Yes", [] { click(XmMessageBoxGetChild(message_box(), XmDIALOG_OK_BUTTON)); }, nullptr});

  script(std::move(steps), why).run_program();
}

}  // namespace

// tests/app/main/tools_xvfb_test.cpp: the window's menus and tool windows
// as a person meets them on the desktop backend, through real X events: the
// recent jobs in the File menu at start-up (two and three stored, none
// elsewhere, each opening its job), the step zoom pressed far in and back
// out, the tool windows coming back where they were put when a job is
// opened again, and Escape and Return on the windows that took neither.
#include "tests/app/main/desktop_script.hpp"  // first: GoogleTest before the X headers and their macros
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/MessageB.h>
#include <Xm/Xm.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/app_commands.hpp"
#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "dialogs/orient_window.hpp"
#include "dialogs/stereo_window.hpp"
#include "dialogs/tool_windows.hpp"
#include "kit/input.hpp"
#include "kit/menus.hpp"
#include "kit/model.hpp"
#include "kit/os.hpp"
#include "view/main_window.hpp"
#include "view/realtime_zoom.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace {

using namespace desktop_test;
namespace fs = std::filesystem;

// These numbers are the keys for the windows throughout: mt::dialog_shell finds a window by them,
// kit::state().dialogs holds them while a window is open, and kit::state().dialog_places keeps
// each window's last position under them.
constexpr int32_t dlg_zoom = 102, dlg_orient = 106, dlg_stereo = 117, dlg_info = 154, dlg_about = 144;

// The top-level window's corner on the screen (no window manager: the
// shell's own window).
std::pair<int, int> corner_of(Widget w) {
  Window child = 0;
  // A null or unrealized widget leaves (-1, -1). None of the places the test moves windows to has
  // a negative coordinate, so a missing window compares as misplaced and XtWindow is not asked
  // about it.
  int x = -1, y = -1;
  if (w && XtIsRealized(w))
    XTranslateCoordinates(mt::display(), XtWindow(w), DefaultRootWindow(mt::display()), 0, 0, &x, &y, &child);
  return {x, y};
}

// The pointer into the image near its corner, clear of the tool windows
// that open over the middle of it.
void pointer_to_image_corner() {
  const auto at = corner_of(mt::canvas(0));
  // Screen -1 means the screen the pointer is already on, and the coordinates count from its root
  // window. That is why the canvas corner is translated to the root first.
  XTestFakeMotionEvent(mt::display(), -1, at.first + 30, at.second + 30, CurrentTime);
  // Xlib buffers requests. Without the flush the motion could stay in the client until some later
  // call happened to send it.
  XFlush(mt::display());
}

// "+" as the keyboard gives it: Shift and the key that carries it.
void plus_key() {
  Display* d = mt::display();
  // Key codes depend on the server's keyboard map, so they are looked up from the key symbols. The
  // function relies on plus being the shifted symbol of its key; on a US layout that is the key
  // for the equals sign.
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L), k = XKeysymToKeycode(d, XK_plus);
  XTestFakeKeyEvent(d, shift, True, CurrentTime);
  XTestFakeKeyEvent(d, k, True, CurrentTime);
  XTestFakeKeyEvent(d, k, False, CurrentTime);
  // Shift goes down first and comes up last, so both events of the key carry it. Left down, it
  // would change the meaning of the keys and clicks that later steps send.
  XTestFakeKeyEvent(d, shift, False, CurrentTime);
  XFlush(d);
}

// A snapshot of the program's four global view limits, in image coordinates with x for columns and
// y for rows. The zoom steps compare snapshots to tell whether a key changed the view.
struct view_box {
  float x0, x1, y0, y1;
  static view_box now() { return {tessaryne::xmin, tessaryne::xmax, tessaryne::ymin, tessaryne::ymax}; }
  float width() const { return x1 - x0; }
  bool same(const view_box& o) const {
    // The tolerance is a thousandth of this view's width, and at least 0.001. A view 800 columns
    // wide may differ by 0.8 on each limit, one half a column wide by 0.001. The same tolerance
    // serves the rows.
    const float tol = 1e-3f * std::max(width(), 1.0f);
    return std::abs(x0 - o.x0) < tol && std::abs(x1 - o.x1) < tol && std::abs(y0 - o.y0) < tol &&
           std::abs(y1 - o.y1) < tol;
  }
};

// The step keeps file as a bare pointer until the script runs, long after this call has returned.
// Callers must pass a string literal or something else that lives as long.
void shot_of(std::vector<step>& steps, const char* what, const char* file) {
  steps.push_back({std::string("screenshot of ") + what,
                   [file] {
                     mt::settle();
                     save_screenshot(mt::window_shell(0), file);
                   },
                   nullptr});
}

void answer_yes_to_quit(std::vector<step>& steps) {
  steps.push_back({"ask to quit",
                   [] {
                     // A message box left up by an earlier step is answered first. Otherwise the
                     // condition below could take it for the quit question, and the next step
                     // would press its button instead of Yes.
                     if (Widget b = message_box()) click(XmMessageBoxGetChild(b, XmDIALOG_OK_BUTTON));
                     kit::user_close_window(0);
                   },
                   [] { return message_box() && on_screen(XtParent(message_box())); }});
  // No condition is given: once Yes is pressed there may be no window left to ask about.
  steps.push_back({"answer Yes", [] { click(XmMessageBoxGetChild(message_box(), XmDIALOG_OK_BUTTON)); }, nullptr});
}

// The program started with `stored` jobs in the settings, each of its own
// folder: the File menu lists them all, first stored first, under the
// names of their files; no other menu holds one; choosing the last opens
// it.
void recent_jobs_at_start_up(int stored, const char* picture) {
  // The count is part of the folder's name, so the runs with two and three jobs do not work in the
  // same folder.
  const desktop_folder own("desktop_recent_" + std::to_string(stored));
  const fs::path& dir = own.path();
  std::vector<std::string> jobs;
  for (int k = 1; k <= stored; ++k) {
    const fs::path folder = dir / ("series_" + std::to_string(k));
    fs::create_directories(folder);
    const fs::path job = folder / ("nickel_" + std::to_string(k) + ".kxl");
    // The menu labels are file names without folders, so the jobs need different names to be told
    // apart. The job is renamed within its folder, which leaves whatever write_job put beside it
    // in place.
    fs::rename(write_job(folder, 1), job);
    jobs.push_back(job.string());
  }
  // The settings count from 1 and the vector from 0: for k = 2, jobs[1] goes to LastOpenedFile2.
  // They must be stored before run_program, since the test is about the menu as it stands at
  // start-up.
  for (int k = 1; k <= stored; ++k)
    kit::IOsRegistryPut(tessaryne::settings_key, jobs[static_cast<std::size_t>(k - 1)],
                        "LastOpenedFile" + std::to_string(k), kit::reg_text);
  // GTEST_SKIP returns from the function it stands in, here this helper and not the test. That is
  // enough, because the tests that call it do nothing after the call.
  if (const std::string cannot = start_on_the_desktop(); !cannot.empty()) GTEST_SKIP() << cannot;

  // Conditions hold this string by reference and write into it what they saw, and the script is
  // handed it as well. It has to outlive run_program, so it is declared here and not inside a
  // step.
  std::string why;
  std::vector<step> steps;
  // A step with a null action does nothing itself and waits for its condition. One with a null
  // condition acts and lets the script go on.
  steps.push_back({"the main window", nullptr, [] { return on_screen(mt::canvas(0)); }});
  steps.push_back({"open the File menu", [] { click(mt::menu_item(0, 40111)); },
                   [] { return on_screen(mt::menu_item(0, tessaryne::cmd_open)); }});
  steps.push_back({"the File menu lists the jobs, first stored first", nullptr,
                   [stored, &why] {
                     // The parent of the Open item is the File menu's pane. Comparing each job's
                     // parent with it also rejects a job that sits in a submenu.
                     Widget file_menu = XtParent(mt::menu_item(0, tessaryne::cmd_open));
                     for (int k = 1; k <= stored; ++k) {
                       Widget item = mt::menu_item(0, tessaryne::cmd_recent_first - 1 + k);
                       const std::string want = "nickel_" + std::to_string(k) + ".kxl";
                       // The order of the tests matters: an item that is missing or hidden fails
                       // on on_screen, so XtParent and label_of are not reached for it.
                       if (!on_screen(item) || XtParent(item) != file_menu || kit_test::label_of(item) != want) {
                         why = "item " + std::to_string(k) + " is \"" + (item ? kit_test::label_of(item) : "") +
                               "\", not " + want + " in the File menu";
                         return false;
                       }
                     }
                     // The condition may be asked several times, and an earlier try can have left
                     // a complaint behind. It is dropped once the listed jobs are right.
                     why.clear();
                     // The id just past the last stored job must have no item: with two jobs
                     // stored that is cmd_recent_first + 2, the place of a third.
                     return !mt::menu_item(0, tessaryne::cmd_recent_first + stored);
                   },
                   3.0});
  steps.push_back({"no other menu holds a job", nullptr,
                   [&why] {
                     for (const kit::menu_node& top : kit::state().windows.at(kit::main_window).menu) {
                       if (top.id == 40111) continue;
                       // An explicit stack walks the menu with its submenus to whatever depth they
                       // go. The pointers refer into the kit's own menu tree, which nothing
                       // changes while this condition runs.
                       std::vector<const kit::menu_node*> open{&top};
                       while (!open.empty()) {
                         const kit::menu_node* n = open.back();
                         open.pop_back();
                         for (const kit::menu_node& c : n->children) open.push_back(&c);
                         // All four recent ids are looked for, whatever the number stored. With
                         // two jobs, an item left over for a third or fourth would be found too.
                         if (n->id >= tessaryne::cmd_recent_first && n->id < tessaryne::cmd_recent_first + 4) {
                           why = "the menu " + top.text + " holds the recent item " + std::to_string(n->id);
                           return false;
                         }
                       }
                     }
                     return true;
                   },
                   1.0});
  steps.push_back({"screenshot of the File menu",
                   [picture] {
                     // The menu is still open from the second step, because the steps in between
                     // only read it.
                     mt::settle();
                     save_screenshot(XtParent(mt::menu_item(0, tessaryne::cmd_open)), picture);
                   },
                   nullptr});
  const std::string last = jobs.back();
  // Choosing the last job rather than the first lets the next step see the order change: with
  // three stored, nickel_3.kxl has to move from third place to first.
  steps.push_back({"choose the last job", [stored] { click(mt::menu_item(0, tessaryne::cmd_recent_first - 1 + stored)); },
                   [last] {
                     // The whole path is compared, not just the file name, after trailing blanks
                     // are trimmed from kxl_file. The image must also be on screen, so a job that
                     // merely set its name does not pass.
                     return tessaryne::img_opn && vorx::trim_right(tessaryne::kxl_file) == last &&
                            on_screen(mt::canvas(0));
                   },
                   20.0});
  steps.push_back({"it comes first in the File menu", [] { click(mt::menu_item(0, 40111)); },
                   [stored] {
                     return on_screen(mt::menu_item(0, tessaryne::cmd_recent_first)) &&
                            kit_test::label_of(mt::menu_item(0, tessaryne::cmd_recent_first)) ==
                                "nickel_" + std::to_string(stored) + ".kxl";
                   }});
  // An open Motif menu holds the pointer, so it has to be down before the quit question is
  // answered by a click.
  steps.push_back({"close the menu", [] { key(XK_Escape); }, [] { return !on_screen(mt::menu_item(0, 40017)); }});
  answer_yes_to_quit(steps);
  // Nothing has run before this line: the code above only queues steps. Values they captured by
  // copy, such as the last job's path, were fixed before the program started.
  script(std::move(steps), why).run_program();
}

TEST(DesktopRecent, TwoJobsStoredAtStartUp) { recent_jobs_at_start_up(2, "tools_recent_two.png"); }
TEST(DesktopRecent, ThreeJobsStoredAtStartUp) { recent_jobs_at_start_up(3, "tools_recent_three.png"); }

// One session in which each part builds on the one before. The job is opened and zoomed in and
// out, then four tool windows are opened and moved, the job is opened again to see them return,
// and three of them are closed by Escape. A step moved or removed changes what the later ones
// find.
TEST(DesktopTools, ZoomToolWindowsAndKeysAsAPersonUsesThem) {
  const desktop_folder folder("desktop_tools");
  const std::filesystem::path& dir = folder.path();
  const std::string job = write_job(dir, 2);
  kit::IOsRegistryPut(tessaryne::settings_key, job, "LastOpenedFile1", kit::reg_text);
  if (const std::string cannot = start_on_the_desktop(); !cannot.empty()) GTEST_SKIP() << cannot;

  std::string why;
  std::vector<step> steps;
  // The widget is passed as a function and looked up when the step runs. While the steps are being
  // queued the window does not exist yet.
  const auto shot = [&steps](const char* what, std::function<Widget()> widget, const char* file) {
    steps.push_back({std::string("screenshot of ") + what,
                     [widget, file] {
                       mt::settle();
                       save_screenshot(widget(), file);
                     },
                     nullptr});
  };
  // Used twice. The job is the one stored in the settings, so it is the first recent item on the
  // first use and, with no other job opened in between, on the second as well.
  const auto open_job = [&steps] {
    steps.push_back({"open the File menu", [] { click(mt::menu_item(0, 40111)); },
                     [] { return on_screen(mt::menu_item(0, tessaryne::cmd_recent_first)); }});
    steps.push_back({"choose the job", [] { click(mt::menu_item(0, tessaryne::cmd_recent_first)); },
                     [] { return tessaryne::img_opn && tessaryne::n_img == 2 && on_screen(mt::canvas(0)); }, 20.0});
  };
  steps.push_back({"the main window", nullptr, [] { return on_screen(mt::canvas(0)); }});
  steps.push_back({"Tab enlarges it",
                   [] {
                     // The pointer is moved into the window before the key is pressed. With no
                     // window manager to hand out the focus, the pointer's place decides which
                     // window gets the key; the later key steps do the same.
                     pointer_to(mt::canvas(0));
                     key(XK_Tab);
                   },
                   [] { return kit::WInfoWindow(kit::info_window_width) > 1400; }});
  open_job();

  // ---- "+" far in, "-" as many times back: the view as it was
  auto start = std::make_shared<view_box>();
  auto steps_in = std::make_shared<int>(0);
  steps.push_back({"the whole image", [start] { *start = view_box::now(); }, nullptr});
  for (int k = 1; k <= 26; ++k) {
    // The action and the condition are two lambdas that outlive this turn of the loop, so what
    // they share is on the heap and held by both. Each press has its own pair, while steps_in is
    // common to all presses.
    auto before = std::make_shared<view_box>();
    auto since = std::make_shared<clock_type::time_point>();
    steps.push_back({"+ pressed, time " + std::to_string(k),
                     [before, since] {
                       *before = view_box::now();
                       *since = clock_type::now();
                       pointer_to(mt::canvas(0));
                       plus_key();
                     },
                     [before, since, steps_in] {
                       // A step past a pixel of the image changes nothing.
                       if (!view_box::now().same(*before)) return ++*steps_in, true;
                       // A press that leaves the view unchanged for 400 ms is taken as refused,
                       // and the step passes all the same. Whether the right number was refused is
                       // judged afterwards from steps_in.
                       return clock_type::now() - *since > std::chrono::milliseconds(400);
                     }});
  }
  steps.push_back({"the view is at least a pixel of the image", nullptr,
                   [start, steps_in, &why] {
                     const view_box v = view_box::now();
                     const std::string said = kit_test::label_of(mt::status_part(0, 1));
                     why = std::to_string(*steps_in) + " steps in, the view " + std::to_string(v.width()) +
                           " wide; the status bar says \"" + said + "\"";
                     // At least 8 presses must have worked and at least one must have been
                     // refused. With 12 steps in, 14 of the 26 were refused and the count passes;
                     // 26 steps in would mean the limit was never met.
                     return *steps_in >= 8 && *steps_in < 26 && v.width() >= 1.0f && v.y1 - v.y0 >= 1.0f &&
                            said == "Zoomed in as far as it goes";
                   },
                   1.0});
  shot("the view zoomed in as far as it goes", [] { return mt::window_shell(0); }, "tools_zoomed_in.png");
  // As many "-" as "+" were pressed: the refused "+" do not send the
  // image further out than it started.
  for (int k = 1; k <= 26; ++k) {
    auto before = std::make_shared<view_box>();
    auto since = std::make_shared<clock_type::time_point>();
    steps.push_back({"- pressed, time " + std::to_string(k),
                     [before, since] {
                       *before = view_box::now();
                       *since = clock_type::now();
                       pointer_to(mt::canvas(0));
                       key(XK_minus);
                     },
                     [before, since, steps_in] {
                       // The count runs back down. After 12 steps in, 12 presses bring it to 0 and
                       // the other 14 must change nothing; one that still zoomed out would leave
                       // -1, which the next check rejects.
                       if (!view_box::now().same(*before)) return --*steps_in, true;
                       return clock_type::now() - *since > std::chrono::milliseconds(400);
                     }});
  }
  steps.push_back({"the view as it was, and the status bar says why \"-\" stopped", nullptr,
                   [start, steps_in, &why] {
                     mt::settle();
                     const view_box v = view_box::now();
                     const std::string said = kit_test::label_of(mt::status_part(0, 1));
                     why = "the view spans " + std::to_string(v.x0) + " to " + std::to_string(v.x1) + ", was " +
                           std::to_string(start->x0) + " to " + std::to_string(start->x1) + " (" +
                           std::to_string(*steps_in) + " steps left in); the status bar says \"" + said + "\"";
                     // The check of the picture stands last because it is given why. It is reached
                     // only when the view, the count and the status text are right, so it cannot
                     // overwrite the report on those.
                     return v.same(*start) && *steps_in == 0 && said == "The whole image is shown" &&
                            image_where_the_view_puts_it(why);
                   },
                   3.0});
  shot("the view back out", [] { return mt::window_shell(0); }, "tools_zoomed_back.png");

  // ---- the tool windows, put aside, come back there with the job again
  steps.push_back({"F3 opens the real-time zoom",
                   [] {
                     pointer_to(mt::canvas(0));
                     key(XK_F3);
                   },
                   [] { return on_screen(mt::dialog_shell(dlg_zoom)); }});
  steps.push_back({"F5 opens the orienting angles",
                   [] {
                     pointer_to_image_corner();
                     key(XK_F5);
                   },
                   [] { return on_screen(mt::dialog_shell(dlg_orient)); }});
  choose(steps, "Windows > Stereographic Projection", {40145}, tessaryne::cmd_stereo,
         [] { return on_screen(mt::dialog_shell(dlg_stereo)); });
  choose(steps, "Windows > Information Dialog", {40145}, tessaryne::cmd_information_dialog,
         [] { return on_screen(mt::dialog_shell(dlg_info)); });
  steps.push_back({"the information window opens over the image, below the menus and the tool bar", nullptr,
                   [&why] {
                     // Both corners are in screen coordinates, and the image's corner lies under
                     // the menus and tool bar. With the image at (0, 90), an information window at
                     // (40, 60) would fail on its second coordinate.
                     const auto info = corner_of(mt::dialog_shell(dlg_info)), image = corner_of(mt::canvas(0));
                     why = "the information window is at (" + std::to_string(info.first) + ", " +
                           std::to_string(info.second) + "), the image at (" + std::to_string(image.first) + ", " +
                           std::to_string(image.second) + ")";
                     return info.first >= image.first && info.second >= image.second;
                   },
                   3.0});
  // Screen positions by dialog number. No two are alike, so two windows that came back in each
  // other's place would be noticed.
  const std::map<int32_t, std::pair<int, int>> places = {
      {dlg_zoom, {60, 760}}, {dlg_orient, {700, 820}}, {dlg_stereo, {1200, 240}}, {dlg_info, {90, 300}}};
  for (const auto& [dialog, at] : places) {
    // Named copies for the lambdas to hold, since not every compiler accepts structured bindings
    // in a capture list.
    const int32_t d = dialog;
    const std::pair<int, int> p = at;
    steps.push_back({"move window " + std::to_string(d) + " aside",
                     [d, p] {
                       XMoveWindow(mt::display(), XtWindow(mt::dialog_shell(d)), p.first, p.second);
                       XFlush(mt::display());
                     },
                     [d, p] {
                       // The step waits for the program's own record of the move, not just for X
                       // to have moved the window. Opening the job before the program had noticed
                       // would test nothing.
                       const auto& kept = kit::state().dialog_places;
                       const auto it = kept.find(d);
                       return it != kept.end() && it->second.x == p.first && it->second.y == p.second;
                     }});
  }
  shot("the tool windows put aside", [] { return mt::window_shell(0); }, "tools_put_aside.png");
  open_job();
  steps.push_back({"the tool windows open again where they were put", nullptr,
                   [places, &why] {
                     for (const auto& [d, p] : places) {
                       const auto now = corner_of(mt::dialog_shell(d));
                       // Exact equality is possible because no window manager adds a frame that
                       // would shift the corner. A window that is not shown fails too, even if its
                       // position is right.
                       if (!on_screen(mt::dialog_shell(d)) || now != p) {
                         why = "window " + std::to_string(d) + " is at (" + std::to_string(now.first) + ", " +
                               std::to_string(now.second) + "), was put at (" + std::to_string(p.first) + ", " +
                               std::to_string(p.second) + ")";
                         return false;
                       }
                     }
                     why.clear();
                     return true;
                   },
                   5.0});
  shot("the tool windows after the job opened again", [] { return mt::window_shell(0); }, "tools_job_again.png");

  // ---- Escape and Return close the windows that took neither
  for (const KeySym k : {XK_Return, XK_Escape}) {
    const std::string name = k == XK_Return ? "Return" : "Escape";
    choose(steps, "Help > About", {40082}, 40083, [] { return on_screen(mt::dialog_shell(dlg_about)); });
    // Decided while the steps are queued: About is opened once for each key, but one picture of it
    // is enough.
    if (k == XK_Return) shot("About", [] { return mt::dialog_shell(dlg_about); }, "tools_about.png");
    steps.push_back({name + " closes About",
                     [k] {
                       pointer_to(mt::dialog_shell(dlg_about));
                       key(k);
                     },
                     [] { return !kit::state().dialogs.count(dlg_about); }});
  }
  const std::pair<int32_t, const char*> closed_by_escape[] = {
      {dlg_zoom, "the real-time zoom"}, {dlg_stereo, "the stereographic projection"}, {dlg_orient, "the orienting angles"}};
  for (const auto& [d, what] : closed_by_escape) {
    const int32_t dialog = d;
    steps.push_back({std::string("Escape closes ") + what,
                     [dialog] {
                       // The pointer has to be in the tool window first: over the image, Escape is
                       // a command to the main window and sets its size.
                       pointer_to(mt::dialog_shell(dialog));
                       key(XK_Escape);
                     },
                     [dialog] { return !kit::state().dialogs.count(dialog); }});
  }
  steps.push_back({"their flags and check marks follow", nullptr,
                   [] {
                     // A tool window also leaves traces outside itself, in global flags and menu
                     // check marks. They are checked apart from the dialog being gone, because a
                     // close by key could remove the window and leave them set.
                     return !tessaryne::rt_diag && !tessaryne::view_stereo &&
                            kit::WMenuGetState(tessaryne::cmd_orienting_angles, kit::menu_checked) == 0 &&
                            kit::WMenuGetState(tessaryne::cmd_stereo, kit::menu_checked) == 0;
                   },
                   2.0});
  answer_yes_to_quit(steps);
  script(std::move(steps), why).run_program();
}

// A series whose second image file is gone: its place is kept, crossed
// out in red; with the calculated spots shown on the first image, the
// second gets none of them, and the pointer over it reads that it was not
// read rather than counts or a reflection.
TEST(DesktopUnread, AnImageNotReadGetsNoSpotsAndNoReadOut) {
  const desktop_folder folder("desktop_unread");
  const std::filesystem::path& dir = folder.path();
  const std::string job = write_job(dir, 2);
  // The file is deleted after the job was written, so the job still names two images. The later
  // check for n_img == 2 shows that the missing one keeps its place.
  fs::remove(dir / "spots_2.tif");
  kit::IOsRegistryPut(tessaryne::settings_key, job, "LastOpenedFile1", kit::reg_text);
  if (const std::string cannot = start_on_the_desktop(); !cannot.empty()) GTEST_SKIP() << cannot;

  // Grey pixels brighter than the background: the calculated spots'
  // markers on the default scheme. The main window is raised first: the
  // orienting angles over it would be captured with it.
  const auto grey_marks = [] {
    XRaiseWindow(mt::display(), XtWindow(mt::window_shell(0)));
    mt::settle();
    kit::raster r;
    // The -1 passes neither check below, more than 20 on the first image and exactly 0 on the
    // second. A failed capture therefore cannot be taken for an image without spots.
    if (!mt::capture(mt::canvas(0), r)) return -1;
    int n = 0;
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) {
        const uint32_t c = rgb(r, x, y);
        const uint32_t red = c & 0xFFu, green = c >> 8 & 0xFFu, blue = c >> 16 & 0xFFu;
        // Grey means three equal channels, and above 60 means brighter than the background.
        // 0x808080 counts with 128 in each; 0x303030 has only 48; the pure red 0x0000FF has
        // unequal channels, so the cross adds nothing.
        n += red == green && green == blue && red > 60;
      }
    return n;
  };
  std::string why;
  std::vector<step> steps;
  steps.push_back({"the main window", nullptr, [] { return on_screen(mt::canvas(0)); }});
  steps.push_back({"open the File menu", [] { click(mt::menu_item(0, 40111)); },
                   [] { return on_screen(mt::menu_item(0, tessaryne::cmd_recent_first)); }});
  steps.push_back({"choose the job", [] { click(mt::menu_item(0, tessaryne::cmd_recent_first)); },
                   [] { return message_box() && on_screen(XtParent(message_box())); }, 20.0});
  // The job counts as open only after this box is answered, with both images in the count although
  // one file could not be read.
  steps.push_back({"the box names the image not read, OK",
                   [] { click(XmMessageBoxGetChild(message_box(), XmDIALOG_OK_BUTTON)); },
                   [] { return !message_box() && tessaryne::img_opn && tessaryne::n_img == 2; }, 20.0});
  steps.push_back({"F5 shows the calculated spots",
                   [] {
                     pointer_to_image_corner();
                     key(XK_F5);
                   },
                   [] { return tessaryne::slid_diag && on_screen(mt::dialog_shell(dlg_orient)); }});
  // The command is sent directly, so the first image is shown whichever one the job opened on.
  steps.push_back({"the first image", [] { kit::user_command(0, tessaryne::cmd_first_image); },
                   [] { return tessaryne::img_n == 1; }});
  steps.push_back({"the spots drawn over the image read", nullptr,
                   [grey_marks, &why] {
                     mt::settle();
                     const int n = grey_marks();
                     why = std::to_string(n) + " grey pixels over the first image";
                     return n > 20;
                   },
                   5.0});
  shot_of(steps, "the image read with its spots", "unread_first.png");
  steps.push_back({"cursor right to the image not read",
                   [] {
                     pointer_to_image_corner();
                     key(XK_Right);
                   },
                   [] { return tessaryne::img_n == 2; }});
  steps.push_back({"no spot over its red cross", nullptr,
                   [grey_marks, &why] {
                     mt::settle();
                     const int n = grey_marks();
                     why = std::to_string(n) + " grey pixels over the image not read";
                     return n == 0;
                   },
                   5.0});
  steps.push_back({"the pointer over it reads that it was not read",
                   [] {
                     pointer_to(mt::canvas(0));
                     // A small second move makes sure there is a motion event inside the image,
                     // even if the pointer was already where pointer_to puts it.
                     XTestFakeRelativeMotionEvent(mt::display(), 7, 5, CurrentTime);
                     XFlush(mt::display());
                   },
                   [&why] {
                     why = "the status bar reads \"" + kit_test::label_of(mt::status_part(0, 1)) + "\"";
                     // rfind with position 0 tests how the text begins. What follows the bracket
                     // is left open, so the reason given there may change without breaking the
                     // test.
                     return kit_test::label_of(mt::status_part(0, 1)).rfind("spots_2.tif: NOT READ (", 0) == 0;
                   }});
  shot_of(steps, "the image not read", "unread_second.png");
  answer_yes_to_quit(steps);
  script(std::move(steps), why).run_program();
}

}  // namespace

// tests/app/main/managed_xvfb_test.cpp: the window a person works in all
// day, through real X events, run with and without a window manager
// (openbox): the main window keeps the place and the size the user gave it
// over five jobs opened in turn, its frame measured each time (under the
// window manager the user moves it by its title bar and sizes it by its
// frame's corner first); the text editor shows the file in its one window
// and gives the program back once closed; boxes and windows close on
// Escape, the 3D view on Return too.
#include "tests/app/main/desktop_script.hpp"  // first: GoogleTest before the X headers and their macros
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/FileSB.h>
#include <Xm/MessageB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands/app_commands.hpp"
#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "kit/input.hpp"
#include "kit/model.hpp"
#include "kit/os.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace {

using namespace desktop_test;
namespace fs = std::filesystem;

// Keys into kit::state().dialogs as well as arguments of mt::dialog_shell. The tests below take a
// dialog as closed once its key is gone from that table.
constexpr int32_t dlg_about = 144, dlg_laboratory = 104, dlg_kxl_file = 118;

// Where a top-level window stands as a person sees it: the corner and size
// of its frame (the window itself without a window manager), the window
// inside it and its drawing area.
struct placement {
  // The defaults stand for a window that could not be read. An X window is at least 1 pixel wide,
  // so a placement read from a real window differs from a default one, which settled() relies on.
  int frame_x = -1, frame_y = -1, frame_w = 0, frame_h = 0, window_w = 0, window_h = 0, canvas_w = 0, canvas_h = 0;

  // Reads everything from the X server, not from the toolkit's own records. A window that does not
  // exist yet, or is not realized, leaves the defaults, so conditions may call this while the
  // window is being built anew.
  static placement of(int32_t window) {
    placement p;
    Widget shell = mt::window_shell(window), canvas = mt::canvas(window);
    if (!shell || !XtIsRealized(shell)) return p;
    Display* d = mt::display();
    Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    // XGetGeometry gives a position relative to the parent. A frame is a child of the root window,
    // so its x and y are screen coordinates. The width and height leave out the X border.
    if (XGetGeometry(d, frame_of(XtWindow(shell)), &root, &x, &y, &w, &h, &border, &depth)) {
      p.frame_x = x;
      p.frame_y = y;
      p.frame_w = static_cast<int>(w);
      p.frame_h = static_cast<int>(h);
    }
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, XtWindow(shell), &a)) p.window_w = a.width, p.window_h = a.height;
    // The attributes variable is used again here; the window's own size was copied out of it on
    // the line before. A main window without a realized drawing area keeps 0 x 0 for it.
    if (canvas && XtIsRealized(canvas) && XGetWindowAttributes(d, XtWindow(canvas), &a))
      p.canvas_w = a.width, p.canvas_h = a.height;
    return p;
  }
  // Compares all eight numbers exactly. One pixel of drift in the frame, or a drawing area that
  // shrinks inside an unchanged frame, makes two placements differ.
  bool operator==(const placement&) const = default;
  std::string text() const {
    return "frame " + std::to_string(frame_w) + " x " + std::to_string(frame_h) + " at (" + std::to_string(frame_x) +
           ", " + std::to_string(frame_y) + "), window " + std::to_string(window_w) + " x " +
           std::to_string(window_h) + ", drawing area " + std::to_string(canvas_w) + " x " + std::to_string(canvas_h);
  }
};

// The window is on screen, framed when a window manager runs.
bool framed(int32_t window) {
  // on_screen() is asked first, so that XtWindow() below is taken from a shell that is already up.
  // Under a window manager frame_of() must give another window than the shell's own: while the two
  // are equal, the frame has not been put round it yet.
  Widget shell = mt::window_shell(window);
  if (!on_screen(shell)) return false;
  return !managed_by_a_window_manager() || frame_of(XtWindow(shell)) != XtWindow(shell);
}

// A step that waits until the main window has stood still for 400 ms: a
// window manager places and frames a new window after it is mapped.
void settled(std::vector<step>& steps, const std::string& what) {
  // The condition runs long after this function has returned, and over and over. What it remembers
  // between calls is therefore held by shared pointers that the lambda keeps alive; references to
  // locals would dangle.
  auto last = std::make_shared<placement>();
  // This time is taken when the script is built, not when the step starts. That does no harm: the
  // first real placement differs from the default one in last, and so sets the clock anew.
  auto since = std::make_shared<clock_type::time_point>(clock_type::now());
  steps.push_back({what, nullptr,
                   [last, since] {
                     if (!framed(0)) return false;
                     const placement now = placement::of(0);
                     // Each change starts the 400 ms again. A window seen first at 0 ms and moved
                     // at 300 ms passes a little after 700 ms, not at 400.
                     if (!(now == *last)) {
                       *last = now;
                       *since = clock_type::now();
                       return false;
                     }
                     return clock_type::now() - *since > std::chrono::milliseconds(400);
                   },
                   10.0});
}

// A picture of the whole screen: the frames a window manager draws too.
void screen_shot(std::vector<step>& steps, const char* what, const char* file) {
  // The step's name is copied into a string at once, but file is kept as a bare pointer until the
  // step runs. Pass a string literal, or other text that outlives the script.
  steps.push_back({std::string("screenshot of ") + what,
                   [file] {
                     // Pending X events and redraws are worked off first, so that the picture does
                     // not catch a window half drawn.
                     mt::settle();
                     kit::raster r;
                     // ASSERT_TRUE returns from the enclosing function, here the lambda alone. It
                     // spares write_picture an empty raster; the script's later steps are not cut
                     // off by this return.
                     ASSERT_TRUE(mt::capture_window(DefaultRootWindow(mt::display()), r));
                     // The prefix keeps the pictures of the two runs apart, for example
                     // managed_five_jobs.png and bare_five_jobs.png, so that the second run does
                     // not overwrite those of the first.
                     const std::string name = std::string(managed_by_a_window_manager() ? "managed_" : "bare_") + file;
                     std::string why;
                     EXPECT_TRUE(kit::write_picture(std::string(TESS_BINARY_DIR) + "/" + name, r, why)) << why;
                   },
                   nullptr});
}

void open_recent_job(std::vector<step>& steps, const std::string& what) {
  // Two steps are needed: the entry can be clicked only once the open menu has put it on the
  // screen, which this step's condition waits for.
  steps.push_back({"open the File menu for " + what, [] { click(mt::menu_item(0, 40111)); },
                   [] { return on_screen(mt::menu_item(0, tessaryne::cmd_recent_first)); }});
  // Opening a job builds the window anew: another X window (a widget's
  // memory may be used again).
  auto old_window = std::make_shared<Window>();
  // The old window's id is read in the action, just before the click, and not when the script is
  // built: each of the jobs opened in turn replaces the window left by the one before.
  steps.push_back({"choose " + what,
                   [old_window] {
                     *old_window = XtWindow(mt::window_shell(0));
                     click(mt::menu_item(0, tessaryne::cmd_recent_first));
                   },
                   [old_window] {
                     // The shell is fetched again on every call, as the old widget may be gone. In
                     // between there may be no shell, or one not realized, and the condition is
                     // then simply not met yet. A new X id, an open image and a visible drawing
                     // area together mean that the job is open.
                     Widget shell = mt::window_shell(0);
                     return shell && XtIsRealized(shell) && XtWindow(shell) != *old_window && tessaryne::img_opn &&
                            on_screen(mt::canvas(0));
                   },
                   20.0});
}

// The child window open (the editor's, the 3D view's), or -1.
int32_t child_window() {
  // Gives the first open window in the table's order that is not the main one. The tests have at
  // most one such window open at a time, so the order does not matter to them; a test with two
  // would need to tell them apart.
  for (const auto& [handle, w] : kit::state().windows)
    if (handle != kit::main_window && w.open) return handle;
  return -1;
}

void quit(std::vector<step>& steps) {
  // In a run where every step went well, the lines before the last one find nothing to do. After a
  // failure they clear the way, from the innermost thing that holds the program outwards, so that
  // the main window can be closed.
  steps.push_back({"ask to quit",
                   [] {
                     // After a failed step a box, a dialog or a window that
                     // holds the program may still be up.
                     if (Widget b = message_box()) click(XmMessageBoxGetChild(b, XmDIALOG_OK_BUTTON));
                     if (const int32_t h = child_window(); h > 0) kit::user_close_window(h);
                     // The ids are gathered before a button is pushed, because closing a dialog
                     // takes its entry out of the table; doing that inside the loop over the same
                     // table would spoil the iterator.
                     std::vector<int32_t> shown;
                     for (const auto& [id, d] : kit::state().dialogs)
                       if (d.shown) shown.push_back(id);
                     for (int32_t id : shown) kit::user_push_button(id, kit::button_cancel);
                     kit::user_close_window(0);
                   },
                   [] { return message_box() && on_screen(XtParent(message_box())); }});
  // No condition follows the answer: it ends the program, and there is no window left to look at.
  steps.push_back({"answer Yes", [] { click(XmMessageBoxGetChild(message_box(), XmDIALOG_OK_BUTTON)); }, nullptr});
}

// The program started in a folder of its own with a one-image job as its
// recent file; the folder goes when the run ends.
struct program_folder {
  // The order of these two members matters: members are initialized in the order of their
  // declaration, and job is written into the folder that own has made.
  desktop_folder own;
  std::string job;
  explicit program_folder(const std::string& name) : own(name), job(write_job(own.path(), 1)) {
    // The entry must be in the settings before the program starts, so that the File menu offers
    // the job. Each test therefore makes its program_folder ahead of start_on_the_desktop().
    kit::IOsRegistryPut(tessaryne::settings_key, job, "LastOpenedFile1", kit::reg_text);
  }
};

TEST(DesktopManaged, FiveJobsOpenedKeepTheMainWindowWhereTheUserPutItAtItsSize) {
  program_folder folder("managed_jobs");
  // An empty string means that the desktop is there. Otherwise the text says what is lacking, and
  // the test is skipped, not failed.
  if (const std::string cannot = start_on_the_desktop(); !cannot.empty()) GTEST_SKIP() << cannot;
  // The conditions hold this string by reference and write into it what they last saw. It must
  // outlive the script, which it does, since run_program() is called at the end of this same
  // function.
  std::string why;
  std::vector<step> steps;
  steps.push_back({"the main window", nullptr, [] { return framed(0) && on_screen(mt::canvas(0)); }});
  // The size is looked at only after the window has come to rest; a window manager may still be
  // placing it when it first shows.
  settled(steps, "it settles");
  steps.push_back({"it opens at the size the program asks", nullptr,
                   [&why] {
                     const placement p = placement::of(0);
                     why = p.text();
                     return p.canvas_w == 1000 && p.canvas_h == 500;
                   },
                   3.0});
  // Asked while the script is built, thus after the start on the desktop. Without a window manager
  // there is neither a title bar nor a corner to take hold of, so both drags are left out and the
  // jobs start from the opening size.
  if (managed_by_a_window_manager()) {
    // The hand on the title bar: between the frame's top and the window.
    auto dragged_from = std::make_shared<placement>();
    steps.push_back({"a person drags the window by its title bar",
                     [dragged_from] {
                       Display* d = mt::display();
                       const placement p = placement::of(0);
                       *dragged_from = p;
                       Window child = 0;
                       int wx = 0, wy = 0;
                       // Gives the screen position of the window's own top left corner, inside the
                       // frame. Its wy is the lower edge of the title bar, as p.frame_y is the
                       // upper edge of the frame.
                       XTranslateCoordinates(d, XtWindow(mt::window_shell(0)), DefaultRootWindow(d), 0, 0, &wx, &wy,
                                             &child);
                       // At a hand's pace: the window manager takes the
                       // press before it follows the moves.
                       const auto pause = [d](int ms) {
                         // XSync waits until the server has dealt with the events sent so far, so
                         // the pause counts from then and not from when they were queued. usleep
                         // takes microseconds, hence the factor of 1000.
                         XSync(d, False);
                         usleep(static_cast<useconds_t>(ms) * 1000);
                       };
                       // The pointer goes halfway down the title bar: with a frame at y = 100 and
                       // the window inside it at y = 124, that is y = 112. The -1 means the screen
                       // the pointer is on.
                       XTestFakeMotionEvent(d, -1, p.frame_x + p.frame_w / 3, (p.frame_y + wy) / 2, CurrentTime);
                       // XTest events enter the server as a real mouse's would, so the window
                       // manager sees the press on its own frame and starts a move.
                       XTestFakeButtonEvent(d, 1, True, CurrentTime);
                       pause(60);
                       for (int k = 1; k <= 10; ++k) {
                         // Ten moves of (7, 5) make (70, 50) in all, the very distance the
                         // condition below asks for. Change the one and the other must follow.
                         XTestFakeRelativeMotionEvent(d, 7, 5, CurrentTime);
                         pause(20);
                       }
                       // The button must come up again, or the window would go on following the
                       // pointer and the next click would belong to this drag. The flush sends the
                       // release off without waiting for another request.
                       XTestFakeButtonEvent(d, 1, False, CurrentTime);
                       XFlush(d);
                     },
                     [dragged_from, &why] {
                       const placement p = placement::of(0);
                       why = "the window was at " + dragged_from->text() + ", is at " + p.text();
                       // Two things are checked: the frame moved by exactly (70, 50), and the
                       // toolkit's own record of the main window followed. A record left at the
                       // old place would be wrong for whatever later places the window by it.
                       return p.frame_x == dragged_from->frame_x + 70 && p.frame_y == dragged_from->frame_y + 50 &&
                              kit::state().windows.at(kit::main_window).x == p.frame_x &&
                              kit::state().windows.at(kit::main_window).y == p.frame_y;
                     }});
    settled(steps, "the window stands where it was put");
    // And makes it larger by the grip at the frame's bottom right corner.
    auto resized_from = std::make_shared<placement>();
    steps.push_back({"a person drags the frame's corner",
                     [resized_from] {
                       Display* d = mt::display();
                       const placement p = placement::of(0);
                       *resized_from = p;
                       const auto pause = [d](int ms) {
                         XSync(d, False);
                         usleep(static_cast<useconds_t>(ms) * 1000);
                       };
                       // A point just inside the frame's last corner. A frame at x = 100 and 1002
                       // wide covers 100 to 1101, and the pointer goes to 1099.
                       XTestFakeMotionEvent(d, -1, p.frame_x + p.frame_w - 3, p.frame_y + p.frame_h - 2, CurrentTime);
                       XTestFakeButtonEvent(d, 1, True, CurrentTime);
                       pause(60);
                       for (int k = 1; k <= 10; ++k) {
                         // Ten moves of (10, 6) make (100, 60), so a drawing area of 1000 x 500
                         // becomes 1100 x 560.
                         XTestFakeRelativeMotionEvent(d, 10, 6, CurrentTime);
                         pause(20);
                       }
                       XTestFakeButtonEvent(d, 1, False, CurrentTime);
                       XFlush(d);
                     },
                     [resized_from, &why] {
                       const placement p = placement::of(0);
                       why = "the window was " + resized_from->text() + ", is " + p.text();
                       // The growth is measured on the drawing area, while the frame's top left
                       // corner must not move. The program's own win_x_siz and win_y_siz must have
                       // taken the new size too.
                       return p.canvas_w == resized_from->canvas_w + 100 && p.canvas_h == resized_from->canvas_h + 60 &&
                              p.frame_x == resized_from->frame_x && p.frame_y == resized_from->frame_y &&
                              tessaryne::win_x_siz == p.canvas_w && tessaryne::win_y_siz == p.canvas_h;
                     }});
    settled(steps, "the window stands at the size it was given");
  }
  auto first = std::make_shared<placement>();
  // Read in a step of its own, when the drags are done and the window is at rest. Reading it while
  // the script is built would give the placement before any drag.
  steps.push_back({"where it stands", [first] { *first = placement::of(0); }, nullptr});
  auto seen = std::make_shared<std::string>();
  // The loop only queues steps; nothing is opened here. Each job is compared with the placement
  // before the first one, not with the job before, so a drift of one pixel a time cannot pass
  // unseen.
  for (int k = 1; k <= 5; ++k) {
    const std::string n = std::to_string(k);
    open_recent_job(steps, "the job, time " + n);
    settled(steps, "the window settles, time " + n);
    steps.push_back({"the window where it was and at its size, time " + n, nullptr,
                     [first, seen, &why] {
                       const placement p = placement::of(0);
                       *seen += "\n  " + p.text();
                       // The placements after the earlier jobs are kept in the message as well,
                       // which shows whether the window jumped once or crept a little with each
                       // job.
                       why = "it stood at " + first->text() + "; after each job:" + *seen;
                       return p == *first;
                     },
                     1.0});
  }
  screen_shot(steps, "the window after five jobs", "five_jobs.png");
  // Escape sizes the window for its monitor, 1600 x 1200: a drawing area
  // of 1200 x 800 with its corner at (180, 150); a job opened then keeps
  // that too.
  steps.push_back({"Escape", [] {
                     // The pointer goes over the drawing area before the key: where no window
                     // holds the keyboard focus for itself, X gives a key to the window under the
                     // pointer.
                     pointer_to(mt::canvas(0));
                     key(XK_Escape);
                   },
                   [] { return placement::of(0).canvas_w == 1200; }});
  settled(steps, "the window settles after Escape");
  auto reset = std::make_shared<placement>();
  steps.push_back({"the window where Escape puts it", nullptr,
                   [reset, &why] {
                     *reset = placement::of(0);
                     // The placement kept in reset is the one that met the condition below, since
                     // it is read anew on every call. The job opened next is held against it.
                     why = reset->text();
                     return reset->frame_x == 180 && reset->frame_y == 150 && reset->canvas_w == 1200 &&
                            reset->canvas_h == 800;
                   },
                   2.0});
  open_recent_job(steps, "the job after Escape");
  settled(steps, "the window settles after the job");
  steps.push_back({"the window where Escape put it", nullptr,
                   [reset, &why] {
                     const placement p = placement::of(0);
                     why = "Escape put it at " + reset->text() + "; after the job: " + p.text();
                     // The whole placement is compared, frame and inner window included, not just
                     // the corner and the drawing area checked above.
                     return p == *reset;
                   },
                   1.0});
  quit(steps);
  script(std::move(steps), why).run_program();
}

std::string text_of(Widget text) {
  // XmTextGetString hands over a copy that the caller must free. The text goes into a string first
  // and is freed after; XtFree takes null, so a missing widget gives an empty string.
  char* t = text ? XmTextGetString(text) : nullptr;
  std::string s = t ? t : "";
  XtFree(t);
  return s;
}

// A file that cannot be opened reads as empty text, so the comparison with the expected text fails
// without a special case here.
std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int32_t editor_window() { return child_window(); }

Widget editor_part(const char* name) {
  const int32_t h = editor_window();
  Widget shell = h > 0 ? mt::window_shell(h) : nullptr;
  // A name such as "*text" finds the widget at any depth below the shell, so the tests need not
  // know how the editor nests its parts. With no child window open the result is null.
  return shell ? XtNameToWidget(shell, name) : nullptr;
}

// Top-level windows on screen (frames under a window manager).
int mapped_top_levels() {
  Display* d = mt::display();
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned int n = 0;
  int count = 0;
  // A failed query gives -1, which cannot be taken for a count of windows.
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return -1;
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes a{};
    // Openbox keeps windows of its own (the menus, the check window)
    // unmapped or off-screen; 1 x 1 windows are not a person's.
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && !a.override_redirect &&
        a.width > 1 && a.height > 1)
      ++count;
  }
  // The list belongs to the caller, and Xlib gives null for it when there are no children.
  if (children) XFree(children);
  return count;
}

void choose_the_file_to_edit(std::vector<step>& steps, const fs::path& file) {
  choose(steps, "File > Edit a KXL file", {40111}, 40067, [] {
    // The kind of the box is tested before its widget is used: with no box open, or one of another
    // kind, the && stops before XtParent(). The parent is the shell round the box, the part that
    // is on the screen.
    std::string what;
    Widget w = mt::common_dialog(&what);
    return what == "file" && on_screen(XtParent(w));
  });
  steps.push_back({"type the file's name and OK",
                   [file] {
                     std::string what;
                     Widget box = mt::common_dialog(&what);
                     Widget text = XmFileSelectionBoxGetChild(box, XmDIALOG_TEXT);
                     click(text);
                     // Sets the whole field at once, in place of whatever the box had filled in;
                     // the full path makes the result independent of the folder shown. The cast is
                     // there because Motif's function takes a plain char pointer.
                     XmTextFieldSetString(text, const_cast<char*>(file.c_str()));
                     click(XmFileSelectionBoxGetChild(box, XmDIALOG_OK_BUTTON));
                   },
                   [] { return editor_window() > 0 && on_screen(editor_part("*text")); }});
}

TEST(DesktopManaged, TheEditorShowsTheFileInItsOneWindowAndGivesTheProgramBack) {
  program_folder folder("managed_editor");
  const fs::path file = folder.own.path() / "crystal.kxl";
  const std::string original = "TITLE nickel\nCELL 3.52 3.52 3.52 90 90 90\nSPGR F m -3 m\n";
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the program starts.
  std::ofstream(file, std::ios::binary) << original;
  if (const std::string cannot = start_on_the_desktop(); !cannot.empty()) GTEST_SKIP() << cannot;
  std::string why;
  std::vector<step> steps;
  steps.push_back({"the main window", nullptr, [] { return framed(0) && on_screen(mt::canvas(0)); }});
  settled(steps, "it settles");
  auto before = std::make_shared<int>(0);
  // The count before the editor opens is taken as the base, since a desktop may have top-level
  // windows that are not the program's.
  steps.push_back({"the windows on screen", [before] { *before = mapped_top_levels(); }, nullptr});
  choose_the_file_to_edit(steps, file);
  steps.push_back({"the file shows in one window more, the editor's", nullptr,
                   [before, original, &why] {
                     mt::settle();
                     const int now = mapped_top_levels();
                     why = std::to_string(now) + " windows on screen, " + std::to_string(*before) + " before; " +
                           std::to_string(count_windows("Morvatine Editor")) + " of them the editor's, showing \"" +
                           text_of(editor_part("*text")) + "\"";
                     // One more top-level window and one with the editor's title, together: an
                     // empty extra window beside the editor would make the count 2 more and fail.
                     // The text must match to the last newline.
                     return now == *before + 1 && count_windows("Morvatine Editor") == 1 &&
                            text_of(editor_part("*text")) == original && framed(editor_window());
                   },
                   5.0});
  screen_shot(steps, "the editor", "editor.png");
  steps.push_back({"a person types a line at the end",
                   [] {
                     // The click gives the text the keyboard; Ctrl+End then moves the cursor to
                     // the very end, wherever the click had put it.
                     click(editor_part("*text"));
                     Display* d = mt::display();
                     const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), end = XKeysymToKeycode(d, XK_End);
                     // Ctrl goes down before End and comes up after it, so that End arrives with
                     // the modifier on. A Ctrl left down would turn the letters typed next into
                     // shortcuts.
                     XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
                     XTestFakeKeyEvent(d, end, True, CurrentTime);
                     XTestFakeKeyEvent(d, end, False, CurrentTime);
                     XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
                     // The original ends with a newline, so "atom" stands on a fourth line, itself
                     // without a newline. That is why the later checks compare with original +
                     // "atom".
                     type("atom");
                   },
                   [original] { return text_of(editor_part("*text")) == original + "atom"; }});
  steps.push_back({"Close asks about the change", [] { click(editor_part("*close")); },
                   [] { return message_box() && on_screen(XtParent(message_box())); }});
  steps.push_back({"Escape keeps the editor open with the change",
                   [] {
                     // The pointer goes over the box, not the editor behind it, so that Escape is
                     // the box's. Pressed over the editor it could mean closing the editor.
                     pointer_to(XtParent(message_box()));
                     key(XK_Escape);
                   },
                   [original] {
                     return !message_box() && editor_window() > 0 && text_of(editor_part("*text")) == original + "atom";
                   }});
  // The second Close must ask again: a kept change is still unsaved after the box was dismissed.
  steps.push_back({"Close again, and Yes saves it", [] { click(editor_part("*close")); },
                   [] { return message_box() && on_screen(XtParent(message_box())); }});
  steps.push_back({"answer Yes", [] { click(XmMessageBoxGetChild(message_box(), XmDIALOG_OK_BUTTON)); },
                   [] { return !message_box() && editor_window() < 0 && count_windows("Morvatine Editor") == 0; }});
  // Read from the disk and not from the widget, so this shows that the change was really saved.
  steps.push_back({"the file holds the line typed", nullptr,
                   [file, original] { return file_text(file) == original + "atom"; }, 1.0});
  // The About box answers only if the main window takes commands, which shows that the closed
  // editor no longer holds the program.
  choose(steps, "Help > About, answered", {40082}, 40083, [] { return on_screen(mt::dialog_shell(dlg_about)); });
  steps.push_back({"Escape closes About",
                   [] {
                     pointer_to(mt::dialog_shell(dlg_about));
                     key(XK_Escape);
                   },
                   [] { return !kit::state().dialogs.count(dlg_about); }});
  // Opened again and left unchanged, Escape closes the editor at once.
  choose_the_file_to_edit(steps, file);
  // The text now matches the file, so no question may come up: the condition wants the editor gone
  // and no box in its place.
  steps.push_back({"Escape closes the editor left unchanged",
                   [] {
                     pointer_to(editor_part("*text"));
                     key(XK_Escape);
                   },
                   [] { return editor_window() < 0 && count_windows("Morvatine Editor") == 0 && !message_box(); }});
  // The entry of the opened menu showing on the screen proves that the click on the menu bar was
  // taken.
  steps.push_back({"cursor keys and commands reach the main window again",
                   [] { click(mt::menu_item(0, 40082)); },
                   [] { return on_screen(mt::menu_item(0, 40083)); }});
  steps.push_back({"close the menu", [] { key(XK_Escape); }, [] { return !on_screen(mt::menu_item(0, 40083)); }});
  quit(steps);
  script(std::move(steps), why).run_program();
}

// The 3D view of the image, on screen.
bool view_3d_open() { return count_windows(" OpenGL Laue Images") == 1; }

TEST(DesktopManaged, BoxesAndWindowsCloseOnEscape) {
  program_folder folder("managed_escape");
  if (const std::string cannot = start_on_the_desktop(); !cannot.empty()) GTEST_SKIP() << cannot;
  std::string why;
  std::vector<step> steps;
  steps.push_back({"the main window", nullptr, [] { return framed(0) && on_screen(mt::canvas(0)); }});
  settled(steps, "it settles");
  // The steps on the export, the rotations and the 3D view below work on an open image, so the job
  // comes first.
  open_recent_job(steps, "the job");
  settled(steps, "the window settles");

  // ---- a box with OK alone
  choose(steps, "File > Save", {40111}, 40151, [] { return message_box() && on_screen(XtParent(message_box())); });
  steps.push_back({"Escape closes the box with OK alone",
                   [] {
                     pointer_to(XtParent(message_box()));
                     key(XK_Escape);
                   },
                   [] { return !message_box(); }});
  // ---- Yes and No: Escape says No, and the program goes on
  steps.push_back({"ask to quit", [] { kit::user_close_window(0); },
                   [] { return message_box() && on_screen(XtParent(message_box())); }});
  // The box being gone is not enough, as it would be after a Yes too; the drawing area still on
  // the screen shows that the program goes on.
  steps.push_back({"Escape answers No",
                   [] {
                     pointer_to(XtParent(message_box()));
                     key(XK_Escape);
                   },
                   [] { return !message_box() && on_screen(mt::canvas(0)); }});

  // ---- the job file for orienting: the cell shows whole, Escape cancels
  choose(steps, "File > Export > KXL file for Orienting", {40111, 40150}, 40066,
         [] { return on_screen(mt::dialog_shell(dlg_kxl_file)); });
  steps.push_back({"the cell field shows the whole cell", nullptr,
                   [&why] {
                     mt::settle();
                     Widget f = mt::field_widget(dlg_kxl_file, 1127);
                     char* t = f ? XmTextFieldGetString(f) : nullptr;
                     const std::string text = t ? t : "";
                     XtFree(t);
                     XmRenderTable fonts = nullptr;
                     // XtVaGetValues writes as many bytes as the resource has, through a bare
                     // pointer. These must be of type Dimension; an int would be filled only in
                     // part.
                     Dimension width = 0, margin = 0, shadow = 0, highlight = 0;
                     XtVaGetValues(f, XmNrenderTable, &fonts, XmNwidth, &width, XmNmarginWidth, &margin,
                                   XmNshadowThickness, &shadow, XmNhighlightThickness, &highlight, nullptr);
                     XmString s = XmStringCreateLocalized(const_cast<char*>(text.c_str()));
                     // Measured with the field's own fonts, so the result holds for whatever fonts
                     // the desktop gives it.
                     const int need = static_cast<int>(XmStringWidth(fonts, s));
                     XmStringFree(s);
                     // The margin, shadow and highlight each take their pixels on both sides. A
                     // field 300 wide with 5, 2 and 2 of them leaves 300 - 2 x 9 = 282 for the
                     // text.
                     const int room = width - 2 * (margin + shadow + highlight);
                     why = "\"" + text + "\" needs " + std::to_string(need) + " pixels in a field of " +
                           std::to_string(room);
                     // Both halves are needed: the field's string could hold all three angles
                     // while the last of them is cut off on the screen.
                     return text.find("90.000   90.000   90.000") != std::string::npos && need <= room;
                   },
                   3.0});
  screen_shot(steps, "the job file for orienting", "kxl_file.png");
  steps.push_back({"Escape cancels it",
                   [] {
                     pointer_to(mt::dialog_shell(dlg_kxl_file));
                     key(XK_Escape);
                   },
                   [] { return !kit::state().dialogs.count(dlg_kxl_file); }});

  // ---- the laboratory rotations open over the image, below the menus
  choose(steps, "Simulation of Laboratory Rotations", {40015}, 40157,
         [] { return on_screen(mt::dialog_shell(dlg_laboratory)); });
  steps.push_back({"it stands below the menu bar and the tool bar, on the screen", nullptr,
                   [&why] {
                     Display* d = mt::display();
                     Window child = 0;
                     int cx = 0, cy = 0;
                     // The drawing area lies inside other widgets, so its own x and y would be
                     // relative to its parent. Translated to the root window, its corner can be
                     // compared with the dialog's frame.
                     XTranslateCoordinates(d, XtWindow(mt::canvas(0)), DefaultRootWindow(d), 0, 0, &cx, &cy, &child);
                     Window root = 0;
                     int x = 0, y = 0;
                     unsigned int w = 0, h = 0, b = 0, depth = 0;
                     XGetGeometry(d, frame_of(XtWindow(mt::dialog_shell(dlg_laboratory))), &root, &x, &y, &w, &h, &b,
                                  &depth);
                     why = "the window's frame is at (" + std::to_string(x) + ", " + std::to_string(y) + "), " +
                           std::to_string(w) + " x " + std::to_string(h) + "; the image at (" + std::to_string(cx) +
                           ", " + std::to_string(cy) + ")";
                     // The drawing area starts where the bars end, so y >= cy keeps the frame,
                     // title bar included, off them. With cy = 80, a frame at y = 100 and 600 high
                     // ends at 700, within the screen's 1200. The cast keeps the sum signed.
                     return y >= cy && y + static_cast<int>(h) <= 1200;
                   },
                   3.0});
  screen_shot(steps, "the laboratory rotations", "laboratory.png");
  steps.push_back({"Escape closes it",
                   [] {
                     pointer_to(mt::dialog_shell(dlg_laboratory));
                     key(XK_Escape);
                   },
                   [] { return !kit::state().dialogs.count(dlg_laboratory) && !tessaryne::sim_slid_diag; }});

  // ---- the 3D view holds the program until it closes: Escape and Return close it
  for (const KeySym k : {XK_Escape, XK_Return}) {
    const std::string name = k == XK_Escape ? "Escape" : "Return";
    choose(steps, "Image Tools > Visualize Current Area in 3D", {40005}, 40023, [] { return view_3d_open(); });
    // Checked in the first round alone, and only under a window manager, whose handling of the
    // click it is about.
    if (k == XK_Escape && managed_by_a_window_manager()) {
      // A click on the main window leaves the view over it: the window
      // that holds the program stays in sight.
      steps.push_back({"a click on the main window", [] { click(mt::canvas(0)); },
                       [&why] {
                         mt::settle();
                         Display* d = mt::display();
                         Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
                         unsigned int n = 0;
                         // The children come in stacking order, the lowest first, so a greater
                         // index means nearer to the person.
                         XQueryTree(d, root, &root, &parent, &children, &n);
                         const Window main_frame = frame_of(XtWindow(mt::window_shell(0)));
                         const int32_t h3d = child_window();
                         // The frames are compared because they, not the windows inside them, are
                         // the root's children here. With no view open the value is 0, which is no
                         // window's id, and view_at stays -1.
                         const Window view_frame = h3d > 0 ? frame_of(XtWindow(mt::window_shell(h3d))) : 0;
                         int main_at = -1, view_at = -1;
                         for (unsigned int i = 0; i < n; ++i) {
                           if (children[i] == main_frame) main_at = static_cast<int>(i);
                           if (children[i] == view_frame) view_at = static_cast<int>(i);
                         }
                         if (children) XFree(children);
                         why = "the main window's frame is " + std::to_string(main_at) + " in the stacking order, " +
                               "the 3D view's " + std::to_string(view_at);
                         // With the main window at 5 and the view at 7 this holds. A view not
                         // found is -1 and fails, and main_at >= 0 rules out passing because the
                         // main window itself was not found.
                         return view_at > main_at && main_at >= 0;
                       },
                       3.0});
      screen_shot(steps, "the 3D view after a click on the main window", "view_3d.png");
    }
    // The condition asks twice: view_3d_open() is false for two views as well as for none, and
    // child_window() makes sure that none is left.
    steps.push_back({name + " closes the 3D view",
                     [k] {
                       const int32_t h = child_window();
                       // If the view is already gone, the pointer stays where it is and the key is
                       // sent all the same; the condition then decides.
                       if (h > 0) pointer_to(mt::canvas(h));
                       key(k);
                     },
                     [] { return !view_3d_open() && child_window() < 0; }});
  }
  steps.push_back({"the main window takes commands again", [] { click(mt::menu_item(0, 40082)); },
                   [] { return on_screen(mt::menu_item(0, 40083)); }});
  steps.push_back({"close the menu", [] { key(XK_Escape); }, [] { return !on_screen(mt::menu_item(0, 40083)); }});
  quit(steps);
  script(std::move(steps), why).run_program();
}

}  // namespace

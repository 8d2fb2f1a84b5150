// tests/app/main/desktop_script.hpp: what the tests of the whole program on
// the desktop backend share: the user's hands (pointer moves, clicks and keys
// through the X server's test extension), a script of steps that each act
// and then wait, within a bound, for the program to show the result, with a
// watchdog that ends a run the program stopped answering; the job they
// open is tests/app/small_job.hpp.
#ifndef TESSARYNE_TESTS_APP_MAIN_DESKTOP_SCRIPT_HPP
#define TESSARYNE_TESTS_APP_MAIN_DESKTOP_SCRIPT_HPP

#include "tests/kit/motif/fixture.hpp"  // first: GoogleTest before the X headers and their macros
#include "tests/app/small_job.hpp"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/Scale.h>
#include <Xm/Xm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
#include "app/resources/resources.hpp"
#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "images/binary_files.hpp"
#include "kit/image_files.hpp"
#include "kit/motif/backend.hpp"
#include "kit/motif/testing.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "view/main_window.hpp"
#include "view/realtime_zoom.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace desktop_test {

using namespace small_job;

namespace mt = kit::motif::testing;
using kit_test::on_screen;
using kit_test::save_screenshot;
using clock_type = std::chrono::steady_clock;

// ---- the user's hands: events through the X server ---------------------------

// The pointer onto the middle of a widget (or gadget: it draws in its
// parent's window, at its own place there).
inline void pointer_to(Widget w) {
  Display* d = mt::display();
  Dimension width = 0, height = 0;
  Position px = 0, py = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, XmNx, &px, XmNy, &py, nullptr);
  int ox = 0, oy = 0;
  if (!XtIsWidget(w)) {
    ox = px;
    oy = py;
  }
  Window child = 0;
  int x = 0, y = 0;
  XTranslateCoordinates(d, XtWindowOfObject(w), DefaultRootWindow(d), ox + width / 2, oy + height / 2, &x, &y, &child);
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
}

inline void click(Widget w) {
  Display* d = mt::display();
  pointer_to(w);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
}

inline void key(KeySym sym) {
  Display* d = mt::display();
  const KeyCode code = XKeysymToKeycode(d, sym);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XFlush(d);
}

inline void type(const std::string& text) {
  for (char c : text) key(c == '.' ? XK_period : static_cast<KeySym>(c));
}

// What a person does to replace a field's text: click into it, go to its
// end and rub the old text out.
inline void retype(Widget field, const std::string& text) {
  click(field);
  key(XK_End);
  for (int i = 0; i < 20; ++i) key(XK_BackSpace);
  type(text);
}

// A drag with the left button, in steps, as a hand moves.
inline void drag(Widget w, int dx, int dy) {
  Display* d = mt::display();
  pointer_to(w);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  for (int k = 1; k <= 10; ++k) XTestFakeRelativeMotionEvent(d, dx / 10, dy / 10, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
}

inline int scale_value(Widget w) {
  int v = -1;
  if (w) XmScaleGetValue(w, &v);
  return v;
}

// The window carries that title, or that title and " - " what it shows;
// under a window manager the title is the client's, inside the frame.
inline bool titled(Window w, const char* title, int depth = 0) {
  Display* d = mt::display();
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    const std::size_t n_title = std::strlen(title);
    const bool same = std::strncmp(name, title, n_title) == 0 &&
                      (name[n_title] == '\0' || std::strncmp(name + n_title, " - ", 3) == 0);
    XFree(name);
    return same;
  }
  if (depth >= 2) return false;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  bool found = false;
  if (XQueryTree(d, w, &root, &parent, &children, &n))
    for (unsigned int i = 0; i < n && !found; ++i) found = titled(children[i], title, depth + 1);
  if (children) XFree(children);
  return found;
}

// Mapped top-level windows of that title (see titled): the root's own
// children, frames under a window manager.
inline int count_windows(const char* title) {
  Display* d = mt::display();
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned int n = 0;
  int found = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return 0;
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    found += titled(children[i], title);
  }
  if (children) XFree(children);
  return found;
}

// ---- the script ----------------------------------------------------------------

struct step {
  std::string name;
  std::function<void()> act;
  std::function<bool()> done;  // polled until it holds or the bound passes
  double seconds = 10.0;
};

class script {
 public:
  // `why` is where the checks say what they saw, told with a step that fails.
  script(std::vector<step> steps, const std::string& why) : steps_(std::move(steps)), why_(why) {}
  // A tick still waiting in the backend's idle queue (a run that ended
  // early, after a failed step) must not reach a script that is gone: the
  // next test's program runs on the same backend.
  ~script() {
    *alive_ = false;
    stop();
  }
  script(const script&) = delete;
  script& operator=(const script&) = delete;

  void start() {
    watchdog_ = std::thread([this] {
      int last = -1;
      auto since = clock_type::now();
      while (!finished_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int now = ticks_.load();
        if (now != last) {
          last = now;
          since = clock_type::now();
        } else if (clock_type::now() - since > std::chrono::seconds(20)) {
          std::fprintf(stderr, "the program stopped answering during the step \"%s\"\n", current_name());
          std::fflush(stderr);
          std::_Exit(1);
        }
      }
    });
    mt::when_idle([this, alive = alive_] {
      if (*alive) tick();
    }, 100);
  }
  void stop() {
    finished_ = true;
    if (watchdog_.joinable()) watchdog_.join();
  }
  // The program runs with the script as its user; it must end well, the
  // script at its end.
  void run_program() {
    start();
    const int status = tessaryne::run_tessaryne();
    stop();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(completed()) << "stopped at " << current_name();
  }
  bool completed() const { return at_ == steps_.size(); }
  const char* current_name() const { return at_ < steps_.size() ? steps_[at_].name.c_str() : "(after the last)"; }

 private:
  void tick() {
    ++ticks_;
    // A step that lets the program settle runs the pending events, this
    // tick among them: the step in progress goes on when it returns.
    if (in_tick_) return;
    struct inside {
      bool& flag;
      explicit inside(bool& f) : flag(f) { flag = true; }
      ~inside() { flag = false; }
    } guard(in_tick_);
    if (at_ >= steps_.size()) return;
    step& s = steps_[at_];
    if (!acted_) {
      acted_ = true;
      deadline_ = clock_type::now() +
                  std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(s.seconds));
      if (s.act) s.act();
    }
    if (!s.done || s.done()) {
      ++at_;
      acted_ = false;
    } else if (clock_type::now() > deadline_) {
      ADD_FAILURE() << "step \"" << s.name << "\" did not finish within " << s.seconds << " s"
                    << (why_.empty() ? "" : ": " + why_);
      // What the screen showed then, for the one who reads the failure.
      if (Widget w = mt::window_shell(0); w && on_screen(w)) kit_test::save_screenshot(w, "failed_step.png");
      // Straight to the end: the program is asked to quit.
      at_ = steps_.size() - 2;
      acted_ = false;
    }
    mt::when_idle([this, alive = alive_] {
      if (*alive) tick();
    }, 20);
  }

  std::vector<step> steps_;
  const std::string& why_;
  std::size_t at_ = 0;
  bool acted_ = false;
  bool in_tick_ = false;
  clock_type::time_point deadline_{};
  std::atomic<int> ticks_{0};
  std::atomic<bool> finished_{false};
  std::thread watchdog_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The box on screen when it is a message box, else null.
inline Widget message_box() {
  std::string what;
  Widget w = mt::common_dialog(&what);
  return what == "message box" ? w : nullptr;
}

// The steps that open a menu and choose an item of it (a cascade of
// cascades when more are given); `done`, when given, waits for what the
// item brings up.
inline void choose(std::vector<step>& steps, const std::string& what, const std::vector<int32_t>& path, int32_t item,
                   std::function<bool()> done = nullptr) {
  for (std::size_t k = 0; k < path.size(); ++k) {
    const int32_t cascade = path[k], next = k + 1 < path.size() ? path[k + 1] : item;
    steps.push_back({"open the menu of " + what, [cascade] { click(mt::menu_item(0, cascade)); },
                     [next] { return on_screen(mt::menu_item(0, next)); }});
  }
  steps.push_back({"choose " + what, [item] { click(mt::menu_item(0, item)); }, std::move(done), 30.0});
}

// A folder of a desktop test's own under the build, named for the test and
// the process: the program keeps its settings in it, and the test stands in
// it (or in `start_in`, under it or elsewhere) until its end, when the
// working folder and the settings are put back and the folder goes, also
// after a skip or a failed assertion.
class desktop_folder {
 public:
  explicit desktop_folder(const std::string& name, const std::filesystem::path& start_in = {})
      : dir_(std::filesystem::path(TESS_BINARY_DIR) / (name + "_" + std::to_string(getpid()))),
        cwd_(std::filesystem::current_path()) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::create_directories(dir_ / start_in);
    setenv("TESSARYNE_SETTINGS", (dir_ / "settings").c_str(), 1);
    std::filesystem::current_path(dir_ / start_in);
  }
  ~desktop_folder() {
    std::error_code ec;
    std::filesystem::current_path(cwd_, ec);
    unsetenv("TESSARYNE_SETTINGS");
    std::filesystem::remove_all(dir_, ec);
  }
  desktop_folder(const desktop_folder&) = delete;
  desktop_folder& operator=(const desktop_folder&) = delete;
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_, cwd_;
};

// The job named first among the File menu's recent entries, opened from
// the menu; `done` says when the opening has ended.
inline void open_recent_job(std::vector<step>& steps, std::function<bool()> done) {
  steps.push_back({"open the File menu", [] { click(mt::menu_item(0, 40111)); },
                   [] { return on_screen(mt::menu_item(0, tessaryne::cmd_recent_first)); }});
  steps.push_back({"choose the job in the File menu", [] { click(mt::menu_item(0, tessaryne::cmd_recent_first)); },
                   std::move(done), 20.0});
}

// The flags of the program's windows outlive a re-initialisation, as in the
// program: a test that runs the program again in the same process starts
// them as a new process does.
inline void fresh_window_flags() {
  using namespace tessaryne;
  orient_m = inioriennt = fpic = rt_diag = false;
  slid_diag = view_stereo = false;
  mouse_function = 0;
}

// The run has a window manager (run_xvfb.sh --wm): frames and title bars
// around the top-level windows, which it places.
inline bool managed_by_a_window_manager() {
  const char* wm = std::getenv("TESS_XVFB_WM");
  return wm && *wm;
}

// The window manager says it manages the screen (the root's
// _NET_SUPPORTING_WM_CHECK), within ten seconds of the start.
inline bool window_manager_ready() {
  Display* d = mt::display();
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  for (int k = 0; k < 200; ++k) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char* data = nullptr;
    const bool there = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type, &format,
                                          &n, &left, &data) == Success &&
                       n == 1;
    if (data) XFree(data);
    if (there) return true;
    usleep(50000);
  }
  return false;
}

// The frame a window manager put around a top-level window (the ancestor
// that is a child of the root), or the window itself without one.
inline Window frame_of(Window w) {
  Display* d = mt::display();
  Window root = DefaultRootWindow(d);
  for (;;) {
    Window r = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &r, &parent, &children, &n)) return w;
    if (children) XFree(children);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
}

// The program on the desktop backend, as a person starts it: empty when it
// can run here, else why the test is skipped.
inline std::string start_on_the_desktop() {
  tessaryne::register_resources();
  fresh_window_flags();
  kit::use_backend(&kit::motif::backend_factory);
  kit::WInitialise();
  if (!kit::motif::display_available()) return "no X display";
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(mt::display(), &event, &error, &major, &minor)) return "no XTest extension";
  if (managed_by_a_window_manager() && !window_manager_ready()) return "the window manager did not start";
  return "";
}

inline uint32_t rgb(const kit::raster& r, int x, int y) {
  return r.pixels[static_cast<std::size_t>(y) * r.width + x] & 0xFFFFFFu;
}

// The drawing area shows the image where the view puts it, over the whole
// window: the bright spots of the image, wherever the colour table puts the
// rest, lie centred in the drawing area and as far apart as the view's
// scale makes them.
inline bool image_where_the_view_puts_it(std::string& why) {
  kit::raster r;
  if (!mt::capture(mt::canvas(0), r)) {
    why = "the drawing area is not on screen";
    return false;
  }
  using namespace tessaryne;
  if (r.width != win_x_siz || r.height != win_y_siz) {
    why = "the drawing area is " + std::to_string(r.width) + " x " + std::to_string(r.height) + ", the view " +
          std::to_string(win_x_siz) + " x " + std::to_string(win_y_siz);
    return false;
  }
  const uint32_t background = rgb(r, 2, r.height / 2);
  int left = r.width, right = -1, top = r.height, bottom = -1;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      // The calculated spots' markers are grey on the default scheme, the
      // image's spots coloured.
      if (const uint32_t c = rgb(r, x, y);
          c != background && !((c >> 16 & 0xFFu) == (c & 0xFFu) && (c >> 8 & 0xFFu) == (c & 0xFFu))) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right < 0) {
    why = "nothing is drawn";
    return false;
  }
  // The outer spots lie 500 columns and 200 rows apart; each is a few
  // pixels across.
  const double scale = static_cast<double>(r.width) / (xmax - xmin);
  const double want_w = 500.0 * scale, want_h = 200.0 * scale;
  const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
  const double w = right - left, h = bottom - top;
  if (std::abs(cx - r.width / 2.0) > 6.0 || std::abs(cy - r.height / 2.0) > 6.0 || w < want_w || w > want_w + 20.0 ||
      h < want_h || h > want_h + 20.0) {
    why = "the spots span (" + std::to_string(left) + ", " + std::to_string(top) + ") to (" + std::to_string(right) +
          ", " + std::to_string(bottom) + ") of a " + std::to_string(r.width) + " x " + std::to_string(r.height) +
          " drawing area; they should span " + std::to_string(want_w) + " x " + std::to_string(want_h) +
          " about its centre";
    return false;
  }
  return true;
}

}  // namespace desktop_test

#endif

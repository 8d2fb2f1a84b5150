// tests/app/main/desktop_xvfb_test.cpp: the whole program on the desktop
// backend, driven the way a person drives it: pointer moves, clicks and keys
// go through the X server (XTest), so focus, traversal and resizing happen
// as they do on a desktop. The program's own loop runs; each step acts, then
// waits (within a bound) for the widgets or the program to show the result.
// A watchdog ends the run when the program stops answering.
#include "tests/kit/motif/fixture.hpp"  // first: GoogleTest before the X headers and their macros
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
#include "view/image_window.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

namespace mt = kit::motif::testing;
using kit_test::on_screen;
using kit_test::save_screenshot;
using clock_type = std::chrono::steady_clock;

constexpr int32_t image_rows = 400, image_cols = 800;
constexpr int32_t dlg_orient = 106;
constexpr int32_t fld_angles[3] = {1013, 1014, 1015};
constexpr int32_t fld_tracks[3] = {1010, 1042, 1012};
constexpr int32_t fld_lower[3] = {1017, 1018, 1019}, fld_upper[3] = {1020, 1021, 1022};
constexpr int32_t btn_rotate_typed = 1032;

// ---- the user's hands: events through the X server ---------------------------

// The pointer onto the middle of a widget (or gadget: it draws in its
// parent's window, at its own place there).
void pointer_to(Widget w) {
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

void click(Widget w) {
  Display* d = mt::display();
  pointer_to(w);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
}

void key(KeySym sym) {
  Display* d = mt::display();
  const KeyCode code = XKeysymToKeycode(d, sym);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XFlush(d);
}

void type(const std::string& text) {
  for (char c : text) key(c == '.' ? XK_period : static_cast<KeySym>(c));
}

// What a person does to replace a field's text: click into it, go to its
// end and rub the old text out.
void retype(Widget field, const std::string& text) {
  click(field);
  key(XK_End);
  for (int i = 0; i < 20; ++i) key(XK_BackSpace);
  type(text);
}

// A drag with the left button, in steps, as a hand moves.
void drag(Widget w, int dx, int dy) {
  Display* d = mt::display();
  pointer_to(w);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  for (int k = 1; k <= 10; ++k) XTestFakeRelativeMotionEvent(d, dx / 10, dy / 10, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
}

int scale_value(Widget w) {
  int v = -1;
  if (w) XmScaleGetValue(w, &v);
  return v;
}

// Mapped top-level windows of that title: without a window manager the
// shells are the root's own children.
int count_windows(const char* title) {
  Display* d = mt::display();
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned int n = 0;
  int found = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return 0;
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) && name) {
      found += std::strcmp(name, title) == 0;
      XFree(name);
    }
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
    mt::when_idle([this] { tick(); }, 100);
  }
  void stop() {
    finished_ = true;
    if (watchdog_.joinable()) watchdog_.join();
  }
  bool completed() const { return at_ == steps_.size(); }
  const char* current_name() const { return at_ < steps_.size() ? steps_[at_].name.c_str() : "(after the last)"; }

 private:
  void tick() {
    ++ticks_;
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
      // Straight to the end: the program is asked to quit.
      at_ = steps_.size() - 2;
      acted_ = false;
    }
    mt::when_idle([this] { tick(); }, 20);
  }

  std::vector<step> steps_;
  const std::string& why_;
  std::size_t at_ = 0;
  bool acted_ = false;
  clock_type::time_point deadline_{};
  std::atomic<int> ticks_{0};
  std::atomic<bool> finished_{false};
  std::thread watchdog_;
};

// ---- the job ---------------------------------------------------------------------

// An 800 x 400 detector image: a flat background and a few bright spots.
std::string write_job(const std::filesystem::path& dir) {
  // Column by column, as the writer takes it.
  std::vector<int32_t> img(static_cast<std::size_t>(image_rows) * image_cols, 40000);
  const int32_t spots[][2] = {{100, 200}, {300, 600}, {200, 400}, {120, 650}, {280, 150}};
  for (const auto& s : spots)
    for (int32_t r = s[0] - 4; r <= s[0] + 4; ++r)
      for (int32_t c = s[1] - 4; c <= s[1] + 4; ++c) {
        const double q = std::hypot(r - s[0], c - s[1]);
        img[static_cast<std::size_t>(c) * image_rows + r] =
            40000 + static_cast<int32_t>(25000.0 * std::exp(-q * q / 4.0));
      }
  bool ok = false;
  std::string why;
  tessaryne::write_tiff_file_2d_16bits((dir / "spots.tif").string(), 50, 50, image_rows, image_cols, img, ok, why);
  EXPECT_TRUE(ok) << why;

  tessaryne::laue_diffractometer_type ld;
  tessaryne::init_laue_instrm(ld);
  ld.np_h = image_cols;
  ld.np_v = image_rows;
  ld.xo = image_cols / 2.0f;
  ld.zo = image_rows / 2.0f;
  int st = 0;
  const int32_t unit = vorx::open_free_unit(
      (dir / "detector.inf").string(),
      {vorx::unit_action::write, vorx::unit_status::replace, vorx::unit_form::formatted, 0, false}, st);
  tessaryne::write_laue_instrm(ld, unit);
  vorx::close_unit(unit);

  // The instrument named relative to the job's folder.
  std::ofstream(dir / "nickel.kxl") << "Title nickel on the test detector\n"
                                       "Cell 3.52 3.52 3.52 90 90 90\n"
                                       "Spgr F m -3 m\n"
                                       "Atom Ni NI 0.0 0.0 0.0 0.0\n"
                                       "INSTRM detector.inf\n"
                                       "ORIENT 10 20 30\n"
                                       "IMAGE_DIRECTORY "
                                    << dir.string()
                                    << "\n"
                                       "IMAGE_FILES 1\nspots.tif\n";
  return (dir / "nickel.kxl").string();
}

uint32_t rgb(const kit::raster& r, int x, int y) {
  return r.pixels[static_cast<std::size_t>(y) * r.width + x] & 0xFFFFFFu;
}

// The drawing area shows the image where the view puts it, over the whole
// window: the bright spots of the image, wherever the colour table puts the
// rest, lie centred in the drawing area and as far apart as the view's
// scale makes them.
bool image_where_the_view_puts_it(std::string& why) {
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
      if (rgb(r, x, y) != background) {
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

// The 3D view's picture: GL clears the whole window (its four corners show
// the clear colour) and the model covers a good part of it.
bool drawn_over_most_of(const kit::raster& r, std::string& why) {
  if (r.width < 100 || r.height < 100) {
    why = "the 3D window's drawing area is " + std::to_string(r.width) + " x " + std::to_string(r.height);
    return false;
  }
  const uint32_t clear = rgb(r, 1, 1);
  for (auto [x, y] : {std::pair{r.width - 2, 1}, {1, r.height - 2}, {r.width - 2, r.height - 2}})
    if (rgb(r, x, y) != clear) {
      why = "the 3D view's corners differ: the surface does not cover its window";
      return false;
    }
  int left = r.width, right = -1, top = r.height, bottom = -1;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      if (rgb(r, x, y) != clear) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right - left < r.width * 2 / 5 || bottom - top < r.height * 2 / 5) {
    why = "the model spans (" + std::to_string(left) + ", " + std::to_string(top) + ") to (" + std::to_string(right) +
          ", " + std::to_string(bottom) + ") of a " + std::to_string(r.width) + " x " + std::to_string(r.height) +
          " window";
    return false;
  }
  return true;
}

TEST(DesktopProgram, JobAnglesReopenAndResizeAsAPersonDoesThem) {
  const std::filesystem::path dir =
      std::filesystem::path(TESS_BINARY_DIR) / ("desktop_job_" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  setenv("TESSARYNE_SETTINGS", (dir / "settings").c_str(), 1);
  const std::string job = write_job(dir);
  // The job is the first recent file, so that the File menu opens it.
  kit::IOsRegistryPut(tessaryne::settings_key, job, "LastOpenedFile1", kit::reg_text);
  // The program looks for the job's relative paths from elsewhere.
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::temp_directory_path());

  tessaryne::register_resources();
  kit::use_backend(&kit::motif::backend_factory);
  kit::WInitialise();
  if (!kit::motif::display_available()) GTEST_SKIP() << "no X display";
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(mt::display(), &event, &error, &major, &minor)) GTEST_SKIP() << "no XTest extension";

  auto main_shown = [] { return on_screen(mt::canvas(0)); };
  auto job_open = [] {
    return tessaryne::img_opn && tessaryne::ncol == image_cols && on_screen(mt::canvas(0)) &&
           !kit::state().dialogs.count(dlg_orient);
  };
  auto open_recent = [] {
    return std::vector<step>{
        {"open the File menu", [] { click(mt::menu_item(0, 40111)); },
         [] { return on_screen(mt::menu_item(0, tessaryne::cmd_recent_first)); }},
        {"choose the job in the File menu", [] { click(mt::menu_item(0, tessaryne::cmd_recent_first)); }, nullptr, 0.0},
    };
  };
  auto focus_in = [](int32_t field) {
    return [field] {
      Widget w = mt::field_widget(dlg_orient, field);
      return w && XmGetFocusWidget(mt::dialog_shell(dlg_orient)) == w;
    };
  };
  std::string why;
  std::vector<step> steps;
  steps.push_back({"the main window", nullptr, main_shown});
  for (step& s : open_recent()) steps.push_back(s);
  steps.push_back({"the job's image shown", nullptr, job_open, 20.0});
  steps.push_back({"screenshot of the image",
                   [] {
                     mt::settle();
                     save_screenshot(mt::window_shell(0), "desktop_image.png");
                   },
                   nullptr});
  steps.push_back({"F5 opens the orienting angles",
                   [] {
                     pointer_to(mt::canvas(0));
                     key(XK_F5);
                   },
                   [] { return on_screen(mt::dialog_shell(dlg_orient)); }});
  steps.push_back({"the fields show the job's orientation", nullptr,
                   [] {
                     const kit::dialog_model* d =
                         kit::state().dialogs.count(dlg_orient) ? &kit::state().dialogs.at(dlg_orient) : nullptr;
                     return d && std::abs(std::strtod(d->field(fld_angles[0])->text.c_str(), nullptr)) > 1e-3;
                   },
                   3.0});
  steps.push_back({"click into X and type 20",
                   [] {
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
  steps.push_back({"the focus stays in Z", [stable_since] { *stable_since = clock_type::now(); },
                   [stable_since, focus_in] {
                     if (!focus_in(fld_angles[2])()) *stable_since = clock_type::now() + std::chrono::hours(1);
                     return clock_type::now() - *stable_since > std::chrono::milliseconds(500);
                   },
                   3.0});
  // Angles between whole degrees: each slider's window is the degree that
  // holds the angle, the slider at the fraction of it.
  steps.push_back({"type fractional angles and rotate to them",
                   [] {
                     const char* typed[3] = {"20.5", "30.25", "37.75"};
                     for (int k = 0; k < 3; ++k) retype(mt::field_widget(dlg_orient, fld_angles[k]), typed[k]);
                     click(mt::field_widget(dlg_orient, btn_rotate_typed));
                   },
                   [] {
                     using namespace tessaryne;
                     return std::abs(phi_x - 20.5f) < 1e-3f && std::abs(phi_y - 30.25f) < 1e-3f &&
                            std::abs(phi_z - 37.75f) < 1e-3f;
                   }});
  steps.push_back({"the sliders stand between the whole degrees", nullptr,
                   [] {
                     const int want_lower[3] = {20, 30, 37}, want_pos[3] = {50, 25, 75};
                     const kit::dialog_model& d = kit::state().dialogs.at(dlg_orient);
                     for (int k = 0; k < 3; ++k) {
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
  for (step& s : open_recent()) steps.push_back(s);
  steps.push_back({"the job's image shown again", nullptr, job_open, 20.0});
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
                     XtVaGetValues(XtParent(XtParent(part)), XmNheight, &h, nullptr);
                     return h > 10;
                   },
                   3.0});
  // The angle search from its menu: dialog 110 shows the spot count of the
  // peaks marked on the image, and Cancel leaves the orientation as it was.
  auto ub_before = std::make_shared<vorx::mat3f>();
  steps.push_back({"peaks marked on the image", [ub_before] {
                     const int32_t cols[5] = {100, 250, 400, 550, 700};
                     for (int32_t k = 0; k < 5; ++k) tessaryne::mask2d(100 + 40 * k, cols[k], 1) = tessaryne::mask_peak;
                     tessaryne::peaks_found = true;
                     tessaryne::check_grayed();
                     *ub_before = tessaryne::current_ub.m;
                   },
                   nullptr});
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
                     return d && d->field(1087) && std::atoi(d->field(1087)->text.c_str()) == 5;
                   },
                   3.0});
  auto shown_at = std::make_shared<clock_type::time_point>();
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
                     for (int32_t r = 1; r <= image_rows; ++r)
                       for (int32_t c = 1; c <= image_cols; ++c) tessaryne::mask2d(r, c, 1) = 0;
                     tessaryne::putpaint();
                   },
                   [before_search] {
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
                     return !kit::state().dialogs.count(tessaryne::dlg_peak_finding) &&
                            kit_test::label_of(mt::status_part(0, 1)).starts_with("5 peaks found in image 1");
                   },
                   20.0});
  steps.push_back({"the markers drawn",
                   nullptr,
                   [before_search, &why] {
                     mt::settle();
                     kit::raster after;
                     if (!mt::capture(mt::canvas(0), after) || after.width != before_search->width ||
                         after.height != before_search->height)
                       return false;
                     // The markers are the pixels that changed, in colours the
                     // picture did not have before.
                     std::size_t marked = 0;
                     for (std::size_t i = 0; i < after.pixels.size(); ++i)
                       marked += (after.pixels[i] & 0xFFFFFFu) != (before_search->pixels[i] & 0xFFFFFFu);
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
                     drag(mt::canvas(tessaryne::iwin_gl), 120, 40);
                   },
                   [turned_from, model_before] {
                     if (std::abs(tessaryne::obsangrot - *turned_from) < 5.0f) return false;
                     mt::settle();
                     kit::raster now;
                     return mt::capture(mt::canvas(tessaryne::iwin_gl), now) && now.pixels != model_before->pixels;
                   }});
  steps.push_back({"screenshot of the turned 3D view",
                   [] { save_screenshot(mt::window_shell(tessaryne::iwin_gl), "desktop_3d_turned.png"); }, nullptr});
  steps.push_back({"closing the 3D view", [] { kit::user_close_window(tessaryne::iwin_gl); },
                   [] { return !mt::canvas(tessaryne::iwin_gl); }});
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
  steps.push_back(
      {"answer Yes", [] { click(XmMessageBoxGetChild(mt::common_dialog(), XmDIALOG_OK_BUTTON)); }, nullptr});

  script s(std::move(steps), why);
  s.start();
  const int status = tessaryne::run_tessaryne();
  s.stop();
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(s.completed()) << "stopped at " << s.current_name();
  if (!why.empty()) ADD_FAILURE() << why;
  std::filesystem::current_path(cwd);
  unsetenv("TESSARYNE_SETTINGS");
  std::filesystem::remove_all(dir);
}

}  // namespace

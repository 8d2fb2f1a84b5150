// tests/kit/motif/fixture.hpp: the kit started on the Motif backend with the
// application's resource tables, and the small helpers the tests use to act
// on real widgets the way the user does.
#ifndef TESTS_KIT_MOTIF_FIXTURE_HPP
#define TESTS_KIT_MOTIF_FIXTURE_HPP

#include <gtest/gtest.h>
#include <Xm/PushB.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "app/resources/resources.hpp"
#include "kit/codes.hpp"
#include "kit/dialogs.hpp"
#include "kit/image_files.hpp"
#include "kit/messages.hpp"
#include "kit/model.hpp"
#include "kit/motif/backend.hpp"
#include "kit/motif/testing.hpp"
#include "kit/windows.hpp"

namespace kit_test {

namespace mt = kit::motif::testing;

class motif_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    tessaryne::register_resources();
    kit::use_backend(&kit::motif::backend_factory);
    kit::WInitialise();
    if (!kit::motif::display_available()) GTEST_SKIP() << "no X display";
  }
  void TearDown() override {
    std::vector<int32_t> loaded;
    for (const auto& [id, d] : kit::state().dialogs) loaded.push_back(id);
    for (int32_t id : loaded) kit::WDialogUnload(id);
    kit::WindowClose();
    mt::settle();
  }
};

// The main window as the application opens it.
inline void open_main_window(int32_t width = 1000, int32_t height = 500) {
  kit::window_options o;
  o.flags = 39;
  o.width = width;
  o.height = height;
  o.menu = 30001;
  o.toolbar = 30102;
  o.title = "Tessaryne";
  o.colour = 0xBFBFBF;
  kit::WindowOpen(o);
}

// The next message, waiting for it; the exposures and resizes that a newly
// mapped window sends are passed over.
inline std::pair<int32_t, kit::win_message> next_message() {
  int32_t itype = 0;
  kit::win_message m;
  do kit::WMessage(itype, m);
  while (itype == kit::msg_expose || itype == kit::msg_resize);
  return {itype, m};
}

// A click on a push button (or a cascade or menu item): its activate
// callbacks with the record a real click hands them.
inline void press(Widget w) {
  XEvent e{};
  e.type = ButtonRelease;
  e.xbutton.display = mt::display();
  e.xbutton.window = XtWindow(w);
  e.xbutton.button = 1;
  XmPushButtonCallbackStruct cbs{};
  cbs.reason = XmCR_ACTIVATE;
  cbs.event = &e;
  cbs.click_count = 1;
  XtCallCallbacks(w, XmNactivateCallback, &cbs);
}

// A click on a toggle button: it flips and reports the change.
inline void click_toggle(Widget w) { XmToggleButtonSetState(w, !XmToggleButtonGetState(w), True); }

inline std::string label_of(Widget w) {
  XmString s = nullptr;
  XtVaGetValues(w, XmNlabelString, &s, nullptr);
  char* t = static_cast<char*>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
  std::string out = t ? t : "";
  XtFree(t);
  XmStringFree(s);
  return out;
}

// The widget's window is mapped and viewable on the screen.
inline bool on_screen(Widget w) {
  if (!w || !XtIsRealized(w)) return false;
  XWindowAttributes a{};
  return XGetWindowAttributes(mt::display(), XtWindow(w), &a) && a.map_state == IsViewable;
}

// Runs `step` from inside the kit's loop once `ready` holds: the widget's own
// state (a dialog mapped, a list filled), looked at every 20 ms, not the
// first idle moment, which under load comes before the widget is done. After
// `seconds` the wait is reported as failed and the step runs all the same, so
// that it can close what it waited for.
inline void when_ready(std::function<bool()> ready, std::function<void()> step, double seconds = 5.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  struct poll {
    static void again(std::function<bool()> ready, std::function<void()> step,
                      std::chrono::steady_clock::time_point end) {
      if (ready()) return step();
      if (std::chrono::steady_clock::now() > end) {
        ADD_FAILURE() << "the widget did not reach the state waited for";
        return step();
      }
      mt::when_idle([ready = std::move(ready), step = std::move(step), end]() mutable { again(ready, step, end); },
                    20);
    }
  };
  mt::when_idle([ready = std::move(ready), step = std::move(step), end]() mutable { poll::again(ready, step, end); });
}

// The dialog of `dialog` on screen.
inline bool dialog_on_screen(int32_t dialog) { return on_screen(mt::dialog_shell(dialog)); }

// Screenshots stay in the build folder, for a person to look at. Two runs
// of the suite at once write the same names: each writes a file of its own
// and renames it into place, so that the picture there is always whole.
inline void save_screenshot(Widget w, const std::string& name) {
  kit::raster r;
  ASSERT_TRUE(mt::capture(w, r)) << name;
  std::string why;
  const std::string dir = TESS_BINARY_DIR;
  const std::string own = dir + "/.screenshot_" + std::to_string(::getpid()) + "_" + name;
  ASSERT_TRUE(kit::write_picture(own, r, why)) << why;
  std::error_code ec;
  std::filesystem::rename(own, dir + "/" + name, ec);
  EXPECT_FALSE(ec) << name << ": " << ec.message();
}

}  // namespace kit_test

#endif

// tests/app/main/placement_xvfb_test.cpp: the placement keys on a real X
// server with two monitors (1920 x 1080 and 1280 x 1024 at its right, two
// RandR monitors over one wide screen, as a desktop with two outputs
// reports them): the monitor table as the desktop backend fills it, and the
// main window where the X server puts it.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/StringDefs.h>
#include <X11/extensions/Xrandr.h>

#include <string>

#include "app/resources/resources.hpp"
#include "app/window_placement.hpp"
#include "kit/backend.hpp"
#include "kit/motif/backend.hpp"
#include "kit/motif/testing.hpp"
#include "kit/windows.hpp"
#include "tests/kit/motif/two_monitors.hpp"

namespace {

namespace mt = kit::motif::testing;

class two_monitors : public ::testing::Test {
 protected:
  void SetUp() override {
    tessaryne::register_resources();
    kit::use_backend(&kit::motif::backend_factory);
    kit::WInitialise();
    if (!kit::motif::display_available()) GTEST_SKIP() << "no X display";
    monitors_before = kit_test::two_monitor_layout::count(mt::display());
    const std::string why = layout.add(mt::display());
    ASSERT_TRUE(why.empty()) << why;
    tessaryne::moni_info.clear();
    tessaryne::nmoni = 0;
    tessaryne::nmonisave = 0;
  }
  void TearDown() override {
    kit::WindowClose();
    mt::settle();
    if (Display* d = mt::display()) {
      layout.remove();
      EXPECT_EQ(kit_test::two_monitor_layout::count(d), monitors_before) << "the server is left as it was found";
    }
  }
  kit_test::two_monitor_layout layout;
  int monitors_before = 0;
};

// The drawing area's place and size as the X server has them.
void expect_on_screen(int32_t w, int32_t h, int32_t x, int32_t y, const char* why) {
  mt::settle();
  Display* d = mt::display();
  Window child = 0;
  int sx = 0, sy = 0;
  XTranslateCoordinates(d, XtWindow(mt::window_shell(0)), DefaultRootWindow(d), 0, 0, &sx, &sy, &child);
  Dimension cw = 0, ch = 0;
  XtVaGetValues(mt::canvas(0), XtNwidth, &cw, XtNheight, &ch, nullptr);
  EXPECT_EQ(cw, w) << why;
  EXPECT_EQ(ch, h) << why;
  EXPECT_EQ(sx, x) << why;
  EXPECT_EQ(sy, y) << why;
}

TEST_F(two_monitors, TabAndEscapeOnTheSecondMonitor) {
  int32_t largest = 0;
  tessaryne::getmultimoniparam(largest);
  ASSERT_EQ(tessaryne::nmoni, 2);
  EXPECT_EQ(largest, 1);
  EXPECT_EQ(tessaryne::moni_info[1].x, 1920);
  EXPECT_EQ(tessaryne::moni_info[1].width, 1280);
  EXPECT_EQ(tessaryne::moni_info[1].height, 1024);

  kit::window_options o;
  o.width = 800;
  o.height = 600;
  o.x = 2000;
  o.y = 100;
  o.title = "Tessaryne";
  kit::WindowOpen(o);
  tessaryne::maximizewindowsize();
  expect_on_screen(1240, 904, 1925, 5, "Tab");
  tessaryne::resetwindowsizepos();
  expect_on_screen(1240, 904, 1925, 10, "Escape after Tab");
  kit::WindowSizePos(900, 600, 2000, 100);
  tessaryne::resetwindowsizepos();
  expect_on_screen(1200, 800, 1940, 62, "Escape of a small window");
}

}  // namespace

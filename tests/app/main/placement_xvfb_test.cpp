// tests/app/main/placement_xvfb_test.cpp: the placement keys on a real X
// server with two monitors (1920 x 1080 and 1280 x 1024 at its right, two
// RandR monitors over one wide screen, as a desktop with two outputs
// reports them): the monitor table as the desktop backend fills it, and the
// main window where the X server puts it.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/StringDefs.h>
#include <X11/extensions/Xrandr.h>

#include "app/resources/resources.hpp"
#include "app/window_placement.hpp"
#include "kit/backend.hpp"
#include "kit/motif/backend.hpp"
#include "kit/motif/testing.hpp"
#include "kit/windows.hpp"

namespace {

namespace mt = kit::motif::testing;

class two_monitors : public ::testing::Test {
 protected:
  void SetUp() override {
    tessaryne::register_resources();
    kit::use_backend(&kit::motif::backend_factory);
    kit::WInitialise();
    if (!kit::motif::display_available()) GTEST_SKIP() << "no X display";
    Display* d = mt::display();
    Window root = DefaultRootWindow(d);
    XRRScreenResources* res = XRRGetScreenResources(d, root);
    ASSERT_TRUE(res && res->noutput > 0) << "no RandR output";
    struct def {
      const char* name;
      int x, width, height;
      bool output;
    };
    // The first takes over the screen's output; the second is virtual.
    const def defs[] = {{"left", 0, 1920, 1080, true}, {"right", 1920, 1280, 1024, false}};
    for (const def& m : defs) {
      XRRMonitorInfo* info = XRRAllocateMonitor(d, m.output ? 1 : 0);
      info->name = XInternAtom(d, m.name, False);
      info->primary = m.output;
      info->x = m.x;
      info->y = 0;
      info->width = m.width;
      info->height = m.height;
      info->mwidth = m.width / 4;
      info->mheight = m.height / 4;
      if (m.output) info->outputs[0] = res->outputs[0];
      XRRSetMonitor(d, root, info);
      XRRFreeMonitors(info);
    }
    XRRFreeScreenResources(res);
    XSync(d, False);
    tessaryne::moni_info.clear();
    tessaryne::nmoni = 0;
    tessaryne::nmonisave = 0;
  }
  void TearDown() override {
    kit::WindowClose();
    mt::settle();
  }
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

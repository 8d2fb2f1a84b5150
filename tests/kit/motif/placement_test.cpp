// tests/kit/motif/placement_test.cpp: the monitors the kit reports on a real
// X server and windows placed on them where they are asked to be, on one
// monitor (1920 x 1080) and on two (1920 x 1080 with 1280 x 1024 at its
// right: two RandR monitors defined over one wide screen, as a desktop with
// two outputs reports them). The application's placement rules that choose
// the sizes and positions are tested with the application.
#include "fixture.hpp"  // first: GoogleTest before the X headers and their macros
#include "two_monitors.hpp"

namespace kit_test {

namespace {

// Where the X server has the window's drawing area, in root coordinates.
void on_screen(int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
  mt::settle();
  Display* d = mt::display();
  Window child = 0;
  int sx = 0, sy = 0;
  XTranslateCoordinates(d, XtWindow(mt::window_shell(0)), DefaultRootWindow(d), 0, 0, &sx, &sy, &child);
  Dimension cw = 0, ch = 0;
  XtVaGetValues(mt::canvas(0), XmNwidth, &cw, XmNheight, &ch, nullptr);
  x = sx;
  y = sy;
  w = cw;
  h = ch;
}

struct placed {
  int32_t w, h, x, y;
};

void expect_window(const placed& want) {
  int32_t x = 0, y = 0, w = 0, h = 0;
  on_screen(x, y, w, h);
  EXPECT_EQ(w, want.w);
  EXPECT_EQ(h, want.h);
  EXPECT_EQ(x, want.x);
  EXPECT_EQ(y, want.y);
  kit::WindowSelect(kit::main_window);
  EXPECT_EQ(kit::WInfoWindow(kit::info_window_width), want.w);
  EXPECT_EQ(kit::WInfoWindow(kit::info_window_x), want.x);
}

}  // namespace

class OneMonitor : public motif_fixture {};

TEST_F(OneMonitor, WindowsLandWhereTheyAreAsked) {
  ASSERT_EQ(kit::WInfoScreen(kit::info_screen_monitors), 1);
  ASSERT_EQ(kit::WInfoMonitor(1, kit::info_monitor_width), 1920);
  // The sizes and positions the Escape key gives a 900 x 600 and a
  // 1900 x 1000 window on this monitor.
  const placed rows[] = {{1200, 800, 340, 90}, {1880, 960, 5, 10}};
  for (const placed& want : rows) {
    kit::window_options o;
    o.width = 900;
    o.height = 600;
    o.x = 0;
    o.y = 0;
    o.title = "Tessaryne";
    kit::WindowOpen(o);
    kit::WindowSizePos(want.w, want.h, want.x, want.y);
    expect_window(want);
    kit::WindowClose();
  }
}

TEST_F(OneMonitor, DialogOpensWhereTheKitPlacesIt) {
  open_main_window(900, 600);
  kit::WDialogLoad(133);
  const int32_t dw = kit::WInfoDialog(kit::info_dialog_width);
  // A dialog asked for beyond the right edge is kept on the monitor.
  const int32_t x = 1800, mw = kit::WInfoMonitor(1, kit::info_monitor_width);
  const int32_t xs = x > mw - dw ? mw - dw : std::max(x, 0);
  kit::WDialogShow(xs, 100, 0, kit::dialog_modeless);
  mt::settle();
  Display* d = mt::display();
  Window child = 0;
  int sx = 0, sy = 0;
  XTranslateCoordinates(d, XtWindow(mt::dialog_shell(133)), DefaultRootWindow(d), 0, 0, &sx, &sy, &child);
  EXPECT_EQ(sx, 1920 - dw);
  EXPECT_EQ(sy, 100);
}

class TwoMonitors : public motif_fixture {
 protected:
  void SetUp() override {
    motif_fixture::SetUp();
    if (IsSkipped()) return;
    monitors_before = two_monitor_layout::count(mt::display());
    const std::string why = layout.add(mt::display());
    ASSERT_TRUE(why.empty()) << why;
  }
  void TearDown() override {
    if (Display* d = mt::display()) {
      layout.remove();
      EXPECT_EQ(two_monitor_layout::count(d), monitors_before) << "the server is left as it was found";
    }
    motif_fixture::TearDown();
  }
  two_monitor_layout layout;
  int monitors_before = 0;
};

TEST_F(TwoMonitors, TheSecondMonitorIsReportedAndUsed) {
  ASSERT_EQ(kit::WInfoScreen(kit::info_screen_monitors), 2);
  EXPECT_EQ(kit::WInfoMonitor(2, kit::info_monitor_x), 1920);
  EXPECT_EQ(kit::WInfoMonitor(2, kit::info_monitor_width), 1280);
  EXPECT_EQ(kit::WInfoMonitor(2, kit::info_monitor_height), 1024);
  kit::window_options o;
  o.width = 800;
  o.height = 600;
  o.x = 2000;
  o.y = 100;
  o.title = "Tessaryne";
  kit::WindowOpen(o);
  EXPECT_EQ(kit::WInfoWindow(kit::info_window_monitor), 2);
  // Where the Tab and Escape keys put the window on the second monitor.
  kit::WindowSizePos(1240, 904, 1925, 5);
  expect_window({1240, 904, 1925, 5});
  kit::WindowSizePos(1240, 904, 1925, 10);
  expect_window({1240, 904, 1925, 10});
  EXPECT_EQ(kit::WInfoWindow(kit::info_window_monitor), 2);
}

}  // namespace kit_test

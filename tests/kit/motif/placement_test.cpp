// tests/kit/motif/placement_test.cpp: the monitors the kit reports on a real
// X server and windows placed on them: the placement rules of the main
// window's Escape and Tab keys and of small dialogs, worked as the program
// works them through the kit, on one monitor (1920 x 1080) and on two
// (1920 x 1080 with 1280 x 1024 at its right: two RandR monitors defined
// over one wide screen, as a desktop with two outputs reports them).
#include "fixture.hpp"  // first: GoogleTest before the X headers and their macros
#include <X11/extensions/Xrandr.h>

namespace kit_test {

namespace {

struct monitor {
  int32_t x, y, width, height;
};

monitor monitor_of_main_window() {
  kit::WindowSelect(kit::main_window);
  const int32_t m = kit::WInfoWindow(kit::info_window_monitor);
  return {kit::WInfoMonitor(m, kit::info_monitor_x), kit::WInfoMonitor(m, kit::info_monitor_y),
          kit::WInfoMonitor(m, kit::info_monitor_width), kit::WInfoMonitor(m, kit::info_monitor_height)};
}

// Escape: a sensible size, centred on the window's monitor.
void reset_size_pos() {
  const monitor m = monitor_of_main_window();
  const int32_t w = kit::WInfoWindow(kit::info_window_width), h = kit::WInfoWindow(kit::info_window_height);
  const int32_t nw = std::min(std::max(w, 1200), m.width - 40), nh = std::min(std::max(h, 800), m.height - 120);
  kit::WindowSizePos(nw, nh, std::max(m.x + 5, m.x + (m.width - nw - 40) / 2),
                     std::max(m.y + 5, m.y + (m.height - nh - 100) / 2));
}

// Tab: nearly the whole monitor.
void maximize() {
  const monitor m = monitor_of_main_window();
  kit::WindowSizePos(m.width - 40, m.height - 120, m.x + 5, m.y + 5);
}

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

TEST_F(OneMonitor, EscapeGivesASensibleSizeCentred) {
  ASSERT_EQ(kit::WInfoScreen(kit::info_screen_monitors), 1);
  ASSERT_EQ(kit::WInfoMonitor(1, kit::info_monitor_width), 1920);
  struct row {
    int32_t w, h;
    placed want;
  };
  const row rows[] = {{900, 600, {1200, 800, 340, 90}}, {1900, 1000, {1880, 960, 5, 10}}};
  for (const row& r : rows) {
    kit::window_options o;
    o.width = r.w;
    o.height = r.h;
    o.x = 0;
    o.y = 0;
    o.title = "Tessaryne";
    kit::WindowOpen(o);
    reset_size_pos();
    expect_window(r.want);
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
  }
};

TEST_F(TwoMonitors, TabFillsTheMonitorHoldingTheWindow) {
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
  maximize();
  expect_window({1240, 904, 1925, 5});
  // Escape on the second monitor stays there.
  reset_size_pos();
  expect_window({1240, 904, 1925, 10});
}

}  // namespace kit_test

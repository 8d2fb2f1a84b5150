// tests/app/window_placement_test.cpp: the monitor table and the placements
// of the main window and of dialogs, on one monitor and on two, with the
// monitors the headless kit is told to report.
#include <gtest/gtest.h>

#include <vector>

#include "app/resources/resources.hpp"
#include "app/window_placement.hpp"
#include "kit/dialogs.hpp"
#include "kit/headless/harness.hpp"
#include "kit/windows.hpp"

namespace {

using tessaryne::monitor_rect;

// The members are the corner x, y, then the width and height.
const kit::monitor_rect full_hd{0, 0, 1920, 1080};
// It starts at x = 1920, where full_hd ends, so a window opened at x = 2000 is on monitor 2. It is
// also 56 pixels less high, so the two monitors give different heights.
const kit::monitor_rect right_of_it{1920, 0, 1280, 1024};

class placement : public ::testing::Test {
 protected:
  void SetUp() override {
    tessaryne::register_resources();
    kit::WInitialise();
    // The module starts with an empty table in every test.
    tessaryne::moni_info.clear();
    // With nmoni at 0 even monitor 1 lies beyond the table, so the first placement call of a test
    // reads the monitors that test has set.
    tessaryne::nmoni = 0;
    tessaryne::nmonisave = 0;
  }
  void open(int32_t w, int32_t hgt, int32_t x, int32_t y) {
    kit::window_options o;
    o.width = w;
    o.height = hgt;
    o.x = x;
    o.y = y;
    o.title = "Tessaryne";
    kit::WindowOpen(o);
  }
  kit::headless::harness h;
};

struct placed {
  int32_t w, h, x, y;
};

void expect_main_window(const placed& want, const char* why) {
  // WInfoWindow takes no window and reports on the current one, so the main window is selected
  // first.
  kit::WindowSelect(kit::main_window);
  EXPECT_EQ(kit::WInfoWindow(kit::info_window_width), want.w) << why;
  EXPECT_EQ(kit::WInfoWindow(kit::info_window_height), want.h) << why;
  EXPECT_EQ(kit::WInfoWindow(kit::info_window_x), want.x) << why;
  EXPECT_EQ(kit::WInfoWindow(kit::info_window_y), want.y) << why;
}

// The expected corners agree with half of what is left of the monitor after a margin of 40 across
// and 100 down. For 1301 x 901 that is (1920 - 40 - 1301) / 2 = 289 and (1080 - 100 - 901) / 2 =
// 39. The full-width case would come to x = 0 but is expected at 5.
TEST_F(placement, EscapeOnOneMonitor) {
  h.monitors = {full_hd};
  struct row {
    int32_t w, h, x, y;
    placed want;
    const char* why;
  };
  const row rows[] = {
      {900, 600, 0, 0, {1200, 800, 340, 90}, "grown to the least size, centred"},
      {1900, 1000, 0, 0, {1880, 960, 5, 10}, "shrunk inside the margins"},
      {1301, 901, 300, 100, {1301, 901, 289, 39}, "a size between the bounds is kept; halves truncated"},
  };
  for (const row& r : rows) {
    open(r.w, r.h, r.x, r.y);
    tessaryne::resetwindowsizepos();
    expect_main_window(r.want, r.why);
  }
}

// Tab takes the monitor less 40 across and 120 down and places the window 5 pixels from the
// corner: 1280 - 40 = 1240, 1024 - 120 = 904, x = 1920 + 5.
TEST_F(placement, TabAndEscapeOnTheSecondMonitor) {
  h.monitors = {full_hd, right_of_it};
  open(800, 600, 2000, 100);
  // Monitors are numbered from 1. The numbers below mean nothing if the window is not counted on
  // the second one, so the test stops here in that case.
  ASSERT_EQ(kit::WInfoWindow(kit::info_window_monitor), 2);
  tessaryne::maximizewindowsize();
  expect_main_window({1240, 904, 1925, 5}, "Tab");
  tessaryne::resetwindowsizepos();
  expect_main_window({1240, 904, 1925, 10}, "Escape after Tab stays on the monitor");
  open(900, 600, 2000, 100);
  tessaryne::resetwindowsizepos();
  expect_main_window({1200, 800, 1940, 62}, "Escape of a small window, centred on monitor 2");
  // Back on the first monitor, its own rectangle counts.
  open(900, 600, 10, 10);
  tessaryne::maximizewindowsize();
  expect_main_window({1880, 960, 5, 5}, "Tab on monitor 1");
}

// Size means area: 1600 x 900, 900 x 1600, 1200 x 1200 and 1440 x 1000 all make 1,440,000, which
// gives the ties. A later monitor has to be strictly larger to win.
TEST_F(placement, LargestMonitor) {
  struct row {
    std::vector<kit::monitor_rect> monitors;
    int32_t largest;
    const char* why;
  };
  const row rows[] = {
      {{full_hd}, 1, "one monitor"},
      {{full_hd, right_of_it}, 1, "the first is larger"},
      {{right_of_it, {1280, 0, 2560, 1440}}, 2, "the second is larger"},
      {{{0, 0, 1600, 900}, {1600, 0, 900, 1600}, {2500, 0, 1200, 1200}}, 1, "equal areas: the lower number"},
      {{{0, 0, 1000, 1000}, {1000, 0, 1600, 900}, {2600, 0, 1440, 1000}}, 2, "a tie after a smaller first"},
      {{{0, 0, 1600, 900}, {1600, 0, 1440, 1000}, {3040, 0, 2560, 1440}}, 3, "a tie, then a larger one"},
  };
  for (const row& r : rows) {
    h.monitors = r.monitors;
    int32_t largest = 0;
    // No window is open in this test: this call reads the monitors anew each time, unlike the
    // placement calls, which keep a table that covers their monitor.
    tessaryne::getmultimoniparam(largest);
    EXPECT_EQ(largest, r.largest) << r.why;
    ASSERT_EQ(tessaryne::nmoni, static_cast<int32_t>(r.monitors.size())) << r.why;
    for (std::size_t i = 0; i < r.monitors.size(); ++i) {
      const monitor_rect& m = tessaryne::moni_info[i];
      EXPECT_EQ(m.x, r.monitors[i].x) << r.why << ", monitor " << i + 1;
      EXPECT_EQ(m.width, r.monitors[i].width) << r.why << ", monitor " << i + 1;
      EXPECT_EQ(m.height, r.monitors[i].height) << r.why << ", monitor " << i + 1;
    }
  }
  // Fewer monitors than before: the table keeps its room.
  EXPECT_EQ(tessaryne::nmonisave, 3);
}

// The table is asked for only when the window is on a monitor it does not
// hold: a monitor plugged in is found once the window moves onto it, while a
// change of a known monitor is not seen.
TEST_F(placement, TableRefreshedOnlyForAMonitorBeyondIt) {
  h.monitors = {full_hd};
  open(900, 600, 0, 0);
  tessaryne::maximizewindowsize();
  EXPECT_EQ(tessaryne::nmoni, 1);
  h.monitors = {{0, 0, 1280, 1024}, right_of_it};
  // The window is made small again because it still has 1880 x 960 from the first Tab, and the
  // next check would then pass even if Tab did nothing.
  kit::WindowSizePos(800, 600, 0, 0);
  tessaryne::maximizewindowsize();
  expect_main_window({1880, 960, 5, 5}, "monitor 1 as first seen");
  // The window is now on monitor 2 while nmoni is 1, which makes the call below read the whole
  // table again, monitor 1 included.
  kit::WindowSizePos(800, 600, 2000, 100);
  tessaryne::maximizewindowsize();
  expect_main_window({1240, 904, 1925, 5}, "monitor 2 added");
  EXPECT_EQ(tessaryne::nmoni, 2);
  EXPECT_EQ(tessaryne::moni_info[0].width, 1280) << "the refresh read monitor 1 again";
}

TEST_F(placement, DialogKeptOnTheMonitor) {
  h.monitors = {full_hd, right_of_it};
  kit::WDialogLoad(133);
  const int32_t dw = kit::WInfoDialog(kit::info_dialog_width);
  const int32_t dh = kit::WInfoDialog(kit::info_dialog_height);
  // The edge rows are computed from the dialog's own size, so they prove nothing unless that size
  // is positive.
  ASSERT_GT(dw, 0);
  ASSERT_GT(dh, 0);
  struct row {
    int32_t window_x;  // puts the current window on monitor 1 or 2
    // x and y are counted from the corner of the window's monitor, xs and ys from the desktop's
    // origin. On monitor 2 an x of 1200 therefore means 3120, and the dialog is moved left to end
    // at 3200.
    int32_t x, y, xs, ys;
    const char* why;
  };
  const row rows[] = {
      {0, 1800, 100, 1920 - dw, 100, "beyond the right edge: moved left"},
      {0, -50, -20, 0, 0, "before the corner: at the corner"},
      {0, 100, 2000, 100, 1080 - dh, "below the bottom: moved up"},
      {0, 1920 - dw, 1080 - dh, 1920 - dw, 1080 - dh, "ending on the edge: kept"},
      {2000, -50, 10, 1920, 10, "monitor 2: relative to its corner"},
      {2000, 1200, 1000, 1920 + 1280 - dw, 1024 - dh, "monitor 2: beyond both edges"},
  };
  for (const row& r : rows) {
    // setdlogprotect takes neither a window nor a dialog, so the row's window and dialog 133 must
    // both be current before the call.
    open(800, 600, r.window_x, 100);
    kit::WDialogSelect(133);
    int32_t xs = 0, ys = 0;
    tessaryne::setdlogprotect(r.x, r.y, xs, ys);
    EXPECT_EQ(xs, r.xs) << r.why;
    EXPECT_EQ(ys, r.ys) << r.why;
  }
}

// The five expected values all differ, so two results given back in the wrong order would show. x
// is the desktop's 2000, not 80 from the monitor's corner.
TEST_F(placement, WindowInfo) {
  h.monitors = {full_hd, right_of_it};
  open(800, 600, 2000, 100);
  int32_t m = 0, x = 0, y = 0, w = 0, hgt = 0;
  tessaryne::getwindowinfo(m, x, y, w, hgt);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(x, 2000);
  EXPECT_EQ(y, 100);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(hgt, 600);
}

}  // namespace

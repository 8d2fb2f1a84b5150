// app/window_placement.cpp: the monitor table and the placements on the
// monitor of a window.
#include "app/window_placement.hpp"

#include <algorithm>

#include "kit/dialogs.hpp"
#include "kit/windows.hpp"

namespace tessaryne {

namespace {

// The monitor of the current window. The table is asked for again only when
// the window names a monitor it does not hold yet (it starts empty); false
// when there is no window to place.
bool monitor_of_current_window(monitor_rect& r) {
  const int32_t m = kit::WInfoWindow(kit::info_window_monitor);
  if (m > nmoni) {
    int32_t largest = 0;
    getmultimoniparam(largest);
  }
  if (m < 1 || m > nmoni) return false;
  r = moni_info[static_cast<std::size_t>(m - 1)];
  return true;
}

}  // namespace

void getmultimoniparam(int32_t& largest) {
  largest = 1;
  nmoni = kit::WInfoScreen(kit::info_screen_monitors);
  if (nmoni > nmonisave) {
    moni_info.assign(static_cast<std::size_t>(nmoni), monitor_rect{});
    nmonisave = nmoni;
  }
  int64_t best = -1;
  for (int32_t i = 1; i <= nmoni; ++i) {
    monitor_rect& r = moni_info[static_cast<std::size_t>(i - 1)];
    r.x = kit::WInfoMonitor(i, kit::info_monitor_x);
    r.y = kit::WInfoMonitor(i, kit::info_monitor_y);
    r.width = kit::WInfoMonitor(i, kit::info_monitor_width);
    r.height = kit::WInfoMonitor(i, kit::info_monitor_height);
    // Strictly larger: of equal areas the first monitor stays.
    const int64_t area = int64_t{r.width} * r.height;
    if (area > best) {
      best = area;
      largest = i;
    }
  }
}

void resetwindowsizepos() {
  kit::WindowSelect(kit::main_window);
  monitor_rect m;
  if (!monitor_of_current_window(m)) return;
  const int32_t w = kit::WInfoWindow(kit::info_window_width);
  const int32_t h = kit::WInfoWindow(kit::info_window_height);
  // The margins leave room for the frame and for a desktop's panels.
  const int32_t nw = std::min(std::max(w, 1200), m.width - 40);
  const int32_t nh = std::min(std::max(h, 800), m.height - 120);
  const int32_t nx = std::max(m.x + 5, m.x + (m.width - nw - 40) / 2);
  const int32_t ny = std::max(m.y + 5, m.y + (m.height - nh - 100) / 2);
  kit::WindowSizePos(nw, nh, nx, ny);
}

void maximizewindowsize() {
  kit::WindowSelect(kit::main_window);
  monitor_rect m;
  if (!monitor_of_current_window(m)) return;
  kit::WindowSizePos(m.width - 40, m.height - 120, m.x + 5, m.y + 5);
}

void setdlogprotect(int32_t x, int32_t y, int32_t& xs, int32_t& ys) {
  monitor_rect m;
  if (!monitor_of_current_window(m)) {
    xs = x;
    ys = y;
    return;
  }
  const int32_t dw = kit::WInfoDialog(kit::info_dialog_width);
  const int32_t dh = kit::WInfoDialog(kit::info_dialog_height);
  xs = m.x + (x > m.width - dw ? m.width - dw : std::max(x, 0));
  ys = m.y + (y > m.height - dh ? m.height - dh : std::max(y, 0));
}

void dialog_place_in_view(int32_t dx, int32_t dy, int32_t& xs, int32_t& ys) {
  monitor_rect m;
  if (!monitor_of_current_window(m)) {
    setdlogprotect(dx, dy, xs, ys);
    return;
  }
  setdlogprotect(kit::WInfoWindow(kit::info_client_x) - m.x + dx, kit::WInfoWindow(kit::info_client_y) - m.y + dy, xs,
                 ys);
}

void getwindowinfo(int32_t& monitor, int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
  monitor = kit::WInfoWindow(kit::info_window_monitor);
  x = std::min(kit::WInfoWindow(kit::info_window_x), kit::WInfoWindow(kit::info_client_x));
  y = std::min(kit::WInfoWindow(kit::info_window_y), kit::WInfoWindow(kit::info_client_y));
  width = kit::WInfoWindow(kit::info_window_width);
  height = kit::WInfoWindow(kit::info_window_height);
}

}  // namespace tessaryne

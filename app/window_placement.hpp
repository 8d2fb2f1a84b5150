// app/window_placement.hpp: the table of the monitors the kit reports and the
// placements made on the monitor that holds a window: the main window back to
// a sensible size (Escape), the main window nearly filling its monitor (Tab),
// and a small dialog kept inside the monitor of the current window.
//
// The table is refreshed only when a window reports a monitor number beyond
// it, so a placement asks the kit for the monitors once and reuses them
// afterwards. All values are screen pixels.
#ifndef TESSARYNE_APP_WINDOW_PLACEMENT_HPP
#define TESSARYNE_APP_WINDOW_PLACEMENT_HPP

#include <cstdint>
#include <vector>

namespace tessaryne {

struct monitor_rect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// One rectangle per monitor, monitor i at index i - 1. Entries past nmoni
// are left over from an earlier refresh that saw more monitors.
inline std::vector<monitor_rect> moni_info;
inline int32_t nmoni = 0;      // monitors last reported by the kit
inline int32_t nmonisave = 0;  // entries moni_info holds

// Refreshes the table; `largest` is the monitor of the largest area, the
// lower number of equal ones.
void getmultimoniparam(int32_t& largest);

// Main window: width at least 1200 and height at least 800, but inside its
// monitor with a margin, centred on it.
void resetwindowsizepos();

// Main window: the whole of its monitor but for a margin.
void maximizewindowsize();

// The screen position (xs, ys) for the current dialog asked for at (x, y)
// relative to the corner of the current window's monitor: moved left or up
// so that it ends on the monitor, and never before the monitor's corner.
void setdlogprotect(int32_t x, int32_t y, int32_t& xs, int32_t& ys);

// The same for a place dx, dy pixels into the current window's drawing
// area from its corner, below its menu bar and tool bar.
void dialog_place_in_view(int32_t dx, int32_t dy, int32_t& xs, int32_t& ys);

// The current window's monitor, its outer corner (the smaller of the frame's
// and the client area's) and its client size.
void getwindowinfo(int32_t& monitor, int32_t& x, int32_t& y, int32_t& width, int32_t& height);

}  // namespace tessaryne

#endif

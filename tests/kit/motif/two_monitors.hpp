// tests/kit/motif/two_monitors.hpp: two RandR monitors defined over one wide
// screen (1920 x 1080 with 1280 x 1024 at its right), as a desktop with two
// outputs reports them, and taken away again: the X server is left with the
// monitors it had, so that a second run in the same server (a repeated or
// shuffled suite) finds it as the first did.
#ifndef TESTS_KIT_MOTIF_TWO_MONITORS_HPP
#define TESTS_KIT_MOTIF_TWO_MONITORS_HPP

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <string>

namespace kit_test {

class two_monitor_layout {
 public:
  // "" when the layout is in place, else why not.
  std::string add(Display* d) {
    d_ = d;
    Window root = DefaultRootWindow(d);
    XRRScreenResources* res = XRRGetScreenResources(d, root);
    if (!res || res->noutput < 1) {
      if (res) XRRFreeScreenResources(res);
      return "no RandR output";
    }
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
    added_ = true;
    return {};
  }

  // The two monitors go; the screen's output is its own monitor again.
  void remove() {
    if (!added_ || !d_) return;
    Window root = DefaultRootWindow(d_);
    for (const char* name : {"right", "left"}) XRRDeleteMonitor(d_, root, XInternAtom(d_, name, False));
    XSync(d_, False);
    added_ = false;
  }

  // How many monitors the server reports now.
  static int count(Display* d) {
    int n = 0;
    if (XRRMonitorInfo* m = XRRGetMonitors(d, DefaultRootWindow(d), True, &n)) XRRFreeMonitors(m);
    return n;
  }

 private:
  Display* d_ = nullptr;
  bool added_ = false;
};

}  // namespace kit_test

#endif

// tests/app/main/close_and_confirm.cpp: plays the user who ends the program
// from outside it, on the X server the program runs on: the close box of the
// main window (the WM_DELETE_WINDOW message a window manager sends), the
// question that follows closed by its own close box (No: the program goes
// on), the main window's close box again, and Return on the question, which
// takes its default button, Yes. Succeeds when the main window is gone
// within the time limits.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

namespace {

using clock_type = std::chrono::steady_clock;

// A mapped top-level window of that title, 0 when there is none. Without a
// window manager the shells are the root's own children.
Window find_window(Display* d, const char* title) {
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr, found = 0;
  unsigned int n = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return 0;
  for (unsigned int i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) && name) {
      if (std::strcmp(name, title) == 0) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

// Polls until `done` holds or the limit passes.
bool wait_for(const std::function<bool()>& done, double seconds) {
  const auto end = clock_type::now() + std::chrono::duration<double>(seconds);
  while (clock_type::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

void send_close(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
}

void send_return(Display* d, Window w) {
  XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
  XEvent e{};
  e.xkey.display = d;
  e.xkey.window = w;
  e.xkey.root = DefaultRootWindow(d);
  e.xkey.time = CurrentTime;
  e.xkey.same_screen = True;
  e.xkey.keycode = XKeysymToKeycode(d, XK_Return);
  for (int type : {KeyPress, KeyRelease}) {
    e.xkey.type = type;
    XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
  }
  XFlush(d);
}

// Windows come and go while they are looked at (a question destroyed between
// listing the root's children and asking for one's attributes): such a
// request fails harmlessly instead of ending the driver.
int ignore_error(Display*, XErrorEvent*) { return 0; }

int fail(const char* why) {
  std::fprintf(stderr, "close_and_confirm: %s\n", why);
  return 1;
}

}  // namespace

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return fail("cannot open the display");
  XSetErrorHandler(ignore_error);
  Window main_window = 0;
  if (!wait_for([&] { return (main_window = find_window(d, "Tessaryne")) != 0; }, 15.0))
    return fail("the main window \"Tessaryne\" did not appear");
  Window box = 0;
  const auto ask = [&] {
    send_close(d, main_window);
    return wait_for([&] { return (box = find_window(d, "Information Message")) != 0; }, 5.0);
  };
  if (!ask()) return fail("no question \"Information Message\" after the close request");
  send_close(d, box);
  if (!wait_for([&] { return find_window(d, "Information Message") == 0; }, 5.0))
    return fail("the question stayed after its close box");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (find_window(d, "Tessaryne") != main_window) return fail("the program ended although the answer was No");
  if (!ask()) return fail("no question after the second close request");
  // The box may be mapped before it takes keys: ask again until the program
  // has closed its main window.
  const bool closed = wait_for(
      [&] {
        if (find_window(d, "Tessaryne") == 0) return true;
        if (Window b = find_window(d, "Information Message")) send_return(d, b);
        return false;
      },
      5.0);
  XCloseDisplay(d);
  return closed ? 0 : fail("the main window is still open after Yes");
}

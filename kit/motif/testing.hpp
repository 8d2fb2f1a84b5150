// kit/motif/testing.hpp: access to the real widgets behind the kit's model,
// for the tests that run under an X server (Xvfb). A test drives a widget the
// way the user's gesture does (XtCallCallbacks, a synthesized X event), lets
// the kit's own event loop deliver it, and reads the model or the screen.
#ifndef KIT_MOTIF_TESTING_HPP
#define KIT_MOTIF_TESTING_HPP

#include <X11/Intrinsic.h>

#include <cstdint>
#include <functional>
#include <string>

#include "kit/raster.hpp"

namespace kit::motif::testing {

Display* display();
XtAppContext app();
// The X protocol errors the kit has logged and passed over since the start.
int x_errors();

// Widgets of the open windows (handle 0 the main window); nullptr when the
// window, item or part is not there.
Widget window_shell(int32_t window);
Widget canvas(int32_t window);
Widget menu_bar(int32_t window);
Widget menu_item(int32_t window, int32_t command);
Widget tool_button(int32_t window, int32_t command);
Widget status_part(int32_t window, int32_t part);  // the label, from 1

// Widgets of a dialog once it has been shown. field_widget is the widget
// the user works (the text of a spin box, the scale of a track bar).
Widget dialog_shell(int32_t dialog);
Widget field_widget(int32_t dialog, int32_t field);
// Grid cells, columns and rows from 1.
Widget grid_cell(int32_t dialog, int32_t field, int32_t column, int32_t row);

// The message box or chooser on screen, nullptr when none; `what` tells
// which ("message box", "file", "directory", "colour").
Widget common_dialog(std::string* what = nullptr);

// What a file chooser cuts: the first item of its lists (the last part of
// its path) or the path of its selection field that does not show whole,
// said with the pixels it needs; empty when every name shows whole.
std::string name_cut_in_chooser(Widget file_selection_box);

// Runs `step` from inside the kit's event loop once it next waits for input
// (after `delay_ms`): the way a test acts while a modal dialog, a message
// box or a chooser runs its own loop.
void when_idle(std::function<void()> step, int32_t delay_ms = 0);

// Processes events until the display is quiet, so that what the kit asked
// for has been drawn.
void settle();

// The pixels of a widget's window as the screen shows them (rows from the
// top), children included, cut to the screen; false when it is not on
// screen.
bool capture(Widget w, raster& out);
// The same of any window, a window manager's frame among them.
bool capture_window(Window w, raster& out);

}  // namespace kit::motif::testing

#endif

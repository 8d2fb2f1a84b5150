// kit/windows.hpp: start of the kit, the main and child windows with their
// status bars and cursors, screen and system queries, the kit's error codes,
// and the built-in text editor and help viewer.
#ifndef KIT_WINDOWS_HPP
#define KIT_WINDOWS_HPP

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kit/codes.hpp"

namespace kit {

// Starts (or restarts) the kit with the backend chosen by use_backend
// (kit/backend.hpp); every earlier window, dialog, bitmap and message is gone.
void WInitialise();

struct window_options {
  int32_t flags = 0;
  int32_t x = default_position;
  int32_t y = default_position;
  int32_t width = 640;
  int32_t height = 480;
  int32_t menu = 0;     // menu resource, 0 none
  int32_t toolbar = 0;  // tool-bar resource, 0 none
  std::string_view title;
  int32_t colour = -1;  // background as WRGB, -1 the kit's default
};

// The main window (handle 0). It becomes the current window.
void WindowOpen(const window_options& options);
// Closes the main window and with it every child window.
void WindowClose();
// A child window; its handle (1 and up) is returned. It becomes current.
void WindowOpenChild(int32_t& handle, const window_options& options);
void WindowCloseChild(int32_t handle);
// Makes a window current for the window calls that follow.
void WindowSelect(int32_t handle);
// Size and place of the current window, in pixels.
void WindowSizePos(int32_t width, int32_t height, int32_t x, int32_t y);
// Status-bar parts of the current window: widths in 1/10000 of the window's
// width, -1 for the rest.
void WindowStatusBarParts(std::span<const int32_t> widths);
// Writes part `part` (from 1) of the current window's status bar.
void WindowOutStatusBar(int32_t part, std::string_view text);
// The title of a window (the current window stays current).
void WindowTitle(int32_t handle, std::string_view title);
// Attaches a menu resource to the current window.
void WMenu(int32_t menu);
// Cursor of the main window: cursor_arrow, cursor_busy or a cursor image.
void WCursorShape(int32_t shape);
// Pushes drawing out to the display.
void WFlushBuffer();

int32_t WInfoWindow(int32_t item);
int32_t WInfoScreen(int32_t item);
int32_t WInfoMonitor(int32_t monitor, int32_t item);
int32_t WInfoSystem(int32_t item);

// The code of the last failure (error_last: the kit's own, error_os: the
// operating system's), reset to 0 by the query.
int32_t WInfoError(int32_t item);
// A text for an error code.
void WInfoErrorMessage(int32_t code, std::string& text);

// Shows a text file in the kit's editor inside the current window, with Save
// and Close; Close (or the window's close box) sends the window's close
// request, once a change not saved was saved or given up. A file the editor
// cannot show is told in a box and leaves a kit error (WInfoError).
void WEditFile(std::string_view file);
// Opens a help document in the platform's viewer.
void WHelpFile(std::string_view file);

}  // namespace kit

#endif

// kit/backend.hpp: the seam between the kit's platform-independent core and
// a windowing backend (headless for tests, Motif/GLX for the desktop). The
// backend is chosen once, before WInitialise; the core keeps the whole model
// (kit/model.hpp) and tells the backend what changed, and the backend feeds
// the user's actions back through kit/input.hpp.
#ifndef KIT_BACKEND_HPP
#define KIT_BACKEND_HPP

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kit/raster.hpp"

namespace kit {

// A failure of the backend itself, not of what the program asked of it:
// input that can no longer come (a test's script ran dry) or a gesture the
// backend cannot play. The program's guard around a command lets it through
// to end the run instead of reporting it as the command's failure.
class backend_failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct monitor_rect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

struct message_box_request {
  int32_t buttons = 0;
  int32_t icon = 0;
  int32_t default_button = 1;
  std::string_view text;
  std::string_view title;
};

struct file_request {
  std::string_view filter;
  int32_t flags = 0;
  std::string_view title;
};

// A surface that OpenGL draws into: a window's client area or a picture
// field. The backend keeps its context in `native`; at a swap the drawn
// pixels go into `target` (rows from the top).
struct gl_surface {
  int32_t kind = 0;    // target_window or target_field
  int32_t id = 0;      // window handle or field
  int32_t dialog = 0;  // target_field: its dialog
  int32_t width = 0, height = 0;
  raster* target = nullptr;
  std::shared_ptr<void> native;
};

class backend {
 public:
  virtual ~backend() = default;
  virtual const char* name() const = 0;

  // Brings pending user input into the kit through kit/input.hpp. With block,
  // returns only once something was posted (or the source of input is gone:
  // then it calls detail::post_no_input).
  virtual void pump(bool block) = 0;

  virtual std::vector<monitor_rect> monitors() = 0;
  virtual int32_t screen_depth() { return 24; }

  // The model changed; a backend with real widgets mirrors it.
  virtual void window_opened(int32_t /*handle*/) {}
  virtual void window_closed(int32_t /*handle*/) {}
  virtual void window_updated(int32_t /*handle*/) {}  // title, place, status bar, cursor
  virtual void menu_updated(int32_t /*handle*/) {}
  virtual void surface_drawn(int32_t /*kind*/, int32_t /*id*/, int32_t /*dialog*/) {}
  virtual void flush() {}
  virtual void dialog_shown(int32_t /*dialog*/) {}
  virtual void dialog_hidden(int32_t /*dialog*/) {}
  virtual void dialog_unloaded(int32_t /*dialog*/) {}
  virtual void field_updated(int32_t /*dialog*/, int32_t /*field*/) {}
  virtual void timer_set(int32_t /*id*/, int32_t /*period_ms*/, bool /*repeat*/) {}

  // Common dialogs. message_box answers 1 for the first button (Yes, OK), 2
  // for the second, 3 for the third; the choosers return false on cancel.
  virtual int32_t message_box(const message_box_request& request) = 0;
  virtual bool select_file(const file_request& request, std::string& name) = 0;
  virtual bool select_dir(std::string_view title, std::string& directory) = 0;
  virtual bool select_colour(int32_t& colour) = 0;
  // Shows the file in an editor inside the window; false when there is none
  // (the null backend) or the file cannot be shown, and then the window is
  // left as it was.
  virtual bool edit_file(int32_t /*window*/, std::string_view /*file*/) { return false; }
  virtual void help_file(std::string_view /*file*/) {}

  // OpenGL. make_current creates the context on first use and resizes its
  // buffers to the surface's size.
  virtual bool gl_make_current(gl_surface& s) = 0;
  virtual void gl_swap(gl_surface& s) = 0;
  virtual void gl_release(gl_surface& s) = 0;
};

using backend_factory = std::unique_ptr<backend> (*)();

// Chooses the backend that the next WInitialise starts. Without a choice (or
// with nullptr) the kit runs a null backend: no display, every chooser
// cancelled, and whenever it waits for input a modal dialog is cancelled, or
// else the main window is asked to close.
void use_backend(backend_factory factory);
// The running backend (the null backend before WInitialise).
backend& current_backend();

}  // namespace kit

#endif

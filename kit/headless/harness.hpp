// kit/headless/harness.hpp: the headless backend and the test harness that
// drives it. A test scripts the user's gestures (choose a command, press a
// button, type into a field and leave it, move a track bar, click or drag,
// press a key, close a window) and the answers of the next message boxes and
// choosers; the kit plays the next gesture whenever it waits for input. A
// script that runs dry while the kit waits throws script_dry, so a local
// dialog loop fails the test instead of hanging. OpenGL draws through OSMesa
// into the target's raster, where the test reads the pixels back.
#ifndef KIT_HEADLESS_HARNESS_HPP
#define KIT_HEADLESS_HARNESS_HPP

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/backend.hpp"
#include "kit/model.hpp"

namespace kit::headless {

// The kit waited for input and the script had nothing left.
class script_dry : public backend_failure {
 public:
  using backend_failure::backend_failure;
};

// A gesture the user could not have made (a greyed item, a hidden field).
class gesture_refused : public backend_failure {
 public:
  using backend_failure::backend_failure;
};

// The factory for kit::use_backend; the harness installs it itself.
std::unique_ptr<backend> make_backend();

class harness {
 public:
  // Installs the headless backend and becomes the harness it serves. Call
  // WInitialise afterwards (the application does so itself).
  harness();
  ~harness();
  harness(const harness&) = delete;
  harness& operator=(const harness&) = delete;

  // ---- gestures, played in order when the kit waits for input -------------
  harness& command(int32_t command, int32_t window = 0);
  harness& push(int32_t dialog, int32_t button);
  // Types a text into a field and leaves it for `next` (0: the next field
  // that takes the focus).
  harness& type(int32_t dialog, int32_t field, std::string text, int32_t next = 0);
  harness& check(int32_t dialog, int32_t field, bool on);
  harness& radio(int32_t dialog, int32_t field);
  harness& option(int32_t dialog, int32_t field, int32_t option);
  harness& trackbar(int32_t dialog, int32_t field, int32_t position);
  harness& grid(int32_t dialog, int32_t field, int32_t column, int32_t row, std::string text);
  // Mouse gestures at a position in the window's (or picture field's) units.
  harness& click(int32_t window, float gx, float gy, int32_t button = 1, int32_t state = 0);
  harness& press(int32_t window, float gx, float gy, int32_t button = 1, int32_t state = 0);
  harness& release(int32_t window, float gx, float gy, int32_t button = 1, int32_t state = 0);
  harness& move(int32_t window, float gx, float gy, int32_t state = 0);
  harness& drag(int32_t window, float x0, float y0, float x1, float y1, int32_t steps = 4, int32_t button = 1);
  harness& click_field(int32_t dialog, int32_t field, float gx, float gy, int32_t button = 1);
  harness& key(int32_t window, int32_t key);
  harness& keysym(int32_t window, int32_t keysym, int32_t modifiers = 0);
  harness& close(int32_t window);
  harness& close_dialog(int32_t dialog);
  harness& expose(int32_t window);
  harness& resize(int32_t window, int32_t width, int32_t height);
  // The user drags a dialog shown to a place on the screen, in pixels.
  harness& move_dialog(int32_t dialog, int32_t x, int32_t y);
  // The user drags a resizable dialog's frame to a size in pixels.
  harness& resize_dialog(int32_t dialog, int32_t width, int32_t height);
  harness& tick(int32_t timer = 1);
  // Runs test code at this point of the script (to look at the state while a
  // dialog's own loop runs).
  harness& then(std::function<void()> step);

  // ---- answers of the common dialogs, used in order -------------------------
  // Without a scripted answer a message box takes its default button and a
  // chooser is cancelled; either way it is recorded.
  harness& answer_box(int32_t answer);
  harness& answer_file(std::string name);
  harness& cancel_file();
  harness& answer_dir(std::string directory);
  harness& answer_colour(int32_t colour);

  // Plays gestures now: for a modeless dialog served by the test itself.
  bool play_one();
  void play_all();
  std::size_t pending() const { return gestures_.size(); }

  // ---- read-back ------------------------------------------------------------
  static const field_model* field(int32_t dialog, int32_t field);
  static std::string field_text(int32_t dialog, int32_t field);
  static int32_t field_state(int32_t dialog, int32_t field);
  static bool dialog_loaded(int32_t dialog);
  // The note the dialog shows beside a field ("" none); with a field, only
  // when the note is beside that one.
  static std::string note(int32_t dialog, int32_t field = 0);
  static int32_t dialog_shown(int32_t dialog);
  static const menu_node* menu_item(int32_t command, int32_t window = 0);
  static const toolbar_button* tool_button(int32_t command, int32_t window = 0);
  static std::string status(int32_t window, int32_t part);
  static const std::vector<common_dialog_record>& common_dialogs();
  // The packed colour of a target pixel (rows from the top), -1 outside.
  static int32_t pixel(int32_t kind, int32_t id, int32_t dialog, int32_t col, int32_t row);
  static int32_t pixel_at(int32_t kind, int32_t id, int32_t dialog, float gx, float gy);

  // The screen the kit reports (one 1920 x 1080 monitor unless set).
  std::vector<monitor_rect> monitors{{0, 0, 1920, 1080}};
  // Files and help documents the kit was asked to show.
  std::vector<std::string> help_files;
  // Every title the main window took, in turn (a title set again to what it
  // was is not a new one).
  std::vector<std::string> main_titles;
  std::vector<int32_t> timers_started;

  // Used by the backend.
  int32_t next_box_answer(int32_t default_button);
  bool next_file(std::string& name);
  bool next_dir(std::string& directory);
  bool next_colour(int32_t& colour);
  static harness* active();

 private:
  harness& add(std::string what, std::function<void()> g);
  std::deque<std::pair<std::string, std::function<void()>>> gestures_;
  std::deque<int32_t> box_answers_;
  std::deque<std::pair<bool, std::string>> file_answers_;
  std::deque<std::pair<bool, std::string>> dir_answers_;
  std::deque<int32_t> colour_answers_;
};

}  // namespace kit::headless

#endif

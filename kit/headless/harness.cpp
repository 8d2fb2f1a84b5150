// kit/headless/harness.cpp: the scripted gestures and the read-back.
#include "kit/headless/harness.hpp"

#include "kit/codes.hpp"
#include "kit/detail.hpp"
#include "kit/input.hpp"

namespace kit::headless {

namespace {

// Keeps a test's script as queues and plays it against the kit. Each gesture method stores a
// closure; the kit's wait for input, or the test itself, takes them from the front and runs them,
// and a gesture the kit turns down throws gesture_refused. Answers for boxes and choosers wait in
// queues of their own, used when the kit asks rather than in step with the gestures. The read-back
// methods look straight into the kit's current state. This pointer is how the backend finds the
// harness to serve.
harness* active_harness = nullptr;

void require(bool ok, const std::string& what) {
  if (!ok) throw gesture_refused("the user cannot " + what);
}

// A negative b is left out: ("push", 10, 3) gives "push 10 / 3", while ("timer", 1) gives "timer
// 1".
std::string describe(const char* verb, int32_t a, int32_t b = -1) {
  return std::string(verb) + " " + std::to_string(a) + (b >= 0 ? " / " + std::to_string(b) : std::string());
}

// The field the focus moves to when a field is left with Tab.
int32_t next_focus(int32_t dialog, int32_t field) {
  const dialog_model* d = nullptr;
  auto it = state().dialogs.find(dialog);
  if (it == state().dialogs.end()) return 0;
  d = &it->second;
  bool after = false;
  // Two passes make the search wrap round. With fields 1, 2 and 3 and the focus leaving 3, the
  // first pass only finds 3 and the second returns 1. The result is 0 when the field is not in the
  // dialog or no other field can take the focus.
  for (int pass = 0; pass < 2; ++pass)
    for (const field_model& f : d->fields) {
      if (f.id == field) {
        after = true;
        continue;
      }
      if (!after) continue;
      bool takes = f.type != field_label && f.type != field_group && f.type != field_picture &&
                   f.type != field_progress && f.state == field_enabled;
      if (takes) return f.id;
    }
  return 0;
}

void window_units_to_px(int32_t window, float gx, float gy, int32_t& px, int32_t& py) {
  units_to_pixels(target_window, window, 0, gx, gy, px, py);
}

}  // namespace

harness* harness::active() { return active_harness; }

// The harness built last is the active one, and the backend factory is installed at once, before
// the kit is initialised.
harness::harness() {
  active_harness = this;
  use_backend(&make_backend);
  // A test plays a run of the program of its own: no place a user gave a
  // dialog in an earlier one.
  detail::mstate().dialog_places.clear();
}

// Clears the pointer only if it is still this one, so that an older harness going away does not
// cut off a newer one.
harness::~harness() {
  if (active_harness == this) active_harness = nullptr;
}

// Nothing runs here. The closures capture their arguments by value, so they may outlive the call
// that scripted them, and whether the user could do it is decided only at play time.
harness& harness::add(std::string what, std::function<void()> g) {
  gestures_.emplace_back(std::move(what), std::move(g));
  return *this;
}

bool harness::play_one() {
  if (gestures_.empty()) return false;
  // The gesture is moved out and popped before it runs, because it may open a dialog whose own
  // loop comes back here for the next one. It would otherwise be played again, or destroyed while
  // running. A gesture that throws is used up too.
  auto g = std::move(gestures_.front());
  gestures_.pop_front();
  g.second();
  return true;
}

// Also plays gestures that were added by the ones it runs.
void harness::play_all() {
  while (play_one()) {
  }
}

harness& harness::command(int32_t cmd, int32_t window) {
  return add(describe("choose command", cmd), [=] { require(user_command(window, cmd), describe("choose command", cmd)); });
}

harness& harness::push(int32_t dialog, int32_t button) {
  return add(describe("push", dialog, button),
             [=] { require(user_push_button(dialog, button), describe("push button", dialog, button)); });
}

harness& harness::type(int32_t dialog, int32_t field, std::string text, int32_t next) {
  return add(describe("type into", dialog, field), [=] {
    require(user_edit_text(dialog, field, text), describe("type into field", dialog, field));
    // Worked out at play time, after the edit, so it follows the field states of that moment. A 0
    // goes on to user_leave_field when no other field takes the focus.
    int32_t to = next ? next : next_focus(dialog, field);
    require(user_leave_field(dialog, field, to), describe("leave field", dialog, field));
  });
}

harness& harness::check(int32_t dialog, int32_t field, bool on) {
  return add(describe("tick", dialog, field),
             [=] { require(user_set_check(dialog, field, on ? 1 : 0), describe("tick check box", dialog, field)); });
}

harness& harness::radio(int32_t dialog, int32_t field) {
  return add(describe("choose radio", dialog, field),
             [=] { require(user_choose_radio(dialog, field), describe("choose radio button", dialog, field)); });
}

harness& harness::option(int32_t dialog, int32_t field, int32_t opt) {
  return add(describe("choose option", dialog, field),
             [=] { require(user_choose_option(dialog, field, opt), describe("choose option of", dialog, field)); });
}

harness& harness::trackbar(int32_t dialog, int32_t field, int32_t position) {
  return add(describe("move track bar", dialog, field),
             [=] { require(user_move_trackbar(dialog, field, position), describe("move track bar", dialog, field)); });
}

harness& harness::grid(int32_t dialog, int32_t field, int32_t column, int32_t row, std::string text) {
  return add(describe("edit grid", dialog, field), [=] {
    require(user_edit_grid(dialog, field, column, row, text), describe("edit grid cell of", dialog, field));
  });
}

// The position is turned into pixels when the gesture is played, so a resize or a change of units
// earlier in the script counts.
harness& harness::press(int32_t window, float gx, float gy, int32_t button, int32_t st) {
  return add(describe("press mouse in", window), [=] {
    int32_t px, py;
    window_units_to_px(window, gx, gy, px, py);
    require(user_mouse(window, msg_mouse_down, button, px, py, st), describe("press the mouse in window", window));
  });
}

harness& harness::release(int32_t window, float gx, float gy, int32_t button, int32_t st) {
  return add(describe("release mouse in", window), [=] {
    int32_t px, py;
    window_units_to_px(window, gx, gy, px, py);
    require(user_mouse(window, msg_mouse_up, button, px, py, st), describe("release the mouse in window", window));
  });
}

harness& harness::move(int32_t window, float gx, float gy, int32_t st) {
  return add(describe("move mouse in", window), [=] {
    int32_t px, py;
    window_units_to_px(window, gx, gy, px, py);
    require(user_mouse(window, msg_mouse_move, 0, px, py, st), describe("move the mouse in window", window));
  });
}

// Queues two gestures, so pending() grows by two and the kit may handle the press before the
// release is played. The press carries the button's held bit on top of `st`; the release carries
// `st` alone.
harness& harness::click(int32_t window, float gx, float gy, int32_t button, int32_t st) {
  int32_t held = button == mouse_left ? held_left : button == mouse_middle ? held_middle : button == mouse_right ? held_right : 0;
  press(window, gx, gy, button, st | held);
  return release(window, gx, gy, button, st);
}

harness& harness::drag(int32_t window, float x0, float y0, float x1, float y1, int32_t steps, int32_t button) {
  int32_t held = button == mouse_left ? held_left : button == mouse_middle ? held_middle : held_right;
  press(window, x0, y0, button, held);
  // The moves are evenly spaced and the last one lands on the end point: from x 0 to 100 in 4
  // steps they are at 25, 50, 75 and 100. With the press and the release that makes six gestures.
  // With steps 0 the loop is skipped, so nothing is divided by zero.
  for (int32_t i = 1; i <= steps; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(steps);
    move(window, x0 + t * (x1 - x0), y0 + t * (y1 - y0), held);
  }
  return release(window, x1, y1, button, 0);
}

harness& harness::click_field(int32_t dialog, int32_t field, float gx, float gy, int32_t button) {
  return add(describe("click picture", dialog, field), [=] {
    int32_t px, py;
    units_to_pixels(target_field, field, dialog, gx, gy, px, py);
    // The release is sent only if the press was accepted; either one turned down refuses the whole
    // gesture.
    require(user_field_mouse(dialog, field, msg_mouse_down, button, px, py, held_left) &&
                user_field_mouse(dialog, field, msg_mouse_up, button, px, py, 0),
            describe("click picture field", dialog, field));
  });
}

harness& harness::key(int32_t window, int32_t k) {
  return add(describe("press key", k), [=] { require(user_key(window, k), describe("press key", k)); });
}

harness& harness::keysym(int32_t window, int32_t sym, int32_t modifiers) {
  return add(describe("press key symbol", sym),
             [=] { require(user_keysym(window, sym, modifiers), describe("press key symbol", sym)); });
}

harness& harness::close(int32_t window) {
  return add(describe("close window", window),
             [=] { require(user_close_window(window), describe("close window", window)); });
}

harness& harness::close_dialog(int32_t dialog) {
  return add(describe("close dialog", dialog),
             [=] { require(user_close_dialog(dialog), describe("close dialog", dialog)); });
}

harness& harness::expose(int32_t window) {
  return add(describe("expose", window), [=] { require(user_expose(window), describe("expose window", window)); });
}

harness& harness::resize(int32_t window, int32_t width, int32_t height) {
  return add(describe("resize", window),
             [=] { require(user_resize(window, width, height), describe("resize window", window)); });
}

harness& harness::move_dialog(int32_t dialog, int32_t x, int32_t y) {
  return add(describe("move dialog", dialog), [=] { require(user_move_dialog(dialog, x, y), describe("move dialog", dialog)); });
}

harness& harness::resize_dialog(int32_t dialog, int32_t width, int32_t height) {
  return add(describe("resize dialog", dialog),
             [=] { require(user_resize_dialog(dialog, width, height), describe("resize dialog", dialog)); });
}

// Unlike the other user gestures this one checks no result, so a tick is not refused.
harness& harness::tick(int32_t timer) {
  return add(describe("timer", timer), [=] { user_timer(timer); });
}

harness& harness::then(std::function<void()> step) { return add("test step", std::move(step)); }

harness& harness::answer_box(int32_t answer) {
  box_answers_.push_back(answer);
  return *this;
}
harness& harness::answer_file(std::string name) {
  file_answers_.emplace_back(true, std::move(name));
  return *this;
}
// A cancel takes a place in the same queue as the names, so a script can have the first chooser
// cancelled and the second answered.
harness& harness::cancel_file() {
  file_answers_.emplace_back(false, std::string());
  return *this;
}
harness& harness::answer_dir(std::string directory) {
  dir_answers_.emplace_back(true, std::move(directory));
  return *this;
}
harness& harness::answer_colour(int32_t colour) {
  colour_answers_.push_back(colour);
  return *this;
}

// Answers are used up strictly in order, whichever box asks; the value is not checked against the
// box's buttons.
int32_t harness::next_box_answer(int32_t default_button) {
  if (box_answers_.empty()) return default_button;
  int32_t a = box_answers_.front();
  box_answers_.pop_front();
  return a;
}

// False means cancelled, by script or for want of an answer, and then `name` keeps what the caller
// had in it.
bool harness::next_file(std::string& name) {
  if (file_answers_.empty()) return false;
  auto a = std::move(file_answers_.front());
  file_answers_.pop_front();
  if (a.first) name = a.second;
  return a.first;
}

bool harness::next_dir(std::string& directory) {
  if (dir_answers_.empty()) return false;
  auto a = std::move(dir_answers_.front());
  dir_answers_.pop_front();
  if (a.first) directory = a.second;
  return a.first;
}

// There is no scripted cancel for colours: only an empty queue cancels the chooser.
bool harness::next_colour(int32_t& colour) {
  if (colour_answers_.empty()) return false;
  colour = colour_answers_.front();
  colour_answers_.pop_front();
  return true;
}

// ---- read-back -------------------------------------------------------------

const field_model* harness::field(int32_t dialog, int32_t fid) {
  // The pointer leads into the kit's live dialog, so fetch it again after gestures that may unload
  // the dialog.
  auto it = state().dialogs.find(dialog);
  return it == state().dialogs.end() ? nullptr : it->second.field(fid);
}

// Empty both for a missing field and for one without text; field() tells them apart.
std::string harness::field_text(int32_t dialog, int32_t fid) {
  const field_model* f = field(dialog, fid);
  return f ? f->text : std::string();
}

int32_t harness::field_state(int32_t dialog, int32_t fid) {
  const field_model* f = field(dialog, fid);
  return f ? f->state : -1;
}

bool harness::dialog_loaded(int32_t dialog) { return state().dialogs.count(dialog) != 0; }

std::string harness::note(int32_t dialog, int32_t field) {
  auto it = state().dialogs.find(dialog);
  // A note_field of 0 means that the dialog shows no note.
  if (it == state().dialogs.end() || it->second.note_field == 0) return {};
  return field == 0 || it->second.note_field == field ? it->second.note : std::string();
}

int32_t harness::dialog_shown(int32_t dialog) {
  auto it = state().dialogs.find(dialog);
  return it == state().dialogs.end() ? 0 : it->second.shown;
}

namespace {

// Goes depth first, in menu order, and the first match wins. An id of 0 never matches, but the
// children of such a node are still searched.
const menu_node* find_node(const std::vector<menu_node>& nodes, int32_t id) {
  for (const menu_node& n : nodes) {
    if (n.id == id && id != 0) return &n;
    if (const menu_node* c = find_node(n.children, id)) return c;
  }
  return nullptr;
}

}  // namespace

const menu_node* harness::menu_item(int32_t command, int32_t window) {
  auto it = state().windows.find(window);
  return it == state().windows.end() ? nullptr : find_node(it->second.menu, command);
}

const toolbar_button* harness::tool_button(int32_t command, int32_t window) {
  auto it = state().windows.find(window);
  if (it == state().windows.end()) return nullptr;
  for (const toolbar_button& b : it->second.toolbar)
    if (b.command == command) return &b;
  return nullptr;
}

// Parts count from 1: part 1 reads status_texts[0]. An unknown window or a part out of range gives
// an empty text.
std::string harness::status(int32_t window, int32_t part) {
  auto it = state().windows.find(window);
  if (it == state().windows.end() || part < 1 || part > static_cast<int32_t>(it->second.status_texts.size()))
    return {};
  return it->second.status_texts[part - 1];
}

const std::vector<common_dialog_record>& harness::common_dialogs() { return state().common_dialogs; }

// A target without a surface also gives -1, so a test cannot tell it from a place outside the
// raster.
int32_t harness::pixel(int32_t kind, int32_t id, int32_t dialog, int32_t col, int32_t row) {
  const surface* s = find_surface(kind, id, dialog);
  if (!s || !s->pixels.inside(col, row)) return -1;
  return rgb_of(s->pixels.at(col, row));
}

// Uses the same conversion as the mouse gestures, so for a window it reads the pixel that a click
// at the same units would hit.
int32_t harness::pixel_at(int32_t kind, int32_t id, int32_t dialog, float gx, float gy) {
  int32_t px, py;
  units_to_pixels(kind, id, dialog, gx, gy, px, py);
  return pixel(kind, id, dialog, px, py);
}

}  // namespace kit::headless

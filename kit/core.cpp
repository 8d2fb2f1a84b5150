// kit/core.cpp: the kit's single state object, the choice of backend, start-up
// and the message queue with its enabled-kind mask.
#include <cerrno>
#include <cstring>

#include "kit/detail.hpp"
#include "kit/messages.hpp"
#include "kit/windows.hpp"

namespace kit {

namespace {

// Without a display nothing can answer: choosers are cancelled, boxes take
// their default button, and waiting for input cancels a modal dialog or ends
// the program's loop with a close request, so nothing waits forever.
class null_backend final : public backend {
 public:
  const char* name() const override { return "null"; }
  void pump(bool block) override {
    if (block) detail::post_no_input();
  }
  std::vector<monitor_rect> monitors() override { return {{0, 0, 1920, 1080}}; }
  int32_t message_box(const message_box_request& r) override { return r.default_button > 0 ? r.default_button : 1; }
  bool select_file(const file_request&, std::string&) override { return false; }
  bool select_dir(std::string_view, std::string&) override { return false; }
  bool select_colour(int32_t&) override { return false; }
  bool gl_make_current(gl_surface&) override { return false; }
  void gl_swap(gl_surface&) override {}
  void gl_release(gl_surface&) override {}
};

struct kit_core {
  kit_state s;
  backend_factory factory = nullptr;
  backend_factory running = nullptr;
  std::unique_ptr<backend> b = std::make_unique<null_backend>();
};

kit_core& core() {
  static kit_core c;
  return c;
}

constexpr bool always_delivered(int32_t kind) {
  return kind == msg_key_down || kind == msg_expose || kind == msg_close_request;
}

void set_default_mask(kit_state& s) {
  for (bool& e : s.enabled) e = false;
  for (int32_t k : {msg_key_down, msg_command, msg_push_button, msg_expose, msg_resize, msg_close_request})
    s.enabled[k] = true;
}

}  // namespace

const kit_state& state() { return core().s; }

void use_backend(backend_factory factory) { core().factory = factory; }

backend& current_backend() { return *core().b; }

namespace detail {

kit_state& mstate() { return core().s; }
backend& be() { return *core().b; }

void fail(int32_t code) { core().s.last_error = code; }
void fail_os(int errno_value) { core().s.last_os_error = errno_value; }

bool post(int32_t kind, const win_message& m) {
  kit_state& s = core().s;
  if (kind > 0 && kind < msg_kind_count && !s.enabled[kind] && !always_delivered(kind)) return false;
  if (!s.queue.empty()) {
    message_record& last = s.queue.back();
    // A pointer that keeps moving only needs its latest place, and a track
    // bar dragged along only its latest position: the model holds it anyway.
    bool same_move = kind == msg_mouse_move && last.kind == msg_mouse_move && last.m.win == m.win &&
                     last.m.value4 == m.value4;
    bool same_slide = kind == msg_field_changed && last.kind == msg_field_changed && last.m.win == m.win &&
                      m.value1 == m.value2 && last.m.value1 == m.value1 && last.m.value2 == m.value2;
    if (same_move || same_slide) {
      last.m = m;
      return true;
    }
  }
  s.queue.push_back({kind, m});
  return true;
}

void post_no_input() {
  kit_state& s = core().s;
  // A modal dialog's loop waits for one of its own buttons, and a close
  // request of the main window would only queue up behind it.
  for (const auto& [id, d] : s.dialogs)
    if (d.shown == dialog_modal) {
      win_message m;
      m.win = id;
      m.value1 = button_cancel;
      s.queue.push_back({msg_push_button, m});
      return;
    }
  // A window whose editor is open waits for its close request the same way.
  for (const auto& [handle, w] : s.windows)
    if (w.open && handle != main_window && !w.edited_file.empty()) {
      win_message m;
      m.win = handle;
      s.queue.push_back({msg_close_request, m});
      return;
    }
  s.queue.push_back({msg_close_request, win_message{}});
}

}  // namespace detail

void WInitialise() {
  kit_core& c = core();
  // A second start (a job opened again) ends what the first one showed: the
  // backend closes the old windows and dialogs before the model forgets them,
  // or they stay on the screen without an owner.
  detail::reset_gl();
  if (c.s.initialised && c.factory == c.running) {
    for (const auto& [id, d] : c.s.dialogs) c.b->dialog_unloaded(id);
    WindowClose();
  }
  detail::reset_dialogs();
  detail::reset_graphics();
  detail::reset_model3d();
  if (c.factory != c.running) {
    c.b.reset();
    c.b = c.factory ? c.factory() : std::make_unique<null_backend>();
    c.running = c.factory;
  }
  kit_state& s = c.s;
  s.windows.clear();
  s.current_window = 0;
  s.next_child = 1;
  s.queue.clear();
  s.common_dialogs.clear();
  s.last_modal_exit = 0;
  s.common_exit = 0;
  s.last_error = 0;
  s.last_os_error = 0;
  set_default_mask(s);
  s.initialised = true;
}

void WMessage(int32_t& itype, win_message& message) {
  kit_state& s = core().s;
  detail::reap_children();
  while (s.queue.empty()) core().b->pump(true);
  itype = s.queue.front().kind;
  message = s.queue.front().m;
  s.queue.pop_front();
}

void WMessagePeek(int32_t& itype, win_message& message) {
  kit_state& s = core().s;
  detail::reap_children();
  if (s.queue.empty()) core().b->pump(false);
  if (s.queue.empty()) {
    itype = msg_none;
    message = win_message{};
    return;
  }
  itype = s.queue.front().kind;
  message = s.queue.front().m;
  s.queue.pop_front();
}

void WMessageEnable(int32_t kind, int32_t on) {
  if (kind <= 0 || kind >= msg_kind_count) {
    detail::fail(detail::err_bad_argument);
    return;
  }
  if (always_delivered(kind)) return;
  core().s.enabled[kind] = on != 0;
}

void WMessageTimer(int32_t period_ms, int32_t id, int32_t repeat) {
  if (period_ms > 0) core().s.enabled[msg_timer] = true;
  core().b->timer_set(id, period_ms > 0 ? period_ms : 0, repeat != 0);
}

int32_t WInfoError(int32_t item) {
  kit_state& s = core().s;
  int32_t r = 0;
  if (item == error_os) {
    r = s.last_os_error;
    s.last_os_error = 0;
  } else {
    r = s.last_error;
    s.last_error = 0;
  }
  return r;
}

void WInfoErrorMessage(int32_t code, std::string& text) {
  switch (code) {
    case 0: text = "No error"; break;
    case detail::err_no_dialog: text = "Dialog not loaded"; break;
    case detail::err_no_field: text = "Field not in the dialog"; break;
    case detail::err_wrong_type: text = "Operation not valid for this field"; break;
    case detail::err_no_window: text = "Window not open"; break;
    case detail::err_no_bitmap: text = "Bitmap does not exist"; break;
    case detail::err_no_resource: text = "Resource not found"; break;
    case detail::err_no_menu_item: text = "Menu item not found"; break;
    case detail::err_file: text = "File could not be read or written"; break;
    case detail::err_bad_argument: text = "Invalid argument"; break;
    default: text = std::strerror(code); break;
  }
}

}  // namespace kit

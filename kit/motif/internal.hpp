// kit/motif/internal.hpp: what the sources of the Motif backend share: the
// backend object with its display, visual and fonts, and the views that
// mirror the kit's windows and dialogs in widgets. Not for the application.
#ifndef KIT_MOTIF_INTERNAL_HPP
#define KIT_MOTIF_INTERNAL_HPP

#include <GL/glx.h>
#include <X11/Intrinsic.h>
#include <X11/Xft/Xft.h>
#include <Xm/Xm.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kit/backend.hpp"
#include "kit/codes.hpp"
#include "kit/model.hpp"

namespace kit::motif {

// A raster shown in a widget's window: the XImage it is copied through and
// the serial of the surface it last showed.
struct shown_raster {
  XImage* image = nullptr;
  uint64_t serial = ~uint64_t{0};
  ~shown_raster();
};

struct menu_view {
  int32_t id = 0;
  int32_t kind = 0;
  Widget w = nullptr;
  bool toggle = false;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::vector<menu_view> children;
};

struct tool_view {
  int32_t command = 0;
  Widget w = nullptr;
  bool enabled = true;
  bool checked = false;
};

// The kit's editor shown inside a window, in the place of its drawing area.
struct editor_view {
  Widget form = nullptr, text = nullptr;
  std::string file;
  // The text as read or last saved: a change not saved is asked about
  // before the editor closes.
  std::string saved;
  bool asking = false;  // the question is on screen
};

struct window_view {
  int32_t handle = 0;
  Widget shell = nullptr, main = nullptr, menubar = nullptr, toolbar = nullptr, canvas = nullptr,
         status = nullptr;
  std::vector<menu_view> menu;
  std::string menu_shape;       // the structure the menu bar was built for
  std::set<int32_t> checkable;  // items shown as toggle buttons
  std::vector<tool_view> tools;
  std::vector<Pixmap> pixmaps;
  std::vector<Widget> status_frames, status_labels;
  std::vector<int32_t> status_widths;
  std::vector<std::string> status_texts;
  std::vector<std::string> status_shown;  // as the labels show them: blanks narrowed where the bar is full
  std::vector<int32_t> status_layout;  // left edge and width of each part, as last applied
  std::string title;
  int32_t cursor = -1;
  int32_t x = 0, y = 0, width = 0, height = 0;  // as last applied
  shown_raster shown;
  std::unique_ptr<editor_view> editor;
  // Put on the screen (or kept off it for good): a window is mapped at the
  // backend's next pass, once the calls that complete it have come.
  bool mapped = false;
};

struct dialog_view;

struct cell_ref {
  struct field_view* f = nullptr;
  int32_t column = 0, row = 0;
};

struct field_view {
  dialog_view* d = nullptr;
  int32_t id = 0;
  int32_t type = 0;
  Widget w = nullptr;      // the widget the user works
  Widget outer = nullptr;  // the widget placed in the dialog (a scrolled window, a frame)
  std::vector<Widget> extra;  // spin arrows, a group's caption
  // What the widgets show, to skip updates that change nothing.
  std::string text;
  int32_t state = -1;
  int32_t checked = -1;
  std::vector<std::string> options;
  int32_t option = -1;
  int32_t track_pos = 0, track_min = 0, track_max = -1;
  int32_t progress = -1, progress_min = 0, progress_max = 0;
  int32_t grid_rows = -1;
  std::vector<Widget> cells;  // grids: [row * columns + column]
  std::vector<std::string> cell_texts;
  std::vector<int32_t> cell_states;
  std::deque<cell_ref> cell_refs;
  shown_raster shown;  // pictures
};

struct dialog_view {
  int32_t id = 0;
  Widget shell = nullptr, board = nullptr;
  std::vector<std::unique_ptr<field_view>> fields;
  int32_t shown_type = 0;
  int32_t focus = -1;
  int32_t edited = 0;       // a text field typed into and not left yet
  int32_t leaving = 0;      // a text field that lost the focus, waiting for the next one
  int32_t width_px = 0, height_px = 0;  // the board's size the fields were placed for
  // What the program drew on the dialog's own surface, shown as the board's
  // background (fields stand on it).
  Pixmap surface = 0;
  uint64_t surface_serial = 0;
  // The note beside a field (a label over the dialog's other fields), and
  // the field and text it shows.
  Widget note = nullptr;
  int32_t note_field = 0;
  std::string note_text;
  uint32_t notes = 0;            // the model's count of notes when it was last shown
  bool note_put_away = false;    // put away by a click: back with the next note
  // The last leave the kit refused: the field it was left for, and when (the
  // server's time), so that the press of a button that took the focus
  // waits for the note.
  int32_t refused_for = 0;
  Time refused_at = 0;
  field_view* field(int32_t id);
};

struct common_view {
  Widget shell = nullptr, box = nullptr;
  std::string what;
  int32_t answer = 0;  // 0 while open
  std::string result;
};

class motif_backend final : public backend {
 public:
  motif_backend();
  ~motif_backend() override;

  const char* name() const override { return "motif"; }
  void pump(bool block) override;
  std::vector<monitor_rect> monitors() override;
  int32_t screen_depth() override;

  void window_opened(int32_t handle) override;
  void window_closed(int32_t handle) override;
  void window_updated(int32_t handle) override;
  void menu_updated(int32_t handle) override;
  void surface_drawn(int32_t kind, int32_t id, int32_t dialog) override;
  void flush() override;
  void dialog_shown(int32_t dialog) override;
  void dialog_hidden(int32_t dialog) override;
  void dialog_unloaded(int32_t dialog) override;
  void field_updated(int32_t dialog, int32_t field) override;
  void timer_set(int32_t id, int32_t period_ms, bool repeat) override;

  int32_t message_box(const message_box_request& request) override;
  bool select_file(const file_request& request, std::string& name) override;
  bool select_dir(std::string_view title, std::string& directory) override;
  bool select_colour(int32_t& colour) override;
  bool edit_file(int32_t window, std::string_view file) override;
  // True when the window's editor may close: nothing changed since the last
  // save, or the user saved the change or gave it up.
  bool editor_may_close(window_view& v);
  void help_file(std::string_view file) override;

  bool gl_make_current(gl_surface& s) override;
  void gl_swap(gl_surface& s) override;
  void gl_release(gl_surface& s) override;

  // ---- shared by the backend's sources -----------------------------------
  bool live() const { return dpy_ != nullptr; }
  Display* dpy() const { return dpy_; }
  XtAppContext app() const { return app_; }
  // Visual, depth and colormap for a new shell: every window uses the visual
  // that OpenGL draws with, so any widget's window can take a GL context.
  void shell_args(Arg* args, Cardinal& n) const;
  unsigned long pixel(int32_t rgb) const;  // a packed kit colour as an X pixel
  // A render table whose default is font `number` of the resources (0 the
  // dialog font); nullptr for the default.
  XmRenderTable font_table(int32_t number);
  XftFont* xft_font(int32_t number);
  // Copies a raster into a widget's window (its top left part when sizes differ).
  void show_raster(Widget w, const raster& r, shown_raster& shown, uint64_t serial, bool force);
  // The raster in the display's pixel layout, in `shown`'s image.
  XImage* image_of(const raster& r, shown_raster& shown);
  GC gc() const { return gc_; }
  int depth() const { return depth_; }
  Cursor cursor_for(int32_t shape);

  window_view* wview(int32_t handle);
  dialog_view* dview(int32_t id);
  Widget parent_shell();  // the main window's shell, or the hidden root

  // Runs a nested loop until `done` is true (a common dialog's own loop).
  void run_until(const std::function<bool()>& done);
  void when_idle(std::function<void()> step, int32_t delay_ms);
  void settle();
  common_view* common() { return common_.shell ? &common_ : nullptr; }

  // windows.cpp
  void build_window(window_view& v, const window_model& m);
  void sync_window(window_view& v, const window_model& m);
  void sync_menu(window_view& v, const window_model& m);
  void sync_toolbar(window_view& v, const window_model& m);
  void sync_status(window_view& v, const window_model& m);
  void layout_status(window_view& v);
  void fit_shell(window_view& v);
  void map_new_windows();
  void map_window(window_view& v);
  void window_configured(window_view& v);
  // dialogs.cpp
  void build_dialog(dialog_view& v, const dialog_model& m);
  void sync_dialog(dialog_view& v, const dialog_model& m);
  void sync_field(field_view& f, const field_model& m);
  void place_fields(dialog_view& v, const dialog_model& m);
  void show_surface(dialog_view& v, const dialog_model& m);
  void settle_focus(dialog_view& v);
  // Reports the pending edits as left for `entered`; false when the kit
  // refused a typed number among them (its note is then on screen).
  bool commit_edit(dialog_view& v, int32_t entered);
  void sync_note(dialog_view& v, const dialog_model& m);
  void place_note(dialog_view& v);
  bool ensure_dialog(int32_t id);  // builds and realizes a loaded dialog's widgets

  Widget gl_widget(int32_t kind, int32_t id, int32_t dialog);

  // Keeps widget callbacks that our own updates trigger from reporting them
  // back as the user's actions.
  bool syncing = false;

  // The size of the file and directory choosers: the one the user last gave
  // a chooser, kept for the session (the backend lives as long as the
  // program); 0 before the first.
  Dimension chooser_width = 0, chooser_height = 0;
  // Size arguments of a new chooser, and the size it had when it closed.
  void chooser_size_args(Arg* args, Cardinal& n);
  // A file selection box opening in `directory` at the choosers' size;
  // `args` has room for two more.
  Widget chooser_box(Arg* args, Cardinal n, const char* name, const std::string& directory);
  void keep_chooser_size(Widget shell);

 private:
  void repaint();
  void open_display();

  Display* dpy_ = nullptr;
  XtAppContext app_ = nullptr;
  Widget root_ = nullptr;
  XVisualInfo* vi_ = nullptr;  // the GL visual; nullptr: the default visual, no OpenGL
  Visual* visual_ = nullptr;
  int depth_ = 24;
  Colormap colormap_ = 0;
  GC gc_ = nullptr;
  GLXContext share_ = nullptr;  // contexts share textures with this one
  int shift_[3] = {16, 8, 0};
  int bits_[3] = {8, 8, 8};
  std::map<int32_t, XmRenderTable> font_tables_;
  std::map<int32_t, XftFont*> fonts_;
  std::map<int32_t, Cursor> cursors_;
  std::map<int32_t, std::unique_ptr<window_view>> windows_;
  std::map<int32_t, std::unique_ptr<dialog_view>> dialogs_;
  struct timer {
    XtIntervalId id = 0;
    int32_t period = 0;
    bool repeat = false;
  };
  std::map<int32_t, timer> timers_;
  common_view common_;

  friend void timer_fired(XtPointer, XtIntervalId*);
  friend struct backend_access;
};

// The running Motif backend, nullptr when another one runs.
motif_backend* running();

// The screen corner of a top-level window's frame, or of the window itself
// without a window manager; false when the server cannot tell.
bool outer_corner(Display* d, Window w, int& x, int& y);

// The kit's modifier and button-state bits of an X event's state.
inline int32_t kit_modifiers(unsigned int state) {
  int32_t m = 0;
  if (state & ControlMask) m |= mod_ctrl;
  if (state & ShiftMask) m |= mod_shift;
  if (state & Button1Mask) m |= held_left;
  if (state & Button2Mask) m |= held_middle;
  if (state & Button3Mask) m |= held_right;
  return m;
}

// X text of a kit text: carriage returns become line breaks.
std::string x_text(std::string_view text);
XmString xm_string(std::string_view text);
std::string from_xm_string(XmString s);

}  // namespace kit::motif

#endif

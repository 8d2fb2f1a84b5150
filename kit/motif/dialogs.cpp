// kit/motif/dialogs.cpp: one shell per loaded dialog, its fields laid out on
// a bulletin board at the resource rectangles (dialog units to pixels as
// the kit converts them), and the two-way link between widgets and the
// kit's field model: the user's actions go in through kit/input.hpp, and
// every change of the model is shown again.
#include <X11/Xft/Xft.h>
#include <Xm/ArrowB.h>
#include <Xm/BulletinB.h>
#include <Xm/ComboBox.h>
#include <Xm/DrawingA.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/MwmUtil.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/Scale.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <cmath>

#include "kit/detail.hpp"
#include "kit/dialog_layout.hpp"
#include "kit/input.hpp"
#include "kit/motif/internal.hpp"
#include "kit/numbers.hpp"

namespace kit::motif {

namespace {

using detail::du_to_px_x;
using detail::du_to_px_y;

constexpr uint32_t ws_sysmenu = 0x00080000u;   // the title bar has a close box
constexpr uint32_t ws_thickframe = 0x00040000u;  // the frame can be resized
constexpr int32_t arrow_width = 13;            // spin arrows, pixels

bool is_text_type(int32_t t) {
  return t == field_text || t == field_integer || t == field_real || t == field_double;
}

bool multi_line(const res_field& r) {
  return r.type == field_text && (r.style & style_multi_line) == style_multi_line;
}

XtPointer fv_tag(field_view* f) { return static_cast<XtPointer>(f); }
field_view* tag_fv(XtPointer p) { return static_cast<field_view*>(p); }

motif_backend* live_backend() {
  motif_backend* b = running();
  return b && !b->syncing ? b : nullptr;
}

// The widget's text, as the kit keeps it.
std::string widget_text(Widget w) {
  char* t = XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w);
  std::string s = t ? t : "";
  XtFree(t);
  return s;
}

void set_widget_text(Widget w, const std::string& s) {
  if (XmIsTextField(w)) XmTextFieldSetString(w, const_cast<char*>(s.c_str()));
  else XmTextSetString(w, const_cast<char*>(s.c_str()));
}

// The caption broken at blanks into lines no wider than `width`.
std::string wrapped_lines(XftFont* font, Display* d, const std::string& text, int32_t width) {
  auto measure = [&](const std::string& s) {
    XGlyphInfo g{};
    XftTextExtents8(d, font, reinterpret_cast<const FcChar8*>(s.data()), static_cast<int>(s.size()), &g);
    return static_cast<int32_t>(g.xOff);
  };
  std::string out, line;
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t end = text.find('\n', i);
    if (end == std::string::npos) end = text.size();
    std::string para = text.substr(i, end - i);
    line.clear();
    std::size_t p = 0;
    while (p < para.size()) {
      // The next word with the blanks before it.
      std::size_t q = para.find_first_not_of(' ', p);
      if (q == std::string::npos) q = para.size();
      std::size_t e = para.find(' ', q);
      if (e == std::string::npos) e = para.size();
      std::string piece = para.substr(p, e - p);
      if (!line.empty() && measure(line + piece) > width) {
        out += line + '\n';
        line = para.substr(q, e - q);
      } else {
        line += piece;
      }
      p = e;
    }
    out += line;
    if (end < text.size()) out += '\n';
    i = end + 1;
  }
  return out;
}

// Breaks a caption into lines that fit the field, at blanks, the way a
// static text control wraps its caption (explicit line breaks stay), and
// keeps the lines its height holds: the first words of a caption too long
// for its field stay legible rather than two lines cut in half.
std::string wrapped(XftFont* font, Display* d, const std::string& text, int32_t width, int32_t height) {
  if (!font || width <= 0) return text;
  const std::string all = wrapped_lines(font, d, text, width);
  const int32_t line_h = std::max(1, font->ascent + font->descent);
  const int32_t fit = std::max(1, (height + 2) / line_h);
  std::size_t end = 0;
  for (int32_t n = 0; n < fit; ++n) {
    end = all.find('\n', n == 0 ? 0 : end + 1);
    if (end == std::string::npos) return all;
  }
  return all.substr(0, end);
}

// ---- callbacks ---------------------------------------------------------------

// The note leaves the screen once the user goes on elsewhere, as a tool tip
// does; the model keeps it, and the next note puts it back.
void put_note_away(dialog_view& v) {
  if (!v.note || v.note_put_away) return;
  v.note_put_away = true;
  XtUnmanageChild(v.note);
}

void text_changed(Widget w, XtPointer tag, XtPointer) {
  motif_backend* b = live_backend();
  if (!b) return;
  field_view* f = tag_fv(tag);
  f->text = widget_text(w);
  // Typing in a field while another one still holds an unconfirmed edit:
  // that one was left for this one.
  if (f->d->edited && f->d->edited != f->id) b->commit_edit(*f->d, f->id);
  f->d->edited = f->id;
  if (f->d->note_field != f->id) put_note_away(*f->d);
  user_edit_text(f->d->id, f->id, f->text);
}

void text_losing_focus(Widget, XtPointer tag, XtPointer) {
  motif_backend* b = live_backend();
  if (!b) return;
  field_view* f = tag_fv(tag);
  dialog_view* d = f->d;
  d->leaving = f->id;
  // The field that takes the focus is known only once the traversal is
  // done: look again when the loop is next idle.
  const int32_t id = d->id;
  b->when_idle(
      [id] {
        if (motif_backend* bb = running())
          if (dialog_view* v = bb->dview(id)) bb->settle_focus(*v);
      },
      0);
}

void text_activated(Widget, XtPointer tag, XtPointer) {
  motif_backend* b = live_backend();
  if (!b) return;
  field_view* f = tag_fv(tag);
  const dialog_model* dm = detail::dialog(f->d->id);
  if (!dm) return;
  for (const field_model& g : dm->fields)
    if (g.type == field_button && g.res && (g.res->style & style_default_button) && g.state == field_enabled) {
      // A number the kit refused on the way: the dialog stays with its note.
      if (b->commit_edit(*f->d, g.id) || g.id == button_cancel) user_push_button(f->d->id, g.id);
      return;
    }
}

void button_pressed(Widget, XtPointer tag, XtPointer data) {
  motif_backend* b = live_backend();
  if (!b) return;
  field_view* f = tag_fv(tag);
  dialog_view& v = *f->d;
  // A press that made the kit refuse a typed number waits: the dialog stays
  // with the note, read before the program acts on the value kept; the next
  // press goes through. The focus may have left the field for the button
  // as the press began, a moment before it ends here. Cancel never waits.
  const auto* cbs = static_cast<XmPushButtonCallbackStruct*>(data);
  const XEvent* e = cbs ? cbs->event : nullptr;
  const Time now = e && (e->type == ButtonPress || e->type == ButtonRelease) ? e->xbutton.time
                   : e && (e->type == KeyPress || e->type == KeyRelease)    ? e->xkey.time
                                                                              : XtLastTimestampProcessed(b->dpy());
  const bool just_refused = v.refused_for == f->id && now - v.refused_at < 1000;
  v.refused_for = 0;
  const bool refused = !b->commit_edit(v, f->id) || just_refused;
  if (refused && f->id != button_cancel) return;
  // The note was read: the user went on. A new one comes with the press.
  put_note_away(v);
  user_push_button(v.id, f->id);
}

void toggle_changed(Widget w, XtPointer tag, XtPointer) {
  motif_backend* b = live_backend();
  if (!b) return;
  field_view* f = tag_fv(tag);
  const bool on = XmToggleButtonGetState(w);
  f->checked = on ? 1 : 0;
  const dialog_model* dm = detail::dialog(f->d->id);
  const field_model* fm = dm ? dm->field(f->id) : nullptr;
  if (f->type == field_radio) {
    if (on) user_choose_radio(f->d->id, f->id);
  } else {
    user_set_check(f->d->id, f->id, on ? 1 : 0);
  }
  // Whatever the model now holds is what the button shows (a radio button
  // clicked off stays on; a refused change goes back).
  if (fm) b->sync_field(*f, *fm);
}

void combo_chosen(Widget, XtPointer tag, XtPointer data) {
  motif_backend* b = live_backend();
  if (!b) return;
  field_view* f = tag_fv(tag);
  auto* cbs = static_cast<XmComboBoxCallbackStruct*>(data);
  const dialog_model* dm = detail::dialog(f->d->id);
  const field_model* fm = dm ? dm->field(f->id) : nullptr;
  if (!cbs || !fm) return;
  // The chosen text names the option (the box counts its items from 0).
  const std::string chosen = from_xm_string(cbs->item_or_text);
  for (std::size_t i = 0; i < fm->options.size(); ++i)
    if (fm->options[i] == chosen) {
      f->option = static_cast<int32_t>(i) + 1;
      user_choose_option(f->d->id, f->id, f->option);
      return;
    }
}

void list_chosen(Widget, XtPointer tag, XtPointer data) {
  motif_backend* b = live_backend();
  if (!b) return;
  field_view* f = tag_fv(tag);
  auto* cbs = static_cast<XmListCallbackStruct*>(data);
  if (cbs && cbs->item_position > 0) {
    f->option = cbs->item_position;
    user_choose_option(f->d->id, f->id, cbs->item_position);
  }
}

void scale_moved(Widget, XtPointer tag, XtPointer data) {
  motif_backend* b = live_backend();
  if (!b) return;
  field_view* f = tag_fv(tag);
  auto* cbs = static_cast<XmScaleCallbackStruct*>(data);
  if (!cbs) return;
  f->track_pos = cbs->value;
  user_move_trackbar(f->d->id, f->id, cbs->value);
}

void spin(field_view* f, int32_t step) {
  const dialog_model* dm = detail::dialog(f->d->id);
  const field_model* fm = dm ? dm->field(f->id) : nullptr;
  if (!fm || fm->state != field_enabled) return;
  std::string next;
  if (fm->type == field_integer) {
    int32_t v = 0;
    if (!read_integer_text(fm->valid_text, v) && !is_blank(fm->valid_text)) return;
    int64_t n = static_cast<int64_t>(v) + step;
    if (fm->has_range) n = std::clamp<int64_t>(n, static_cast<int64_t>(std::ceil(fm->lower)),
                                               static_cast<int64_t>(std::floor(fm->upper)));
    next = std::to_string(n);
  } else {
    double v = 0.0;
    if (!read_real_text(fm->valid_text, v) && !is_blank(fm->valid_text)) return;
    v += step;
    if (fm->has_range) v = std::clamp(v, fm->lower, fm->upper);
    next = shown_real(v, fm->format.empty() ? default_real_format : fm->format, fm->type != field_double);
  }
  // A step changes the field in place: typed, and left for itself.
  user_edit_text(f->d->id, f->id, next);
  user_leave_field(f->d->id, f->id, f->id);
  f->d->edited = 0;
}

void spin_up(Widget, XtPointer tag, XtPointer) {
  if (live_backend()) spin(tag_fv(tag), 1);
}

void spin_down(Widget, XtPointer tag, XtPointer) {
  if (live_backend()) spin(tag_fv(tag), -1);
}

void picture_event(Widget, XtPointer tag, XEvent* e, Boolean*) {
  if (!running()) return;
  field_view* f = tag_fv(tag);
  switch (e->type) {
    case ButtonPress:
    case ButtonRelease: {
      const int32_t button = static_cast<int32_t>(e->xbutton.button);
      if (button > 5 || (e->type == ButtonRelease && button >= 4)) return;
      user_field_mouse(f->d->id, f->id, e->type == ButtonPress ? msg_mouse_down : msg_mouse_up, button,
                       e->xbutton.x, e->xbutton.y, kit_modifiers(e->xbutton.state));
      break;
    }
    case MotionNotify:
      user_field_mouse(f->d->id, f->id, msg_mouse_move, 0, e->xmotion.x, e->xmotion.y,
                       kit_modifiers(e->xmotion.state));
      break;
    default: break;
  }
}

void picture_expose(Widget w, XtPointer tag, XtPointer) {
  motif_backend* b = running();
  if (!b) return;
  field_view* f = tag_fv(tag);
  const dialog_model* dm = detail::dialog(f->d->id);
  const field_model* fm = dm ? dm->field(f->id) : nullptr;
  if (fm && fm->picture) b->show_raster(w, fm->picture->pixels, f->shown, fm->picture->serial, true);
}

void draw_progress(motif_backend& b, field_view& f) {
  Widget w = f.w;
  if (!w || !XtIsRealized(w)) return;
  Dimension width = 0, height = 0;
  Pixel bg = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, XmNbackground, &bg, nullptr);
  Display* d = b.dpy();
  GC gc = XCreateGC(d, XtWindow(w), 0, nullptr);
  XSetForeground(d, gc, b.pixel(0xFFFFFF));
  XFillRectangle(d, XtWindow(w), gc, 0, 0, width, height);
  const int32_t span = f.progress_max - f.progress_min;
  const double part = span > 0 ? std::clamp(static_cast<double>(f.progress - f.progress_min) / span, 0.0, 1.0) : 0.0;
  const int bar = static_cast<int>(std::lround(part * std::max(0, width - 4)));
  XSetForeground(d, gc, b.pixel(0x8B2400));  // a deep blue bar
  if (bar > 0) XFillRectangle(d, XtWindow(w), gc, 2, 2, static_cast<unsigned>(bar), std::max(1, height - 4));
  XSetForeground(d, gc, b.pixel(0x808080));
  XDrawRectangle(d, XtWindow(w), gc, 0, 0, std::max(1, width - 1), std::max(1, height - 1));
  XFreeGC(d, gc);
}

void progress_expose(Widget, XtPointer tag, XtPointer) {
  if (motif_backend* b = running()) draw_progress(*b, *tag_fv(tag));
}

void dialog_close_box(Widget, XtPointer tag, XtPointer) {
  motif_backend* b = running();
  if (!b) return;
  const int32_t id = static_cast<int32_t>(reinterpret_cast<intptr_t>(tag));
  if (dialog_view* v = b->dview(id)) b->commit_edit(*v, 0);
  user_close_dialog(id);
}

// The user moved a dialog shown (or a window manager placed it): the kit
// keeps the place for its next showing.
void dialog_shell_configured(Widget w, XtPointer tag, XEvent* e, Boolean*) {
  motif_backend* b = running();
  if (!b || e->type != ConfigureNotify) return;
  const int32_t id = static_cast<int32_t>(reinterpret_cast<intptr_t>(tag));
  const dialog_view* v = b->dview(id);
  const dialog_model* m = detail::dialog(id);
  int x = 0, y = 0;
  if (!v || !m || !v->shown_type || !m->shown || !XtIsRealized(w) || !outer_corner(b->dpy(), XtWindow(w), x, y)) return;
  if (x != m->x || y != m->y) user_move_dialog(id, x, y);
}

// A push button pressed as a click presses it, through its own callback.
void press(Widget button, XEvent* e) {
  if (!button || !XtIsSensitive(button)) return;
  XmPushButtonCallbackStruct cbs{};
  cbs.reason = XmCR_ACTIVATE;
  cbs.event = e;
  cbs.click_count = 1;
  XtCallCallbacks(button, XmNactivateCallback, &cbs);
}

// Escape and Return wherever the focus is in a dialog, as on the desktops
// the program comes from: Escape presses button 2 (Cancel, Close), or in a
// dialog without one closes it as its close box does; Return presses the
// push button that has the focus, else the dialog's default button. Text
// fields keep Return: a single-line one presses the default button itself
// (once its text is taken), a multi-line one starts a new line. Without
// this, a window of pictures and sliders (the real-time zoom, the
// projection, the orienting angles) or one with no text field (About)
// took neither key.
void dialog_key(Widget w, XtPointer tag, XEvent* e, Boolean*) {
  if (e->type != KeyPress) return;
  const KeySym key = XLookupKeysym(&e->xkey, 0);
  const bool escape = key == XK_Escape, enter = key == XK_Return || key == XK_KP_Enter;
  if (!escape && !enter) return;
  motif_backend* b = live_backend();
  if (!b) return;
  const int32_t id = static_cast<int32_t>(reinterpret_cast<intptr_t>(tag));
  dialog_view* v = b->dview(id);
  const dialog_model* m = detail::dialog(id);
  if (!v || !m || !m->shown) return;
  if (enter && (XmIsText(w) || XmIsTextField(w))) return;
  const auto button = [&](auto wanted) -> Widget {
    for (const field_model& f : m->fields)
      if (f.type == field_button && f.state == field_enabled && wanted(f))
        if (field_view* fv = v->field(f.id)) return fv->w;
    return nullptr;
  };
  if (escape) {
    if (Widget cancel = button([](const field_model& f) { return f.id == button_cancel; }))
      press(cancel, e);
    else if (m->res && (m->res->style & ws_sysmenu)) {
      b->commit_edit(*v, 0);
      user_close_dialog(id);
    }
    return;
  }
  if (XmIsPushButton(w)) {
    press(w, e);
    return;
  }
  press(button([](const field_model& f) { return f.res && (f.res->style & style_default_button); }), e);
}

// The key handler on every widget of the dialog: the key goes to the one
// with the focus.
void keys_of_dialog(Widget w, int32_t id) {
  if (!XtIsWidget(w)) return;  // a gadget's keys reach its parent
  XtAddEventHandler(w, KeyPressMask, False, dialog_key, reinterpret_cast<XtPointer>(static_cast<intptr_t>(id)));
  if (!XtIsComposite(w)) return;
  WidgetList children = nullptr;
  Cardinal count = 0;
  XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &count, nullptr);
  for (Cardinal i = 0; i < count; ++i) keys_of_dialog(children[i], id);
}

void board_configured(Widget, XtPointer tag, XEvent* e, Boolean*) {
  motif_backend* b = running();
  if (!b || e->type != ConfigureNotify) return;
  const int32_t id = static_cast<int32_t>(reinterpret_cast<intptr_t>(tag));
  dialog_view* v = b->dview(id);
  const dialog_model* m = detail::dialog(id);
  if (v && m && (e->xconfigure.width != v->width_px || e->xconfigure.height != v->height_px)) {
    user_resize_dialog(id, e->xconfigure.width, e->xconfigure.height);
    b->place_fields(*v, *m);
  }
}

// Grid cells.
void cell_committed(Widget w, XtPointer tag, XtPointer) {
  motif_backend* b = live_backend();
  if (!b) return;
  auto* c = static_cast<cell_ref*>(tag);
  field_view* f = c->f;
  const dialog_model* dm = detail::dialog(f->d->id);
  const field_model* fm = dm ? dm->field(f->id) : nullptr;
  if (!fm || c->row > fm->grid_rows) return;
  const std::string text = widget_text(w);
  const std::size_t at = static_cast<std::size_t>(c->row - 1) * fm->column_types.size() + (c->column - 1);
  if (fm->cells[c->row - 1][c->column - 1].text == text) return;
  if (at < f->cell_texts.size()) f->cell_texts[at] = text;
  user_edit_grid(f->d->id, f->id, c->column, c->row, text);
}

void cell_toggled(Widget w, XtPointer tag, XtPointer) {
  motif_backend* b = live_backend();
  if (!b) return;
  auto* c = static_cast<cell_ref*>(tag);
  field_view* f = c->f;
  const bool on = XmToggleButtonGetState(w);
  const dialog_model* dm = detail::dialog(f->d->id);
  const field_model* fm = dm ? dm->field(f->id) : nullptr;
  if (!fm) return;
  const std::size_t at = static_cast<std::size_t>(c->row - 1) * fm->column_types.size() + (c->column - 1);
  if (at < f->cell_states.size()) f->cell_states[at] = on ? 1 : 0;
  user_edit_grid(f->d->id, f->id, c->column, c->row, on ? "1" : "0");
}

// ---- creation -----------------------------------------------------------------

struct px_rect {
  int32_t x, y, w, h;
};

px_rect to_px(const field_rect& r) {
  return {du_to_px_x(r.x), du_to_px_y(r.y), std::max(1, du_to_px_x(r.width)), std::max(1, du_to_px_y(r.height))};
}

Widget text_widget(Widget parent, const res_field& r, bool multi) {
  Arg a[16];
  Cardinal k = 0;
  XtSetArg(a[k], XmNmarginHeight, 1), ++k;
  XtSetArg(a[k], XmNmarginWidth, 2), ++k;
  XtSetArg(a[k], XmNshadowThickness, 1), ++k;
  XtSetArg(a[k], XmNhighlightThickness, 1), ++k;
  if (r.max_length > 0) XtSetArg(a[k], XmNmaxLength, r.max_length), ++k;
  if (multi) {
    XtSetArg(a[k], XmNeditMode, XmMULTI_LINE_EDIT), ++k;
    XtSetArg(a[k], XmNwordWrap, True), ++k;
    XtSetArg(a[k], XmNscrollHorizontal, False), ++k;
    XtSetArg(a[k], XmNscrollingPolicy, XmAPPLICATION_DEFINED), ++k;
    return XmCreateScrolledText(parent, const_cast<char*>("text"), a, k);
  }
  return XmCreateTextField(parent, const_cast<char*>("field"), a, k);
}

void set_colours(motif_backend& b, Widget w, const res_field& r) {
  if (r.colours[0] <= 255 && r.colours[1] <= 255 && r.colours[2] <= 255)
    XtVaSetValues(w, XmNforeground, b.pixel(r.colours[0] | r.colours[1] << 8 | r.colours[2] << 16), nullptr);
  if (r.colours[3] <= 255 && r.colours[4] <= 255 && r.colours[5] <= 255)
    XtVaSetValues(w, XmNbackground, b.pixel(r.colours[3] | r.colours[4] << 8 | r.colours[5] << 16), nullptr);
}

void build_cells(motif_backend& b, field_view& f, const field_model& m, Widget board, const px_rect& rect) {
  for (Widget c : f.cells) XtDestroyWidget(c);
  f.cells.clear();
  f.cell_texts.clear();
  f.cell_states.clear();
  const std::size_t ncol = m.column_types.size();
  const int32_t rows = m.grid_rows;
  const int32_t head = du_to_px_y(10);
  const int32_t row_h = rows > 0 ? std::max(12, std::min(du_to_px_y(12), (rect.h - head) / std::max(1, rows))) : 0;
  // Column widths from the template fields, scaled to the grid's width.
  const res_dialog* t = m.res ? find_dialog(m.res->grid_template) : nullptr;
  std::vector<int32_t> widths(ncol, 1);
  int32_t total = 0;
  for (std::size_t c = 0; c < ncol; ++c) {
    widths[c] = t && c < t->fields.size() ? std::max(10, du_to_px_x(t->fields[c].width)) : 60;
    total += widths[c];
  }
  const int32_t label_w = m.res ? du_to_px_x(m.res->grid_label_width) : 0;
  const int32_t avail = std::max(1, rect.w - label_w - 2);
  std::vector<int32_t> xs(ncol + 1, label_w);
  for (std::size_t c = 0; c < ncol; ++c)
    xs[c + 1] = xs[c] + static_cast<int32_t>(static_cast<int64_t>(widths[c]) * avail / std::max(1, total));
  for (std::size_t c = 0; c < ncol; ++c) {
    XmString s = xm_string(m.column_headings[c]);
    Arg a[10];
    Cardinal k = 0;
    XtSetArg(a[k], XmNlabelString, s), ++k;
    XtSetArg(a[k], XmNx, xs[c]), ++k;
    XtSetArg(a[k], XmNy, 0), ++k;
    XtSetArg(a[k], XmNwidth, std::max(1, xs[c + 1] - xs[c])), ++k;
    XtSetArg(a[k], XmNheight, head), ++k;
    XtSetArg(a[k], XmNrecomputeSize, False), ++k;
    XtSetArg(a[k], XmNmarginHeight, 0), ++k;
    Widget h = XmCreateLabel(board, const_cast<char*>("heading"), a, k);
    XmStringFree(s);
    XtManageChild(h);
    f.extra.push_back(h);
  }
  for (int32_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < ncol; ++c) {
      f.cell_refs.push_back({&f, static_cast<int32_t>(c) + 1, r + 1});
      cell_ref* ref = &f.cell_refs.back();
      Arg a[12];
      Cardinal k = 0;
      XtSetArg(a[k], XmNx, xs[c]), ++k;
      XtSetArg(a[k], XmNy, head + r * row_h), ++k;
      XtSetArg(a[k], XmNwidth, std::max(1, xs[c + 1] - xs[c])), ++k;
      XtSetArg(a[k], XmNheight, row_h), ++k;
      XtSetArg(a[k], XmNhighlightThickness, 1), ++k;
      XtSetArg(a[k], XmNshadowThickness, 1), ++k;
      XtSetArg(a[k], XmNmarginHeight, 0), ++k;
      Widget cw = nullptr;
      if (m.column_types[c] == field_checkbox) {
        XmString empty = xm_string("");
        XtSetArg(a[k], XmNlabelString, empty), ++k;
        XtSetArg(a[k], XmNrecomputeSize, False), ++k;
        cw = XmCreateToggleButton(board, const_cast<char*>("cell"), a, k);
        XmStringFree(empty);
        XtAddCallback(cw, XmNvalueChangedCallback, cell_toggled, ref);
      } else {
        cw = XmCreateTextField(board, const_cast<char*>("cell"), a, k);
        XtAddCallback(cw, XmNlosingFocusCallback, cell_committed, ref);
        XtAddCallback(cw, XmNactivateCallback, cell_committed, ref);
      }
      XtManageChild(cw);
      f.cells.push_back(cw);
      f.cell_texts.emplace_back();
      f.cell_states.push_back(-1);
    }
  f.grid_rows = rows;
  (void)b;
}

void create_field(motif_backend& b, dialog_view& v, field_view& f, const res_field& r, const field_model& m) {
  Widget board = v.board;
  Arg a[20];
  Cardinal k = 0;
  XtSetArg(a[k], XmNhighlightThickness, 1), ++k;
  if (XmRenderTable rt = b.font_table(r.font)) XtSetArg(a[k], XmNrenderTable, rt), ++k;
  if (r.style & style_tabstop) XtSetArg(a[k], XmNnavigationType, XmEXCLUSIVE_TAB_GROUP), ++k;
  // Captions are there from the start: a label laid out for an empty text
  // and given its text later draws it outside its own height.
  std::string caption = x_text(m.text);
  if (r.type == field_label)
    caption = wrapped(b.xft_font(r.font), b.dpy(), caption, du_to_px_x(r.width), du_to_px_y(r.height));
  XmString empty = xm_string(caption);
  if (r.type == field_label || r.type == field_group || r.type == field_button || r.type == field_checkbox ||
      r.type == field_radio)
    f.text = m.text;
  switch (r.type) {
    case field_label: {
      const uint32_t align = r.style & 0x3u;
      XtSetArg(a[k], XmNalignment, align == 1 ? XmALIGNMENT_CENTER : align == 2 ? XmALIGNMENT_END
                                                                                : XmALIGNMENT_BEGINNING), ++k;
      XtSetArg(a[k], XmNrecomputeSize, False), ++k;
      XtSetArg(a[k], XmNmarginHeight, 0), ++k;
      XtSetArg(a[k], XmNmarginWidth, 0), ++k;
      XtSetArg(a[k], XmNlabelString, empty), ++k;
      f.w = f.outer = XmCreateLabel(board, const_cast<char*>("label"), a, k);
      break;
    }
    case field_group: {
      XtSetArg(a[k], XmNshadowType, XmSHADOW_ETCHED_IN), ++k;
      f.outer = XmCreateFrame(board, const_cast<char*>("group"), a, k);
      Arg la[4];
      Cardinal lk = 0;
      XtSetArg(la[lk], XmNchildType, XmFRAME_TITLE_CHILD), ++lk;
      XtSetArg(la[lk], XmNlabelString, empty), ++lk;
      if (XmRenderTable rt = b.font_table(r.font)) XtSetArg(la[lk], XmNrenderTable, rt), ++lk;
      f.w = XmCreateLabel(f.outer, const_cast<char*>("caption"), la, lk);
      XtManageChild(f.w);
      break;
    }
    case field_picture: {
      XtSetArg(a[k], XmNmarginWidth, 0), ++k;
      XtSetArg(a[k], XmNmarginHeight, 0), ++k;
      XtSetArg(a[k], XmNresizePolicy, XmRESIZE_NONE), ++k;
      XtSetArg(a[k], XmNbackground, b.pixel(0xFFFFFF)), ++k;
      f.w = f.outer = XmCreateDrawingArea(board, const_cast<char*>("picture"), a, k);
      XtAddCallback(f.w, XmNexposeCallback, picture_expose, fv_tag(&f));
      XtAddEventHandler(f.w, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, False, picture_event,
                        fv_tag(&f));
      break;
    }
    case field_text:
    case field_integer:
    case field_real:
    case field_double: {
      const bool multi = multi_line(r);
      f.w = text_widget(board, r, multi);
      f.outer = multi ? XtParent(f.w) : f.w;
      // The text inside a scrolled window is managed with it; showing and
      // hiding the field goes by the window.
      if (multi) XtManageChild(f.w);
      XtAddCallback(f.w, XmNvalueChangedCallback, text_changed, fv_tag(&f));
      XtAddCallback(f.w, XmNlosingFocusCallback, text_losing_focus, fv_tag(&f));
      if (!multi) XtAddCallback(f.w, XmNactivateCallback, text_activated, fv_tag(&f));
      if (XmRenderTable rt = b.font_table(r.font)) XtVaSetValues(f.w, XmNrenderTable, rt, nullptr);
      if (r.kit_style & kit_style_spinner) {
        Arg aa[4];
        Cardinal ak = 0;
        XtSetArg(aa[ak], XmNarrowDirection, XmARROW_UP), ++ak;
        XtSetArg(aa[ak], XmNshadowThickness, 1), ++ak;
        XtSetArg(aa[ak], XmNtraversalOn, False), ++ak;
        Widget up = XmCreateArrowButton(board, const_cast<char*>("up"), aa, ak);
        aa[0].value = static_cast<XtArgVal>(XmARROW_DOWN);
        Widget down = XmCreateArrowButton(board, const_cast<char*>("down"), aa, ak);
        XtAddCallback(up, XmNactivateCallback, spin_up, fv_tag(&f));
        XtAddCallback(down, XmNactivateCallback, spin_down, fv_tag(&f));
        f.extra = {up, down};
      }
      break;
    }
    case field_button: {
      XtSetArg(a[k], XmNrecomputeSize, False), ++k;
      XtSetArg(a[k], XmNmarginHeight, 0), ++k;
      XtSetArg(a[k], XmNmarginWidth, 2), ++k;
      XtSetArg(a[k], XmNshadowThickness, 1), ++k;
      // No room kept for the default button's extra frame: the buttons fill
      // their rectangles, and Return still presses the default one.
      XtSetArg(a[k], XmNdefaultButtonShadowThickness, 0), ++k;
      XtSetArg(a[k], XmNlabelString, empty), ++k;
      f.w = f.outer = XmCreatePushButton(board, const_cast<char*>("button"), a, k);
      XtAddCallback(f.w, XmNactivateCallback, button_pressed, fv_tag(&f));
      break;
    }
    case field_checkbox:
    case field_radio: {
      XtSetArg(a[k], XmNindicatorType, r.type == field_radio ? XmONE_OF_MANY : XmN_OF_MANY), ++k;
      XtSetArg(a[k], XmNrecomputeSize, False), ++k;
      XtSetArg(a[k], XmNmarginHeight, 0), ++k;
      XtSetArg(a[k], XmNalignment, XmALIGNMENT_BEGINNING), ++k;
      XtSetArg(a[k], XmNlabelString, empty), ++k;
      f.w = f.outer = XmCreateToggleButton(board, const_cast<char*>("toggle"), a, k);
      XtAddCallback(f.w, XmNvalueChangedCallback, toggle_changed, fv_tag(&f));
      break;
    }
    case field_combo: {
      XtSetArg(a[k], XmNcomboBoxType, XmDROP_DOWN_LIST), ++k;
      XtSetArg(a[k], XmNmarginHeight, 0), ++k;
      XtSetArg(a[k], XmNshadowThickness, 1), ++k;
      XtSetArg(a[k], XmNarrowSize, 12), ++k;
      f.w = f.outer = XmCreateComboBox(board, const_cast<char*>("combo"), a, k);
      XtAddCallback(f.w, XmNselectionCallback, combo_chosen, fv_tag(&f));
      break;
    }
    case field_listbox: {
      XtSetArg(a[k], XmNselectionPolicy, XmBROWSE_SELECT), ++k;
      f.w = XmCreateScrolledList(board, const_cast<char*>("list"), a, k);
      f.outer = XtParent(f.w);
      XtAddCallback(f.w, XmNbrowseSelectionCallback, list_chosen, fv_tag(&f));
      break;
    }
    case field_trackbar: {
      const bool vertical = (r.style & style_vertical) != 0;
      XtSetArg(a[k], XmNorientation, vertical ? XmVERTICAL : XmHORIZONTAL), ++k;
      // A vertical track bar has its minimum at the top.
      XtSetArg(a[k], XmNprocessingDirection, vertical ? XmMAX_ON_BOTTOM : XmMAX_ON_RIGHT), ++k;
      XtSetArg(a[k], XmNshowValue, False), ++k;
      XtSetArg(a[k], XmNscaleMultiple, std::max(1, m.track_page)), ++k;
      XtSetArg(a[k], XmNminimum, m.track_min), ++k;
      XtSetArg(a[k], XmNmaximum, m.track_max), ++k;
      XtSetArg(a[k], XmNvalue, m.track_pos), ++k;
      XtSetArg(a[k], XmNshadowThickness, 1), ++k;
      f.w = f.outer = XmCreateScale(board, const_cast<char*>("track"), a, k);
      f.track_min = m.track_min;
      f.track_max = m.track_max;
      f.track_pos = m.track_pos;
      XtAddCallback(f.w, XmNvalueChangedCallback, scale_moved, fv_tag(&f));
      XtAddCallback(f.w, XmNdragCallback, scale_moved, fv_tag(&f));
      break;
    }
    case field_progress: {
      XtSetArg(a[k], XmNmarginWidth, 0), ++k;
      XtSetArg(a[k], XmNmarginHeight, 0), ++k;
      XtSetArg(a[k], XmNresizePolicy, XmRESIZE_NONE), ++k;
      XtSetArg(a[k], XmNtraversalOn, False), ++k;
      f.w = f.outer = XmCreateDrawingArea(board, const_cast<char*>("progress"), a, k);
      XtAddCallback(f.w, XmNexposeCallback, progress_expose, fv_tag(&f));
      break;
    }
    case field_grid: {
      Arg ga[6];
      Cardinal gk = 0;
      XtSetArg(ga[gk], XmNmarginWidth, 0), ++gk;
      XtSetArg(ga[gk], XmNmarginHeight, 0), ++gk;
      XtSetArg(ga[gk], XmNresizePolicy, XmRESIZE_NONE), ++gk;
      XtSetArg(ga[gk], XmNshadowThickness, 0), ++gk;
      f.w = f.outer = XmCreateBulletinBoard(board, const_cast<char*>("grid"), ga, gk);
      break;
    }
    default: {
      // Tabs and tree views: no dialog of the program has one; a frame
      // keeps their place.
      XtSetArg(a[k], XmNshadowType, XmSHADOW_ETCHED_IN), ++k;
      f.w = f.outer = XmCreateFrame(board, const_cast<char*>("other"), a, k);
      break;
    }
  }
  XmStringFree(empty);
  if (f.w && r.type != field_group && r.type != field_picture) set_colours(b, f.w, r);
  if (r.type == field_group) set_colours(b, f.w, r);
}

}  // namespace

// ---- the dialog ------------------------------------------------------------------

bool motif_backend::ensure_dialog(int32_t id) {
  if (!live()) return false;
  const dialog_model* m = detail::dialog(id);
  if (!m || !m->res) return false;
  dialog_view* v = dview(id);
  if (!v) {
    auto nv = std::make_unique<dialog_view>();
    nv->id = id;
    v = nv.get();
    dialogs_[id] = std::move(nv);
  }
  if (!v->shell) build_dialog(*v, *m);
  return v->shell != nullptr;
}

void motif_backend::build_dialog(dialog_view& v, const dialog_model& m) {
  const res_dialog& r = *m.res;
  Arg args[20];
  Cardinal n = 0;
  shell_args(args, n);
  XtSetArg(args[n], XmNtitle, r.title && *r.title ? r.title : " "), ++n;
  XtSetArg(args[n], XmNdeleteResponse, XmDO_NOTHING), ++n;
  XtSetArg(args[n], XmNtransientFor, parent_shell()), ++n;
  XtSetArg(args[n], XmNallowShellResize, False), ++n;
  XtSetArg(args[n], XmNx, m.x), ++n;
  XtSetArg(args[n], XmNy, m.y), ++n;
  const bool resizable = (r.style & ws_thickframe) != 0;
  const bool close_box = (r.style & ws_sysmenu) != 0;
  int functions = MWM_FUNC_MOVE | (close_box ? MWM_FUNC_CLOSE : 0) | (resizable ? MWM_FUNC_RESIZE : 0);
  int decorations = MWM_DECOR_BORDER | MWM_DECOR_TITLE | (close_box ? MWM_DECOR_MENU : 0) |
                    (resizable ? MWM_DECOR_RESIZEH : 0);
  XtSetArg(args[n], XmNmwmFunctions, functions), ++n;
  XtSetArg(args[n], XmNmwmDecorations, decorations), ++n;
  v.shell = XtCreatePopupShell("dialog", transientShellWidgetClass, parent_shell(), args, n);
  Atom wm_delete = XmInternAtom(dpy(), const_cast<char*>("WM_DELETE_WINDOW"), False);
  if (close_box)
    XmAddWMProtocolCallback(v.shell, wm_delete, dialog_close_box, reinterpret_cast<XtPointer>(static_cast<intptr_t>(v.id)));

  Arg b[10];
  Cardinal bn = 0;
  XtSetArg(b[bn], XmNmarginWidth, 0), ++bn;
  XtSetArg(b[bn], XmNmarginHeight, 0), ++bn;
  XtSetArg(b[bn], XmNresizePolicy, XmRESIZE_NONE), ++bn;
  XtSetArg(b[bn], XmNwidth, std::max(1, m.width_px)), ++bn;
  XtSetArg(b[bn], XmNheight, std::max(1, m.height_px)), ++bn;
  XtSetArg(b[bn], XmNautoUnmanage, False), ++bn;
  XtSetArg(b[bn], XmNdefaultPosition, False), ++bn;
  XtSetArg(b[bn], XmNnoResize, !resizable), ++bn;
  XtSetArg(b[bn], XmNshadowThickness, 0), ++bn;
  v.board = XmCreateBulletinBoard(v.shell, const_cast<char*>("board"), b, bn);
  XtAddEventHandler(v.board, StructureNotifyMask, False, board_configured,
                    reinterpret_cast<XtPointer>(static_cast<intptr_t>(v.id)));
  XtAddEventHandler(v.shell, StructureNotifyMask, False, dialog_shell_configured,
                    reinterpret_cast<XtPointer>(static_cast<intptr_t>(v.id)));

  v.fields.clear();
  v.fields.reserve(m.fields.size());
  for (const field_model& fm : m.fields) {
    auto f = std::make_unique<field_view>();
    f->d = &v;
    f->id = fm.id;
    f->type = fm.type;
    v.fields.push_back(std::move(f));
  }
  for (std::size_t i = 0; i < m.fields.size(); ++i)
    if (m.fields[i].res) create_field(*this, v, *v.fields[i], *m.fields[i].res, m.fields[i]);
  place_fields(v, m);
  for (auto& f : v.fields) {
    const field_model* fm = m.field(f->id);
    if (f->type == field_grid && fm) {
      field_rect fr{fm->res->x, fm->res->y, fm->res->width, fm->res->height};
      build_cells(*this, *f, *fm, f->w, to_px(fr));
    }
  }
  for (std::size_t i = 0; i < m.fields.size(); ++i) sync_field(*v.fields[i], m.fields[i]);
  // Escape and Return from wherever the focus is (dialog_key). The bulletin
  // board is given no default or cancel button of its own: it would frame
  // every button for the emphasis, squeezing captions out of the rectangles
  // the layout gives them, and press Cancel a second time.
  keys_of_dialog(v.board, v.id);
  XtManageChild(v.board);
  XtRealizeWidget(v.shell);
  // The fields a group box frames lie inside it: the box goes below them
  // (the toolkit stacks its first children on top).
  for (auto& f : v.fields)
    if (f->type == field_group && f->outer) XLowerWindow(dpy(), XtWindow(f->outer));
}

void motif_backend::place_fields(dialog_view& v, const dialog_model& m) {
  const res_dialog& r = *m.res;
  Dimension bw = 0, bh = 0;
  XtVaGetValues(v.board, XmNwidth, &bw, XmNheight, &bh, nullptr);
  if (bw <= 1 && bh <= 1) {
    bw = static_cast<Dimension>(std::max(1, m.width_px));
    bh = static_cast<Dimension>(std::max(1, m.height_px));
  }
  v.width_px = bw;
  v.height_px = bh;
  const std::vector<field_rect> rects = field_rects_px(r, bw, bh);
  for (std::size_t i = 0; i < v.fields.size() && i < rects.size(); ++i) {
    field_view& f = *v.fields[i];
    if (!f.outer) continue;
    px_rect p{rects[i].x, rects[i].y, rects[i].width, rects[i].height};
    Widget main = f.outer;
    if (f.type == field_combo) p.h = std::max(p.h, 18);
    if (!f.extra.empty() && is_text_type(f.type)) {
      const int32_t aw = std::min(arrow_width, p.w / 2);
      XtVaSetValues(f.extra[0], XmNx, p.x + p.w - aw, XmNy, p.y, XmNwidth, aw, XmNheight, std::max(1, p.h / 2),
                    nullptr);
      XtVaSetValues(f.extra[1], XmNx, p.x + p.w - aw, XmNy, p.y + p.h / 2, XmNwidth, aw, XmNheight,
                    std::max(1, p.h - p.h / 2), nullptr);
      p.w = std::max(1, p.w - aw);
    }
    XtVaSetValues(main, XmNx, p.x, XmNy, p.y, XmNwidth, p.w, XmNheight, p.h, nullptr);
  }
  place_note(v);
}

void motif_backend::sync_dialog(dialog_view& v, const dialog_model& m) {
  for (std::size_t i = 0; i < v.fields.size() && i < m.fields.size(); ++i) sync_field(*v.fields[i], m.fields[i]);
  sync_note(v, m);
  if (v.shown_type && m.focus != v.focus) {
    v.focus = m.focus;
    if (field_view* f = v.field(m.focus); f && f->w && XtIsManaged(f->outer ? f->outer : f->w))
      XmProcessTraversal(f->w, XmTRAVERSE_CURRENT);
  }
}

void motif_backend::sync_field(field_view& f, const field_model& m) {
  if (!f.w) return;
  syncing = true;
  Widget outer = f.outer ? f.outer : f.w;
  if (f.state != m.state) {
    const bool hidden = m.state == field_hidden;
    if (hidden) {
      XtUnmanageChild(outer);
      for (Widget e : f.extra) XtUnmanageChild(e);
    } else {
      XtManageChild(outer);
      for (Widget e : f.extra) XtManageChild(e);
    }
    const bool sensitive = m.state != field_disabled;
    XtSetSensitive(f.w, sensitive);
    if (outer != f.w) XtSetSensitive(outer, sensitive);
    for (Widget e : f.extra) XtSetSensitive(e, sensitive && m.state != field_read_only);
    if (is_text_type(f.type)) {
      const bool editable = m.state == field_enabled;
      XtVaSetValues(f.w, XmNeditable, editable, XmNcursorPositionVisible, editable, nullptr);
    }
    f.state = m.state;
  }
  switch (f.type) {
    case field_label:
    case field_group:
    case field_button:
    case field_checkbox:
    case field_radio: {
      if (f.text != m.text) {
        std::string caption = x_text(m.text);
        if (f.type == field_label && m.res) {
          Dimension w = 0, h = 0;
          XtVaGetValues(f.w, XmNwidth, &w, XmNheight, &h, nullptr);
          caption = wrapped(xft_font(m.res->font), dpy(), caption, w > 1 ? w : du_to_px_x(m.res->width),
                            h > 1 ? h : du_to_px_y(m.res->height));
        }
        XmString s = xm_string(caption);
        XtVaSetValues(f.w, XmNlabelString, s, nullptr);
        XmStringFree(s);
        f.text = m.text;
      }
      if ((f.type == field_checkbox || f.type == field_radio) && f.checked != m.checked) {
        XmToggleButtonSetState(f.w, m.checked != 0, False);
        f.checked = m.checked;
      }
      break;
    }
    case field_text:
    case field_integer:
    case field_real:
    case field_double: {
      const std::string shown = x_text(m.text);
      if (f.text != shown) {
        set_widget_text(f.w, shown);
        f.text = shown;
        // Numbers stand right-aligned in their format: a field narrower than
        // the text shows its end, the digits, rather than the leading blanks.
        if (f.type != field_text && XmIsTextField(f.w)) XmTextFieldShowPosition(f.w, XmTextFieldGetLastPosition(f.w));
      }
      break;
    }
    case field_combo:
    case field_listbox: {
      if (f.options != m.options) {
        std::vector<XmString> items;
        for (const std::string& o : m.options) items.push_back(xm_string(o));
        if (f.type == field_combo) {
          XtVaSetValues(f.w, XmNitems, items.empty() ? nullptr : items.data(), XmNitemCount,
                        static_cast<int>(items.size()), XmNvisibleItemCount,
                        std::max(1, std::min(10, static_cast<int>(items.size()))), nullptr);
        } else {
          XmListDeleteAllItems(f.w);
          if (!items.empty()) XmListAddItems(f.w, items.data(), static_cast<int>(items.size()), 0);
        }
        for (XmString s : items) XmStringFree(s);
        f.options = m.options;
        f.option = -1;
      }
      if (f.option != m.option) {
        if (f.type == field_combo) {
          if (m.option > 0) {
            XmString s = xm_string(m.options[m.option - 1]);
            XmComboBoxSelectItem(f.w, s);
            XmStringFree(s);
          } else {
            Widget text = nullptr;
            XtVaGetValues(f.w, XmNtextField, &text, nullptr);
            if (text) XmTextFieldSetString(text, const_cast<char*>(""));
          }
        } else {
          XmListDeselectAllItems(f.w);
          if (m.option > 0) XmListSelectPos(f.w, m.option, False);
        }
        f.option = m.option;
      }
      break;
    }
    case field_trackbar: {
      if (f.track_min != m.track_min || f.track_max != m.track_max || f.track_pos != m.track_pos) {
        XtVaSetValues(f.w, XmNminimum, m.track_min, XmNmaximum, m.track_max, XmNvalue,
                      std::clamp(m.track_pos, m.track_min, m.track_max), nullptr);
        f.track_min = m.track_min;
        f.track_max = m.track_max;
        f.track_pos = m.track_pos;
      }
      break;
    }
    case field_progress: {
      if (f.progress != m.progress || f.progress_min != m.progress_min || f.progress_max != m.progress_max) {
        f.progress = m.progress;
        f.progress_min = m.progress_min;
        f.progress_max = m.progress_max;
        draw_progress(*this, f);
      }
      break;
    }
    case field_grid: {
      if (f.grid_rows != m.grid_rows && m.res) {
        for (Widget e : f.extra) XtDestroyWidget(e);
        f.extra.clear();
        Dimension w = 0, h = 0;
        XtVaGetValues(f.w, XmNwidth, &w, XmNheight, &h, nullptr);
        build_cells(*this, f, m, f.w, {0, 0, w, h});
        for (Widget c : f.cells) keys_of_dialog(c, f.d->id);
      }
      const std::size_t ncol = m.column_types.size();
      for (int32_t r = 0; r < m.grid_rows; ++r)
        for (std::size_t c = 0; c < ncol; ++c) {
          const std::size_t at = static_cast<std::size_t>(r) * ncol + c;
          if (at >= f.cells.size()) break;
          const grid_cell& cell = m.cells[r][c];
          if (m.column_types[c] == field_checkbox) {
            if (f.cell_states[at] != cell.state) {
              XmToggleButtonSetState(f.cells[at], cell.state != 0, False);
              f.cell_states[at] = cell.state;
            }
          } else if (f.cell_texts[at] != cell.text) {
            XmTextFieldSetString(f.cells[at], const_cast<char*>(cell.text.c_str()));
            f.cell_texts[at] = cell.text;
          }
        }
      break;
    }
    default: break;
  }
  syncing = false;
}

void motif_backend::show_surface(dialog_view& v, const dialog_model& m) {
  const raster& r = m.canvas.pixels;
  // Serial 0: nothing drawn yet, the board keeps its plain background.
  if (!v.board || !XtIsRealized(v.board) || m.canvas.serial == v.surface_serial || r.width < 1 || r.height < 1)
    return;
  v.surface_serial = m.canvas.serial;
  Pixmap p = XCreatePixmap(dpy(), XtWindow(v.board), static_cast<unsigned>(r.width), static_cast<unsigned>(r.height),
                           static_cast<unsigned>(depth()));
  shown_raster image;
  if (XImage* im = image_of(r, image))
    XPutImage(dpy(), p, gc(), im, 0, 0, 0, 0, static_cast<unsigned>(r.width), static_cast<unsigned>(r.height));
  XSetWindowBackgroundPixmap(dpy(), XtWindow(v.board), p);
  if (v.surface) XFreePixmap(dpy(), v.surface);
  v.surface = p;
  XClearArea(dpy(), XtWindow(v.board), 0, 0, 0, 0, True);
}

void motif_backend::settle_focus(dialog_view& v) {
  if (!v.leaving || !v.shell) return;
  Widget focus = XmGetFocusWidget(v.shell);
  int32_t entered = 0;
  for (auto& f : v.fields)
    if (f->w && (f->w == focus || f->outer == focus)) entered = f->id;
  if (entered == v.leaving) {
    // The focus left the dialog, not the field.
    v.leaving = 0;
    return;
  }
  // The widgets now have the focus where the user or the program put it.
  if (entered) v.focus = entered;
  const dialog_model* m = detail::dialog(v.id);
  if (m && entered && m->focus == entered && v.edited != v.leaving) {
    // The program moved the focus there itself: the field left holds
    // nothing the user typed, so there is nothing to report (reported, its
    // handler could move the focus again, and so on for ever).
    v.leaving = 0;
    return;
  }
  commit_edit(v, entered);
}

bool motif_backend::commit_edit(dialog_view& v, int32_t entered) {
  // The field losing the focus, and the one typed into (the user may type
  // into the next field before the leave of the last was settled): each is
  // reported once, except the one the focus is in, whose edit goes on.
  const int32_t pending[2] = {v.leaving, v.edited != v.leaving ? v.edited : 0};
  v.leaving = 0;
  const dialog_model* m = detail::dialog(v.id);
  const uint32_t refusals = m ? m->refusals : 0;
  for (int32_t left : pending) {
    if (!left || left == entered) continue;
    if (left == v.edited) v.edited = 0;
    user_leave_field(v.id, left, entered);
  }
  m = detail::dialog(v.id);
  if (!m || m->refusals == refusals) return true;
  v.refused_for = entered;
  v.refused_at = XtLastTimestampProcessed(dpy());
  return false;
}

void motif_backend::sync_note(dialog_view& v, const dialog_model& m) {
  if (!v.board || m.notes == v.notes) return;
  v.notes = m.notes;
  v.note_field = m.note_field;
  v.note_text = m.note;
  if (!v.note) {
    Arg a[12];
    Cardinal k = 0;
    XtSetArg(a[k], XmNbackground, pixel(0xD8FFFF)), ++k;  // a pale yellow, as a tool tip
    XtSetArg(a[k], XmNforeground, pixel(0x000000)), ++k;
    XtSetArg(a[k], XmNborderWidth, 1), ++k;
    XtSetArg(a[k], XmNborderColor, pixel(0x404040)), ++k;
    XtSetArg(a[k], XmNmarginWidth, 3), ++k;
    XtSetArg(a[k], XmNmarginHeight, 1), ++k;
    XtSetArg(a[k], XmNalignment, XmALIGNMENT_BEGINNING), ++k;
    XtSetArg(a[k], XmNrecomputeSize, True), ++k;
    XtSetArg(a[k], XmNtraversalOn, False), ++k;
    v.note = XmCreateLabel(v.board, const_cast<char*>("note"), a, k);
    // A click on the note puts it away, for what it covers.
    XtAddEventHandler(
        v.note, ButtonPressMask, False,
        [](Widget w, XtPointer tag, XEvent*, Boolean*) {
          static_cast<dialog_view*>(tag)->note_put_away = true;
          XtUnmanageChild(w);
        },
        &v);
  }
  v.note_put_away = false;
  if (v.note_text.empty() || !v.field(v.note_field)) {
    XtUnmanageChild(v.note);
    return;
  }
  place_note(v);
}

void motif_backend::place_note(dialog_view& v) {
  field_view* f = v.note ? v.field(v.note_field) : nullptr;
  if (!f || v.note_text.empty() || v.note_put_away) return;
  Widget at = f->outer ? f->outer : f->w;
  Position fx = 0, fy = 0;
  Dimension fw = 0, fh = 0, bw = 0, bh = 0;
  XtVaGetValues(at, XmNx, &fx, XmNy, &fy, XmNwidth, &fw, XmNheight, &fh, nullptr);
  XtVaGetValues(v.board, XmNwidth, &bw, XmNheight, &bh, nullptr);
  // Lines no wider than the dialog.
  const std::string text = wrapped_lines(xft_font(0), dpy(), x_text(v.note_text), std::max(40, bw - 16));
  XmString s = xm_string(text);
  XtVaSetValues(v.note, XmNlabelString, s, nullptr);
  XmStringFree(s);
  Dimension nw = 0, nh = 0;
  XtVaGetValues(v.note, XmNwidth, &nw, XmNheight, &nh, nullptr);
  // Beside the field, where it hides the least of what the user works
  // (buttons, fields, boxes): under it, over it, at its right or left, in
  // that order where they hide as much.
  struct box {
    int x, y, w, h;
  };
  const int W = nw, H = nh, right_edge = std::max(2, static_cast<int>(bw) - W - 4);
  const int bottom_edge = std::max(0, static_cast<int>(bh) - H - 2);
  auto inside = [&](int x, int y) {
    return box{std::clamp(x, 2, right_edge), std::clamp(y, 0, bottom_edge), W, H};
  };
  const box places[] = {inside(fx, fy + fh + 1),           inside(fx + fw - W, fy + fh + 1),
                        inside(fx, fy - H - 3),            inside(fx + fw - W, fy - H - 3),
                        inside(fx + fw + 4, fy + (fh - H) / 2), inside(fx - W - 4, fy + (fh - H) / 2)};
  auto hidden = [&](const box& b) {
    long area = 0;
    for (const auto& other : v.fields) {
      if (other.get() == f || other->type == field_label || other->type == field_group) continue;
      // Worst over a field typed into, then over a button.
      const long weight = is_text_type(other->type) || other->type == field_combo || other->type == field_listbox ||
                                  other->type == field_grid
                              ? 8
                          : other->type == field_button ? 4
                                                        : 1;
      Widget o = other->outer ? other->outer : other->w;
      if (!o || !XtIsManaged(o)) continue;
      Position ox = 0, oy = 0;
      Dimension ow = 0, oh = 0;
      XtVaGetValues(o, XmNx, &ox, XmNy, &oy, XmNwidth, &ow, XmNheight, &oh, nullptr);
      const int w = std::min(b.x + b.w, ox + ow) - std::max(b.x, static_cast<int>(ox));
      const int h = std::min(b.y + b.h, oy + oh) - std::max(b.y, static_cast<int>(oy));
      if (w > 0 && h > 0) area += weight * w * h;
    }
    // Over the field itself it would hide what was refused.
    const int w = std::min(b.x + b.w, fx + fw) - std::max(b.x, static_cast<int>(fx));
    const int h = std::min(b.y + b.h, fy + fh) - std::max(b.y, static_cast<int>(fy));
    if (w > 0 && h > 0) area += 16L * w * h;
    return area;
  };
  box best = places[0];
  long least = hidden(best);
  for (const box& b : places)
    if (const long a = hidden(b); a < least) least = a, best = b;
  const int x = best.x, y = best.y;
  XtVaSetValues(v.note, XmNx, x, XmNy, y, nullptr);
  XtManageChild(v.note);
  if (XtIsRealized(v.note)) XRaiseWindow(dpy(), XtWindow(v.note));
}

}  // namespace kit::motif

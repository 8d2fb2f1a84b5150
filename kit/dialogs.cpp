// kit/dialogs.cpp: loaded dialogs, their fields and the modal loop.
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "kit/detail.hpp"
#include "kit/dialogs.hpp"
#include "kit/numbers.hpp"

namespace kit {

// Keeps the loaded dialogs as models built from their resources, and gives the program calls to
// show, read and change them. Calls on fields act on the current dialog, which WDialogLoad and
// WDialogSelect set; a failed lookup records an error code and leaves the model as it was. Setters
// change the model first and then tell the backend which field to redraw. Number fields hold two
// texts, the one shown and the last accepted one, and the numeric getters read the latter. A modal
// WDialogShow takes its dialog's messages from the shared queue until a push button arrives.
field_model* dialog_model::field(int32_t fid) {
  for (field_model& f : fields)
    if (f.id == fid) return &f;
  return nullptr;
}

const field_model* dialog_model::field(int32_t fid) const {
  for (const field_model& f : fields)
    if (f.id == fid) return &f;
  return nullptr;
}

namespace detail {

dialog_model* dialog(int32_t id) {
  auto it = mstate().dialogs.find(id);
  return it != mstate().dialogs.end() ? &it->second : nullptr;
}

// Records which lookup failed, err_no_dialog or err_no_field, so callers just return on nullptr. A
// non-null result also proves that the current dialog exists, which several callers rely on when
// they dereference it.
field_model* current_field(int32_t fid) {
  dialog_model* d = dialog(mstate().current_dialog);
  if (!d) {
    fail(err_no_dialog);
    return nullptr;
  }
  field_model* f = d->field(fid);
  if (!f) fail(err_no_field);
  return f;
}

// Releases the GL surfaces of the fields while their dialogs are still in the map. The backend is
// not told here; WInitialise does that before it calls this.
void reset_dialogs() {
  for (auto& [id, d] : mstate().dialogs) release_gl_of(target_field, 0, id);
  mstate().dialogs.clear();
  mstate().current_dialog = 0;
}

namespace {

bool is_number_field(int32_t type) { return type == field_integer || type == field_real || type == field_double; }

// Fills a field from its resource and keeps a pointer to it, so the resource must outlive the
// loaded dialog.
void init_field(field_model& fm, const res_field& r) {
  fm.res = &r;
  fm.id = r.id;
  fm.type = r.type;
  fm.text = r.label ? r.label : "";
  // The read-only style counts for text and number fields only; with other types it is ignored and
  // the field starts enabled.
  fm.state = (r.style & style_read_only) && (r.type == field_text || is_number_field(r.type)) ? field_read_only
                                                                                              : field_enabled;
  fm.checked = r.checked;
  // A lower limit above the upper one means no range. Limits 0 and 0 are a range that admits only
  // 0.
  fm.has_range = r.range_lower <= r.range_upper;
  fm.lower = r.range_lower;
  fm.upper = r.range_upper;
  if (r.type == field_real || r.type == field_double)
    fm.format = r.format && *r.format ? r.format : default_real_format;
  // The label is the first accepted text of a number field, taken without a check, so a getter
  // called straight after loading reads it.
  if (is_number_field(r.type)) fm.valid_text = fm.text;
  if (r.has_trackbar) {
    fm.track_pos = r.trackbar[0];
    fm.track_min = r.trackbar[1];
    fm.track_max = r.trackbar[2];
    // A tick or page step of 0 or less becomes 1.
    fm.track_tick = r.trackbar[3] > 0 ? r.trackbar[3] : 1;
    fm.track_page = r.trackbar[4] > 0 ? r.trackbar[4] : 1;
  }
  // A track bar whose limits are all 0 gets the range 0 to 1.
  if (fm.track_min >= fm.track_max) {
    // This catches any pair with minimum >= maximum, and gives std::clamp below the ordered limits
    // it requires.
    fm.track_min = 0;
    fm.track_max = 1;
  }
  fm.track_pos = std::clamp(fm.track_pos, fm.track_min, fm.track_max);
  for (const char* o : r.options) fm.options.emplace_back(o ? o : "");
  // The resource counts options from 0, the model from 1 with 0 for no selection. Of three
  // options, option_selected 2 becomes 3, while -1 or 3 becomes 0.
  fm.option = r.option_selected >= 0 && r.option_selected < static_cast<int32_t>(fm.options.size())
                  ? r.option_selected + 1
                  : 0;
  if (r.has_progress) {
    fm.progress = r.progress[0];
    fm.progress_min = r.progress[1];
    fm.progress_max = r.progress[2];
  }
  if (r.type == field_picture) {
    fm.picture = std::make_unique<surface>();
    // A picture starts white and at least one pixel each way; 100 by 80 dialog units give 150 by
    // 130 pixels.
    fm.picture->pixels.resize(std::max(1, du_to_px_x(r.width)), std::max(1, du_to_px_y(r.height)),
                              opaque | 0xFFFFFFu);
  }
  if (r.type == field_grid) {
    const res_dialog* t = find_dialog(r.grid_template);
    int32_t ncol = r.grid_columns;
    for (int32_t c = 0; c < ncol; ++c) {
      // Column c takes its type and heading from field c of the template dialog. Without a
      // template, or past its last field, the column is a text column with an empty heading.
      const res_field* tf = t && c < static_cast<int32_t>(t->fields.size()) ? &t->fields[c] : nullptr;
      fm.column_types.push_back(tf ? tf->type : field_text);
      fm.column_headings.emplace_back(tf && tf->label ? tf->label : "");
    }
    fm.grid_rows = std::max(0, r.grid_rows);
    fm.cells.assign(fm.grid_rows, std::vector<grid_cell>(ncol));
  }
}

// Numbers a radio group by the index of its first button in d.fields. Radio buttons at 2, 3 and 5
// with style_group on 5 get the groups 2, 2 and 5; fields of other types between them do not end a
// group.
void assign_radio_groups(dialog_model& d) {
  int32_t group = -1;
  for (std::size_t i = 0; i < d.fields.size(); ++i) {
    field_model& f = d.fields[i];
    if (f.type != field_radio) continue;
    if (group < 0 || (f.res->style & style_group)) group = static_cast<int32_t>(i);
    f.radio_group = group;
  }
  // A group that the resources leave without a selection starts on its
  // first button, as the user sees it.
  for (std::size_t i = 0; i < d.fields.size(); ++i) {
    field_model& f = d.fields[i];
    // Only the first button of a group has an index equal to its group number, so each group is
    // examined once.
    if (f.type != field_radio || f.radio_group != static_cast<int32_t>(i)) continue;
    bool any = false;
    for (const field_model& g : d.fields) any = any || (g.type == field_radio && g.radio_group == f.radio_group && g.checked);
    if (!any) f.checked = checked;
  }
}

// The first enabled field in field order that is not a label, group box or picture. A read-only
// field is passed over too, and 0 means that none qualifies.
int32_t default_focus(const dialog_model& d) {
  for (const field_model& f : d.fields)
    if (f.type != field_label && f.type != field_group && f.type != field_picture && f.state == field_enabled)
      return f.id;
  return 0;
}

}  // namespace

// Buttons are compared by address, so f must be the element inside d.fields; a copy of it would
// leave the whole group unchecked.
void select_radio(dialog_model& d, const field_model& f) {
  for (field_model& g : d.fields)
    if (g.type == field_radio && g.radio_group == f.radio_group) g.checked = &g == &f ? checked : unchecked;
}

namespace {

std::string trimmed_text(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return std::string(t);
}

// A bound as the user would type it.
std::string bound_text(const field_model& f, double v) {
  // Clamped before the cast, since converting a double outside the target type's range is
  // undefined. A limit of 1e12 reads 2147483647.
  if (f.type == field_integer)
    return std::to_string(static_cast<long long>(std::clamp(v, -2147483648.0, 2147483647.0)));
  char b[32];
  // Six significant digits: 0.25 stays "0.25", 1234567 becomes "1.23457e+06".
  std::snprintf(b, sizeof b, "%.6g", v);
  return b;
}

// Tells a whole number that is merely too big from text that is no number: "+99999999999" passes,
// "-" and "2.5" do not.
bool sign_and_digits(std::string_view t) {
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
  return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

// An empty result means the text is accepted. The checks run from form to range: in an integer
// field "99999999999" is too large, "2.5" is not a whole number and "abc" is not a number. Blank
// text is refused as well.
std::string numeric_refusal(const field_model& f, std::string_view text) {
  const std::string t = trimmed_text(text);
  const std::string quoted = "\"" + t + "\"";
  if (t.empty()) return "The field needs a number";
  double v = 0.0;
  if (f.type == field_integer) {
    int32_t i = 0;
    if (!read_integer_text(text, i)) {
      if (sign_and_digits(t)) return t + " is too large for the field";
      if (read_real_text(text, v)) return t + " is not a whole number";
      return quoted + " is not a number";
    }
    v = i;
  } else if (!read_real_text(text, v)) {
    return real_text_form(text) ? t + " is too large for the field" : quoted + " is not a number";
  }
  // Both limits belong to the range: with 0 to 10, the values 0 and 10 are accepted.
  if (f.has_range && v < f.lower) return t + " is below the smallest value allowed, " + bound_text(f, f.lower);
  if (f.has_range && v > f.upper) return t + " is above the largest value allowed, " + bound_text(f, f.upper);
  return {};
}

bool numeric_text_valid(const field_model& f, std::string_view text) { return numeric_refusal(f, text).empty(); }

// Must run while valid_text still holds the old value, which it names. With a lower limit of 0 and
// 12 kept, "-5" gives "-5 is below the smallest value allowed, 0: 12 kept".
std::string refusal_note(const field_model& f, std::string_view text) {
  const std::string why = numeric_refusal(f, text);
  if (why.empty()) return why;
  const std::string kept = trimmed_text(f.valid_text);
  return why + (kept.empty() ? ": the field stays empty" : ": " + kept + " kept");
}

void set_note(dialog_model& d, int32_t field, std::string text) {
  // A dialog holds one note. Clearing it on behalf of a field that does not own it does nothing,
  // so another field's note survives.
  if (text.empty() && d.note_field != field) return;
  const int32_t before = d.note_field;
  d.note_field = text.empty() ? 0 : field;
  d.note = std::move(text);
  // Counts removals as well as new notes.
  ++d.notes;
  // The field the note was beside is told too: it no longer has it.
  if (before && before != field) be().field_updated(d.id, before);
  be().field_updated(d.id, field);
}

}  // namespace detail

using detail::current_field;
using detail::fail;
using detail::mstate;

// Loading an id again discards what was entered and starts from the resources. The new dialog
// becomes the current one but is not shown yet.
void WDialogLoad(int32_t dialog) {
  const res_dialog* r = find_dialog(dialog);
  if (!r) {
    fail(detail::err_no_resource);
    return;
  }
  kit_state& s = mstate();
  // Without the unload, operator[] below would hand back the old model with its old contents.
  if (s.dialogs.count(dialog)) WDialogUnload(dialog);
  dialog_model& d = s.dialogs[dialog];
  d.id = dialog;
  d.res = r;
  d.width_px = detail::du_to_px_x(r->width);
  d.height_px = detail::du_to_px_y(r->height);
  d.canvas.pixels.resize(std::max(1, d.width_px), std::max(1, d.height_px), opaque | 0xC0C0C0u);
  // Sized once before the fields are filled in, so their addresses stay put while the dialog is
  // set up.
  d.fields.resize(r->fields.size());
  for (std::size_t i = 0; i < r->fields.size(); ++i) detail::init_field(d.fields[i], r->fields[i]);
  // Needs the types, styles and checked states of all fields, so it follows the loop.
  detail::assign_radio_groups(d);
  s.current_dialog = dialog;
}

// Places and shows the current dialog. A modal one blocks here until one of its buttons is pushed,
// the other types return at once. x and y are centred independently, each only when it equals
// dialog_centred.
void WDialogShow(int32_t x, int32_t y, int32_t focus, int32_t type) {
  kit_state& s = mstate();
  dialog_model* d = detail::dialog(s.current_dialog);
  if (!d) {
    fail(detail::err_no_dialog);
    return;
  }
  // The middle of the main window's drawing area; a dialog taller than the
  // area starts at its top, below the menu bar and the tool bar, and the
  // monitor keeps it whole where it can.
  const window_model* w = detail::window(main_window);
  int32_t wx = w ? w->client_x : 0, wy = w ? w->client_y : 0, ww = w ? w->width : 1024, wh = w ? w->height : 768;
  // With an area at 100 that is 1000 wide, a dialog of 300 goes to 100 + 350 = 450. A dialog wider
  // than the area gets a negative offset here, unlike the height below.
  d->x = x == dialog_centred ? wx + (ww - d->width_px) / 2 : x;
  d->y = y == dialog_centred ? wy + std::max(0, (wh - d->height_px) / 2) : y;
  if (x == dialog_centred || y == dialog_centred) {
    std::vector<monitor_rect> ms = detail::be().monitors();
    if (ms.empty()) ms.push_back({0, 0, 1920, 1080});
    monitor_rect m = ms.front();
    // Picks the monitor holding the top left corner of the drawing area; the first one stands when
    // none does.
    for (const monitor_rect& r : ms)
      if (wx >= r.x && wx < r.x + r.width && wy >= r.y && wy < r.y + r.height) m = r;
    const auto inside = [](int32_t at, int32_t size, int32_t from, int32_t room) {
      // The near edge wins when the dialog does not fit. On a monitor from 0 to 1920, a dialog of
      // 300 at 1800 moves to 1620, and one of 2000 starts at 0.
      return std::max(from, std::min(at, from + room - size));
    };
    if (x == dialog_centred) d->x = inside(d->x, d->width_px, m.x, m.width);
    if (y == dialog_centred) d->y = inside(d->y, d->height_px, m.y, m.height);
  }
  // A modeless window asked for at the default place goes back where the
  // user last put it.
  if (int32_t kx = 0, ky = 0;
      type == dialog_modeless && x == dialog_centred && y == dialog_centred && WDialogKeptPlace(d->id, kx, ky)) {
    // Set after the fitting above, so the kept place is used exactly as stored.
    d->x = kx;
    d->y = ky;
  }
  // A focus number that is not in the dialog falls back to the default choice.
  d->focus = focus > 0 && d->field(focus) ? focus : detail::default_focus(*d);
  d->shown = type == dialog_modal || type == dialog_semi_modeless ? type : dialog_modeless;
  d->exit_button = 0;
  // Kept by value because the dialog may be unloaded while messages are pumped, which would leave
  // d dangling. The loop below looks the dialog up again by this id.
  const int32_t id = d->id;
  detail::be().dialog_shown(id);
  if (type != dialog_modal) return;

  // The modal loop: only a push button of this dialog ends it; its field
  // changes are spent here, other windows' messages wait in the queue.
  for (;;) {
    // Scans from the oldest message. Those of this dialog ahead of the button are dropped, those
    // behind it stay queued.
    auto& q = s.queue;
    for (auto it = q.begin(); it != q.end();) {
      if (it->m.win != id) {
        ++it;
        continue;
      }
      if (it->kind == msg_push_button) {
        int32_t button = it->m.value1;
        q.erase(it);
        // Stored outside the dialog, so WInfoDialog(info_exit_button) still answers after the
        // dialog is unloaded.
        s.last_modal_exit = button;
        if (dialog_model* dd = detail::dialog(id)) {
          dd->exit_button = button;
          dd->shown = 0;
          detail::be().dialog_hidden(id);
        }
        return;
      }
      it = q.erase(it);
    }
    // Once the dialog is gone, no button of its own can arrive to end the wait.
    if (!detail::dialog(id)) return;
    // With the null backend this posts button_cancel for a dialog whose shown is dialog_modal,
    // which is why shown is set before the loop.
    detail::be().pump(true);
  }
}

// Gives the stored place when its top left corner lies on a monitor; otherwise returns false and
// leaves x and y alone.
bool WDialogKeptPlace(int32_t dialog, int32_t& x, int32_t& y) {
  const auto it = mstate().dialog_places.find(dialog);
  if (it == mstate().dialog_places.end()) return false;
  // A place on no monitor (the screen changed since) is not kept.
  const std::vector<monitor_rect> ms = detail::be().monitors();
  const bool seen = std::any_of(ms.begin(), ms.end(), [&](const monitor_rect& m) {
    // The far edges are excluded: on a monitor from 0 with width 1920, x = 1919 counts and 1920
    // does not.
    return it->second.x >= m.x && it->second.x < m.x + m.width && it->second.y >= m.y && it->second.y < m.y + m.height;
  });
  // When the backend reports no monitors there is nothing to test against, and the place is
  // accepted.
  if (!seen && !ms.empty()) return false;
  x = it->second.x;
  y = it->second.y;
  return true;
}

// An id that is not loaded leaves the previous selection in force.
void WDialogSelect(int32_t dialog) {
  if (!detail::dialog(dialog)) {
    fail(detail::err_no_dialog);
    return;
  }
  mstate().current_dialog = dialog;
}

// The dialog stays loaded and current, so its fields can still be read; only its note is thrown
// away.
void WDialogHide() {
  dialog_model* d = detail::dialog(mstate().current_dialog);
  if (!d) {
    fail(detail::err_no_dialog);
    return;
  }
  d->shown = 0;
  d->note_field = 0;
  d->note.clear();
  detail::be().dialog_hidden(d->id);
}

// An id of 0 stands for the current dialog. Pointers to the dialog or its fields are invalid
// afterwards.
void WDialogUnload(int32_t dialog) {
  kit_state& s = mstate();
  int32_t id = dialog == 0 ? s.current_dialog : dialog;
  if (!detail::dialog(id)) {
    fail(detail::err_no_dialog);
    return;
  }
  detail::release_gl_of(target_field, 0, id);
  // Drawing aimed at a picture of this dialog goes back to the main window, or the target would
  // name a field that no longer exists.
  if (s.draw.kind == target_field && s.draw.dialog == id) {
    s.draw.kind = target_window;
    s.draw.id = main_window;
    s.draw.dialog = 0;
  }
  s.dialogs.erase(id);
  if (s.current_dialog == id) s.current_dialog = 0;
  // The model has already been erased when the backend hears of it, so only the id is passed on.
  detail::be().dialog_unloaded(id);
}

// ---- numbers ----------------------------------------------------------------

namespace {

// Reports under the current dialog's id, so f must be a field of that dialog.
void changed(const field_model& f) { detail::be().field_updated(mstate().current_dialog, f.id); }

// The program gave the field another text: a note about what it held goes.
void drop_note(const field_model& f, const std::string& before) {
  // Call it after f.text has been replaced, with the old text in before. Writing the same text
  // again keeps the note.
  dialog_model* d = detail::dialog(mstate().current_dialog);
  if (d && d->note_field == f.id && f.text != before) detail::set_note(*d, f.id, {});
}

// The current dialog's field when it is of one of the types, else nullptr
// with the failure recorded.
field_model* typed_field(int32_t fid, std::initializer_list<int32_t> types) {
  // A missing dialog or field has already been recorded by current_field; only the type mismatch
  // is added here.
  field_model* f = current_field(fid);
  if (f && std::find(types.begin(), types.end(), f->type) == types.end()) {
    fail(detail::err_wrong_type);
    return nullptr;
  }
  return f;
}

}  // namespace

// Reads the last accepted text, not the one on show. Blank text gives 0, and other text that does
// not read as a number leaves value as it was.
void WDialogGetReal(int32_t field, double& value) {
  field_model* f = typed_field(field, {field_real, field_double});
  if (!f) return;
  double v = 0.0;
  if (read_real_text(f->valid_text, v)) value = v;
  else if (is_blank(f->valid_text)) value = 0.0;
}

// Starts from the caller's value, so a failed read hands the same number back.
void WDialogGetReal(int32_t field, float& value) {
  double v = value;
  WDialogGetReal(field, v);
  value = static_cast<float>(v);
}

void WDialogPutReal(int32_t field, double value, std::string_view format) {
  field_model* f = typed_field(field, {field_real, field_double, field_text});
  if (!f) return;
  // Each branch a view of its own: a conditional of a const char* and a
  // std::string would make a temporary string that dies with the line.
  std::string_view fmt = !format.empty()     ? format
                         : !f->format.empty() ? std::string_view(f->format)
                                              : std::string_view(default_real_format);
  const std::string before = f->text;
  f->text = shown_real(value, fmt, f->type != field_double);
  // The program's value becomes the accepted text without a range check, so the next
  // WDialogGetReal reads back what is shown, rounded as the format rounds it.
  f->valid_text = f->text;
  drop_note(*f, before);
  changed(*f);
}

// Follows the rule of WDialogGetReal: blank gives 0, unreadable text leaves value unchanged.
void WDialogGetInteger(int32_t field, int32_t& value) {
  field_model* f = typed_field(field, {field_integer});
  if (!f) return;
  int32_t v = 0;
  if (read_integer_text(f->valid_text, v)) value = v;
  else if (is_blank(f->valid_text)) value = 0;
}

// Sets the shown and the accepted text together; a getter would otherwise return the previous
// number.
void WDialogPutInteger(int32_t field, int32_t value) {
  field_model* f = typed_field(field, {field_integer, field_text});
  if (!f) return;
  const std::string before = f->text;
  f->text = std::to_string(value);
  f->valid_text = f->text;
  drop_note(*f, before);
  changed(*f);
}

// A lower limit above the upper one removes the range. The number already in the field is not
// tested again.
void WDialogRangeInteger(int32_t field, int32_t lower, int32_t upper) {
  field_model* f = typed_field(field, {field_integer});
  if (!f) return;
  f->has_range = lower <= upper;
  f->lower = lower;
  f->upper = upper;
  changed(*f);
}

void WDialogRangeReal(int32_t field, double lower, double upper) {
  field_model* f = typed_field(field, {field_real, field_double});
  if (!f) return;
  f->has_range = lower <= upper;
  f->lower = lower;
  f->upper = upper;
  changed(*f);
}

// ---- texts and boxes -----------------------------------------------------------

void WDialogGetString(int32_t field, std::string& text) {
  field_model* f = current_field(field);
  if (!f) return;
  // Choosers give the text of the selected option, or an empty one when option is 0.
  if (f->type == field_combo || f->type == field_listbox)
    text = f->option > 0 ? f->options[f->option - 1] : std::string();
  else
    text = f->text;
}

void WDialogPutString(int32_t field, std::string_view text) {
  field_model* f = current_field(field);
  if (!f) return;
  switch (f->type) {
    case field_picture:
    case field_grid:
    case field_progress:
    case field_trackbar:
    case field_combo:
    case field_listbox: fail(detail::err_wrong_type); return;
    default: break;
  }
  int32_t max = f->res ? f->res->max_length : 0;
  const std::string before = f->text;
  // A positive max_length cuts the text before the numeric check below: "12345" with a limit of 3
  // is judged as "123". A limit of 0 means none.
  f->text = std::string(max > 0 && text.size() > static_cast<std::size_t>(max) ? text.substr(0, max) : text);
  if (f->type == field_integer || f->type == field_real || f->type == field_double) {
    // Text that does not pass is replaced by the last accepted one, so a number field does not
    // keep it. That includes blank text, which numeric_refusal turns down.
    if (detail::numeric_text_valid(*f, f->text)) f->valid_text = f->text;
    else f->text = f->valid_text;
  }
  drop_note(*f, before);
  changed(*f);
}

// Empty text removes the note, but only if it belongs to this field.
void WDialogPutNote(int32_t field, std::string_view text) {
  field_model* f = current_field(field);
  if (!f) return;
  detail::set_note(*detail::dialog(mstate().current_dialog), field, std::string(text));
}

void WDialogGetCheckBox(int32_t field, int32_t& state) {
  field_model* f = typed_field(field, {field_checkbox, field_radio});
  if (!f) return;
  state = f->checked;
}

// Radio buttons are refused here, since checking one has to clear the rest of its group;
// WDialogPutRadioButton does that.
void WDialogPutCheckBox(int32_t field, int32_t state) {
  field_model* f = typed_field(field, {field_checkbox});
  if (!f) return;
  f->checked = state != 0 ? checked : unchecked;
  changed(*f);
}

// Any button of the group may be named. The result is the place of the checked one, counted from 1
// in field order: with the third of three checked, asking through the first gives 3. It is 0 when
// none is checked.
void WDialogGetRadioButton(int32_t field, int32_t& position) {
  field_model* f = typed_field(field, {field_radio});
  if (!f) return;
  dialog_model* d = detail::dialog(mstate().current_dialog);
  int32_t pos = 0, found = 0;
  for (const field_model& g : d->fields) {
    if (g.type != field_radio || g.radio_group != f->radio_group) continue;
    ++pos;
    if (g.checked && !found) found = pos;
  }
  position = found;
}

void WDialogPutRadioButton(int32_t field) {
  field_model* f = typed_field(field, {field_radio});
  if (!f) return;
  detail::select_radio(*detail::dialog(mstate().current_dialog), *f);
  changed(*f);
}

void WDialogGetTrackbar(int32_t field, int32_t& position) {
  field_model* f = typed_field(field, {field_trackbar});
  if (!f) return;
  position = f->track_pos;
}

// A position outside the limits is pulled in, not refused: 150 on a bar from 0 to 100 becomes 100.
void WDialogPutTrackbar(int32_t field, int32_t position) {
  field_model* f = typed_field(field, {field_trackbar});
  if (!f) return;
  f->track_pos = std::clamp(position, f->track_min, f->track_max);
  changed(*f);
}

void WDialogRangeTrackbar(int32_t field, int32_t minimum, int32_t maximum) {
  field_model* f = typed_field(field, {field_trackbar});
  if (!f) return;
  // Equal limits are refused too, and the old ones stay.
  if (minimum >= maximum) {
    fail(detail::err_bad_argument);
    return;
  }
  f->track_min = minimum;
  f->track_max = maximum;
  // Keeps the position inside the new limits: 80 becomes 50 when the range shrinks to 0 to 50.
  f->track_pos = std::clamp(f->track_pos, minimum, maximum);
  changed(*f);
}

// Options count from 1, and 0 clears the selection. A number beyond the list is an error that
// keeps the old choice.
void WDialogPutOption(int32_t field, int32_t option) {
  field_model* f = typed_field(field, {field_combo, field_listbox});
  if (!f) return;
  if (option < 0 || option > static_cast<int32_t>(f->options.size())) {
    fail(detail::err_bad_argument);
    return;
  }
  f->option = option;
  changed(*f);
}

void WDialogPutMenu(int32_t field, std::span<const std::string> options, int32_t selected) {
  field_model* f = typed_field(field, {field_combo, field_listbox});
  if (!f) return;
  f->options.assign(options.begin(), options.end());
  // Unlike WDialogPutOption, a selection outside the new list is no error and means none.
  f->option = selected >= 0 && selected <= static_cast<int32_t>(options.size()) ? selected : 0;
  changed(*f);
}

void WDialogGetMenu(int32_t field, int32_t& option) {
  field_model* f = typed_field(field, {field_combo, field_listbox});
  if (!f) return;
  option = f->option;
}

// If the field is missing or of another type, both option and text keep their values.
void WDialogGetMenu(int32_t field, int32_t& option, std::string& text) {
  WDialogGetMenu(field, option);
  if (field_model* f = current_field(field); f && (f->type == field_combo || f->type == field_listbox))
    text = f->option > 0 ? f->options[f->option - 1] : std::string();
}

void WDialogPutProgressBar(int32_t field, int32_t value) {
  field_model* f = typed_field(field, {field_progress});
  if (!f) return;
  // Clamps only when the range is a real one; with maximum <= minimum the value is stored as
  // given.
  f->progress = f->progress_max > f->progress_min ? std::clamp(value, f->progress_min, f->progress_max) : value;
  changed(*f);
}

void WDialogRangeProgressBar(int32_t field, int32_t minimum, int32_t maximum) {
  field_model* f = typed_field(field, {field_progress});
  if (!f) return;
  f->progress_min = minimum;
  f->progress_max = maximum;
  changed(*f);
}

void WDialogFieldState(int32_t field, int32_t state) {
  field_model* f = current_field(field);
  if (!f) return;
  // Relies on the state codes lying in one run from field_disabled to field_hidden.
  if (state < field_disabled || state > field_hidden) {
    fail(detail::err_bad_argument);
    return;
  }
  f->state = state;
  changed(*f);
}

void WDialogSetField(int32_t field) {
  field_model* f = current_field(field);
  if (!f) return;
  detail::dialog(mstate().current_dialog)->focus = field;
  changed(*f);
}

// The exit answers and the dialog number need no loaded dialog. Position and size give 0 when
// there is no current one, without recording an error.
int32_t WInfoDialog(int32_t item) {
  kit_state& s = mstate();
  const dialog_model* d = detail::dialog(s.current_dialog);
  switch (item) {
    case info_exit_button: return s.last_modal_exit;
    case info_current_dialog: return s.current_dialog;
    case info_common_exit: return s.common_exit;
    case info_dialog_x: return d ? d->x : 0;
    case info_dialog_y: return d ? d->y : 0;
    case info_dialog_width: return d ? d->width_px : 0;
    case info_dialog_height: return d ? d->height_px : 0;
    default: return 0;
  }
}

// ---- grids -------------------------------------------------------------------

namespace {

// The cell of a grid field of the current dialog; `owner` is its field.
grid_cell* cell(int32_t field, int32_t column, int32_t row, field_model** owner = nullptr) {
  field_model* f = typed_field(field, {field_grid});
  if (!f) return nullptr;
  // Columns and rows count from 1, so column 2 of row 3 is cells[2][1]. The pointer returned holds
  // only until WGridRows resizes the grid.
  if (column < 1 || row < 1 || row > f->grid_rows || column > static_cast<int32_t>(f->column_types.size())) {
    fail(detail::err_bad_argument);
    return nullptr;
  }
  if (owner) *owner = f;
  return &f->cells[row - 1][column - 1];
}

}  // namespace

void WGridRows(int32_t field, int32_t rows) {
  field_model* f = typed_field(field, {field_grid});
  if (!f) return;
  if (rows < 0) {
    fail(detail::err_bad_argument);
    return;
  }
  f->grid_rows = rows;
  // Rows that remain keep their contents, added ones start with default cells as wide as the
  // column list, and cut ones are lost.
  f->cells.resize(rows, std::vector<grid_cell>(f->column_types.size()));
  changed(*f);
}

// Cells have no separate accepted text, so the shown text is read directly. Blank gives 0;
// unreadable text leaves value alone.
void WGridGetReal(int32_t field, int32_t column, int32_t row, float& value) {
  if (grid_cell* c = cell(field, column, row)) {
    double v = 0.0;
    if (read_real_text(c->text, v)) value = static_cast<float>(v);
    else if (is_blank(c->text)) value = 0.0f;
  }
}

void WGridPutReal(int32_t field, int32_t column, int32_t row, double value) {
  field_model* f = nullptr;
  if (grid_cell* c = cell(field, column, row, &f)) {
    // Uses the default format, since a cell carries none of its own.
    c->text = shown_real(value, default_real_format, true);
    changed(*f);
  }
}

void WGridGetInteger(int32_t field, int32_t column, int32_t row, int32_t& value) {
  if (grid_cell* c = cell(field, column, row)) {
    int32_t v = 0;
    if (read_integer_text(c->text, v)) value = v;
    else if (is_blank(c->text)) value = 0;
  }
}

void WGridPutInteger(int32_t field, int32_t column, int32_t row, int32_t value) {
  field_model* f = nullptr;
  if (grid_cell* c = cell(field, column, row, &f)) {
    c->text = std::to_string(value);
    changed(*f);
  }
}

void WGridGetCheckBox(int32_t field, int32_t column, int32_t row, int32_t& state) {
  // A cell holds a check state beside its text, and the column's type is not consulted for either.
  if (grid_cell* c = cell(field, column, row)) state = c->state;
}

void WGridPutCheckBox(int32_t field, int32_t column, int32_t row, int32_t state) {
  field_model* f = nullptr;
  if (grid_cell* c = cell(field, column, row, &f)) {
    c->state = state != 0 ? checked : unchecked;
    changed(*f);
  }
}

}  // namespace kit

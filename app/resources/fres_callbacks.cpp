// app/resources/fres_callbacks.cpp: the check and load calls over the
// compiled tables.
#include "app/resources/fres_callbacks.hpp"

#include <cstring>

#include "app/resources/resources.hpp"

namespace tessaryne::resource_queries {

namespace {

// Builds the table set on the first call and keeps it in a function static, so later calls reuse
// the same object. The lookups below return pointers into it, which stay usable after they return
// because it is constant and is not rebuilt.
const kit::resource_tables& tables() {
  static const kit::resource_tables t = resource_tables();
  return t;
}

// A linear search that stops at the first menu with this identifier; null tells the callers that
// the identifier is unknown.
const kit::res_menu* menu(int32_t id) {
  for (const auto& m : tables().menus)
    if (m.id == id) return &m;
  return nullptr;
}

const kit::res_dialog* dialog(int32_t id) {
  for (const auto& d : tables().dialogs)
    if (d.id == id) return &d;
  return nullptr;
}

// Finds the dialog first, then the field inside it, so a field number only has meaning together
// with its dialog. An unknown dialog gives null, and callers test this one pointer for both cases.
const kit::res_field* field(int32_t d, int32_t f) {
  const kit::res_dialog* r = dialog(d);
  return r ? kit::find_field(*r, f) : nullptr;
}

// Identifier and kind must both match, so images of different kinds may share an identifier.
const kit::res_image* image(int32_t id, int32_t kind) {
  for (const auto& i : tables().images)
    if (i.id == id && i.kind == kind) return &i;
  return nullptr;
}

// Builds the text exactly as it goes into the pool, without the closing NUL. With the text "Open"
// and the accelerator "Ctrl+O" the result is 4 + 1 + 6 = 11 characters. A null text counts as
// empty, and a null or empty accelerator adds no backspace.
std::string item_text(const kit::res_menu_item& it) {
  std::string t = it.text ? it.text : "";
  if (it.accel_text && *it.accel_text) {
    t.push_back('\b');
    t += it.accel_text;
  }
  return t;
}

// Writes only inside the span: with a span of 3, index 3 is dropped. A caller may therefore pass
// an empty span for a column it does not want.
void put(std::span<int32_t> s, std::size_t i, int32_t v) {
  if (i < s.size()) s[i] = v;
}

}  // namespace

// The text length is summed from the same item_text that yyrcmenuload appends, plus one NUL for
// each item, so both calls must keep using that function for the sizes to agree.
void yyrcmenucheck(int32_t id, int32_t& items, int32_t& text_length) {
  const kit::res_menu* m = menu(id);
  if (!m) {
    items = text_length = -1;
    return;
  }
  items = static_cast<int32_t>(m->items.size());
  text_length = 0;
  for (const auto& it : m->items) text_length += static_cast<int32_t>(item_text(it).size()) + 1;
}

// For an unknown menu nothing is written, not even the text pool. Otherwise the pool is emptied
// and rebuilt, while the arrays are filled by item position.
void yyrcmenuload(int32_t id, std::span<int32_t> ids, std::span<int32_t> kinds, std::span<int32_t> nexts,
                  std::span<int32_t> children, std::span<int32_t> text_offsets, std::span<int32_t> mnemonics,
                  std::string& texts) {
  const kit::res_menu* m = menu(id);
  if (!m) return;
  texts.clear();
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    const auto& it = m->items[i];
    put(ids, i, it.id);
    put(kinds, i, it.kind);
    put(nexts, i, it.next);
    put(children, i, it.child);
    // The pool size is taken before the text is appended, so it is the offset where this item
    // starts. Items "File" and "Edit" get offsets 0 and 5, the NUL after "File" taking position 4.
    put(text_offsets, i, static_cast<int32_t>(texts.size()));
    put(mnemonics, i, it.mnemonic);
    texts += item_text(it);
    texts += '\0';
  }
}

// Here -1 means that no accelerator table belongs to the menu, while 0 means a table without rows.
void yyrcaccelcheck(int32_t id, int32_t& rows) {
  rows = -1;
  for (const auto& a : tables().accelerators)
    if (a.menu == id) rows = static_cast<int32_t>(a.rows.size());
}

void yyrcaccelload(int32_t id, std::span<int32_t> commands, std::span<int32_t> keys, std::span<int32_t> modifiers) {
  for (const auto& a : tables().accelerators) {
    if (a.menu != id) continue;
    for (std::size_t i = 0; i < a.rows.size(); ++i) {
      put(commands, i, a.rows[i].command);
      put(keys, i, a.rows[i].keysym);
      put(modifiers, i, a.rows[i].modifiers);
    }
  }
}

// Answers -1 for every menu, since the tables are not searched for prompts here.
void yyrcpromptcheck(int32_t, int32_t& prompts, int32_t& text_length) { prompts = text_length = -1; }

// Needs no lookup: the identifier is handed back unchanged, with a single blank as its text.
void yyrcpromptload(int32_t id, int32_t& back, std::string& text) {
  back = id;
  text.assign(1, ' ');
}

// The three sizes are set to -1 before the search, so they keep that value unless a tool bar
// matches.
void yyrctoolbarcheck(int32_t id, int32_t& buttons, int32_t& width, int32_t& height) {
  buttons = width = height = -1;
  for (const auto& t : tables().toolbars)
    if (t.id == id) {
      buttons = static_cast<int32_t>(t.commands.size());
      width = t.button_width;
      height = t.button_height;
    }
}

void yyrctoolbarload(int32_t id, std::span<int32_t> commands) {
  for (const auto& t : tables().toolbars)
    if (t.id == id)
      for (std::size_t i = 0; i < t.commands.size(); ++i) put(commands, i, t.commands[i]);
}

// The length includes the closing NUL, so an empty string gives 1 and stays distinct from the -1
// of an unknown identifier.
void yyrcstringcheck(int32_t id, int32_t& length) {
  length = -1;
  for (const auto& s : tables().strings)
    if (s.id == id) length = static_cast<int32_t>(std::strlen(s.text)) + 1;
}

// The NUL becomes part of the string's size, which then equals the length given by
// yyrcstringcheck. An unknown identifier leaves the text as it was.
void yyrcstringload(int32_t id, std::string& text) {
  for (const auto& s : tables().strings)
    if (s.id == id) text = std::string(s.text) + '\0';
}

// For an unknown image only width and height become -1, so test one of these before using the hot
// spot or the compressed length.
void yyrcimagecheck(int32_t id, int32_t kind, int32_t& width, int32_t& height, int32_t& hot_x, int32_t& hot_y,
                    int32_t& compressed_length) {
  const kit::res_image* i = image(id, kind);
  if (!i) {
    width = height = -1;
    return;
  }
  width = i->width;
  height = i->height;
  hot_x = i->hot_x;
  hot_y = i->hot_y;
  compressed_length = i->compressed_length;
}

// Hands out a pointer to the table's own compressed bytes without copying them, so the caller must
// not free it. The byte count comes from yyrcimagecheck, and the pointer is left as it was when no
// image matches.
void yyrcimageload(int32_t id, int32_t kind, const uint8_t*& data) {
  if (const kit::res_image* i = image(id, kind)) data = i->compressed;
}

void yyrcfontcount(int32_t& fonts) { fonts = static_cast<int32_t>(tables().fonts.size()); }

// The font is matched by the number stored in its row, not by its position in the table.
void yyrcfontlist(int32_t font, int32_t& face, int32_t& points) {
  for (const auto& f : tables().fonts)
    if (f.number == font) {
      face = f.face;
      points = f.points;
    }
}

void yyrcdialogcheck(int32_t id, int32_t& fields, int32_t& title_length) {
  const kit::res_dialog* d = dialog(id);
  if (!d) {
    fields = title_length = -1;
    return;
  }
  fields = static_cast<int32_t>(d->fields.size());
  title_length = static_cast<int32_t>(std::strlen(d->title)) + 1;
}

void yyrcdialogload(int32_t id, int32_t& width, int32_t& height, int32_t& style, int32_t& resize_options,
                    int32_t& stretch_field, int32_t& font, int32_t& label_length, std::string& title) {
  const kit::res_dialog* d = dialog(id);
  if (!d) return;
  width = d->width;
  height = d->height;
  style = static_cast<int32_t>(d->style);
  resize_options = d->resize_options;
  stretch_field = d->stretch_field;
  font = d->font;
  label_length = 0;
  // Counts the label pool as yyrcfieldload builds it: a label of 4 characters takes 5 with its
  // NUL, and an empty label takes nothing.
  for (const auto& f : d->fields) label_length += static_cast<int32_t>(std::strlen(f.label)) + (*f.label ? 1 : 0);
  title = std::string(d->title) + '\0';
}

void yyrcfieldload(int32_t id, std::span<int32_t> ids, std::span<int32_t> types, std::span<int32_t> xs,
                   std::span<int32_t> ys, std::span<int32_t> widths, std::span<int32_t> heights,
                   std::span<int32_t> styles, std::span<int32_t> ex_styles, std::span<int32_t> kit_styles,
                   std::span<int32_t> charsets, std::span<int32_t> label_offsets, std::string& labels) {
  const kit::res_dialog* d = dialog(id);
  if (!d) return;
  labels.clear();
  for (std::size_t i = 0; i < d->fields.size(); ++i) {
    const kit::res_field& f = d->fields[i];
    put(ids, i, f.id);
    put(types, i, f.type);
    put(xs, i, f.x);
    put(ys, i, f.y);
    put(widths, i, f.width);
    put(heights, i, f.height);
    put(styles, i, static_cast<int32_t>(f.style));
    put(ex_styles, i, static_cast<int32_t>(f.ex_style));
    put(kit_styles, i, static_cast<int32_t>(f.kit_style));
    put(charsets, i, f.charset);
    // An empty label adds nothing to the pool, not even a NUL, and is marked by offset -1, because
    // 0 is the valid offset of the first label.
    if (*f.label) {
      put(label_offsets, i, static_cast<int32_t>(labels.size()));
      labels += f.label;
      labels += '\0';
    } else {
      put(label_offsets, i, -1);
    }
  }
}

void yyrcfieldcheckbox(int32_t d, int32_t f, int32_t& checked) {
  const kit::res_field* r = field(d, f);
  checked = r ? r->checked : 0;
}

void yyrcfieldlength(int32_t d, int32_t f, int32_t& length) {
  const kit::res_field* r = field(d, f);
  length = r ? r->max_length : 0;
}

// A missing field yields 1 to -1, a lower bound above the upper one, so that no value lies between
// them.
void yyrcfieldrange(int32_t d, int32_t f, double& lower, double& upper) {
  const kit::res_field* r = field(d, f);
  lower = r ? r->range_lower : 1.0;
  upper = r ? r->range_upper : -1.0;
}

void yyrcfieldshortcut(int32_t d, int32_t f, int32_t& key) {
  const kit::res_field* r = field(d, f);
  key = r ? r->shortcut : 0;
}

void yyrcfieldcolour(int32_t d, int32_t f, std::span<int32_t> colours) {
  const kit::res_field* r = field(d, f);
  for (std::size_t i = 0; i < 6; ++i) put(colours, i, r ? r->colours[i] : 256);
}

// The eight slots are first filled with defaults, which remain when the field is missing or has no
// track bar. The table holds five values, so slots 4, 6 and 7 keep their defaults in every case.
void yyrcfieldtrackbar(int32_t d, int32_t f, std::span<int32_t> values) {
  const kit::res_field* r = field(d, f);
  // position, minimum, maximum, tick interval, an unused 1, page step, two unused 0
  const int32_t defaults[8] = {0, 0, 1, 1, 1, 1, 0, 0};
  for (std::size_t i = 0; i < 8; ++i) put(values, i, defaults[i]);
  if (!r || !r->has_trackbar) return;
  put(values, 0, r->trackbar[0]);
  put(values, 1, r->trackbar[1]);
  put(values, 2, r->trackbar[2]);
  put(values, 3, r->trackbar[3]);
  // Source and target indexes part here: the fifth table value is the page step, which belongs in
  // slot 5, after the constant in slot 4.
  put(values, 5, r->trackbar[4]);
}

void yyrcfieldprogressbar(int32_t d, int32_t f, std::span<int32_t> values) {
  const kit::res_field* r = field(d, f);
  for (std::size_t i = 0; i < 3; ++i) put(values, i, r && r->has_progress ? r->progress[i] : 0);
}

void yyrcfieldfont(int32_t d, int32_t f, int32_t& font) {
  const kit::res_field* r = field(d, f);
  font = r ? r->font : 0;
}

// Only combo and list boxes have options; another type answers -1 like a missing field, while a
// box without options answers 0 for both sizes.
void yyrcfieldmenucheck(int32_t d, int32_t f, int32_t& options, int32_t& text_length) {
  const kit::res_field* r = field(d, f);
  if (!r || (r->type != kit::field_combo && r->type != kit::field_listbox)) {
    options = text_length = -1;
    return;
  }
  options = static_cast<int32_t>(r->options.size());
  text_length = 0;
  for (const char* o : r->options) text_length += static_cast<int32_t>(std::strlen(o)) + 1;
}

// The offsets follow the same pool scheme as the menu texts: options "Low" and "High" start at 0
// and 4.
void yyrcfieldmenuload(int32_t d, int32_t f, int32_t& selected, std::span<int32_t> offsets, std::string& texts) {
  const kit::res_field* r = field(d, f);
  if (!r) return;
  selected = r->option_selected;
  texts.clear();
  for (std::size_t i = 0; i < r->options.size(); ++i) {
    put(offsets, i, static_cast<int32_t>(texts.size()));
    texts += r->options[i];
    texts += '\0';
  }
}

// A field that exists but is not a grid is answered like a missing one, with -1 in all five
// values.
void yyrcfieldgridcheck(int32_t d, int32_t f, int32_t& columns, int32_t& rows, int32_t& template_dialog,
                        int32_t& label_width, int32_t& label_length) {
  const kit::res_field* r = field(d, f);
  if (!r || r->type != kit::field_grid) {
    columns = rows = template_dialog = label_width = label_length = -1;
    return;
  }
  columns = r->grid_columns;
  rows = r->grid_rows;
  template_dialog = r->grid_template;
  label_width = r->grid_label_width;
  label_length = 0;  // no grid of the application has row labels
}

void yyrcfieldgridload(int32_t, int32_t, std::string& row_labels) { row_labels.clear(); }

// An empty format counts as none and gives -1, so a length that is returned is at least 2, one
// character and the NUL.
void yyrcfieldformatcheck(int32_t d, int32_t f, int32_t& length) {
  const kit::res_field* r = field(d, f);
  length = r && *r->format ? static_cast<int32_t>(std::strlen(r->format)) + 1 : -1;
}

void yyrcfieldformatload(int32_t d, int32_t f, std::string& format) {
  const kit::res_field* r = field(d, f);
  if (r && *r->format) format = std::string(r->format) + '\0';
}

// Tab and tree queries ignore their identifiers and report nothing to load.
void yyrcfieldtabcheck(int32_t, int32_t, int32_t& tabs, int32_t& text_length) { tabs = text_length = -1; }
void yyrcfieldtabload(int32_t, int32_t, std::string& texts) { texts.clear(); }
void yyrcfieldtreeview(int32_t, int32_t, int32_t& items) { items = 0; }

}  // namespace tessaryne::resource_queries

// kit/motif/common_dialogs.cpp: message boxes, the file and directory
// choosers, the colour chooser, each running its own loop until answered;
// the text editor window and the help viewer.
#include <Xm/DrawingA.h>
#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ComboBox.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>
#include <string_view>

#include "kit/common_dialogs.hpp"
#include "kit/detail.hpp"
#include "kit/input.hpp"
#include "kit/motif/internal.hpp"
#include "kit/motif/testing.hpp"
#include "kit/os.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace kit::motif {

namespace {

void answered(Widget, XtPointer answer, XtPointer) {
  if (motif_backend* b = running())
    if (common_view* c = b->common()) c->answer = static_cast<int32_t>(reinterpret_cast<intptr_t>(answer));
}

XtPointer answer_tag(int32_t a) { return reinterpret_cast<XtPointer>(static_cast<intptr_t>(a)); }

// The window manager's close box answers like the cancelling button.
void close_answers(motif_backend& b, Widget shell, int32_t answer) {
  Atom wm_delete = XmInternAtom(b.dpy(), const_cast<char*>("WM_DELETE_WINDOW"), False);
  XtVaSetValues(shell, XmNdeleteResponse, XmDO_NOTHING, nullptr);
  XmAddWMProtocolCallback(shell, wm_delete, answered, answer_tag(answer));
}

bool is_dir(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0;
}

std::string xm_text(Widget w, const char* resource) {
  XmString s = nullptr;
  XtVaGetValues(w, resource, &s, nullptr);
  std::string out = from_xm_string(s);
  if (s) XmStringFree(s);
  return out;
}

// "label|*.a;*.b|label|*.c|": the filters of the chooser, in order.
struct file_filter {
  std::string label;
  std::vector<std::string> patterns;
};

std::vector<file_filter> parse_filters(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t bar = text.find('|', i);
    if (bar == std::string_view::npos) bar = text.size();
    parts.emplace_back(text.substr(i, bar - i));
    i = bar + 1;
  }
  std::vector<file_filter> out;
  for (std::size_t k = 0; k + 1 < parts.size(); k += 2) {
    file_filter f;
    f.label = parts[k];
    std::string p = parts[k + 1];
    std::size_t s = 0;
    while (s <= p.size()) {
      std::size_t semi = p.find(';', s);
      if (semi == std::string::npos) semi = p.size();
      std::string one = p.substr(s, semi - s);
      std::size_t b = one.find_first_not_of(' '), e = one.find_last_not_of(' ');
      if (b != std::string::npos) f.patterns.push_back(one.substr(b, e - b + 1));
      s = semi + 1;
    }
    if (f.patterns.empty()) f.patterns.emplace_back("*");
    out.push_back(std::move(f));
  }
  if (out.empty()) out.push_back({"All files", {"*"}});
  return out;
}

// The chooser's state while it is open (one at a time).
struct chooser_state {
  std::vector<file_filter> filters;
  std::size_t current = 0;
  bool directories = false;
};

chooser_state* the_chooser = nullptr;

// The room a list gives its items' text: its width less its frame and
// margins.
int list_text_room(Widget list) {
  Dimension width = 0, highlight = 0, shadow = 0, margin = 0;
  XtVaGetValues(list, XmNwidth, &width, XmNhighlightThickness, &highlight, XmNshadowThickness, &shadow,
                XmNlistMarginWidth, &margin, nullptr);
  return static_cast<int>(width) - 2 * (highlight + shadow + margin) - 4;
}

// The lists hold whole paths and show their last part.
std::string shown_part(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int widest_item(Widget list) {
  XmStringTable items = nullptr;
  int count = 0;
  XmRenderTable fonts = nullptr;
  XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, XmNrenderTable, &fonts, nullptr);
  int widest = 0;
  for (int i = 0; i < count; ++i) {
    XmString shown = xm_string(shown_part(from_xm_string(items[i])));
    widest = std::max(widest, static_cast<int>(XmStringWidth(fonts, shown)));
    XmStringFree(shown);
  }
  return widest;
}

// The pixels the selection field lacks to show the whole path it holds.
int path_short_by(Widget fsb) {
  Widget text = XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT);
  if (!text || !XtIsManaged(text)) return 0;
  char* t = XmTextFieldGetString(text);
  XmRenderTable fonts = nullptr;
  Dimension width = 0, shadow = 0, highlight = 0, margin = 0;
  XtVaGetValues(text, XmNrenderTable, &fonts, XmNwidth, &width, XmNshadowThickness, &shadow, XmNhighlightThickness,
                &highlight, XmNmarginWidth, &margin, nullptr);
  XmString s = xm_string(t ? t : "");
  XtFree(t);
  const int need = static_cast<int>(XmStringWidth(fonts, s)) + 2 * (shadow + highlight + margin) + 12;
  XmStringFree(s);
  return need - static_cast<int>(width);
}

// A chooser's box shares its width between the folder list and the file
// list, and a list cuts what is wider than itself: the box grows until the
// longest name of either list, and the path of the selection, show whole,
// as far as the screen allows. It never shrinks on its own: the box keeps
// the size it has (the one the user gave it), whatever a folder lists.
void fit_names(Widget fsb) {
  if (!XtIsRealized(fsb)) return;
  int short_by = 0;
  for (unsigned char child : {XmDIALOG_LIST, XmDIALOG_DIR_LIST}) {
    Widget list = XmFileSelectionBoxGetChild(fsb, child);
    // Both lists take a share of the growth.
    if (list && XtIsManaged(list)) short_by = std::max(short_by, 2 * (widest_item(list) - list_text_room(list)));
  }
  short_by = std::max(short_by, path_short_by(fsb));
  if (short_by <= 0) return;
  Widget shell = XtParent(fsb);
  Dimension width = 0;
  XtVaGetValues(shell, XmNwidth, &width, nullptr);
  const int screen = WidthOfScreen(XtScreen(fsb));
  const int wanted = std::min(static_cast<int>(width) + short_by + 8, screen - 40);
  if (wanted > width) XtVaSetValues(shell, XmNwidth, static_cast<Dimension>(wanted), nullptr);
}

// Lists the directory's files that match any pattern of the current filter
// (the box's own search knows one pattern only).
void search_files(Widget fsb, XtPointer data) {
  auto* cbs = static_cast<XmFileSelectionBoxCallbackStruct*>(data);
  std::string dir = cbs ? from_xm_string(cbs->dir) : std::string();
  if (dir.empty()) dir = "/";
  if (dir.back() != '/') dir += '/';
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      const bool folder = is_dir(dir + n);
      if (the_chooser && the_chooser->directories) {
        if (folder && n[0] != '.') names.push_back(n);
        continue;
      }
      if (folder) continue;
      bool match = !the_chooser;
      if (the_chooser)
        for (const std::string& p : the_chooser->filters[the_chooser->current].patterns)
          match = match || fnmatch(p.c_str(), n.c_str(), 0) == 0;
      if (match) names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::vector<XmString> items;
  for (const std::string& n : names) items.push_back(xm_string(dir + n));
  XtVaSetValues(fsb, XmNfileListItems, items.empty() ? nullptr : items.data(), XmNfileListItemCount,
                static_cast<int>(items.size()), XmNlistUpdated, True, nullptr);
  for (XmString s : items) XmStringFree(s);
  fit_names(fsb);
}

void filter_chosen(Widget, XtPointer fsb, XtPointer data) {
  auto* cbs = static_cast<XmComboBoxCallbackStruct*>(data);
  if (!the_chooser || !cbs || cbs->item_position < 1) return;
  the_chooser->current = static_cast<std::size_t>(cbs->item_position - 1);
  XmFileSelectionDoSearch(static_cast<Widget>(fsb), nullptr);
}

void chooser_ok_action(Widget, XEvent*, String*, Cardinal*) {
  if (motif_backend* b = running())
    if (common_view* c = b->common(); c && c->answer == 0) c->answer = 1;
}

// OK of a chooser answers at once, whatever the box would do with the
// selection itself (move into a directory, refuse a name not in its list):
// the chooser's own loop decides on the selection.
void take_ok(Widget box) {
  Widget ok = XmFileSelectionBoxGetChild(box, XmDIALOG_OK_BUTTON);
  XtRemoveAllCallbacks(ok, XmNactivateCallback);
  XtAddCallback(ok, XmNactivateCallback, answered, answer_tag(1));
  XtAddCallback(box, XmNokCallback, answered, answer_tag(1));
  // Return in the selection answers as OK does, with the name as typed: the
  // box's own handling of the key puts its last selection back over a name
  // in a folder that does not exist, and says nothing.
  Widget text = XmFileSelectionBoxGetChild(box, XmDIALOG_TEXT);
  static bool action_added = false;
  if (!action_added) {
    static XtActionsRec actions[] = {{const_cast<char*>("kit-chooser-ok"), chooser_ok_action}};
    XtAppAddActions(XtWidgetToApplicationContext(box), actions, 1);
    action_added = true;
  }
  XtOverrideTranslations(text,
                         XtParseTranslationTable("<Key>Return: kit-chooser-ok()\n<Key>KP_Enter: kit-chooser-ok()"));
  XtAddCallback(box, XmNcancelCallback, answered, answer_tag(2));
}

// What the chooser says about the name typed: in the selection's own label,
// in a dark red, or the label's usual "Selection" again ("" text).
void chooser_note(motif_backend& b, Widget box, const std::string& text) {
  Widget label = XmFileSelectionBoxGetChild(box, XmDIALOG_SELECTION_LABEL);
  if (!label) return;
  XmString s = xm_string(text.empty() ? "Selection" : text);
  XtVaSetValues(label, XmNlabelString, s, XmNforeground, b.pixel(text.empty() ? 0x000000 : 0x0000B0), nullptr);
  XmStringFree(s);
}

// Escape closes a chooser as Cancel does and a box as its last button
// does, wherever the focus is: the lists and the filter choice keep the key
// to themselves otherwise, a box with OK alone has no Cancel to take it, and
// the box's own Cancel of Yes, No and Cancel is the No. The handler comes
// before the widget's own keys and keeps the key from them.
void escape_pressed(Widget, XtPointer answer, XEvent* e, Boolean* go_on) {
  if (e->type != KeyPress) return;
  if (XLookupKeysym(&e->xkey, 0) != XK_Escape) return;
  *go_on = False;
  if (motif_backend* b = running())
    if (common_view* c = b->common(); c && c->answer == 0)
      c->answer = static_cast<int32_t>(reinterpret_cast<intptr_t>(answer));
}

void escape_closes(Widget w, int32_t answer = 2) {
  // Gadgets have no window and take no events of their own.
  if (!XtIsWidget(w)) return;
  XtInsertEventHandler(w, KeyPressMask, False, escape_pressed, answer_tag(answer), XtListHead);
  if (!XtIsComposite(w)) return;
  WidgetList children = nullptr;
  Cardinal count = 0;
  XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &count, nullptr);
  for (Cardinal i = 0; i < count; ++i) escape_closes(children[i], answer);
}

// The folder part of a path ("/" for a name in the root), "" for a bare name.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Colour chooser: three scales and a sample.
struct colour_state {
  Widget scales[3] = {nullptr, nullptr, nullptr};
  Widget sample = nullptr;
};

void colour_moved(Widget, XtPointer data, XtPointer) {
  auto* c = static_cast<colour_state*>(data);
  motif_backend* b = running();
  if (!b || !c->sample) return;
  int v[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) XmScaleGetValue(c->scales[i], &v[i]);
  XtVaSetValues(c->sample, XmNbackground, b->pixel(v[0] | v[1] << 8 | v[2] << 16), nullptr);
}

// What a chooser opens at before the user has sized one: room for the
// folder and the file list side by side, and for a path of some depth.
constexpr Dimension chooser_default_width = 720, chooser_default_height = 480;

}  // namespace

void motif_backend::chooser_size_args(Arg* args, Cardinal& n) {
  XtSetArg(args[n], XmNwidth, chooser_width ? chooser_width : chooser_default_width), ++n;
  XtSetArg(args[n], XmNheight, chooser_height ? chooser_height : chooser_default_height), ++n;
  // The box takes the size it is given; listing another folder does not
  // shrink it to what that folder's names would need.
  XtSetArg(args[n], XmNresizePolicy, XmRESIZE_NONE), ++n;
}

void motif_backend::keep_chooser_size(Widget shell) {
  Dimension w = 0, h = 0;
  XtVaGetValues(shell, XmNwidth, &w, XmNheight, &h, nullptr);
  if (w > 0 && h > 0) {
    chooser_width = w;
    chooser_height = h;
  }
}

int32_t motif_backend::message_box(const message_box_request& r) {
  if (!live()) return r.default_button > 0 ? r.default_button : 1;
  map_new_windows();
  Arg args[16];
  Cardinal n = 0;
  shell_args(args, n);
  XmString text = xm_string(message_lines(r.text));
  std::string title_text(r.title);
  XtSetArg(args[n], XmNtitle, title_text.c_str()), ++n;
  XtSetArg(args[n], XmNmessageString, text), ++n;
  XtSetArg(args[n], XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL), ++n;
  XtSetArg(args[n], XmNautoUnmanage, False), ++n;
  const unsigned char default_type = r.default_button == 2   ? XmDIALOG_CANCEL_BUTTON
                                     : r.default_button == 3 ? XmDIALOG_HELP_BUTTON
                                                             : XmDIALOG_OK_BUTTON;
  XtSetArg(args[n], XmNdefaultButtonType, default_type), ++n;
  Widget parent = parent_shell();
  char name[] = "message";
  Widget box = nullptr;
  switch (r.icon) {
    case icon_stop: box = XmCreateErrorDialog(parent, name, args, n); break;
    case icon_question: box = XmCreateQuestionDialog(parent, name, args, n); break;
    case icon_exclamation: box = XmCreateWarningDialog(parent, name, args, n); break;
    case icon_information: box = XmCreateInformationDialog(parent, name, args, n); break;
    default: box = XmCreateMessageDialog(parent, name, args, n); break;
  }
  XmStringFree(text);
  const char* labels[3] = {"OK", nullptr, nullptr};
  switch (r.buttons) {
    case mb_ok_cancel: labels[1] = "Cancel"; break;
    case mb_retry_cancel: labels[0] = "Retry", labels[1] = "Cancel"; break;
    case mb_yes_no: labels[0] = "Yes", labels[1] = "No"; break;
    case mb_yes_no_cancel: labels[0] = "Yes", labels[1] = "No", labels[2] = "Cancel"; break;
    default: break;
  }
  const unsigned char children[3] = {XmDIALOG_OK_BUTTON, XmDIALOG_CANCEL_BUTTON, XmDIALOG_HELP_BUTTON};
  const char* callbacks[3] = {XmNokCallback, XmNcancelCallback, XmNhelpCallback};
  int32_t count = 0;
  for (int i = 0; i < 3; ++i) {
    Widget b = XmMessageBoxGetChild(box, children[i]);
    if (!labels[i]) {
      XtUnmanageChild(b);
      continue;
    }
    ++count;
    XmString s = xm_string(labels[i]);
    XtVaSetValues(b, XmNlabelString, s, nullptr);
    XmStringFree(s);
    XtAddCallback(box, callbacks[i], answered, answer_tag(i + 1));
  }
  Widget shell = XtParent(box);
  // Escape answers as the close box does: the last, cancelling button.
  close_answers(*this, shell, count);
  escape_closes(box, count);
  common_ = {shell, box, "message box", 0, {}};
  XtManageChild(box);
  run_until([this] { return common_.answer != 0; });
  const int32_t answer = common_.answer;
  XtDestroyWidget(shell);
  common_ = {};
  return answer;
}

namespace {

std::string working_directory() {
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) ? cwd : "/";
}

}  // namespace

// Without the box's own filter pattern: the choosers give their filters,
// or none, themselves.
Widget motif_backend::chooser_box(Arg* args, Cardinal n, const char* name, const std::string& directory) {
  XmString xdir = xm_string(directory);
  XtSetArg(args[n], XmNdirectory, xdir), ++n;
  chooser_size_args(args, n);
  Widget box = XmCreateFileSelectionDialog(parent_shell(), const_cast<char*>(name), args, n);
  XmStringFree(xdir);
  XtUnmanageChild(XmFileSelectionBoxGetChild(box, XmDIALOG_FILTER_LABEL));
  XtUnmanageChild(XmFileSelectionBoxGetChild(box, XmDIALOG_FILTER_TEXT));
  return box;
}

bool motif_backend::select_file(const file_request& r, std::string& name) {
  if (!live()) return false;
  map_new_windows();
  chooser_state st;
  st.filters = parse_filters(r.filter);
  the_chooser = &st;
  Arg args[16];
  Cardinal n = 0;
  shell_args(args, n);
  std::string title(r.title.empty() ? std::string_view(r.flags & select_save ? "Save" : "Open") : r.title);
  XtSetArg(args[n], XmNtitle, title.c_str()), ++n;
  XtSetArg(args[n], XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL), ++n;
  XtSetArg(args[n], XmNautoUnmanage, False), ++n;
  XtSetArg(args[n], XmNfileSearchProc, search_files), ++n;
  // Whether the file must exist is checked on OK below: the box's own
  // check knows only names in its list, not several selected ones.
  XtSetArg(args[n], XmNmustMatch, False), ++n;
  // Start where the proposed name lies, else in the working directory.
  std::string start = name;
  std::string dir;
  if (!start.empty() && is_dir(start)) {
    dir = start;
  } else if (std::size_t slash = start.rfind('/'); slash != std::string::npos) {
    dir = start.substr(0, slash + 1);
  } else {
    dir = working_directory();
  }
  // The filter's pattern field cannot show "*.a;*.b": the choice of filters
  // is a list of their labels instead.
  Widget box = chooser_box(args, n, "chooser", dir);
  {
    Arg ca[4];
    Cardinal ck = 0;
    XtSetArg(ca[ck], XmNcomboBoxType, XmDROP_DOWN_LIST), ++ck;
    Widget combo = XmCreateComboBox(box, const_cast<char*>("types"), ca, ck);
    std::vector<XmString> items;
    for (const file_filter& f : st.filters) items.push_back(xm_string(f.label));
    XtVaSetValues(combo, XmNitems, items.data(), XmNitemCount, static_cast<int>(items.size()),
                  XmNvisibleItemCount, std::max(1, std::min(8, static_cast<int>(items.size()))), nullptr);
    XmComboBoxSelectItem(combo, items.front());
    for (XmString s : items) XmStringFree(s);
    XtAddCallback(combo, XmNselectionCallback, filter_chosen, box);
    XtManageChild(combo);
  }
  XtUnmanageChild(XmFileSelectionBoxGetChild(box, XmDIALOG_HELP_BUTTON));
  if (r.flags & select_multiple)
    XtVaSetValues(XmFileSelectionBoxGetChild(box, XmDIALOG_LIST), XmNselectionPolicy, XmEXTENDED_SELECT, nullptr);
  take_ok(box);
  Widget shell = XtParent(box);
  close_answers(*this, shell, 2);
  common_ = {shell, box, "file", 0, {}};
  XmFileSelectionDoSearch(box, nullptr);
  // The search puts the bare directory in the selection: the proposed name
  // goes in after it.
  if (!start.empty() && !is_dir(start)) {
    XmString s = xm_string(start[0] == '/' ? start : (dir.back() == '/' ? dir : dir + "/") + start);
    XtVaSetValues(box, XmNdirSpec, s, nullptr);
    XmStringFree(s);
  }
  XtManageChild(box);
  escape_closes(shell);
  fit_names(box);
  std::string chosen;
  run_until([&] {
    if (common_.answer != 1) return common_.answer != 0;
    // OK: one file, or the directory and the names of several.
    const std::string here = xm_text(box, XmNdirectory);
    std::vector<std::string> names;
    if (r.flags & select_multiple) {
      XmStringTable items = nullptr;
      int count = 0;
      XtVaGetValues(XmFileSelectionBoxGetChild(box, XmDIALOG_LIST), XmNselectedItems, &items, XmNselectedItemCount,
                    &count, nullptr);
      for (int i = 0; i < count; ++i) names.push_back(from_xm_string(items[i]));
    }
    if (names.size() >= 2) {
      std::string d = names.front().substr(0, names.front().rfind('/'));
      chosen = d;
      for (const std::string& nm : names) {
        chosen += '\0';
        chosen += nm.substr(nm.rfind('/') + 1);
      }
    } else {
      chosen = xm_text(box, XmNdirSpec);
      if (!chosen.empty() && chosen[0] != '/') chosen = here + (here.empty() || here.back() == '/' ? "" : "/") + chosen;
    }
    // Several names come from the list, so they exist.
    if (names.size() >= 2) return true;
    common_.answer = 0;  // stays open, as a chooser does on a name it cannot take, and says why
    if (chosen.empty() || chosen == here || chosen + "/" == here) {
      chooser_note(*this, box, "Type a file name, or choose one from the list");
    } else if (is_dir(chosen)) {
      // A folder typed: the chooser goes there.
      XmString d = xm_string(chosen);
      XtVaSetValues(box, XmNdirectory, d, nullptr);
      XmStringFree(d);
      XmFileSelectionDoSearch(box, nullptr);
      chooser_note(*this, box, "");
    } else if (const std::string folder = folder_of(chosen); !folder.empty() && !is_dir(folder)) {
      chooser_note(*this, box, "There is no folder " + folder + ": choose a folder that exists");
    } else if ((r.flags & select_must_exist) && !exists(chosen)) {
      chooser_note(*this, box, "There is no file " + chosen + ": choose a file that exists");
    } else {
      common_.answer = 1;
      return true;
    }
    return false;
  });
  const bool ok = common_.answer == 1;
  keep_chooser_size(shell);
  XtDestroyWidget(shell);
  common_ = {};
  the_chooser = nullptr;
  if (ok) name = chosen;
  return ok;
}

bool motif_backend::select_dir(std::string_view title, std::string& directory) {
  if (!live()) return false;
  map_new_windows();
  chooser_state st;
  st.directories = true;
  st.filters = parse_filters("");
  the_chooser = &st;
  Arg args[16];
  Cardinal n = 0;
  shell_args(args, n);
  std::string t(title.empty() ? std::string_view("Select Directory") : title);
  XtSetArg(args[n], XmNtitle, t.c_str()), ++n;
  XtSetArg(args[n], XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL), ++n;
  XtSetArg(args[n], XmNautoUnmanage, False), ++n;
  XtSetArg(args[n], XmNfileSearchProc, search_files), ++n;
  XtSetArg(args[n], XmNfileTypeMask, XmFILE_DIRECTORY), ++n;
  std::string start = directory;
  if (start.empty() || !is_dir(start)) start = working_directory();
  Widget box = chooser_box(args, n, "directories", start);
  XtUnmanageChild(XmFileSelectionBoxGetChild(box, XmDIALOG_HELP_BUTTON));
  take_ok(box);
  Widget shell = XtParent(box);
  close_answers(*this, shell, 2);
  common_ = {shell, box, "directory", 0, {}};
  XmFileSelectionDoSearch(box, nullptr);
  {
    XmString s = xm_string(start);
    XtVaSetValues(box, XmNdirSpec, s, nullptr);
    XmStringFree(s);
  }
  XtManageChild(box);
  escape_closes(shell);
  fit_names(box);
  std::string chosen;
  run_until([&] {
    if (common_.answer != 1) return common_.answer != 0;
    chosen = xm_text(box, XmNdirSpec);
    if (chosen.empty()) chosen = xm_text(box, XmNdirectory);
    while (chosen.size() > 1 && chosen.back() == '/') chosen.pop_back();
    if (is_dir(chosen)) return true;
    common_.answer = 0;
    chooser_note(*this, box, "There is no folder " + chosen + ": choose a folder that exists");
    return false;
  });
  const bool ok = common_.answer == 1;
  keep_chooser_size(shell);
  XtDestroyWidget(shell);
  common_ = {};
  the_chooser = nullptr;
  if (ok) directory = chosen;
  return ok;
}

bool motif_backend::select_colour(int32_t& colour) {
  if (!live()) return false;
  map_new_windows();
  Arg args[12];
  Cardinal n = 0;
  shell_args(args, n);
  XtSetArg(args[n], XmNtitle, "Colour"), ++n;
  XtSetArg(args[n], XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL), ++n;
  XtSetArg(args[n], XmNautoUnmanage, False), ++n;
  // A template dialog makes the buttons whose labels it is created with.
  XmString ok = xm_string("OK"), cancel = xm_string("Cancel");
  XtSetArg(args[n], XmNokLabelString, ok), ++n;
  XtSetArg(args[n], XmNcancelLabelString, cancel), ++n;
  Widget box = XmCreateTemplateDialog(parent_shell(), const_cast<char*>("colour"), args, n);
  XmStringFree(ok);
  XmStringFree(cancel);
  Widget column = XmCreateRowColumn(box, const_cast<char*>("levels"), nullptr, 0);
  colour_state cs;
  const char* names[3] = {"Red", "Green", "Blue"};
  for (int i = 0; i < 3; ++i) {
    Arg a[10];
    Cardinal k = 0;
    XmString t = xm_string(names[i]);
    XtSetArg(a[k], XmNorientation, XmHORIZONTAL), ++k;
    XtSetArg(a[k], XmNminimum, 0), ++k;
    XtSetArg(a[k], XmNmaximum, 255), ++k;
    XtSetArg(a[k], XmNvalue, colour >> (8 * i) & 255), ++k;
    XtSetArg(a[k], XmNshowValue, True), ++k;
    XtSetArg(a[k], XmNtitleString, t), ++k;
    XtSetArg(a[k], XmNscaleWidth, 256), ++k;
    cs.scales[i] = XmCreateScale(column, const_cast<char*>("level"), a, k);
    XmStringFree(t);
    XtAddCallback(cs.scales[i], XmNvalueChangedCallback, colour_moved, &cs);
    XtAddCallback(cs.scales[i], XmNdragCallback, colour_moved, &cs);
    XtManageChild(cs.scales[i]);
  }
  Arg sa[4];
  Cardinal sk = 0;
  XtSetArg(sa[sk], XmNwidth, 256), ++sk;
  XtSetArg(sa[sk], XmNheight, 32), ++sk;
  XtSetArg(sa[sk], XmNbackground, pixel(colour & 0xFFFFFF)), ++sk;
  cs.sample = XmCreateDrawingArea(column, const_cast<char*>("sample"), sa, sk);
  XtManageChild(cs.sample);
  XtManageChild(column);
  XtAddCallback(box, XmNokCallback, answered, answer_tag(1));
  XtAddCallback(box, XmNcancelCallback, answered, answer_tag(2));
  Widget shell = XtParent(box);
  close_answers(*this, shell, 2);
  common_ = {shell, box, "colour", 0, {}};
  XtManageChild(box);
  run_until([this] { return common_.answer != 0; });
  const bool chosen = common_.answer == 1;
  if (chosen) {
    int v[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) XmScaleGetValue(cs.scales[i], &v[i]);
    colour = v[0] | v[1] << 8 | v[2] << 16;
  }
  XtDestroyWidget(shell);
  common_ = {};
  return chosen;
}

// ---- the editor and the help viewer -------------------------------------------

namespace {

XtPointer window_tag(int32_t window) { return reinterpret_cast<XtPointer>(static_cast<intptr_t>(window)); }

editor_view* editor_of(XtPointer tag) {
  motif_backend* b = running();
  window_view* v = b ? b->wview(static_cast<int32_t>(reinterpret_cast<intptr_t>(tag))) : nullptr;
  return v ? v->editor.get() : nullptr;
}

std::string editor_text(const editor_view& e) {
  char* t = XmTextGetString(e.text);
  std::string text = t ? t : "";
  XtFree(t);
  return text;
}

// The edited text replaces the file only when written whole; false when it
// was not written (the box says why).
bool save_editor(editor_view& e) {
  const std::string text = editor_text(e);
  const vorx::file_write_status st = vorx::write_whole_file(
      e.file, std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
  if (st.ok()) {
    e.saved = text;
    return true;
  }
  detail::fail(detail::err_file);
  detail::fail_os(st.code);
  // The editor stays open with the text, so that it can be saved elsewhere
  // or once there is room.
  WMessageBox(mb_ok, icon_exclamation, 1, st.message() + "\rThe text stays in the editor.", "Error Message");
  return false;
}

void editor_save(Widget, XtPointer tag, XtPointer) {
  if (editor_view* e = editor_of(tag)) save_editor(*e);
}

// Close, and Escape anywhere in the editor: the window's close request, on
// which the program that opened the editor closes the window.
void editor_close(Widget, XtPointer tag, XtPointer) {
  motif_backend* b = running();
  const int32_t window = static_cast<int32_t>(reinterpret_cast<intptr_t>(tag));
  window_view* v = b ? b->wview(window) : nullptr;
  if (v && v->editor && b->editor_may_close(*v)) user_close_window(window);
}

void editor_key(Widget w, XtPointer tag, XEvent* e, Boolean*) {
  if (e->type == KeyPress && XLookupKeysym(&e->xkey, 0) == XK_Escape) editor_close(w, tag, nullptr);
}

// The whole of a regular file into text; false when a read failed.
bool read_text_whole(const std::string& name, std::string& text) {
  errno = 0;
  std::ifstream in{name, std::ios::binary};
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  // An empty file gives no characters to insert, which the stream counts
  // as failed; only the bad bit is a read that failed.
  if (in.bad()) return false;
  text = std::move(ss).str();
  return true;
}

}  // namespace

bool motif_backend::editor_may_close(window_view& v) {
  editor_view* e = v.editor.get();
  if (!e) return true;
  // A second Close while the question is on screen waits for its answer.
  if (e->asking) return false;
  if (editor_text(*e) == e->saved) return true;
  e->asking = true;
  WMessageBox(mb_yes_no_cancel, icon_question, 1,
              "The text of " + e->file + " was changed.\rSave it before the editor closes?", v.title);
  e->asking = false;
  switch (detail::mstate().common_exit) {
    case answer_first: return save_editor(*e);
    case answer_second: return true;
    default: return false;
  }
}

bool motif_backend::edit_file(int32_t window, std::string_view file) {
  window_view* v = wview(window);
  if (!live() || !v || !v->main) return false;
  // The editor's Save replaces the file with what it shows: a file it could
  // not read whole, or one whose bytes a text widget cannot hold (a NUL ends
  // its string), would be replaced by a part of itself. Such a file is not
  // opened; one that does not exist yet opens empty, to be written.
  std::string content;
  if (const int code = vorx::readable_file(file); code != ENOENT) {
    std::string why;
    if (code != 0) {
      why = vorx::unreadable_reason(code);
    } else if (!read_text_whole(std::string(file), content)) {
      why = std::string("cannot be read: ") + std::strerror(errno ? errno : EIO);
    } else if (content.find('\0') != std::string::npos) {
      why = "holds bytes that are not text";
    }
    if (!why.empty()) {
      detail::fail(detail::err_file);
      // A child window opened for the editor stays off the screen: no
      // empty window stands behind the box.
      if (window != main_window) {
        v->mapped = true;
        XtPopdown(v->shell);
      }
      WMessageBox(mb_ok, icon_exclamation, 1,
                  "The file " + std::string(file) + " " + why + ".\rIt is not opened in the editor.", "Error Message");
      return false;
    }
  }
  if (v->editor) XtDestroyWidget(v->editor->form);
  auto e = std::make_unique<editor_view>();
  e->file = std::string(file);
  e->saved = content;
  const window_model* m = detail::window(window);
  Arg fa[4];
  Cardinal fn = 0;
  XtSetArg(fa[fn], XmNwidth, m ? m->width : 640), ++fn;
  XtSetArg(fa[fn], XmNheight, m ? m->height : 480), ++fn;
  e->form = XmCreateForm(v->main, const_cast<char*>("editor"), fa, fn);
  XmString save_s = xm_string("Save"), close_s = xm_string("Close");
  Widget save = XtVaCreateManagedWidget("save", xmPushButtonWidgetClass, e->form, XmNlabelString, save_s,
                                        XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, nullptr);
  Widget close = XtVaCreateManagedWidget("close", xmPushButtonWidgetClass, e->form, XmNlabelString, close_s,
                                         XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET,
                                         XmNleftWidget, save, nullptr);
  XmStringFree(save_s);
  XmStringFree(close_s);
  Arg ta[10];
  Cardinal tk = 0;
  XtSetArg(ta[tk], XmNeditMode, XmMULTI_LINE_EDIT), ++tk;
  XtSetArg(ta[tk], XmNtopAttachment, XmATTACH_FORM), ++tk;
  XtSetArg(ta[tk], XmNleftAttachment, XmATTACH_FORM), ++tk;
  XtSetArg(ta[tk], XmNrightAttachment, XmATTACH_FORM), ++tk;
  XtSetArg(ta[tk], XmNbottomAttachment, XmATTACH_WIDGET), ++tk;
  XtSetArg(ta[tk], XmNbottomWidget, save), ++tk;
  e->text = XmCreateScrolledText(e->form, const_cast<char*>("text"), ta, tk);
  XmTextSetString(e->text, const_cast<char*>(content.c_str()));
  XtAddCallback(save, XmNactivateCallback, editor_save, window_tag(window));
  XtAddCallback(close, XmNactivateCallback, editor_close, window_tag(window));
  for (Widget w : {e->text, save, close}) XtAddEventHandler(w, KeyPressMask, False, editor_key, window_tag(window));
  XtManageChild(e->text);
  // The editor takes the place of the drawing area, in the one window.
  XtUnmanageChild(v->canvas);
  XtVaSetValues(v->main, XmNworkWindow, e->form, nullptr);
  XtManageChild(e->form);
  const std::string title = v->title + " - " + e->file;
  XtVaSetValues(v->shell, XmNtitle, title.c_str(), nullptr);
  XmProcessTraversal(e->text, XmTRAVERSE_CURRENT);
  v->editor = std::move(e);
  return true;
}

void motif_backend::help_file(std::string_view file) {
  // The desktop's viewer for the document, started like any other program
  // without waiting (the kit collects it when it ends).
  IOsCommandArgs({"xdg-open", std::string(file)}, proc_silent);
}

}  // namespace kit::motif

namespace kit::motif::testing {

// Measured as the user sees it, apart from the chooser's own sizing: the
// text of each item and of the selection against the room its widget has.
std::string name_cut_in_chooser(Widget fsb) {
  if (!fsb) return "no chooser";
  for (unsigned char child : {XmDIALOG_LIST, XmDIALOG_DIR_LIST}) {
    Widget list = XmFileSelectionBoxGetChild(fsb, child);
    XmStringTable items = nullptr;
    int count = 0;
    XmRenderTable fonts = nullptr;
    Dimension width = 0, highlight = 0, shadow = 0, margin = 0;
    XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, XmNrenderTable, &fonts, XmNwidth, &width,
                  XmNhighlightThickness, &highlight, XmNshadowThickness, &shadow, XmNlistMarginWidth, &margin,
                  nullptr);
    // The lists hold whole paths and show the last part.
    for (int i = 0; i < count; ++i) {
      std::string shown = from_xm_string(items[i]);
      while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
      shown = shown.substr(shown.rfind('/') + 1);
      XmString s = xm_string(shown);
      const int need = static_cast<int>(XmStringWidth(fonts, s));
      XmStringFree(s);
      if (need > width - 2 * (highlight + shadow + margin))
        return "\"" + shown + "\" needs " + std::to_string(need) + " pixels in a list of " + std::to_string(width);
    }
  }
  Widget text = XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT);
  char* path = XmTextFieldGetString(text);
  const std::string p = path ? path : "";
  XtFree(path);
  XmRenderTable fonts = nullptr;
  Dimension width = 0;
  XtVaGetValues(text, XmNrenderTable, &fonts, XmNwidth, &width, nullptr);
  XmString s = xm_string(p);
  const int need = static_cast<int>(XmStringWidth(fonts, s));
  XmStringFree(s);
  if (need + 10 > width)
    return "the path \"" + p + "\" needs " + std::to_string(need) + " pixels in a field of " + std::to_string(width);
  return "";
}

}  // namespace kit::motif::testing

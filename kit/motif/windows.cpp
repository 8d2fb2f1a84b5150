// kit/motif/windows.cpp: main and child windows as XmMainWindow shells: the
// menu bar from the window's menu, the tool bar of picture buttons with tool
// tips, the drawing area that shows the window's surface, the status bar,
// and the window manager's close box.
#include <X11/keysym.h>
#include <Xm/CascadeB.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/MainW.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/ToggleB.h>

#include <algorithm>

#include "kit/detail.hpp"
#include "kit/input.hpp"
#include "kit/motif/internal.hpp"
#include "kit/windows.hpp"

namespace kit::motif {

namespace {

// Menu and tool-bar callbacks carry the window and the command in one word.
XtPointer item_tag(int32_t window, int32_t command) {
  return reinterpret_cast<XtPointer>(static_cast<intptr_t>(window) << 24 | static_cast<intptr_t>(command));
}
int32_t tag_window(XtPointer p) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(p) >> 24); }
int32_t tag_command(XtPointer p) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(p) & 0xFFFFFF); }

const menu_node* model_item(const std::vector<menu_node>& nodes, int32_t id) {
  for (const menu_node& n : nodes) {
    if (n.id == id && n.kind != menu_kind_separator) return &n;
    if (const menu_node* c = model_item(n.children, id)) return c;
  }
  return nullptr;
}

void item_chosen(Widget w, XtPointer tag, XtPointer) {
  motif_backend* b = running();
  if (!b || b->syncing) return;
  const int32_t window = tag_window(tag), command = tag_command(tag);
  // A toggle item shows the check mark the program sets, not the one the
  // click left.
  if (XmIsToggleButton(w))
    if (const window_model* m = detail::window(window))
      if (const menu_node* n = model_item(m->menu, command)) {
        b->syncing = true;
        XmToggleButtonSetState(w, n->checked, False);
        b->syncing = false;
      }
  user_command(window, command);
}

void tool_chosen(Widget w, XtPointer tag, XtPointer) {
  motif_backend* b = running();
  if (!b || b->syncing) return;
  const int32_t window = tag_window(tag), command = tag_command(tag);
  if (const window_model* m = detail::window(window))
    for (const toolbar_button& t : m->toolbar)
      if (t.command == command) {
        b->syncing = true;
        XmToggleButtonSetState(w, t.checked, False);
        b->syncing = false;
      }
  user_command(window, command);
}

void close_box(Widget, XtPointer tag, XtPointer) {
  motif_backend* b = running();
  if (!b) return;
  const int32_t window = tag_window(tag);
  // An editor in the window keeps it open for a change not saved.
  if (window_view* v = b->wview(window); v && !b->editor_may_close(*v)) return;
  user_close_window(window);
}

void canvas_event(Widget, XtPointer tag, XEvent* e, Boolean*) {
  motif_backend* b = running();
  if (!b) return;
  const int32_t window = tag_window(tag);
  switch (e->type) {
    case KeyPress: {
      char buf[8];
      KeySym sym = NoSymbol;
      XLookupString(&e->xkey, buf, sizeof buf, &sym, nullptr);
      if (sym == NoSymbol || (sym >= XK_Shift_L && sym <= XK_Hyper_R)) return;
      // Accelerator rows name Control as 4, the X modifier bit.
      user_keysym(window, static_cast<int32_t>(sym), (e->xkey.state & ControlMask) ? 4 : 0);
      break;
    }
    case ButtonPress:
    case ButtonRelease: {
      const int32_t button = static_cast<int32_t>(e->xbutton.button);
      if (button > 5) return;
      // The wheel is one message per notch: the press.
      if (e->type == ButtonRelease && button >= 4) return;
      user_mouse(window, e->type == ButtonPress ? msg_mouse_down : msg_mouse_up, button, e->xbutton.x, e->xbutton.y,
                 kit_modifiers(e->xbutton.state));
      break;
    }
    case MotionNotify:
      user_mouse(window, msg_mouse_move, 0, e->xmotion.x, e->xmotion.y, kit_modifiers(e->xmotion.state));
      break;
    default: break;
  }
}

void canvas_expose(Widget w, XtPointer tag, XtPointer data) {
  motif_backend* b = running();
  auto* cbs = static_cast<XmDrawingAreaCallbackStruct*>(data);
  if (!b || !cbs || !cbs->event || cbs->event->xexpose.count != 0) return;
  const int32_t window = tag_window(tag);
  window_view* v = b->wview(window);
  const window_model* m = detail::window(window);
  if (!v || !m) return;
  b->show_raster(w, m->canvas.pixels, v->shown, m->canvas.serial, true);
  user_expose(window);
}

void canvas_resized(Widget w, XtPointer tag, XtPointer) {
  motif_backend* b = running();
  if (!b || b->syncing) return;
  const int32_t window = tag_window(tag);
  window_view* v = b->wview(window);
  const window_model* m = detail::window(window);
  if (!v || !m) return;
  Dimension width = 0, height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  v->width = width;
  v->height = height;
  if (width != m->width || height != m->height) user_resize(window, width, height);
  b->sync_status(*v, *m);
}

void shell_configured(Widget, XtPointer tag, XEvent* e, Boolean*) {
  motif_backend* b = running();
  if (!b || e->type != ConfigureNotify) return;
  if (window_view* v = b->wview(tag_window(tag))) b->window_configured(*v);
}

// Pictures of a tool bar: square i of the bitmap that carries the tool
// bar's identifier.
// Greyed, the picture of a button that cannot be pressed: each pixel's
// brightness, lightened, so the picture still shows which button it is
// (without one the toolkit shows an empty button).
Pixmap tool_picture(motif_backend& b, Widget parent, const res_image& img, int32_t index, int32_t size,
                    bool greyed = false) {
  std::vector<uint8_t> px;
  if (!decode_image(img, px) || (index + 1) * size > img.width) return XmUNSPECIFIED_PIXMAP;
  Pixel bg = 0;
  XtVaGetValues(parent, XmNbackground, &bg, nullptr);
  Display* d = b.dpy();
  const int h = std::min(size, img.height);
  // The depth of the visual the shells were made with, which need not be
  // the screen's default one.
  Pixmap p = XCreatePixmap(d, XtWindow(parent), static_cast<unsigned>(size), static_cast<unsigned>(h),
                           static_cast<unsigned>(b.depth()));
  GC gc = XCreateGC(d, p, 0, nullptr);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < size; ++x) {
      const uint8_t* q = &px[(static_cast<std::size_t>(y) * img.width + index * size + x) * 4];
      // Light grey is the pictures' background: the button's own shows there.
      const bool background = q[3] == 255 || (q[0] == 192 && q[1] == 192 && q[2] == 192);
      int32_t colour = q[2] | q[1] << 8 | q[0] << 16;
      if (greyed) {
        const int32_t grey = 128 + (q[0] * 30 + q[1] * 59 + q[2] * 11) / 200;
        colour = grey | grey << 8 | grey << 16;
      }
      XSetForeground(d, gc, background ? bg : b.pixel(colour));
      XDrawPoint(d, p, gc, x, y);
    }
  XFreeGC(d, gc);
  return p;
}

// The structure a menu bar is built for: what needs new widgets when it
// changes (texts and states are updated in place).
void shape_of(const std::vector<menu_node>& nodes, const std::set<int32_t>& checkable, std::string& out) {
  for (const menu_node& n : nodes) {
    out += std::to_string(n.id) + ':' + std::to_string(n.kind) + ':' + std::to_string(n.mnemonic) + ':' +
           n.accel_text + (checkable.count(n.id) ? ":t" : "") + '(';
    shape_of(n.children, checkable, out);
    out += ')';
  }
}

void collect_checked(const std::vector<menu_node>& nodes, std::set<int32_t>& checkable) {
  for (const menu_node& n : nodes) {
    if (n.checked && n.kind == menu_kind_command) checkable.insert(n.id);
    collect_checked(n.children, checkable);
  }
}

void set_label(Widget w, const std::string& text) {
  XmString s = xm_string(text);
  XtVaSetValues(w, XmNlabelString, s, nullptr);
  XmStringFree(s);
}

void add_items(motif_backend& b, window_view& v, Widget pane, const std::vector<menu_node>& nodes,
               std::vector<menu_view>& out, bool bar) {
  for (const menu_node& n : nodes) {
    menu_view mv;
    mv.id = n.id;
    mv.kind = n.kind;
    mv.text = n.text;
    mv.enabled = n.enabled;
    mv.checked = n.checked;
    Arg args[12];
    Cardinal k = 0;
    XmString label = xm_string(n.text);
    XmString accel = n.accel_text.empty() ? nullptr : xm_string(n.accel_text);
    if (n.kind != menu_kind_separator) {
      XtSetArg(args[k], XmNlabelString, label), ++k;
      if (n.mnemonic >= 0 && static_cast<std::size_t>(n.mnemonic) < n.text.size())
        XtSetArg(args[k], XmNmnemonic, static_cast<KeySym>(static_cast<unsigned char>(n.text[n.mnemonic]))), ++k;
      if (accel) XtSetArg(args[k], XmNacceleratorText, accel), ++k;
    }
    if (n.kind == menu_kind_separator) {
      mv.w = XmCreateSeparator(pane, const_cast<char*>("separator"), nullptr, 0);
    } else if (n.kind == menu_kind_submenu) {
      Arg pargs[4];
      Cardinal pk = 0;
      b.shell_args(pargs, pk);
      Widget sub = XmCreatePulldownMenu(pane, const_cast<char*>("pulldown"), pargs, pk);
      XtSetArg(args[k], XmNsubMenuId, sub), ++k;
      mv.w = XmCreateCascadeButton(pane, const_cast<char*>("cascade"), args, k);
      add_items(b, v, sub, n.children, mv.children, false);
    } else if (bar) {
      // A command straight on the menu bar: a cascade button without a menu.
      mv.w = XmCreateCascadeButton(pane, const_cast<char*>("command"), args, k);
      XtAddCallback(mv.w, XmNactivateCallback, item_chosen, item_tag(v.handle, n.id));
    } else if (v.checkable.count(n.id)) {
      mv.toggle = true;
      XtSetArg(args[k], XmNset, n.checked ? XmSET : XmUNSET), ++k;
      XtSetArg(args[k], XmNvisibleWhenOff, False), ++k;
      XtSetArg(args[k], XmNindicatorType, XmN_OF_MANY), ++k;
      mv.w = XmCreateToggleButton(pane, const_cast<char*>("toggle"), args, k);
      XtAddCallback(mv.w, XmNvalueChangedCallback, item_chosen, item_tag(v.handle, n.id));
    } else {
      mv.w = XmCreatePushButton(pane, const_cast<char*>("item"), args, k);
      XtAddCallback(mv.w, XmNactivateCallback, item_chosen, item_tag(v.handle, n.id));
    }
    XmStringFree(label);
    if (accel) XmStringFree(accel);
    if (!n.enabled) XtSetSensitive(mv.w, False);
    XtManageChild(mv.w);
    out.push_back(std::move(mv));
  }
}

void update_items(motif_backend& b, std::vector<menu_view>& views, const std::vector<menu_node>& nodes) {
  for (std::size_t i = 0; i < views.size() && i < nodes.size(); ++i) {
    menu_view& v = views[i];
    const menu_node& n = nodes[i];
    if (v.kind == menu_kind_separator) continue;
    if (v.text != n.text) {
      set_label(v.w, n.text);
      v.text = n.text;
    }
    if (v.enabled != n.enabled) {
      XtSetSensitive(v.w, n.enabled);
      v.enabled = n.enabled;
    }
    if (v.toggle && v.checked != n.checked) {
      b.syncing = true;
      XmToggleButtonSetState(v.w, n.checked, False);
      b.syncing = false;
      v.checked = n.checked;
    }
    update_items(b, v.children, n.children);
  }
}

}  // namespace

void motif_backend::build_window(window_view& v, const window_model& m) {
  Arg args[16];
  Cardinal n = 0;
  shell_args(args, n);
  XtSetArg(args[n], XmNtitle, m.title.c_str()), ++n;
  XtSetArg(args[n], XmNiconName, m.title.c_str()), ++n;
  XtSetArg(args[n], XmNx, m.x), ++n;
  XtSetArg(args[n], XmNy, m.y), ++n;
  XtSetArg(args[n], XmNdeleteResponse, XmDO_NOTHING), ++n;
  XtSetArg(args[n], XmNallowShellResize, True), ++n;
  XtSetArg(args[n], XmNtoolTipEnable, True), ++n;
  v.shell = XtCreatePopupShell(v.handle == main_window ? "main" : "child", topLevelShellWidgetClass, parent_shell(),
                               args, n);
  v.title = m.title;
  Atom wm_delete = XmInternAtom(dpy(), const_cast<char*>("WM_DELETE_WINDOW"), False);
  XmAddWMProtocolCallback(v.shell, wm_delete, close_box, item_tag(v.handle, 0));
  XtAddEventHandler(v.shell, StructureNotifyMask, False, shell_configured, item_tag(v.handle, 0));

  v.main = XmCreateMainWindow(v.shell, const_cast<char*>("window"), nullptr, 0);

  if (!m.menu.empty()) {
    v.menubar = XmCreateMenuBar(v.main, const_cast<char*>("menubar"), nullptr, 0);
    collect_checked(m.menu, v.checkable);
    shape_of(m.menu, v.checkable, v.menu_shape);
    add_items(*this, v, v.menubar, m.menu, v.menu, true);
    XtManageChild(v.menubar);
  }

  if (!m.toolbar.empty()) {
    Arg targs[6];
    Cardinal tn = 0;
    XtSetArg(targs[tn], XmNorientation, XmHORIZONTAL), ++tn;
    XtSetArg(targs[tn], XmNpacking, XmPACK_TIGHT), ++tn;
    XtSetArg(targs[tn], XmNspacing, 1), ++tn;
    XtSetArg(targs[tn], XmNmarginHeight, 1), ++tn;
    XtSetArg(targs[tn], XmNmarginWidth, 2), ++tn;
    v.toolbar = XmCreateRowColumn(v.main, const_cast<char*>("toolbar"), targs, tn);
  }

  Arg cargs[8];
  Cardinal cn = 0;
  XtSetArg(cargs[cn], XmNwidth, m.width), ++cn;
  XtSetArg(cargs[cn], XmNheight, m.height), ++cn;
  XtSetArg(cargs[cn], XmNbackground, pixel(m.colour)), ++cn;
  XtSetArg(cargs[cn], XmNmarginWidth, 0), ++cn;
  XtSetArg(cargs[cn], XmNmarginHeight, 0), ++cn;
  XtSetArg(cargs[cn], XmNresizePolicy, XmRESIZE_NONE), ++cn;
  XtSetArg(cargs[cn], XmNtraversalOn, True), ++cn;
  v.canvas = XmCreateDrawingArea(v.main, const_cast<char*>("canvas"), cargs, cn);
  XtAddCallback(v.canvas, XmNexposeCallback, canvas_expose, item_tag(v.handle, 0));
  XtAddCallback(v.canvas, XmNresizeCallback, canvas_resized, item_tag(v.handle, 0));
  // The drawing area moves inside the window as the menu bar and the tool
  // bar take their heights: its place on the screen follows.
  XtAddEventHandler(v.canvas, StructureNotifyMask, False, shell_configured, item_tag(v.handle, 0));
  XtAddEventHandler(v.canvas, KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask, False,
                    canvas_event, item_tag(v.handle, 0));
  XtManageChild(v.canvas);
  v.width = m.width;
  v.height = m.height;

  XtVaSetValues(v.main, XmNmenuBar, v.menubar, XmNcommandWindow, v.toolbar, XmNworkWindow, v.canvas, nullptr);
  XtManageChild(v.main);
  XtRealizeWidget(v.shell);
  if (v.toolbar) {
    sync_toolbar(v, m);
    XtManageChild(v.toolbar);
  }
  sync_status(v, m);
  if (Cursor c = cursor_for(m.cursor)) XDefineCursor(dpy(), XtWindow(v.shell), c);
  v.cursor = m.cursor;
  v.x = m.x;
  v.y = m.y;
}

// A window opened since the last pass goes on the screen with what the
// program gave it right after opening it (the status bar): grown after a
// window manager framed it, the window would take the room from its drawing
// area instead. It goes before a box or a dialog shown over it.
void motif_backend::map_new_windows() {
  for (auto& [h, v] : windows_)
    if (!v->mapped) map_window(*v);
}

void motif_backend::map_window(window_view& v) {
  v.mapped = true;
  if (!v.shell) return;
  // A child window stays over the main window, as a dialog does: the 3D
  // view and the editor hold the program while they are open, and a click
  // on the main window must not hide them behind it.
  if (v.handle != main_window)
    if (window_view* m = wview(main_window); m && m->shell && XtIsRealized(m->shell))
      XSetTransientForHint(dpy(), XtWindow(v.shell), XtWindow(m->shell));
  XtPopup(v.shell, XtGrabNone);
  XmProcessTraversal(v.editor ? v.editor->text : v.canvas, XmTRAVERSE_CURRENT);
}

void motif_backend::sync_window(window_view& v, const window_model& m) {
  if (v.title != m.title) {
    XtVaSetValues(v.shell, XmNtitle, m.title.c_str(), XmNiconName, m.title.c_str(), nullptr);
    v.title = m.title;
  }
  if (v.width != m.width || v.height != m.height) {
    syncing = true;
    XtVaSetValues(v.canvas, XmNwidth, m.width, XmNheight, m.height, nullptr);
    syncing = false;
    v.width = m.width;
    v.height = m.height;
    fit_shell(v);
  }
  if (v.x != m.x || v.y != m.y) {
    XtVaSetValues(v.shell, XmNx, m.x, XmNy, m.y, nullptr);
    v.x = m.x;
    v.y = m.y;
  }
  if (v.cursor != m.cursor) {
    XDefineCursor(dpy(), XtWindow(v.shell), cursor_for(m.cursor));
    v.cursor = m.cursor;
    XFlush(dpy());
  }
  sync_status(v, m);
}

void motif_backend::window_configured(window_view& v) {
  // The user moved the window (or the window manager placed it). Its place
  // is the corner of its frame, where it is put again when built anew (a
  // job opened); the drawing area stands below the title bar, the menu bar
  // and the tool bar.
  Window child = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  if (!outer_corner(dpy(), XtWindow(v.shell), x, y))
    XTranslateCoordinates(dpy(), XtWindow(v.shell), DefaultRootWindow(dpy()), 0, 0, &x, &y, &child);
  if (!v.canvas || !XtIsRealized(v.canvas) ||
      !XTranslateCoordinates(dpy(), XtWindow(v.canvas), DefaultRootWindow(dpy()), 0, 0, &cx, &cy, &child))
    cx = x, cy = y;
  const window_model* m = detail::window(v.handle);
  if (!m || (m->x == x && m->y == y && m->client_x == cx && m->client_y == cy)) return;
  v.x = x;
  v.y = y;
  user_move_window(v.handle, x, y, cx, cy);
}

void motif_backend::sync_menu(window_view& v, const window_model& m) {
  if (!v.menubar) return;
  collect_checked(m.menu, v.checkable);
  std::string shape;
  shape_of(m.menu, v.checkable, shape);
  if (shape != v.menu_shape) {
    // Items came or went: the bar is built anew (a rare event: the recent
    // files change only their texts).
    v.menu.clear();
    // The bar's children with their pull-down menus (Xt destroys a widget
    // only once, however often it is asked).
    WidgetList kids = nullptr;
    Cardinal count = 0;
    XtVaGetValues(v.menubar, XmNchildren, &kids, XmNnumChildren, &count, nullptr);
    std::vector<Widget> old(kids, kids + count);
    for (Widget k : old) XtDestroyWidget(k);
    v.menu_shape = shape;
    add_items(*this, v, v.menubar, m.menu, v.menu, true);
    return;
  }
  update_items(*this, v.menu, m.menu);
}

void motif_backend::sync_toolbar(window_view& v, const window_model& m) {
  if (!v.toolbar) return;
  if (v.tools.size() != m.toolbar.size()) {
    for (tool_view& t : v.tools) XtDestroyWidget(t.w);
    v.tools.clear();
    const res_toolbar* tb = find_toolbar(m.toolbar_id);
    const res_image* img = find_image(m.toolbar_id, image_kind_bitmap);
    const int32_t size = tb ? tb->button_width : 16;
    int32_t picture = 0;
    for (const toolbar_button& b : m.toolbar) {
      tool_view t;
      t.command = b.command;
      t.enabled = b.enabled;
      t.checked = b.checked;
      if (b.command == 0) {
        Arg a[2];
        Cardinal k = 0;
        XtSetArg(a[k], XmNorientation, XmVERTICAL), ++k;
        XtSetArg(a[k], XmNheight, size + 8), ++k;
        t.w = XmCreateSeparator(v.toolbar, const_cast<char*>("gap"), a, k);
      } else {
        Pixmap p = img ? tool_picture(*this, v.toolbar, *img, picture, size) : XmUNSPECIFIED_PIXMAP;
        Pixmap grey = img ? tool_picture(*this, v.toolbar, *img, picture, size, true) : XmUNSPECIFIED_PIXMAP;
        ++picture;
        if (p != XmUNSPECIFIED_PIXMAP) v.pixmaps.push_back(p);
        if (grey != XmUNSPECIFIED_PIXMAP) v.pixmaps.push_back(grey);
        Arg a[14];
        Cardinal k = 0;
        XmString tip = b.tooltip.empty() ? nullptr : xm_string(b.tooltip);
        XmString alt = xm_string(std::to_string(b.command));
        if (p != XmUNSPECIFIED_PIXMAP) {
          XtSetArg(a[k], XmNlabelType, XmPIXMAP), ++k;
          XtSetArg(a[k], XmNlabelPixmap, p), ++k;
          if (grey != XmUNSPECIFIED_PIXMAP) XtSetArg(a[k], XmNlabelInsensitivePixmap, grey), ++k;
        } else {
          XtSetArg(a[k], XmNlabelString, alt), ++k;
        }
        XtSetArg(a[k], XmNindicatorOn, XmINDICATOR_NONE), ++k;
        XtSetArg(a[k], XmNshadowThickness, 1), ++k;
        XtSetArg(a[k], XmNmarginWidth, 2), ++k;
        XtSetArg(a[k], XmNmarginHeight, 2), ++k;
        XtSetArg(a[k], XmNtraversalOn, False), ++k;
        XtSetArg(a[k], XmNset, b.checked ? XmSET : XmUNSET), ++k;
        if (tip) XtSetArg(a[k], XmNtoolTipString, tip), ++k;
        t.w = XmCreateToggleButton(v.toolbar, const_cast<char*>("tool"), a, k);
        XtAddCallback(t.w, XmNvalueChangedCallback, tool_chosen, item_tag(v.handle, b.command));
        if (tip) XmStringFree(tip);
        XmStringFree(alt);
        if (!b.enabled) XtSetSensitive(t.w, False);
      }
      XtManageChild(t.w);
      v.tools.push_back(t);
    }
    return;
  }
  for (std::size_t i = 0; i < v.tools.size(); ++i) {
    tool_view& t = v.tools[i];
    const toolbar_button& b = m.toolbar[i];
    if (t.command == 0) continue;
    if (t.enabled != b.enabled) {
      XtSetSensitive(t.w, b.enabled);
      t.enabled = b.enabled;
    }
    if (t.checked != b.checked) {
      syncing = true;
      XmToggleButtonSetState(t.w, b.checked, False);
      syncing = false;
      t.checked = b.checked;
    }
  }
}

void motif_backend::sync_status(window_view& v, const window_model& m) {
  if (v.status_widths != m.status_widths) {
    // A new bar is built whole and managed last: a form that is laid out
    // before its parts exist keeps a height of one pixel.
    if (v.status) XtDestroyWidget(v.status);
    v.status = nullptr;
    v.status_frames.clear();
    v.status_labels.clear();
    v.status_texts.clear();
    v.status_shown.clear();
    v.status_widths = m.status_widths;
    if (!m.status_widths.empty()) {
      const XftFont* font = xft_font(0);
      const int32_t line_h = (font ? font->ascent + font->descent : 13) + 4;
      Arg sargs[4];
      Cardinal sn = 0;
      XtSetArg(sargs[sn], XmNfractionBase, 10000), ++sn;
      // The bar keeps its height whatever its parts ask: laid out again, it
      // would otherwise shrink to a pixel and give the drawing area the rest.
      XtSetArg(sargs[sn], XmNresizePolicy, XmRESIZE_NONE), ++sn;
      // Its height from the start: the main window lays the bar out at the
      // height it has when managed.
      XtSetArg(sargs[sn], XmNheight, line_h + 6), ++sn;
      v.status = XmCreateForm(v.main, const_cast<char*>("status"), sargs, sn);
      // Widths are in 1/10000 of the window's width, -1 the rest.
      for (std::size_t i = 0; i < m.status_widths.size(); ++i) {
        const bool rest = m.status_widths[i] < 0 || i + 1 == m.status_widths.size();
        // Placed in pixels by layout_status: a part is never narrower
        // than its text.
        Arg a[12];
        Cardinal k = 0;
        XtSetArg(a[k], XmNshadowType, XmSHADOW_IN), ++k;
        XtSetArg(a[k], XmNtopAttachment, XmATTACH_FORM), ++k;
        XtSetArg(a[k], XmNbottomAttachment, XmATTACH_FORM), ++k;
        XtSetArg(a[k], XmNleftAttachment, XmATTACH_FORM), ++k;
        XtSetArg(a[k], XmNleftOffset, 0), ++k;
        XtSetArg(a[k], XmNrightAttachment, rest ? XmATTACH_FORM : XmATTACH_NONE), ++k;
        XtSetArg(a[k], XmNmarginWidth, 0), ++k;
        XtSetArg(a[k], XmNmarginHeight, 0), ++k;
        Widget frame = XmCreateFrame(v.status, const_cast<char*>("part"), a, k);
        Arg la[6];
        Cardinal lk = 0;
        XmString empty = xm_string(" ");
        XtSetArg(la[lk], XmNalignment, XmALIGNMENT_BEGINNING), ++lk;
        XtSetArg(la[lk], XmNlabelString, empty), ++lk;
        XtSetArg(la[lk], XmNrecomputeSize, False), ++lk;
        XtSetArg(la[lk], XmNheight, line_h), ++lk;
        Widget label = XmCreateLabel(frame, const_cast<char*>("text"), la, lk);
        XmStringFree(empty);
        XtManageChild(label);
        XtManageChild(frame);
        v.status_frames.push_back(frame);
        v.status_labels.push_back(label);
        v.status_texts.emplace_back(" ");
        v.status_shown.emplace_back(" ");
        if (rest) break;
      }
      XtVaSetValues(v.main, XmNmessageWindow, v.status, nullptr);
      XtManageChild(v.status);
    }
    v.status_layout.clear();
    fit_shell(v);
  }
  for (std::size_t i = 0; i < v.status_labels.size(); ++i) {
    const std::string text = i < m.status_texts.size() && !m.status_texts[i].empty() ? m.status_texts[i] : " ";
    v.status_texts[i] = text;
  }
  layout_status(v);
}

namespace {

// The text with every run of blanks inside it narrowed to one: the columns
// of a fixed layout, given up where the bar has no room for them.
std::string narrowed_blanks(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] != ' ' || out.empty() || out.back() != ' ') out += text[i];
  return out;
}

}  // namespace

void motif_backend::fit_shell(window_view& v) {
  // The drawing area keeps its size; the shell takes the height of the bars
  // around it, or the status bar is squeezed to nothing.
  XtWidgetGeometry want{};
  XtQueryGeometry(v.main, nullptr, &want);
  if ((want.request_mode & CWHeight) && XtIsRealized(v.shell)) {
    syncing = true;
    XtVaSetValues(v.shell, XmNheight, want.height, nullptr);
    XtVaSetValues(v.canvas, XmNwidth, v.width, XmNheight, v.height, nullptr);
    syncing = false;
  }
}

void motif_backend::layout_status(window_view& v) {
  if (!v.status || v.status_frames.empty()) return;
  const int32_t total = std::max<int32_t>(v.width, 1);
  const std::size_t n = v.status_frames.size();
  XmRenderTable rt = nullptr;
  XtVaGetValues(v.status_labels[0], XmNrenderTable, &rt, nullptr);
  // The text with the frame's shadows and a little air on each side.
  auto need = [rt](const std::string& text) {
    XmString s = xm_string(text);
    const int32_t w = (rt ? static_cast<int32_t>(XmStringWidth(rt, s)) : 0) + 12;
    XmStringFree(s);
    return w;
  };
  auto place = [&](const std::vector<std::string>& texts, std::vector<int32_t>& layout) {
    layout.clear();
    int32_t x = 0;
    bool whole = true;
    for (std::size_t i = 0; i < n; ++i) {
      const bool rest = i + 1 == n;
      const int32_t wants = need(texts[i]);
      int32_t width = rest ? total - x : static_cast<int32_t>(static_cast<int64_t>(v.status_widths[i]) * total / 10000);
      // A part is never narrower than its text; the part that takes the
      // rest keeps a little room.
      if (!rest) width = std::clamp(std::max(width, wants), 1, std::max(1, total - x - 8));
      if (width < wants) whole = false;
      layout.push_back(x);
      layout.push_back(width);
      x += width;
    }
    return whole;
  };
  // Where the texts do not all fit, their runs of blanks are narrowed
  // first, so that no part (mostly the last) is cut off.
  std::vector<std::string> shown = v.status_texts;
  std::vector<int32_t> layout;
  if (!place(shown, layout)) {
    for (std::string& t : shown) t = narrowed_blanks(t);
    place(shown, layout);
  }
  for (std::size_t i = 0; i < n; ++i)
    if (v.status_shown[i] != shown[i]) {
      set_label(v.status_labels[i], shown[i]);
      v.status_shown[i] = shown[i];
    }
  if (layout == v.status_layout) return;
  v.status_layout = layout;
  syncing = true;
  // The last part too gets its width, so that no part asks the form to be
  // wider than the window.
  // Its label too: a label keeps the width its longest text gave it, and
  // the frame, made to hold it, would push the part over the one before.
  for (std::size_t i = 0; i < n; ++i) {
    Dimension shadow = 0;
    XtVaGetValues(v.status_frames[i], XmNshadowThickness, &shadow, nullptr);
    const int32_t width = std::max(1, layout[2 * i + 1]);
    XtVaSetValues(v.status_labels[i], XmNwidth, std::max(1, width - 2 * shadow), nullptr);
    XtVaSetValues(v.status_frames[i], XmNleftOffset, layout[2 * i], XmNwidth, width, nullptr);
  }
  syncing = false;
}

}  // namespace kit::motif

// kit/motif/backend.cpp: the display and its GL visual, fonts, colours and
// cursors, the event loop with its timers, the monitors, and the test access.
#include "kit/motif/backend.hpp"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <Xm/Protocols.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/detail.hpp"
#include "kit/input.hpp"
#include "kit/motif/internal.hpp"
#include "kit/motif/testing.hpp"

namespace kit::motif {

namespace {

motif_backend* the_backend = nullptr;

// The look every widget starts from: the grey of the kit's dialog surface,
// white input fields, the thin Motif 2 shadows, and the dialog font.
const char* fallback_resources[] = {
    "*background: #c0c0c0",
    "*foreground: black",
    "*XmText.background: white",
    "*XmTextField.background: white",
    "*XmList.background: white",
    "*enableThinThickness: True",
    "*enableEtchedInMenu: True",
    "*enableToggleVisual: True",
    "*enableToggleColor: True",
    "*toolTipEnable: True",
    "*toolTipPostDelay: 500",
    "*renderTable: kit",
    "*renderTable.kit.fontType: FONT_IS_XFT",
    "*renderTable.kit.fontName: Liberation Sans",
    "*renderTable.kit.fontSize: 8",
    nullptr,
};

int low_bit(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

int bit_count(unsigned long mask) {
  int n = 0;
  for (; mask; mask >>= 1) n += static_cast<int>(mask & 1);
  return n;
}

// Families of the resource fonts' faces, each with the close equivalents
// fontconfig falls back on.
const char* family_of(int32_t family) {
  switch (family) {
    case 1: return "Bitstream Vera Sans,DejaVu Sans,Liberation Sans,sans-serif";
    case 2: return "Bitstream Charter,DejaVu Serif,Liberation Serif,serif";
    case 3: return "Bitstream Vera Sans Mono,DejaVu Sans Mono,Liberation Mono,monospace";
    default: return "Liberation Sans,Arial,DejaVu Sans,sans-serif";
  }
}

// X errors seen since the program started, and how many were told.
int x_error_count = 0;
constexpr int x_errors_told = 50;

// A protocol error (a window gone before the request reached the server, a
// value a new monitor layout no longer takes, a window manager racing us)
// spoils one request, not the session: it is told on the console and the
// program goes on with its job. Xlib's own handler would end the process.
int x_error(Display* d, XErrorEvent* e) {
  ++x_error_count;
  if (x_error_count > x_errors_told) return 0;
  char what[160] = "";
  XGetErrorText(d, e->error_code, what, sizeof what);
  char request[80] = "";
  if (e->request_code < 128) {
    const std::string code = std::to_string(e->request_code);
    XGetErrorDatabaseText(d, "XRequest", code.c_str(), "", request, sizeof request);
  }
  std::fprintf(stderr, "=> kit: X error ignored, the program goes on: %s (request %s%s%d.%d, resource 0x%lx)\n", what,
               request, *request ? " " : "", e->request_code, e->minor_code, e->resourceid);
  if (x_error_count == x_errors_told) std::fprintf(stderr, "=> kit: further X errors are not told\n");
  std::fflush(stderr);
  return 0;
}

// The connection itself is gone (the X server ended, the session was
// closed): nothing can be shown or asked any more. Xlib ends the process
// when this returns; the user learns why, instead of a bare exit, and the
// process ends at once rather than running exit handlers that would call
// on the dead connection again.
int x_io_error(Display* d) {
  const int error = errno;
  std::fflush(stdout);
  std::fprintf(stderr,
               "=> kit: the connection to the X display %s was lost (%s): the program cannot go on and ends; "
               "what it had not written to a file is lost\n",
               d ? DisplayString(d) : "", error ? std::strerror(error) : "closed by the server");
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

void timer_fired(XtPointer data, XtIntervalId*) {
  motif_backend* b = the_backend;
  if (!b) return;
  int32_t id = static_cast<int32_t>(reinterpret_cast<intptr_t>(data));
  auto it = b->timers_.find(id);
  if (it == b->timers_.end()) return;
  if (it->second.repeat)
    it->second.id = XtAppAddTimeOut(b->app_, static_cast<unsigned long>(it->second.period), timer_fired, data);
  else
    b->timers_.erase(it);
  user_timer(id);
}

motif_backend* running() { return the_backend; }

shown_raster::~shown_raster() {
  if (image) XDestroyImage(image);  // frees the pixel buffer too
}

std::string x_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

XmString xm_string(std::string_view text) {
  // Line by line, with separators between: a line break in the text is a
  // line break on the screen.
  const std::string t = x_text(text);
  XmString out = nullptr;
  std::size_t i = 0;
  for (;;) {
    std::size_t nl = t.find('\n', i);
    std::string line = t.substr(i, nl == std::string::npos ? std::string::npos : nl - i);
    XmString part = XmStringGenerate(const_cast<char*>(line.c_str()), const_cast<char*>(XmFONTLIST_DEFAULT_TAG),
                                     XmCHARSET_TEXT, nullptr);
    out = out ? XmStringConcatAndFree(out, part) : part;
    if (nl == std::string::npos) break;
    out = XmStringConcatAndFree(out, XmStringSeparatorCreate());
    i = nl + 1;
  }
  return out;
}

std::string from_xm_string(XmString s) {
  std::string out;
  XmStringContext ctx = nullptr;
  if (!s || !XmStringInitContext(&ctx, s)) return out;
  unsigned int length = 0;
  XtPointer value = nullptr;
  for (;;) {
    XmStringComponentType type = XmStringGetNextTriple(ctx, &length, &value);
    if (type == XmSTRING_COMPONENT_END) break;
    if ((type == XmSTRING_COMPONENT_TEXT || type == XmSTRING_COMPONENT_LOCALE_TEXT) && value)
      out.append(static_cast<const char*>(value), length);
    else if (type == XmSTRING_COMPONENT_SEPARATOR)
      out += '\n';
    XtFree(static_cast<char*>(value));
    value = nullptr;
  }
  XmStringFreeContext(ctx);
  return out;
}

field_view* dialog_view::field(int32_t fid) {
  for (auto& f : fields)
    if (f->id == fid) return f.get();
  return nullptr;
}

motif_backend::motif_backend() {
  the_backend = this;
  open_display();
}

motif_backend::~motif_backend() {
  for (auto& [id, t] : timers_)
    if (t.id) XtRemoveTimeOut(t.id);
  timers_.clear();
  // Windows and dialogs still open at the end take their widgets, and the
  // GCs and memory the toolkit holds for them, with them. Dialogs and child
  // windows are popups of the main window's shell, so they go before it: a
  // shell destroyed with its parent would otherwise be destroyed twice.
  if (dpy_) {
    std::vector<int32_t> ids;
    for (auto& [id, v] : dialogs_) ids.push_back(id);
    for (int32_t id : ids) dialog_unloaded(id);
    ids.clear();
    for (auto& [h, v] : windows_)
      if (h != main_window) ids.push_back(h);
    ids.push_back(main_window);
    for (int32_t h : ids) window_closed(h);
  }
  dialogs_.clear();
  windows_.clear();
  if (dpy_) {
    glXMakeCurrent(dpy_, None, nullptr);
    if (share_) glXDestroyContext(dpy_, share_);
    if (gc_) XFreeGC(dpy_, gc_);
    if (root_) XtDestroyWidget(root_);
    // The widgets hold copies of the render tables; ours go once no widget
    // is left. A table's rendition closes the Xft font it was given, so only
    // the fonts no table took are closed here.
    for (auto& [n, t] : font_tables_)
      if (t) XmRenderTableFree(t);
    for (auto& [n, f] : fonts_) {
      auto t = font_tables_.find(n);
      if (f && (t == font_tables_.end() || !t->second)) XftFontClose(dpy_, f);
    }
    font_tables_.clear();
    XtCloseDisplay(dpy_);
  }
  if (vi_) XFree(vi_);
  if (app_) XtDestroyApplicationContext(app_);
  if (the_backend == this) the_backend = nullptr;
}

void motif_backend::open_display() {
  XtToolkitInitialize();
  app_ = XtCreateApplicationContext();
  XtAppSetFallbackResources(app_, const_cast<String*>(fallback_resources));
  int argc = 1;
  char name[] = "tessaryne";
  char* argv[] = {name, nullptr};
  dpy_ = XtOpenDisplay(app_, nullptr, "tessaryne", "Tessaryne", nullptr, 0, &argc, argv);
  if (!dpy_) {
    std::fprintf(stderr, "=> kit: no X display (DISPLAY=%s); running without windows\n",
                 std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    return;
  }
  XSetErrorHandler(x_error);
  XSetIOErrorHandler(x_io_error);
  // Point sizes as the dialog layouts were made for: 96 dots per inch
  // whatever the screen claims, so a dialog unit is the same number of pixels
  // everywhere.
  XrmDatabase db = XtDatabase(dpy_);
  XrmPutStringResource(&db, "Xft.dpi", "96");

  const int screen = DefaultScreen(dpy_);
  // The visual is chosen before any widget exists: every shell gets it, so a
  // GL context can draw into any window or picture field.
  int with_stencil[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                        GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 8, None};
  int plain[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                 GLX_DEPTH_SIZE, 16, None};
  int err_base = 0, event_base = 0;
  if (glXQueryExtension(dpy_, &err_base, &event_base)) {
    vi_ = glXChooseVisual(dpy_, screen, with_stencil);
    if (!vi_) vi_ = glXChooseVisual(dpy_, screen, plain);
  }
  if (vi_ && vi_->c_class == TrueColor) {
    visual_ = vi_->visual;
    depth_ = vi_->depth;
    colormap_ = vi_->visual == DefaultVisual(dpy_, screen)
                    ? DefaultColormap(dpy_, screen)
                    : XCreateColormap(dpy_, RootWindow(dpy_, screen), visual_, AllocNone);
  } else {
    if (vi_) XFree(vi_);
    vi_ = nullptr;
    visual_ = DefaultVisual(dpy_, screen);
    depth_ = DefaultDepth(dpy_, screen);
    colormap_ = DefaultColormap(dpy_, screen);
    std::fprintf(stderr, "=> kit: no OpenGL visual on this display; OpenGL drawing is off\n");
  }
  const unsigned long masks[3] = {visual_->red_mask, visual_->green_mask, visual_->blue_mask};
  for (int c = 0; c < 3; ++c) {
    shift_[c] = low_bit(masks[c]);
    bits_[c] = std::max(1, bit_count(masks[c]));
  }

  Arg args[8];
  Cardinal n = 0;
  shell_args(args, n);
  XtSetArg(args[n], XmNmappedWhenManaged, False), ++n;
  XtSetArg(args[n], XmNwidth, 1), ++n;
  XtSetArg(args[n], XmNheight, 1), ++n;
  root_ = XtAppCreateShell("tessaryne", "Tessaryne", applicationShellWidgetClass, dpy_, args, n);
  XtRealizeWidget(root_);
  gc_ = XCreateGC(dpy_, XtWindow(root_), 0, nullptr);
}

void motif_backend::shell_args(Arg* args, Cardinal& n) const {
  XtSetArg(args[n], XmNvisual, visual_), ++n;
  XtSetArg(args[n], XmNdepth, depth_), ++n;
  XtSetArg(args[n], XmNcolormap, colormap_), ++n;
}

unsigned long motif_backend::pixel(int32_t rgb) const {
  const int32_t level[3] = {rgb & 255, rgb >> 8 & 255, rgb >> 16 & 255};
  unsigned long p = 0;
  for (int c = 0; c < 3; ++c) {
    unsigned long v = bits_[c] >= 8 ? static_cast<unsigned long>(level[c]) << (bits_[c] - 8)
                                    : static_cast<unsigned long>(level[c]) >> (8 - bits_[c]);
    p |= v << shift_[c];
  }
  return p;
}

int32_t motif_backend::screen_depth() { return dpy_ ? depth_ : 24; }

XftFont* motif_backend::xft_font(int32_t number) {
  if (!dpy_) return nullptr;
  auto it = fonts_.find(number);
  if (it != fonts_.end()) return it->second;
  int32_t face = 0, points = 8;  // the dialog font
  if (const res_font* f = number > 0 ? find_font(number) : nullptr) {
    face = f->face;
    points = f->points;
  }
  const int32_t family = face / 4, style = face % 4;
  // Points at 96 dots per inch, as the layouts assume.
  const int pixels = std::max(6, (points * 96 + 36) / 72);
  std::string pattern = std::string(family_of(family)) + ":pixelsize=" + std::to_string(pixels);
  if (style & 1) pattern += ":weight=bold";
  if (style & 2) pattern += ":slant=italic";
  XftFont* font = XftFontOpenName(dpy_, DefaultScreen(dpy_), pattern.c_str());
  fonts_[number] = font;
  return font;
}

XmRenderTable motif_backend::font_table(int32_t number) {
  if (!dpy_ || number <= 0 || !find_font(number)) return nullptr;
  auto it = font_tables_.find(number);
  if (it != font_tables_.end()) return it->second;
  XftFont* font = xft_font(number);
  XmRenderTable table = nullptr;
  if (font) {
    Arg args[4];
    Cardinal n = 0;
    XtSetArg(args[n], XmNfontType, XmFONT_IS_XFT), ++n;
    XtSetArg(args[n], XmNxftFont, font), ++n;
    XtSetArg(args[n], XmNloadModel, XmLOAD_IMMEDIATE), ++n;
    XmRendition r = XmRenditionCreate(root_, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), args, n);
    table = XmRenderTableAddRenditions(nullptr, &r, 1, XmMERGE_REPLACE);
    XmRenditionFree(r);
  }
  font_tables_[number] = table;
  return table;
}

Cursor motif_backend::cursor_for(int32_t shape) {
  if (!dpy_ || shape == cursor_arrow) return None;
  auto it = cursors_.find(shape);
  if (it != cursors_.end()) return it->second;
  Cursor c = None;
  const res_image* img = shape == cursor_busy ? nullptr : find_image(shape, image_kind_cursor);
  std::vector<uint8_t> px;
  if (img && decode_image(*img, px)) {
    // A two-colour X cursor: dark pixels black, light ones white, the mask
    // from the image's own.
    const int w = img->width, h = img->height, stride = (w + 7) / 8;
    std::vector<char> source(static_cast<std::size_t>(stride) * h, 0), mask(source.size(), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
        const int lum = (p[0] + p[1] + p[2]) / 3;
        const std::size_t at = static_cast<std::size_t>(y) * stride + x / 8;
        if (p[3] == 0) mask[at] = static_cast<char>(mask[at] | (1 << (x % 8)));
        if (p[3] == 0 && lum < 128) source[at] = static_cast<char>(source[at] | (1 << (x % 8)));
      }
    Window root = RootWindow(dpy_, DefaultScreen(dpy_));
    Pixmap sp = XCreateBitmapFromData(dpy_, root, source.data(), w, h);
    Pixmap mp = XCreateBitmapFromData(dpy_, root, mask.data(), w, h);
    XColor black{}, white{};
    white.red = white.green = white.blue = 0xFFFF;
    white.flags = black.flags = DoRed | DoGreen | DoBlue;
    c = XCreatePixmapCursor(dpy_, sp, mp, &black, &white, static_cast<unsigned>(std::max(0, img->hot_x)),
                            static_cast<unsigned>(std::max(0, img->hot_y)));
    XFreePixmap(dpy_, sp);
    XFreePixmap(dpy_, mp);
  } else {
    c = XCreateFontCursor(dpy_, shape == cursor_busy ? XC_watch : XC_left_ptr);
  }
  cursors_[shape] = c;
  return c;
}

XImage* motif_backend::image_of(const raster& r, shown_raster& shown) {
  XImage*& im = shown.image;
  if (im && (im->width != r.width || im->height != r.height)) {
    XDestroyImage(im);
    im = nullptr;
  }
  if (!im) {
    char* data = static_cast<char*>(std::malloc(static_cast<std::size_t>(r.width) * r.height * 4));
    im = XCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, data, static_cast<unsigned>(r.width),
                      static_cast<unsigned>(r.height), 32, 0);
    if (!im) {
      std::free(data);
      return nullptr;
    }
  }
  const bool fast = im->bits_per_pixel == 32 && im->byte_order == LSBFirst && bits_[0] == 8 && bits_[1] == 8 &&
                    bits_[2] == 8;
  for (int32_t row = 0; row < r.height; ++row) {
    const uint32_t* src = &r.pixels[static_cast<std::size_t>(row) * r.width];
    if (fast) {
      uint32_t* dst = reinterpret_cast<uint32_t*>(im->data + static_cast<std::ptrdiff_t>(row) * im->bytes_per_line);
      for (int32_t col = 0; col < r.width; ++col) {
        const uint32_t p = src[col];
        dst[col] = (p & 255) << shift_[0] | (p >> 8 & 255) << shift_[1] | (p >> 16 & 255) << shift_[2];
      }
    } else {
      for (int32_t col = 0; col < r.width; ++col) XPutPixel(im, col, row, pixel(rgb_of(src[col])));
    }
  }
  return im;
}

void motif_backend::show_raster(Widget w, const raster& r, shown_raster& shown, uint64_t serial, bool force) {
  if (!w || !XtIsRealized(w) || r.width <= 0 || r.height <= 0) return;
  if (!force && shown.serial == serial) return;
  shown.serial = serial;
  XImage* im = image_of(r, shown);
  if (!im) return;
  Dimension ww = 0, wh = 0;
  XtVaGetValues(w, XmNwidth, &ww, XmNheight, &wh, nullptr);
  XPutImage(dpy_, XtWindow(w), gc_, im, 0, 0, 0, 0, std::min<unsigned>(ww, static_cast<unsigned>(r.width)),
            std::min<unsigned>(wh, static_cast<unsigned>(r.height)));
}

window_view* motif_backend::wview(int32_t handle) {
  auto it = windows_.find(handle);
  return it != windows_.end() ? it->second.get() : nullptr;
}

dialog_view* motif_backend::dview(int32_t id) {
  auto it = dialogs_.find(id);
  return it != dialogs_.end() ? it->second.get() : nullptr;
}

Widget motif_backend::parent_shell() {
  window_view* m = wview(main_window);
  return m && m->shell ? m->shell : root_;
}

// ---- windows and dialogs: creation and removal; the rest is in their files --

void motif_backend::window_opened(int32_t handle) {
  if (!dpy_) return;
  const window_model* m = detail::window(handle);
  if (!m) return;
  auto v = std::make_unique<window_view>();
  v->handle = handle;
  window_view& ref = *v;
  windows_[handle] = std::move(v);
  build_window(ref, *m);
}

void motif_backend::window_closed(int32_t handle) {
  auto it = windows_.find(handle);
  if (it == windows_.end()) return;
  window_view& v = *it->second;
  if (v.shell) {
    // Dialogs and child windows are popups of the main window's shell and
    // would go with it, leaving their views pointing at destroyed widgets:
    // they go first, and a dialog shown again is built anew.
    std::vector<int32_t> ids;
    for (auto& [id, d] : dialogs_)
      if (d->shell && XtParent(d->shell) == v.shell) ids.push_back(id);
    for (int32_t id : ids) dialog_unloaded(id);
    ids.clear();
    for (auto& [h, w] : windows_)
      if (h != handle && w->shell && XtParent(w->shell) == v.shell) ids.push_back(h);
    for (int32_t h : ids) window_closed(h);
    XtDestroyWidget(v.shell);
  }
  for (Pixmap p : v.pixmaps) XFreePixmap(dpy_, p);
  windows_.erase(it);
}

void motif_backend::window_updated(int32_t handle) {
  window_view* v = wview(handle);
  const window_model* m = detail::window(handle);
  if (v && m) sync_window(*v, *m);
}

void motif_backend::menu_updated(int32_t handle) {
  window_view* v = wview(handle);
  const window_model* m = detail::window(handle);
  if (v && m) {
    sync_menu(*v, *m);
    sync_toolbar(*v, *m);
  }
}

void motif_backend::surface_drawn(int32_t, int32_t, int32_t) {
  // Shown at the next flush or pass of the event loop: drawing calls come in
  // bursts, and one copy after the burst is enough.
}

void motif_backend::flush() {
  if (!dpy_) return;
  repaint();
  XFlush(dpy_);
}

// The corner of the window on the screen as the user sees it placed: that
// of the frame a window manager put around it (the ancestor that is a
// child of the root), else its own. A window or dialog is shown again at
// this corner, which is where a window manager puts the frame of a window
// asked for there: the place neither creeps by the frame's title bar.
bool outer_corner(Display* d, Window w, int& x, int& y) {
  Window root = DefaultRootWindow(d), top = w;
  for (;;) {
    Window r = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, top, &r, &parent, &children, &n)) return false;
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    top = parent;
  }
  Window child = 0;
  return XTranslateCoordinates(d, top, root, 0, 0, &x, &y, &child) != 0;
}

void motif_backend::repaint() {
  map_new_windows();
  for (auto& [h, v] : windows_)
    if (const window_model* m = detail::window(h)) show_raster(v->canvas, m->canvas.pixels, v->shown, m->canvas.serial, false);
  for (auto& [id, v] : dialogs_) {
    const dialog_model* d = detail::dialog(id);
    if (!d || !v->shell) continue;
    for (auto& f : v->fields)
      if (f->type == field_picture)
        if (const field_model* fm = d->field(f->id); fm && fm->picture)
          show_raster(f->w, fm->picture->pixels, f->shown, fm->picture->serial, false);
    show_surface(*v, *d);
  }
}

void motif_backend::dialog_shown(int32_t dialog) {
  if (!dpy_ || !ensure_dialog(dialog)) return;
  map_new_windows();
  dialog_view& v = *dview(dialog);
  const dialog_model& m = *detail::dialog(dialog);
  sync_dialog(v, m);
  XtVaSetValues(v.shell, XmNx, m.x, XmNy, m.y, nullptr);
  const bool again = v.shown_type != 0;
  v.shown_type = m.shown;
  if (again) {
    XRaiseWindow(dpy_, XtWindow(v.shell));
  } else {
    XtPopup(v.shell, m.shown == dialog_modal ? XtGrabExclusive : XtGrabNone);
  }
  v.focus = -1;
  sync_dialog(v, m);
}

void motif_backend::dialog_hidden(int32_t dialog) {
  dialog_view* v = dview(dialog);
  if (!v || !v->shell || !v->shown_type) return;
  XtPopdown(v->shell);
  v->shown_type = 0;
}

void motif_backend::dialog_unloaded(int32_t dialog) {
  auto it = dialogs_.find(dialog);
  if (it == dialogs_.end()) return;
  if (it->second->shell) XtDestroyWidget(it->second->shell);
  if (it->second->surface) XFreePixmap(dpy_, it->second->surface);
  dialogs_.erase(it);
}

void motif_backend::field_updated(int32_t dialog, int32_t field) {
  dialog_view* v = dview(dialog);
  const dialog_model* d = detail::dialog(dialog);
  if (!v || !d || !v->shell) return;  // built from the model when first shown
  field_view* f = v->field(field);
  const field_model* fm = d->field(field);
  if (f && fm) sync_field(*f, *fm);
  // Choosing one radio button clears the others of its group.
  if (fm && fm->type == field_radio)
    for (auto& g : v->fields)
      if (g->type == field_radio)
        if (const field_model* gm = d->field(g->id)) sync_field(*g, *gm);
  if (d->focus != v->focus && v->shown_type) sync_dialog(*v, *d);
  sync_note(*v, *d);
}

// ---- the event loop ------------------------------------------------------------

void motif_backend::pump(bool block) {
  auto& q = detail::mstate().queue;
  if (!dpy_) {
    if (block) detail::post_no_input();
    return;
  }
  const std::size_t before = q.size();
  // Widgets follow the model through the notifications; only the drawn
  // surfaces are copied out here, once per burst of drawing.
  repaint();
  XFlush(dpy_);
  while (XtAppPending(app_)) XtAppProcessEvent(app_, XtIMAll);
  repaint();
  if (!block) return;
  while (q.size() == before) {
    bool visible = !windows_.empty() || common_.shell;
    for (auto& [id, v] : dialogs_) visible = visible || v->shown_type != 0;
    if (!visible) {
      // Nothing on screen can give input any more: end the program's loop.
      detail::post_no_input();
      return;
    }
    XFlush(dpy_);
    XtAppProcessEvent(app_, XtIMAll);
    repaint();
  }
}

void motif_backend::run_until(const std::function<bool()>& done) {
  while (!done()) {
    repaint();
    XFlush(dpy_);
    XtAppProcessEvent(app_, XtIMAll);
  }
}

namespace {

struct idle_step {
  std::function<void()> step;
};

void run_idle_step(XtPointer data, XtIntervalId*) {
  std::unique_ptr<idle_step> s(static_cast<idle_step*>(data));
  s->step();
}

}  // namespace

void motif_backend::when_idle(std::function<void()> step, int32_t delay_ms) {
  if (!dpy_) return;
  XtAppAddTimeOut(app_, static_cast<unsigned long>(std::max(0, delay_ms)), run_idle_step,
                  new idle_step{std::move(step)});
}

void motif_backend::settle() {
  if (!dpy_) return;
  // Quiet when two passes in a row found nothing to do, with a short wait
  // between them for what the server still sends (exposures after a map).
  for (int quiet = 0, guard = 0; quiet < 2 && guard < 200; ++guard) {
    repaint();
    XSync(dpy_, False);
    bool any = false;
    while (XtAppPending(app_) & (XtIMXEvent | XtIMTimer)) {
      XtAppProcessEvent(app_, XtIMXEvent | XtIMTimer);
      any = true;
    }
    quiet = any ? 0 : quiet + 1;
    if (!any) {
      struct timespec t {0, 20 * 1000 * 1000};
      nanosleep(&t, nullptr);
    }
  }
}

void motif_backend::timer_set(int32_t id, int32_t period_ms, bool repeat) {
  if (!dpy_) return;
  auto it = timers_.find(id);
  if (it != timers_.end()) {
    if (it->second.id) XtRemoveTimeOut(it->second.id);
    timers_.erase(it);
  }
  if (period_ms <= 0) return;
  timer& t = timers_[id];
  t.period = period_ms;
  t.repeat = repeat;
  t.id = XtAppAddTimeOut(app_, static_cast<unsigned long>(period_ms), timer_fired,
                         reinterpret_cast<XtPointer>(static_cast<intptr_t>(id)));
}

// ---- monitors -------------------------------------------------------------------

std::vector<monitor_rect> motif_backend::monitors() {
  if (!dpy_) return {{0, 0, 1920, 1080}};
  std::vector<monitor_rect> out;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // The monitors of RandR 1.5 first (what a desktop with several outputs,
  // or an X server with monitors defined on one screen, reports), then
  // Xinerama's screens, then the one screen.
  if (XRRQueryExtension(dpy_, &event_base, &error_base) && XRRQueryVersion(dpy_, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 5))) {
    int count = 0;
    if (XRRMonitorInfo* m = XRRGetMonitors(dpy_, DefaultRootWindow(dpy_), True, &count)) {
      // The primary monitor is monitor 1.
      for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < count; ++i)
          if ((m[i].primary != 0) == (pass == 0)) out.push_back({m[i].x, m[i].y, m[i].width, m[i].height});
      XRRFreeMonitors(m);
    }
  }
  if (out.empty() && XineramaQueryExtension(dpy_, &event_base, &error_base) && XineramaIsActive(dpy_)) {
    int count = 0;
    if (XineramaScreenInfo* s = XineramaQueryScreens(dpy_, &count)) {
      for (int i = 0; i < count; ++i) out.push_back({s[i].x_org, s[i].y_org, s[i].width, s[i].height});
      XFree(s);
    }
  }
  if (out.empty()) {
    const int screen = DefaultScreen(dpy_);
    out.push_back({0, 0, DisplayWidth(dpy_, screen), DisplayHeight(dpy_, screen)});
  }
  return out;
}

// ---- the editor and the help viewer are in common_dialogs.cpp ------------------

}  // namespace kit::motif

namespace kit::motif {

std::unique_ptr<backend> backend_factory() { return std::make_unique<motif_backend>(); }

bool display_available() { return running() && running()->live(); }

}  // namespace kit::motif

// ---- test access -------------------------------------------------------------------

namespace kit::motif::testing {

namespace {

motif_backend* b() { return running(); }

const menu_view* find_item(const std::vector<menu_view>& items, int32_t command) {
  for (const menu_view& m : items) {
    if (m.id == command && m.kind != menu_kind_separator) return &m;
    if (const menu_view* c = find_item(m.children, command)) return c;
  }
  return nullptr;
}

}  // namespace

Display* display() { return b() ? b()->dpy() : nullptr; }
int x_errors() { return x_error_count; }
XtAppContext app() { return b() ? b()->app() : nullptr; }

Widget window_shell(int32_t window) {
  window_view* v = b() ? b()->wview(window) : nullptr;
  return v ? v->shell : nullptr;
}

Widget canvas(int32_t window) {
  window_view* v = b() ? b()->wview(window) : nullptr;
  return v ? v->canvas : nullptr;
}

Widget menu_bar(int32_t window) {
  window_view* v = b() ? b()->wview(window) : nullptr;
  return v ? v->menubar : nullptr;
}

Widget menu_item(int32_t window, int32_t command) {
  window_view* v = b() ? b()->wview(window) : nullptr;
  const menu_view* m = v ? find_item(v->menu, command) : nullptr;
  return m ? m->w : nullptr;
}

Widget tool_button(int32_t window, int32_t command) {
  window_view* v = b() ? b()->wview(window) : nullptr;
  if (!v) return nullptr;
  for (const tool_view& t : v->tools)
    if (t.command == command && command != 0) return t.w;
  return nullptr;
}

Widget status_part(int32_t window, int32_t part) {
  window_view* v = b() ? b()->wview(window) : nullptr;
  if (!v || part < 1 || part > static_cast<int32_t>(v->status_labels.size())) return nullptr;
  return v->status_labels[part - 1];
}

Widget dialog_shell(int32_t dialog) {
  dialog_view* v = b() ? b()->dview(dialog) : nullptr;
  return v ? v->shell : nullptr;
}

Widget field_widget(int32_t dialog, int32_t field) {
  dialog_view* v = b() ? b()->dview(dialog) : nullptr;
  field_view* f = v ? v->field(field) : nullptr;
  return f ? f->w : nullptr;
}

Widget grid_cell(int32_t dialog, int32_t field, int32_t column, int32_t row) {
  dialog_view* v = b() ? b()->dview(dialog) : nullptr;
  field_view* f = v ? v->field(field) : nullptr;
  const field_model* m = detail::dialog(dialog) ? detail::dialog(dialog)->field(field) : nullptr;
  if (!f || !m || column < 1 || row < 1) return nullptr;
  const std::size_t ncol = m->column_types.size();
  const std::size_t at = static_cast<std::size_t>(row - 1) * ncol + static_cast<std::size_t>(column - 1);
  return static_cast<std::size_t>(column) <= ncol && at < f->cells.size() ? f->cells[at] : nullptr;
}

Widget common_dialog(std::string* what) {
  common_view* c = b() ? b()->common() : nullptr;
  if (what) *what = c ? c->what : std::string();
  return c ? c->box : nullptr;
}

void when_idle(std::function<void()> step, int32_t delay_ms) {
  if (b()) b()->when_idle(std::move(step), delay_ms);
}

void settle() {
  if (b()) b()->settle();
}

bool capture(Widget w, raster& out) { return w && XtIsRealized(w) && capture_window(XtWindow(w), out); }

bool capture_window(Window w, raster& out) {
  Display* d = display();
  if (!d || !w) return false;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
  // Read from the root window so that children with other visuals, GL
  // windows among them, come out as the screen shows them.
  Window child = 0;
  int rx = 0, ry = 0;
  XTranslateCoordinates(d, w, a.root, 0, 0, &rx, &ry, &child);
  // Only the part on the screen can be read; a window partly off it gives
  // that part.
  XWindowAttributes ra{};
  XGetWindowAttributes(d, a.root, &ra);
  const int x0 = std::max(rx, 0), y0 = std::max(ry, 0);
  const int width = std::min(rx + a.width, ra.width) - x0, height = std::min(ry + a.height, ra.height) - y0;
  if (width < 1 || height < 1) return false;
  XImage* im = XGetImage(d, a.root, x0, y0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                         ZPixmap);
  if (!im) return false;
  out.resize(width, height, opaque);
  const unsigned long masks[3] = {im->red_mask, im->green_mask, im->blue_mask};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned long p = XGetPixel(im, x, y);
      uint32_t rgb = 0;
      for (int c = 0; c < 3; ++c) {
        int s = low_bit(masks[c]), nb = bit_count(masks[c]);
        uint32_t v = static_cast<uint32_t>((p & masks[c]) >> s);
        v = nb >= 8 ? v >> (nb - 8) : v << (8 - nb);
        rgb |= (v & 255) << (8 * c);
      }
      out.at(x, y) = opaque | rgb;
    }
  XDestroyImage(im);
  return true;
}

}  // namespace kit::motif::testing

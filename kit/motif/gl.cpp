// kit/motif/gl.cpp: OpenGL through GLX. Each surface (a window's drawing
// area, a dialog's picture field) gets a context on the visual every shell
// was created with, current on the widget's own window; the contexts share
// their textures. A swap reads the back buffer into the surface's raster
// (glReadPixels), where the kit and the tests see it, and then shows it.
#include <GL/gl.h>

#include <algorithm>

#include "kit/detail.hpp"
#include "kit/motif/internal.hpp"

namespace kit::motif {

namespace {

struct glx_surface {
  GLXContext ctx = nullptr;
  Window window = 0;
  std::vector<uint8_t> pixels;
};

}  // namespace

Widget motif_backend::gl_widget(int32_t kind, int32_t id, int32_t dialog) {
  if (kind == target_window) {
    window_view* v = wview(id);
    return v ? v->canvas : nullptr;
  }
  if (kind == target_field) {
    // A picture field draws before its dialog is shown: the dialog's
    // widgets exist from then on, realized but not mapped.
    if (!ensure_dialog(dialog)) return nullptr;
    field_view* f = dview(dialog)->field(id);
    return f && f->type == field_picture ? f->w : nullptr;
  }
  return nullptr;
}

bool motif_backend::gl_make_current(gl_surface& s) {
  if (!live() || !vi_) return false;
  Widget w = gl_widget(s.kind, s.id, s.dialog);
  if (!w || !XtIsRealized(w)) return false;
  if (!share_) share_ = glXCreateContext(dpy(), vi_, nullptr, True);
  if (!s.native) {
    auto g = std::make_shared<glx_surface>();
    g->ctx = glXCreateContext(dpy(), vi_, share_, True);
    if (!g->ctx) return false;
    s.native = g;
  }
  auto* g = static_cast<glx_surface*>(s.native.get());
  g->window = XtWindow(w);
  return glXMakeCurrent(dpy(), g->window, g->ctx) == True;
}

void motif_backend::gl_swap(gl_surface& s) {
  auto* g = static_cast<glx_surface*>(s.native.get());
  if (!live() || !g || !s.target) return;
  if (glXGetCurrentContext() != g->ctx) glXMakeCurrent(dpy(), g->window, g->ctx);
  glFinish();
  raster& r = *s.target;
  const int32_t w = std::min(s.width, r.width), h = std::min(s.height, r.height);
  if (w > 0 && h > 0) {
    g->pixels.resize(static_cast<std::size_t>(w) * h * 4);
    // The program's own pixel-store and read-buffer settings stay as they were.
    GLint read_buffer = GL_BACK;
    glGetIntegerv(GL_READ_BUFFER, &read_buffer);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadBuffer(GL_BACK);
    // The bottom rows of the window when it is taller than the surface: GL
    // counts rows from the bottom, the surface from the top.
    Dimension ww = 0, wh = 0;
    if (Widget wd = gl_widget(s.kind, s.id, s.dialog)) XtVaGetValues(wd, XmNwidth, &ww, XmNheight, &wh, nullptr);
    const int32_t y0 = std::max(0, static_cast<int32_t>(wh) - h);
    glReadPixels(0, y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, g->pixels.data());
    glReadBuffer(static_cast<GLenum>(read_buffer));
    glPopClientAttrib();
    for (int32_t row = 0; row < h; ++row) {
      const uint8_t* src = &g->pixels[static_cast<std::size_t>(h - 1 - row) * w * 4];
      for (int32_t col = 0; col < w; ++col) {
        const uint8_t* p = src + 4 * col;
        r.at(col, row) = opaque | p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
      }
    }
  }
  glXSwapBuffers(dpy(), g->window);
  // The window shows these pixels already: no copy of the raster over them.
  if (const surface* sf = find_surface(s.kind, s.id, s.dialog)) {
    if (s.kind == target_window) {
      if (window_view* v = wview(s.id)) v->shown.serial = sf->serial;
    } else if (dialog_view* dv = dview(s.dialog)) {
      if (field_view* f = dv->field(s.id)) f->shown.serial = sf->serial;
    }
  }
}

void motif_backend::gl_release(gl_surface& s) {
  auto* g = static_cast<glx_surface*>(s.native.get());
  if (g && live()) {
    if (glXGetCurrentContext() == g->ctx) glXMakeCurrent(dpy(), None, nullptr);
    glXDestroyContext(dpy(), g->ctx);
    g->ctx = nullptr;
  }
  s.native.reset();
}

}  // namespace kit::motif

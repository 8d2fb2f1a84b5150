// kit/headless/backend.cpp: the backend without a display. Input comes from
// the active harness's script; OpenGL renders through OSMesa into memory.
#include <GL/osmesa.h>

#include <algorithm>

#include "kit/detail.hpp"
#include "kit/headless/harness.hpp"

namespace kit::headless {

namespace {

// Stands in for a display so that a scripted harness can act as the user. The kit's requests for
// input, answers and choices go to the active harness, and what it shows or starts is noted there.
// OpenGL calls draw through a surface: making it current creates or resizes its memory buffer,
// swapping copies that buffer into the target raster, and releasing lets go of the context. With
// no active harness, boxes take their default and choosers count as cancelled.
struct mesa_surface {
  OSMesaContext ctx = nullptr;
  std::vector<uint8_t> buffer;
  int32_t width = 0, height = 0;
  ~mesa_surface() {
    if (ctx) OSMesaDestroyContext(ctx);
  }
};

class headless_backend final : public backend {
 public:
  const char* name() const override { return "headless"; }

  // With block false at most one gesture is played, whatever it does. With block true gestures go
  // on until the queue size differs from `before`, and an empty script ends in script_dry.
  void pump(bool block) override {
    harness* h = harness::active();
    std::size_t before = detail::mstate().queue.size();
    // Play gestures until one of them has posted something: a gesture may
    // only change a field, or run a test step.
    while (h && h->play_one()) {
      if (detail::mstate().queue.size() != before || !block) return;
    }
    if (block) throw script_dry("the kit waits for input and the script has no gesture left");
  }

  std::vector<monitor_rect> monitors() override {
    harness* h = harness::active();
    return h && !h->monitors.empty() ? h->monitors : std::vector<monitor_rect>{{0, 0, 1920, 1080}};
  }

  // Compares with the last title only, so A, B, A is kept as three entries.
  void window_updated(int32_t handle) override {
    harness* h = harness::active();
    const window_model* w = detail::window(handle);
    if (h && w && handle == main_window && (h->main_titles.empty() || h->main_titles.back() != w->title))
      h->main_titles.push_back(w->title);
  }

  // The editor shows any file; the script closes its window.
  bool edit_file(int32_t, std::string_view) override { return true; }

  void help_file(std::string_view file) override {
    if (harness* h = harness::active()) h->help_files.emplace_back(file);
  }

  void timer_set(int32_t id, int32_t period_ms, bool) override {
    if (harness* h = harness::active(); h && period_ms > 0) h->timers_started.push_back(id);
  }

  int32_t message_box(const message_box_request& r) override {
    harness* h = harness::active();
    return h ? h->next_box_answer(r.default_button) : r.default_button;
  }
  bool select_file(const file_request&, std::string& name) override {
    harness* h = harness::active();
    return h && h->next_file(name);
  }
  bool select_dir(std::string_view, std::string& directory) override {
    harness* h = harness::active();
    return h && h->next_dir(directory);
  }
  bool select_colour(int32_t& colour) override {
    harness* h = harness::active();
    return h && h->next_colour(colour);
  }

  // Runs before each drawing: it builds the context on first use, then binds the buffer again,
  // since a resize may have moved the bytes OSMesa draws into.
  bool gl_make_current(gl_surface& s) override {
    if (!s.native) {
      auto m = std::make_shared<mesa_surface>();
      m->ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
      if (!m->ctx) return false;
      s.native = m;
    }
    auto* m = static_cast<mesa_surface*>(s.native.get());
    if (m->width != s.width || m->height != s.height) {
      m->width = s.width;
      m->height = s.height;
      m->buffer.assign(static_cast<std::size_t>(s.width) * s.height * 4, 0);
    }
    return OSMesaMakeCurrent(m->ctx, m->buffer.data(), GL_UNSIGNED_BYTE, m->width, m->height) == GL_TRUE;
  }

  // glFinish acts on the current context, so this surface must still be current when its pixels
  // are copied.
  void gl_swap(gl_surface& s) override {
    auto* m = static_cast<mesa_surface*>(s.native.get());
    if (!m || !s.target) return;
    glFinish();
    raster& r = *s.target;
    int32_t w = std::min(m->width, r.width), h = std::min(m->height, r.height);
    // OSMesa's first row is the bottom one.
    for (int32_t row = 0; row < h; ++row) {
      // With a height of 600, raster row 0 comes from buffer row 599.
      const uint8_t* src = &m->buffer[static_cast<std::size_t>(m->height - 1 - row) * m->width * 4];
      for (int32_t col = 0; col < w; ++col) {
        const uint8_t* p = src + 4 * col;
        r.at(col, row) = opaque | p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
      }
    }
  }

  // Unbinds the context first if it is current, so that OSMesa is not left on a buffer about to be
  // freed.
  void gl_release(gl_surface& s) override {
    if (s.native && OSMesaGetCurrentContext() == static_cast<mesa_surface*>(s.native.get())->ctx)
      OSMesaMakeCurrent(nullptr, nullptr, GL_UNSIGNED_BYTE, 0, 0);
    s.native.reset();
  }
};

}  // namespace

std::unique_ptr<backend> make_backend() { return std::make_unique<headless_backend>(); }

}  // namespace kit::headless

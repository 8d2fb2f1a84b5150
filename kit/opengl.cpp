// kit/opengl.cpp: GL surfaces over windows and picture fields; the contexts
// themselves belong to the backend.
#include <algorithm>
#include <map>
#include <tuple>

#include "kit/codes.hpp"
#include "kit/detail.hpp"
#include "kit/opengl.hpp"

namespace kit {

namespace {

using key = std::tuple<int32_t, int32_t, int32_t>;  // kind, id, dialog

// Map elements keep their address while others are added or erased, so `current` can point
// straight at a mapped surface; it has to be nulled when that surface is erased. Windows use 0 for
// the dialog part of the key.
struct gl_registry {
  std::map<key, gl_surface> surfaces;
  gl_surface* current = nullptr;
};

gl_registry& gl() {
  static gl_registry r;
  return r;
}

}  // namespace

namespace detail {

// For target_field the id is ignored and each surface of the dialog goes: with fields 5 and 9 of
// dialog 100 selected earlier, one call with dialog 100 releases both. Other kinds match on kind
// and id.
void release_gl_of(int32_t kind, int32_t id, int32_t dialog) {
  gl_registry& g = gl();
  for (auto it = g.surfaces.begin(); it != g.surfaces.end();) {
    auto [k, i, d] = it->first;
    bool match = kind == target_field ? (k == target_field && d == dialog) : (k == kind && i == id);
    if (match) {
      if (g.current == &it->second) g.current = nullptr;
      // The backend gets the surface while it is still in the map; erase then destroys it and
      // gives the next valid iterator.
      be().gl_release(it->second);
      it = g.surfaces.erase(it);
    } else {
      ++it;
    }
  }
}

bool current_gl_size(int32_t& width, int32_t& height) {
  const gl_surface* s = gl().current;
  if (!s) return false;
  width = s->width;
  height = s->height;
  return true;
}

void resize_gl_of_window(int32_t handle) {
  gl_registry& g = gl();
  auto it = g.surfaces.find(key{target_window, handle, 0});
  surface* s = target_surface(target_window, handle, 0);
  if (it == g.surfaces.end() || !s) return;
  gl_surface& gs = it->second;
  // The clamp to 1 matches the one used when storing, so a window of 0 x 0 pixels compares equal
  // to its stored 1 x 1.
  if (gs.width == std::max(1, s->pixels.width) && gs.height == std::max(1, s->pixels.height)) return;
  gs.width = std::max(1, s->pixels.width);
  gs.height = std::max(1, s->pixels.height);
  gs.target = &s->pixels;
  // Only the current surface is bound again at once; if that fails, none is current.
  if (g.current == &gs && !be().gl_make_current(gs)) g.current = nullptr;
}

void reset_gl() {
  gl_registry& g = gl();
  for (auto& [k, s] : g.surfaces) be().gl_release(s);
  g.surfaces.clear();
  g.current = nullptr;
}

}  // namespace detail

void WglSelect(int32_t kind, int32_t id, int32_t option, int32_t) {
  (void)option;  // every surface is drawn through an off-screen buffer
  gl_registry& g = gl();
  if (kind == 0) {
    if (g.current) {
      detail::be().gl_release(*g.current);
      for (auto it = g.surfaces.begin(); it != g.surfaces.end(); ++it)
        if (&it->second == g.current) {
          g.surfaces.erase(it);
          break;
        }
    }
    g.current = nullptr;
    return;
  }
  int32_t dialog = kind == target_field ? detail::mstate().current_dialog : 0;
  surface* s = detail::target_surface(kind, id, dialog);
  if (!s || (kind != target_window && kind != target_field)) {
    detail::fail(kind == target_field ? detail::err_no_field : detail::err_no_window);
    return;
  }
  // Selecting the same target again reuses its entry and refreshes the size and raster below.
  gl_surface& gs = g.surfaces[key{kind, id, dialog}];
  gs.kind = kind;
  gs.id = id;
  gs.dialog = dialog;
  gs.width = std::max(1, s->pixels.width);
  gs.height = std::max(1, s->pixels.height);
  gs.target = &s->pixels;
  // On failure nothing stays current, not even the surface selected before, while the new entry
  // remains in the map.
  if (!detail::be().gl_make_current(gs)) {
    detail::fail(detail::err_bad_argument);
    g.current = nullptr;
    return;
  }
  g.current = &gs;
}

void WglSwapBuffers() {
  gl_registry& g = gl();
  if (!g.current) return;
  gl_surface& gs = *g.current;
  // The target may have been resized or replaced since the select.
  surface* s = detail::target_surface(gs.kind, gs.id, gs.dialog);
  // A target that is gone raises no error: the swap is skipped and the selection stays.
  if (!s) return;
  gs.target = &s->pixels;
  ++s->serial;
  detail::be().gl_swap(gs);
  detail::be().surface_drawn(gs.kind, gs.id, gs.dialog);
}

void WglShow(int32_t method) {
  if (!gl().current) {
    detail::fail(detail::err_no_window);
    return;
  }
  detail::render_model3d_gl(method);
}

}  // namespace kit

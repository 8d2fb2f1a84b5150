// kit/dialog_layout.cpp: the resize rule. The stretch field takes up the
// change of size; fields right of it move with the right edge, fields below
// it with the bottom edge, and a field inside a box (a label in a group box)
// goes by the box.
#include "kit/dialog_layout.hpp"

#include <algorithm>

#include "kit/detail.hpp"

namespace kit {

namespace {

struct box {
  int32_t l, t, r, b;
};

box box_of(const res_field& f) { return {f.x, f.y, f.x + f.width, f.y + f.height}; }

bool contains(const box& outer, const box& inner) {
  return outer.l <= inner.l && outer.t <= inner.t && outer.r >= inner.r && outer.b >= inner.b;
}

}  // namespace

std::vector<field_rect> resized_field_rects(const res_dialog& d, int32_t dw, int32_t dh) {
  std::vector<field_rect> out;
  out.reserve(d.fields.size());
  for (const res_field& f : d.fields) out.push_back({f.x, f.y, f.width, f.height});
  const res_field* s = d.stretch_field ? find_field(d, d.stretch_field) : nullptr;
  if (!s) return out;
  const box sb = box_of(*s);
  const bool follow_edges = (d.resize_options & 2) != 0;
  for (std::size_t i = 0; i < d.fields.size(); ++i) {
    const res_field& f = d.fields[i];
    field_rect& r = out[i];
    if (&f == s) {
      r.width += dw;
      r.height += dh;
      continue;
    }
    // The largest other field around this one that does not hold the
    // stretch field decides for it.
    box fb = box_of(f), rb = fb;
    for (const res_field& g : d.fields) {
      if (&g == &f) continue;
      box gb = box_of(g);
      if (contains(gb, rb) && !contains(gb, sb)) rb = gb;
    }
    if (rb.l >= sb.r) {
      r.x += dw;
    } else if (follow_edges && rb.r == sb.r) {
      if (fb.l != sb.l) r.x += dw;
      else r.width += dw;
    }
    if (rb.t >= sb.b) {
      r.y += dh;
    } else if (follow_edges && rb.b == sb.b) {
      if (fb.t != sb.t) r.y += dh;
      else r.height += dh;
    }
  }
  return out;
}

std::vector<field_rect> field_rects_px(const res_dialog& d, int32_t width, int32_t height) {
  using detail::du_to_px_x;
  using detail::du_to_px_y;
  // Pixels back to dialog units for the rule, and its rectangles to pixels.
  const int32_t dw = (width - du_to_px_x(d.width)) * 2 / 3;
  const int32_t dh = (height - du_to_px_y(d.height)) * 8 / 13;
  std::vector<field_rect> r = resized_field_rects(d, dw, dh);
  for (field_rect& f : r)
    f = {du_to_px_x(f.x), du_to_px_y(f.y), std::max(1, du_to_px_x(f.width)), std::max(1, du_to_px_y(f.height))};
  return r;
}

}  // namespace kit

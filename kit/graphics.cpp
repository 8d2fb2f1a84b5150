// kit/graphics.cpp: 2D drawing into rasters in user units (y upwards), and
// the bitmaps.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/detail.hpp"
#include "kit/glyphs.hpp"
#include "kit/graphics.hpp"
#include "kit/image_files.hpp"

namespace kit {

using detail::fail;
using detail::mstate;

namespace detail {

// The drawing state keeps a kind and numbers rather than a pointer, and each drawing call looks
// the surface up again here, so a target destroyed in between gives null instead of a dangling
// pointer. dialog_id counts for target_field only.
surface* target_surface(int32_t kind, int32_t id, int32_t dialog_id) {
  kit_state& s = mstate();
  switch (kind) {
    case target_window: {
      window_model* w = window(id);
      return w ? &w->canvas : nullptr;
    }
    case target_bitmap: {
      auto it = s.bitmaps.find(id);
      return it != s.bitmaps.end() ? &it->second.s : nullptr;
    }
    case target_field: {
      dialog_model* d = dialog(dialog_id);
      if (!d) return nullptr;
      // Id 0 stands for the dialog's own canvas rather than one of its fields.
      if (id == 0) return &d->canvas;
      field_model* f = d->field(id);
      return f && f->picture ? f->picture.get() : nullptr;
    }
    default: return nullptr;
  }
}

surface* current_surface() {
  const draw_state& d = mstate().draw;
  return target_surface(d.kind, d.id, d.dialog);
}

namespace {

struct area_px {
  float left, top, right, bottom;
};

// The area is kept as fractions of the raster with y upwards, so the pixel top comes from ay2. On
// a raster 100 high, ay1 = 0.25 and ay2 = 1 give top 0 and bottom 75.
area_px area_of(const surface& s) {
  const units_map& u = s.units;
  float w = static_cast<float>(s.pixels.width), h = static_cast<float>(s.pixels.height);
  return {u.ax1 * w, (1.0f - u.ay2) * h, u.ax2 * w, (1.0f - u.ay1) * h};
}

}  // namespace

// Linear map with y turned over: y2 lies at the top of the area. With units 0 to 10 both ways over
// a whole 200 by 100 raster, (5, 2) lands at (100, 80). Reversed units mirror the axis, an empty
// unit range puts everything on the left or top edge instead of dividing by zero, and the result
// is not clamped to the raster.
void units_to_pixels(const surface& s, float gx, float gy, float& px, float& py) {
  const units_map& u = s.units;
  area_px a = area_of(s);
  float dx = u.x2 - u.x1, dy = u.y2 - u.y1;
  px = a.left + (dx != 0.0f ? (gx - u.x1) / dx : 0.0f) * (a.right - a.left);
  py = a.top + (dy != 0.0f ? (u.y2 - gy) / dy : 0.0f) * (a.bottom - a.top);
}

void pixels_to_units(const surface& s, int32_t px, int32_t py, float& gx, float& gy) {
  const units_map& u = s.units;
  area_px a = area_of(s);
  float w = a.right - a.left, h = a.bottom - a.top;
  // The pixel's centre stands for the pixel.
  float fx = (static_cast<float>(px) + 0.5f - a.left) / (w != 0.0f ? w : 1.0f);
  // With units 0 to 10 over 100 rows, row 0 gives y = 10 - 0.5 / 100 * 10 = 9.95, not 10. A pixel
  // outside the area gives units outside their range.
  float fy = (static_cast<float>(py) + 0.5f - a.top) / (h != 0.0f ? h : 1.0f);
  gx = u.x1 + fx * (u.x2 - u.x1);
  gy = u.y2 - fy * (u.y2 - u.y1);
}

void reset_graphics() {
  kit_state& s = mstate();
  s.bitmaps.clear();
  // Handles count from 1, which leaves 0 free for "no bitmap", as WBitmapCreate returns on
  // failure.
  s.next_bitmap = 1;
  s.draw = draw_state{};
}

}  // namespace detail

const surface* find_surface(int32_t kind, int32_t id, int32_t dialog) {
  return detail::target_surface(kind, id, dialog);
}

namespace {

// A pixel index from a coordinate, clamped in floating point first: a far
// away or non-finite coordinate must not overflow the conversion.
int32_t to_index(float v, int32_t lo, int32_t hi) {
  // Only NaN differs from itself. std::clamp would pass it on and its conversion to an integer is
  // undefined, so it goes to lo.
  if (!(v == v)) return lo;
  // The conversion cuts towards zero, so callers that want a pixel index floor or ceil first.
  return static_cast<int32_t>(std::clamp(v, static_cast<float>(lo), static_cast<float>(hi)));
}

bool finite(float a, float b) { return std::isfinite(a) && std::isfinite(b); }

// Indices outside the raster are dropped here, so callers may pass them. The modes combine the 24
// colour bits only, and the opaque bits are put back last whatever the mode did.
void plot(raster& r, int32_t col, int32_t row, int32_t colour, int32_t mode) {
  if (!r.inside(col, row)) return;
  uint32_t& p = r.at(col, row);
  uint32_t c = static_cast<uint32_t>(colour) & 0x00FFFFFFu;
  switch (mode) {
    case plot_or: p |= c; break;
    case plot_and: p = (p & 0xFF000000u) | ((p & c) & 0x00FFFFFFu); break;
    // Drawing the same dot twice restores the colour: FFFFFF with 0000FF gives FFFF00, and once
    // more gives FFFFFF.
    case plot_xor: p ^= c; break;
    default: p = opaque | c; break;
  }
  p |= opaque;
}

// What one drawing call needs, copied from the drawing state, so that a caller can change colour
// or mode for itself (IGrAreaClear does) without touching the settings. The surface is borrowed,
// not owned.
struct pen {
  surface* s;
  int32_t colour;
  int32_t mode;
  void dot(int32_t c, int32_t r) const { plot(s->pixels, c, r, colour, mode); }
};

bool current_pen(pen& p) {
  surface* s = detail::current_surface();
  if (!s) {
    fail(detail::err_no_window);
    return false;
  }
  p = {s, mstate().draw.colour, mstate().draw.plot};
  // Counted before anything is drawn, so a call raises the serial even when all its pixels fall
  // outside the raster.
  ++s->serial;
  return true;
}

void to_px(const surface& s, float gx, float gy, float& px, float& py) { detail::units_to_pixels(s, gx, gy, px, py); }

// Clips the segment to the raster, so a far-away end costs nothing, then
// steps through the pixels.
void line_px(const pen& p, float x0, float y0, float x1, float y1) {
  const raster& r = p.s->pixels;
  // An empty raster has to stop here too: the limits 0 and width - 1 would be in the wrong order
  // for the clamp in to_index.
  if (!finite(x0, y0) || !finite(x1, y1) || r.width < 1 || r.height < 1) return;
  float ax = x0, ay = y0, bx = x1, by = y1;
  if (!detail::clip_segment(ax, ay, bx, by, static_cast<float>(r.width), static_cast<float>(r.height))) return;
  // A clipped end may lie exactly on the right or bottom edge, where floor gives the width or
  // height itself; the clamp brings it back to the last pixel.
  int32_t c0 = to_index(std::floor(ax), 0, r.width - 1);
  int32_t r0 = to_index(std::floor(ay), 0, r.height - 1);
  int32_t c1 = to_index(std::floor(bx), 0, r.width - 1);
  int32_t r1 = to_index(std::floor(by), 0, r.height - 1);
  int32_t sx = c0 < c1 ? 1 : -1, sy = r0 < r1 ? 1 : -1;
  // Bresenham's error term, with ey kept negative so one loop serves all directions. From (0,0) to
  // (4,2), ex = 4, ey = -2 and err = 2, and the dots are (0,0), (1,1), (2,1), (3,2), (4,2).
  int32_t ex = std::abs(c1 - c0), ey = -std::abs(r1 - r0), err = ex + ey;
  for (;;) {
    p.dot(c0, r0);
    // Tested after the dot, so both ends are drawn and a line within one pixel still shows.
    if (c0 == c1 && r0 == r1) break;
    // Taken once for both tests: the column step changes err, and the row test must not see that
    // change.
    int32_t e2 = 2 * err;
    if (e2 >= ey) {
      err += ey;
      c0 += sx;
    }
    if (e2 <= ex) {
      err += ex;
      r0 += sy;
    }
  }
}

}  // namespace

// Liang-Barsky: the parameter range of the segment inside each of the four
// half-planes, narrowed in turn. In double: with one end far away, a float
// parameter would misplace the cut by whole pixels.
bool detail::clip_segment(float& x0, float& y0, float& x1, float& y1, float width, float height) {
  double t0 = 0.0, t1 = 1.0, dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
  // Keeps the t for which t * d <= q. A negative d means the segment enters the half-plane and
  // raises t0; a positive d means it leaves and lowers t1.
  auto clip = [&](double q, double d) {
    // Parallel to this edge: the segment is wholly inside or wholly outside, and q / d would
    // divide by zero.
    if (d == 0.0) return q >= 0.0;
    double t = q / d;
    if (d < 0.0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  // From (-50,10) to (150,10) on a width of 100, the left edge gives t0 = 50 / 200 = 0.25 and the
  // right edge t1 = 150 / 200 = 0.75, so the ends become x = 0 and x = 100. When nothing is left,
  // the caller's coordinates stay as they were.
  if (!clip(x0, -dx) || !clip(static_cast<double>(width) - x0, dx) || !clip(y0, -dy) ||
      !clip(static_cast<double>(height) - y0, dy))
    return false;
  // Both ends are worked out from the original start point, so all four values are needed before
  // x0 and y0 are overwritten.
  double ax = x0 + t0 * dx, ay = y0 + t0 * dy, bx = x0 + t1 * dx, by = y0 + t1 * dy;
  x0 = static_cast<float>(ax);
  y0 = static_cast<float>(ay);
  x1 = static_cast<float>(bx);
  y1 = static_cast<float>(by);
  return true;
}

// Takes pixel coordinates on the surface given, whatever target, colour and plot mode are
// selected. It does not raise the surface's serial, as current_pen does.
void detail::draw_segment(surface& s, float x0, float y0, float x1, float y1, int32_t colour) {
  line_px(pen{&s, colour, plot_normal}, x0, y0, x1, y1);
}

namespace {

void line_units(const pen& p, float x1, float y1, float x2, float y2) {
  float a, b, c, d;
  to_px(*p.s, x1, y1, a, b);
  to_px(*p.s, x2, y2, c, d);
  line_px(p, a, b, c, d);
}

// Pixel span covered by a coordinate range: at least one pixel, so a
// rectangle thinner than a pixel still shows.
void span(float lo, float hi, int32_t limit, int32_t& i0, int32_t& i1) {
  if (!finite(lo, hi)) {
    i0 = 0;
    i1 = -1;
    return;
  }
  if (hi < lo) std::swap(lo, hi);
  // The upper end is exclusive: 2.0 to 5.0 covers pixels 2 to 4, not 5. For 3.0 to 3.0, fhi comes
  // out as 2 and is lifted to 3, which gives the one pixel.
  float flo = std::floor(lo), fhi = std::ceil(hi) - 1.0f;
  if (fhi < flo) fhi = flo;
  // The limits lie one pixel outside the raster on either side, so an edge that is off the raster
  // stays off and is dropped by plot rather than drawn along the border.
  i0 = to_index(flo, -1, limit);
  i1 = to_index(fhi, -1, limit);
}

// Both corners are inclusive. Cutting the box to the raster first keeps the loops short however
// large the box is.
void fill_box(const pen& p, int32_t c0, int32_t r0, int32_t c1, int32_t r1) {
  const raster& r = p.s->pixels;
  c0 = std::max(c0, 0);
  r0 = std::max(r0, 0);
  c1 = std::min(c1, r.width - 1);
  r1 = std::min(r1, r.height - 1);
  for (int32_t row = r0; row <= r1; ++row)
    for (int32_t col = c0; col <= c1; ++col) p.dot(col, row);
}

// Visits each pixel once: the sides leave out the corner rows, and a box one pixel wide or high
// skips its second side. In plot_xor a second dot would undo the first.
void outline_box(const pen& p, int32_t c0, int32_t r0, int32_t c1, int32_t r1) {
  for (int32_t c = c0; c <= c1; ++c) {
    p.dot(c, r0);
    if (r1 != r0) p.dot(c, r1);
  }
  for (int32_t r = r0 + 1; r < r1; ++r) {
    p.dot(c0, r);
    if (c1 != c0) p.dot(c1, r);
  }
}

void polyline_px(const pen& p, const std::vector<float>& xs, const std::vector<float>& ys) {
  for (std::size_t i = 1; i < xs.size(); ++i) line_px(p, xs[i - 1], ys[i - 1], xs[i], ys[i]);
}

// Even-odd scan fill of a polygon in pixel coordinates, sampled at pixel
// centres.
void fill_polygon_px(const pen& p, const std::vector<float>& xs, const std::vector<float>& ys) {
  const raster& r = p.s->pixels;
  if (xs.size() < 3) return;
  for (std::size_t i = 0; i < xs.size(); ++i)
    if (!finite(xs[i], ys[i])) return;
  float ymin = *std::min_element(ys.begin(), ys.end()), ymax = *std::max_element(ys.begin(), ys.end());
  // The last row may become -1, so a polygon wholly above the raster gets no rows instead of being
  // scanned at row 0.
  int32_t r0 = to_index(std::floor(ymin), 0, r.height - 1), r1 = to_index(std::ceil(ymax), -1, r.height - 1);
  std::vector<float> cuts;
  for (int32_t row = r0; row <= r1; ++row) {
    float yc = static_cast<float>(row) + 0.5f;
    cuts.clear();
    // j trails i and starts at the last vertex, so the closing edge is included and callers need
    // not repeat the first point.
    for (std::size_t i = 0, j = xs.size() - 1; i < xs.size(); j = i++) {
      float ya = ys[j], yb = ys[i];
      // One end counts at or above the line and the other strictly below it, so a vertex exactly
      // on the line is not counted twice where the outline passes through it. Horizontal edges
      // never qualify, which also keeps the division from being by zero.
      if ((ya <= yc && yb > yc) || (yb <= yc && ya > yc)) cuts.push_back(xs[j] + (yc - ya) / (yb - ya) * (xs[i] - xs[j]));
    }
    std::sort(cuts.begin(), cuts.end());
    for (std::size_t k = 0; k + 1 < cuts.size(); k += 2) {
      // Takes the columns whose centres lie between two cuts: 2.5 to 6.0 gives columns 2 to 5. The
      // limits let a run beside the raster come out empty rather than clamped onto a border
      // column.
      int32_t c0 = to_index(std::ceil(cuts[k] - 0.5f), 0, r.width);
      int32_t c1 = to_index(std::floor(cuts[k + 1] - 0.5f), -1, r.width - 1);
      for (int32_t c = c0; c <= c1; ++c) p.dot(c, row);
    }
  }
}

// Gives n + 1 pixel points from start through start + angle, in degrees. The horizontal and
// vertical radii are measured separately because the units may have different scales, so a circle
// in units can be an ellipse in pixels.
void ellipse_points(const surface& s, float x, float y, float radius, float start, float angle, bool closed,
                    std::vector<float>& xs, std::vector<float>& ys) {
  float cx, cy, ex, ey, fx, fy;
  to_px(s, x, y, cx, cy);
  to_px(s, x + radius, y, ex, ey);
  to_px(s, x, y + radius, fx, fy);
  float rx = std::fabs(ex - cx), ry = std::fabs(fy - cy);
  if (!finite(rx, ry) || !finite(start, angle)) rx = ry = angle = 0.0f;
  // About one step for each pixel of arc length, between 8 and 4096: a full circle of radius 50
  // pixels takes 314 steps, a quarter of it 78.
  int32_t n = to_index(std::fabs(angle) / 360.0f * 2.0f * std::numbers::pi_v<float> * std::max(rx, ry), 8, 4096);
  xs.clear();
  ys.clear();
  for (int32_t i = 0; i <= n; ++i) {
    float t = (start + angle * static_cast<float>(i) / static_cast<float>(n)) * std::numbers::pi_v<float> / 180.0f;
    xs.push_back(cx + rx * std::cos(t));
    // Rows grow downwards, so the minus makes positive angles turn counter-clockwise on the
    // raster.
    ys.push_back(cy - ry * std::sin(t));
  }
  if (closed) {
    // The sine and cosine of 360 degrees do not come out exactly as those of 0 in float; copying
    // the first point closes the outline exactly.
    xs.back() = xs.front();
    ys.back() = ys.front();
  }
}

bool filled() { return mstate().draw.fill != fill_hollow; }

}  // namespace

void IGrSelect(int32_t kind, int32_t id) {
  kit_state& s = mstate();
  // The dialog is fixed at selection time, so making another dialog current later does not move
  // the drawing target.
  int32_t dialog = kind == target_field ? s.current_dialog : 0;
  surface* t = detail::target_surface(kind, id, dialog);
  // Checked before anything is stored: a failed selection leaves the previous target in place.
  if (!t) {
    fail(kind == target_bitmap ? detail::err_no_bitmap : kind == target_field ? detail::err_no_field
                                                                             : detail::err_no_window);
    return;
  }
  s.draw.kind = kind;
  s.draw.id = id;
  s.draw.dialog = dialog;
  // Selecting a target sets its area back to the whole raster, while its user units stay as last
  // set.
  t->units.ax1 = t->units.ay1 = 0.0f;
  t->units.ax2 = t->units.ay2 = 1.0f;
}

// The units belong to the surface, so each target keeps its own. Their order is kept as given,
// since reversed units turn the axis round.
void IGrUnits(float x1, float y1, float x2, float y2) {
  surface* t = detail::current_surface();
  if (!t) {
    fail(detail::err_no_window);
    return;
  }
  t->units.x1 = x1;
  t->units.y1 = y1;
  t->units.x2 = x2;
  t->units.y2 = y2;
  t->units_set = true;
}

void IGrArea(float x1, float y1, float x2, float y2) {
  surface* t = detail::current_surface();
  if (!t) {
    fail(detail::err_no_window);
    return;
  }
  // Sorted, unlike the units: any two opposite corners describe the same area.
  t->units.ax1 = std::min(x1, x2);
  t->units.ax2 = std::max(x1, x2);
  t->units.ay1 = std::min(y1, y2);
  t->units.ay2 = std::max(y1, y2);
}

void IGrAreaClear() {
  pen p;
  if (!current_pen(p)) return;
  p.colour = mstate().draw.background;
  p.mode = plot_normal;
  float l, t, r, b;
  to_px(*p.s, p.s->units.x1, p.s->units.y2, l, t);
  to_px(*p.s, p.s->units.x2, p.s->units.y1, r, b);
  // The far edge is exclusive, hence the - 1: an area from pixel 20 to 80 clears columns 20 to 79.
  int32_t c0 = static_cast<int32_t>(std::lround(std::min(l, r))), c1 = static_cast<int32_t>(std::lround(std::max(l, r))) - 1;
  int32_t r0 = static_cast<int32_t>(std::lround(std::min(t, b))), r1 = static_cast<int32_t>(std::lround(std::max(t, b))) - 1;
  fill_box(p, c0, r0, c1, r1);
  // The list kept by WGrTextString is emptied for the whole surface, not just for the area.
  p.s->texts.clear();
}

// Kind, handle and dialog are reported as selected even when the target is gone; the sizes are
// then 0, and no error is left.
int32_t WInfoDrawable(int32_t item) {
  const draw_state& d = mstate().draw;
  const surface* s = detail::current_surface();
  switch (item) {
    case drawable_kind: return d.kind;
    case drawable_handle: return d.id;
    case drawable_dialog: return d.dialog;
    case drawable_width: return s ? s->pixels.width : 0;
    case drawable_height: return s ? s->pixels.height : 0;
    default: return 0;
  }
}

void IGrColourN(int32_t colour) { mstate().draw.colour = colour & 0x00FFFFFF; }

// Case and blanks are ignored, so "Dark" spellings aside, " R e d" still means red. An unknown
// name keeps the current colour and leaves an error.
void IGrColour(std::string_view name) {
  struct named {
    std::string_view n;
    int32_t c;
  };
  static constexpr named colours[] = {
      {"black", WRGB(0, 0, 0)},     {"white", WRGB(255, 255, 255)}, {"red", WRGB(255, 0, 0)},
      {"green", WRGB(0, 255, 0)},   {"blue", WRGB(0, 0, 255)},      {"yellow", WRGB(255, 255, 0)},
      {"cyan", WRGB(0, 255, 255)},  {"magenta", WRGB(255, 0, 255)}, {"grey", WRGB(128, 128, 128)},
      {"gray", WRGB(128, 128, 128)}, {"orange", WRGB(255, 165, 0)},
  };
  std::string low;
  for (char c : name)
    if (c != ' ') low.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  for (const named& n : colours)
    if (n.n == low) {
      mstate().draw.colour = n.c;
      return;
    }
  fail(detail::err_bad_argument);
}

void IGrPalette(int32_t index, int32_t colour) {
  // Index 0 is the background IGrAreaClear paints with; other indices are ignored without an
  // error.
  if (index == 0) mstate().draw.background = colour & 0x00FFFFFF;
}

void IGrColourModel(int32_t bits) { mstate().draw.colour_bits = bits; }

// The last two arguments are accepted and ignored. The drawing code only asks whether the pattern
// is fill_hollow, so all other accepted patterns fill solidly.
void IGrFillPattern(int32_t pattern, int32_t, int32_t) {
  if (pattern < fill_hollow || pattern > fill_solid) {
    fail(detail::err_bad_argument);
    return;
  }
  mstate().draw.fill = pattern;
}

void IGrPlotMode(int32_t mode) {
  if (mode < plot_normal || mode > plot_xor) {
    fail(detail::err_bad_argument);
    return;
  }
  mstate().draw.plot = mode;
}

// The pen position is kept in user units, so changing the units before the next IGrLineTo changes
// the pixel the line starts from.
void IGrMoveTo(float x, float y) {
  mstate().draw.pen_x = x;
  mstate().draw.pen_y = y;
}

void IGrLineTo(float x, float y) {
  pen p;
  draw_state& d = mstate().draw;
  if (current_pen(p)) line_units(p, d.pen_x, d.pen_y, x, y);
  // The pen moves even when there was no target to draw on.
  d.pen_x = x;
  d.pen_y = y;
}

void IGrJoin(float x1, float y1, float x2, float y2) {
  pen p;
  if (current_pen(p)) line_units(p, x1, y1, x2, y2);
  // Leaves the pen at the second point, so IGrLineTo can carry on from there.
  mstate().draw.pen_x = x2;
  mstate().draw.pen_y = y2;
}

void IGrPoint(float x, float y) {
  pen p;
  if (!current_pen(p)) return;
  float a, b;
  to_px(*p.s, x, y, a, b);
  if (finite(a, b)) p.dot(to_index(std::floor(a), -1, p.s->pixels.width), to_index(std::floor(b), -1, p.s->pixels.height));
}

void IGrRectangle(float x1, float y1, float x2, float y2) {
  pen p;
  if (!current_pen(p)) return;
  float a, b, c, d;
  to_px(*p.s, x1, y1, a, b);
  to_px(*p.s, x2, y2, c, d);
  int32_t c0, c1, r0, r1;
  span(a, c, p.s->pixels.width, c0, c1);
  span(b, d, p.s->pixels.height, r0, r1);
  if (filled()) fill_box(p, c0, r0, c1, r1);
  else outline_box(p, c0, r0, c1, r1);
}

void IGrCircle(float x, float y, float radius) {
  pen p;
  if (!current_pen(p)) return;
  std::vector<float> xs, ys;
  ellipse_points(*p.s, x, y, radius, 0.0f, 360.0f, true, xs, ys);
  if (filled()) {
    // The fill closes the outline by itself, so the repeated last point is taken off.
    xs.pop_back();
    ys.pop_back();
    fill_polygon_px(p, xs, ys);
  } else {
    polyline_px(p, xs, ys);
  }
}

// Drawn as an open line whatever the fill pattern; a negative angle sweeps clockwise.
void IGrArc(float x, float y, float radius, float start, float angle) {
  pen p;
  if (!current_pen(p)) return;
  std::vector<float> xs, ys;
  ellipse_points(*p.s, x, y, radius, start, angle, false, xs, ys);
  polyline_px(p, xs, ys);
}

void IGrPolygon(std::span<const float> x, std::span<const float> y) {
  pen p;
  if (!current_pen(p)) return;
  // Surplus values in the longer span are ignored.
  std::size_t n = std::min(x.size(), y.size());
  std::vector<float> xs(n), ys(n);
  for (std::size_t i = 0; i < n; ++i) to_px(*p.s, x[i], y[i], xs[i], ys[i]);
  if (filled()) {
    fill_polygon_px(p, xs, ys);
  } else if (n > 1) {
    // Unlike the fill, the polyline needs the first point again to draw the closing side.
    xs.push_back(xs.front());
    ys.push_back(ys.front());
    polyline_px(p, xs, ys);
  }
}

void WGrTextFont(int32_t font, float width, float height) {
  draw_state& d = mstate().draw;
  d.font = font;
  d.text_width = width;
  d.text_height = height;
}

void WGrTextOrientation(int32_t alignment, float angle) {
  mstate().draw.text_align = alignment;
  mstate().draw.text_angle = angle;
}

namespace {

// Draws a text with the kit's bitmap font. The character cell is the size
// WGrTextFont asks (fractions of the area), never smaller than the font's
// own pixels so that small texts stay legible; (x, y) is the start (centre,
// end) of the baseline and the text turns counter-clockwise by the angle.
// Each pixel of the rotated box is mapped back into the text and takes the
// glyph's bit there.
void raster_text(const pen& p, float x, float y, std::string_view text) {
  using detail::glyph_cap_rows;
  using detail::glyph_columns;
  using detail::glyph_rows;
  const draw_state& d = mstate().draw;
  const raster& r = p.s->pixels;
  if (text.empty() || r.width < 1 || r.height < 1) return;
  const detail::area_px a = detail::area_of(*p.s);
  // A text_width of 0.05 on an area 400 pixels wide gives cells of 20 pixels; anything below 6
  // becomes 6.
  float cw = std::max(static_cast<float>(glyph_columns + 1), d.text_width * (a.right - a.left));
  float ch = std::max(static_cast<float>(glyph_cap_rows), d.text_height * (a.bottom - a.top));
  if (!finite(cw, ch) || !finite(d.text_angle, 0.0f)) return;
  // A character as high as the whole raster is as far as a text needs to go.
  cw = std::min(cw, static_cast<float>(std::max(r.width, r.height)));
  ch = std::min(ch, static_cast<float>(std::max(r.width, r.height)));
  float ox, oy;
  to_px(*p.s, x, y, ox, oy);
  if (!finite(ox, oy)) return;
  const float length = cw * static_cast<float>(text.size());
  // u runs along the baseline from the anchor point and v upwards from it; u0 is where the text
  // starts. Alignment 1 centres, 2 ends at the anchor, and other values start there.
  const float u0 = d.text_align == 1 ? -0.5f * length : d.text_align == 2 ? -length : 0.0f;
  // The bottom of the descenders, below the baseline: a ch of 14 gives -14 * 2 / 7 = -4.
  const float v0 = -ch * static_cast<float>(glyph_rows - glyph_cap_rows) / glyph_cap_rows;
  const float t = d.text_angle * std::numbers::pi_v<float> / 180.0f, c = std::cos(t), sn = std::sin(t);
  // The pixel box around the turned text, clipped to the raster.
  float xmin = ox, xmax = ox, ymin = oy, ymax = oy;
  for (float u : {u0, u0 + length})
    for (float v : {v0, ch}) {
      const float px = ox + u * c - v * sn, py = oy - u * sn - v * c;
      xmin = std::min(xmin, px), xmax = std::max(xmax, px), ymin = std::min(ymin, py), ymax = std::max(ymax, py);
    }
  const int32_t c0 = to_index(std::floor(xmin), 0, r.width - 1), c1 = to_index(std::ceil(xmax), -1, r.width - 1);
  const int32_t r0 = to_index(std::floor(ymin), 0, r.height - 1), r1 = to_index(std::ceil(ymax), -1, r.height - 1);
  for (int32_t row = r0; row <= r1; ++row)
    for (int32_t col = c0; col <= c1; ++col) {
      const float dx = static_cast<float>(col) + 0.5f - ox, dy = static_cast<float>(row) + 0.5f - oy;
      // The inverse of the rotation used for the corners above, with u now counted from the start
      // of the text.
      const float u = dx * c - dy * sn - u0, v = -dx * sn - dy * c;
      if (u < 0.0f || u >= length || v < v0 || v >= ch) continue;
      const auto k = static_cast<std::size_t>(u / cw);
      // Rounding in the division can reach text.size() for a u just below the length.
      if (k >= text.size()) continue;
      // The cell is split into six columns, the last being the gap skipped below. With cw = 12, u
      // = 31 falls in character 2, column (31 - 24) / 12 * 6 = 3.
      const int32_t gc = static_cast<int32_t>((u - static_cast<float>(k) * cw) / cw * (glyph_columns + 1));
      // Rows count down from the cap height: with ch = 14, v = 13 gives row 0 and v = -3 gives row
      // 8, the last descender row.
      const int32_t gr = static_cast<int32_t>((ch - v) / ch * glyph_cap_rows);
      if (gc >= glyph_columns || gr < 0 || gr >= glyph_rows) continue;
      if (detail::glyph(text[k])[gr] >> (glyph_columns - 1 - gc) & 1) p.dot(col, row);
    }
}

}  // namespace

// The text is recorded in user units before it is drawn, so an empty text or one that falls off
// the raster is kept as well.
void WGrTextString(float x, float y, std::string_view text) {
  pen p;
  if (!current_pen(p)) return;
  // Kept as text too, for the tests and for a vector hardcopy.
  p.s->texts.push_back({x, y, std::string(text), p.colour});
  raster_text(p, x, y, text);
}

namespace {

// Nearest-neighbour copy of a raster into a pixel box of a surface.
void blit(const raster& from, raster& to, int32_t left, int32_t top, int32_t w, int32_t h) {
  if (from.width < 1 || from.height < 1 || w < 1 || h < 1) return;
  for (int32_t r = 0; r < h; ++r) {
    int32_t tr = top + r;
    if (tr < 0 || tr >= to.height) continue;
    // Multiplied in 64 bits so that large rasters cannot overflow. Four source rows into eight
    // give 0, 0, 1, 1, 2, 2, 3, 3.
    int32_t sr = static_cast<int32_t>(static_cast<int64_t>(r) * from.height / h);
    for (int32_t c = 0; c < w; ++c) {
      int32_t tc = left + c;
      // Skipped columns still count in c, so a picture cut at the left edge is neither shifted nor
      // rescaled.
      if (tc < 0 || tc >= to.width) continue;
      int32_t sc = static_cast<int32_t>(static_cast<int64_t>(c) * from.width / w);
      // Replaces the pixel whatever the plot mode, and the source's top byte is ignored.
      to.at(tc, tr) = opaque | (from.at(sc, sr) & 0x00FFFFFFu);
    }
  }
}

void area_box(const surface& s, int32_t& left, int32_t& top, int32_t& w, int32_t& h) {
  const units_map& u = s.units;
  float W = static_cast<float>(s.pixels.width), H = static_cast<float>(s.pixels.height);
  left = static_cast<int32_t>(std::lround(u.ax1 * W));
  top = static_cast<int32_t>(std::lround((1.0f - u.ay2) * H));
  // The edges are rounded, not the width, so neighbouring areas meet without a gap: halves of 101
  // pixels get 51 and 50.
  w = static_cast<int32_t>(std::lround(u.ax2 * W)) - left;
  h = static_cast<int32_t>(std::lround((1.0f - u.ay1) * H)) - top;
}

bitmap_model* bitmap(int32_t handle) {
  auto it = mstate().bitmaps.find(handle);
  if (it == mstate().bitmaps.end()) {
    fail(detail::err_no_bitmap);
    return nullptr;
  }
  return &it->second;
}

}  // namespace

void IGrLoadImage(std::string_view file) {
  surface* s = detail::current_surface();
  if (!s) {
    fail(detail::err_no_window);
    return;
  }
  raster pic;
  std::string why;
  // Read into a raster of its own first, so a file that cannot be read leaves the surface
  // untouched.
  if (!read_picture(file, pic, why)) {
    fail(detail::err_file);
    return;
  }
  int32_t l, t, w, h;
  area_box(*s, l, t, w, h);
  blit(pic, s->pixels, l, t, w, h);
  ++s->serial;
}

void WBitmapCreate(int32_t& handle, int32_t width, int32_t height) {
  if (!raster_size_ok(width, height)) {
    fail(detail::err_bad_argument);
    handle = 0;
    return;
  }
  kit_state& s = mstate();
  // Handles are not reused after WBitmapDestroy; the count starts again only in reset_graphics.
  handle = s.next_bitmap++;
  s.bitmaps[handle].s.pixels.resize(width, height, opaque | 0xFFFFFFu);
}

void WBitmapDestroy(int32_t handle) {
  kit_state& s = mstate();
  auto it = s.bitmaps.find(handle);
  if (it == s.bitmaps.end()) return;  // 0 or already gone: nothing to free
  s.bitmaps.erase(it);
  // Drawing goes back to the main window when the selected bitmap is the one destroyed, so the
  // selection does not keep a dead handle.
  if (s.draw.kind == target_bitmap && s.draw.id == handle) {
    s.draw.kind = target_window;
    s.draw.id = main_window;
  }
}

void WBitmapPut(int32_t handle, int32_t place, int32_t mode) {
  bitmap_model* b = bitmap(handle);
  surface* s = detail::current_surface();
  if (!b) return;
  if (!s) {
    fail(detail::err_no_window);
    return;
  }
  (void)place;  // the area's top left corner is the only place
  int32_t l, t, w, h;
  area_box(*s, l, t, w, h);
  const raster& from = b->s.pixels;
  ++s->serial;
  // Mode 1 stretches the bitmap to the area. Otherwise it keeps its size and may run past the
  // area, cut only by the raster.
  if (mode == 1) blit(from, s->pixels, l, t, w, h);
  else blit(from, s->pixels, l, t, from.width, from.height);
}

// Copies from the span into the bitmap; WBitmapPutData goes the other way. When the sizes differ
// the shorter one decides, and the remaining pixels keep their colours.
void WBitmapGetData(int32_t handle, std::span<const int32_t> colours) {
  bitmap_model* b = bitmap(handle);
  if (!b) return;
  std::vector<uint32_t>& px = b->s.pixels.pixels;
  std::size_t n = std::min(px.size(), colours.size());
  for (std::size_t i = 0; i < n; ++i) px[i] = opaque | (static_cast<uint32_t>(colours[i]) & 0x00FFFFFFu);
}

void WBitmapPutData(int32_t handle, std::span<int32_t> colours) {
  bitmap_model* b = bitmap(handle);
  if (!b) return;
  const std::vector<uint32_t>& px = b->s.pixels.pixels;
  std::size_t n = std::min(px.size(), colours.size());
  for (std::size_t i = 0; i < n; ++i) colours[i] = rgb_of(px[i]);
}

void WBitmapResize(int32_t handle, int32_t width, int32_t height) {
  bitmap_model* b = bitmap(handle);
  if (!b) return;
  // Checked before the pixels are moved out, so a refused size leaves the bitmap whole.
  if (!raster_size_ok(width, height)) {
    fail(detail::err_bad_argument);
    return;
  }
  // The old pixels are moved aside because they are the source for stretching the picture to the
  // new size.
  raster old = std::move(b->s.pixels);
  b->s.pixels.resize(width, height, opaque | 0xFFFFFFu);
  blit(old, b->s.pixels, 0, 0, width, height);
}

void WBitmapSave(int32_t handle, std::string_view file, std::string* why) {
  std::string reason;
  bitmap_model* b = bitmap(handle);
  if (!b) reason = "no picture to save";
  else if (!write_picture(file, b->s.pixels, reason)) fail(detail::err_file);
  // Empty after a successful save, so the caller can test the text alone; why may be null.
  if (why) *why = reason;
}

void WBitmapLoad(int32_t& handle, std::string_view file, int32_t option) {
  raster pic;
  std::string why;
  if (!read_picture(file, pic, why)) {
    fail(detail::err_file);
    return;
  }
  // Here handle is an input: the bitmap keeps its size and the picture is stretched to it.
  // Otherwise handle is an output, and the new bitmap takes the picture's size.
  if (option == bitmap_load_into) {
    bitmap_model* b = bitmap(handle);
    if (!b) return;
    raster& r = b->s.pixels;
    blit(pic, r, 0, 0, r.width, r.height);
    return;
  }
  kit_state& s = mstate();
  handle = s.next_bitmap++;
  s.bitmaps[handle].s.pixels = std::move(pic);
}

}  // namespace kit

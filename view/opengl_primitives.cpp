// view/opengl_primitives.cpp: marker styles and the immediate-mode shapes.
#include "view/opengl_primitives.hpp"

#include <GL/gl.h>

#include <cmath>

#include "kit/codes.hpp"
#include "kit/opengl.hpp"
#include "kit/windows.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

// Each component maps 0 to 0.0 and 255 to 1.0, so 128 becomes about 0.502. Nothing is clamped: a
// component outside 0..255 gives a fraction outside 0..1.
std::array<float, 4> peaktype::peakgetoglcolor() const {
  return {static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f, static_cast<float>(blue) / 255.0f,
          static_cast<float>(alpha) / 255.0f};
}

void peaktype::peakcreatefromfreeformat(std::string_view text) {
  // A damaged setting must not leave a half-read style: take all five or none.
  int32_t v[5] = {red, green, blue, alpha, style};
  // The values are parsed into the copy v, so returning here leaves every member as it was.
  if (vorx::read_list(text, {v[0], v[1], v[2], v[3], v[4]}) != vorx::read_ok) return;
  red = v[0];
  green = v[1];
  blue = v[2];
  alpha = v[3];
  style = v[4];
}

std::string peaktype::peakgetfreeformat() const {
  // The widths make 30 columns. Values of at most five characters keep a blank between neighbours,
  // which peakcreatefromfreeformat needs to tell the numbers apart.
  return std::string(vorx::trim_right(vorx::fmt("(5i6)", {red, green, blue, alpha, style})));
}

namespace {

struct pt {
  float x, y;
};

// Angles in double, sines and cosines of their single-precision values.
pt ngon_point(int32_t k, int32_t n) {
  // With the sine as x and the cosine as y, point 0 is (0, 1) and the points advance towards +x: k
  // = 3 of n = 12 is a quarter turn, (1, 0). n must not be zero.
  const float th = static_cast<float>(static_cast<double>(k) * 2.0 * vorx::pi / static_cast<double>(n));
  return {std::sin(th), std::cos(th)};
}

// Scales unit-size points by s and moves them to (x, y). It only emits vertices, so the caller
// must have an open glBegin.
void vertices(float x, float y, float s, std::span<const pt> p) {
  for (const pt& q : p) glVertex2f(x + q.x * s, y + q.y * s);
}

// The point tables are in units of the marker size and run around the perimeter, because the same
// order serves both the filled form and the line loop.
constexpr pt square_pts[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
// The corners lie at the square root of 2, which makes this the square above turned by 45 degrees,
// with the same area.
constexpr pt diamond_pts[] = {{-1.4142f, 0}, {0, -1.4142f}, {1.4142f, 0}, {0, 1.4142f}};
// Twelve corners of a cross whose arms are 0.4 wide. It is not convex, but every corner can be
// joined to the centre without leaving the shape, so a fan from the centre fills it.
constexpr pt plus_pts[] = {{0.2f, -1},  {0.2f, -0.2f}, {1, -0.2f},   {1, 0.2f},     {0.2f, 0.2f},  {0.2f, 1},
                           {-0.2f, 1},  {-0.2f, 0.2f}, {-1, 0.2f},   {-1, -0.2f},   {-0.2f, -0.2f}, {-0.2f, -1}};
// The corners lie at 2/sqrt(3) = 1.1547 from the centre, which puts the six sides at distance 1.
constexpr pt hex_pts[] = {{0, 1.1547f}, {1, 0.5774f}, {1, -0.5774f}, {0, -1.1547f}, {-1, -0.5774f}, {-1, 0.5774f}};
constexpr pt trup_pts[] = {{0, 1.1547f}, {1, -0.5774f}, {-1, -0.5774f}};
constexpr pt trdown_pts[] = {{1, 0.5774f}, {0, -1.1547f}, {-1, 0.5774f}};
// Five tips at radius 1 alternate with five notches at radius 0.382.
constexpr pt star_pts[] = {{0, 1},           {0.2245f, 0.3090f},   {0.9511f, 0.3090f},  {0.3633f, -0.1180f},
                           {0.5878f, -0.8090f}, {0, -0.382f},        {-0.5878f, -0.8090f}, {-0.3633f, -0.1180f},
                           {-0.9511f, 0.3090f}, {-0.2245f, 0.3090f}};

void outline(float x, float y, float s, std::span<const pt> p) {
  glBegin(GL_LINE_LOOP);
  vertices(x, y, s, p);
  glEnd();
}

// Fan from the centre through the points and back to the first.
void closed_fan(float x, float y, float s, std::span<const pt> p) {
  glBegin(GL_TRIANGLE_FAN);
  glVertex2f(x, y);
  vertices(x, y, s, p);
  // A triangle fan does not close itself; without the repeated first point the last wedge would
  // stay open. p must therefore hold at least one point.
  glVertex2f(x + p[0].x * s, y + p[0].y * s);
  glEnd();
}

void quad_shape(float x, float y, float s, bool highlight, std::span<const pt> p) {
  if (highlight) {
    glBegin(GL_QUADS);
    vertices(x, y, s, p);
    glEnd();
  }
  // The outline follows the fill so that it stays visible on top of it.
  outline(x, y, s, p);
}

void fan_shape(float x, float y, float s, bool highlight, std::span<const pt> p) {
  if (highlight) closed_fan(x, y, s, p);
  outline(x, y, s, p);
}

void plus_shape(float x, float y, float s, bool highlight) {
  if (highlight) {
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(x, y);
    // This is the last point of plus_pts. Starting the fan there closes it, since vertices() ends
    // on the same corner, giving twelve triangles in all.
    glVertex2f(x - 0.2f * s, y - s);
    vertices(x, y, s, plus_pts);
    glEnd();
  }
  outline(x, y, s, plus_pts);
}

void segment(float x, float y, float s, pt a, pt b) {
  glBegin(GL_LINES);
  glVertex2f(x + a.x * s, y + a.y * s);
  glVertex2f(x + b.x * s, y + b.y * s);
  glEnd();
}

}  // namespace

void oglcircle(float x, float y, float r, int32_t n, bool highlight) {
  // Must precede the loops, since ngon_point divides by n.
  if (n < 1) return;
  if (highlight) {
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(x, y);
    // k runs to n inclusive because point n falls back on point 0 and closes the fan: n = 12 gives
    // 13 rim points and 12 triangles.
    for (int32_t k = 0; k <= n; ++k) {
      pt p = ngon_point(k, n);
      glVertex2f(x + r * p.x, y + r * p.y);
    }
    glEnd();
  }
  glBegin(GL_LINE_LOOP);
  for (int32_t k = 0; k <= n; ++k) {
    pt p = ngon_point(k, n);
    glVertex2f(x + r * p.x, y + r * p.y);
  }
  glEnd();
}

void oglshape(float x, float y, float s, bool highlight, int32_t style) {
  switch (style) {
    // The round marker is a polygon of 12 sides with its corners at distance s.
    case 1: oglcircle(x, y, s, 12, highlight); break;
    case 2: quad_shape(x, y, s, highlight, square_pts); break;
    case 3: quad_shape(x, y, s, highlight, diamond_pts); break;
    case 4: plus_shape(x, y, s, highlight); break;
    case 5: fan_shape(x, y, s, highlight, hex_pts); break;
    case 6: fan_shape(x, y, s, highlight, trup_pts); break;
    case 7: fan_shape(x, y, s, highlight, trdown_pts); break;
    case 8: fan_shape(x, y, s, highlight, star_pts); break;
    default: break;
  }
}

void oglcross(float x, float y, float s, bool) {
  segment(x, y, s, {-1, -1}, {1, 1});
  segment(x, y, s, {1, -1}, {-1, 1});
}

void oglbigcross(float x, float y, float s, bool) {
  // Two pairs of parallel strokes with open ends: the first pair lies on y = x - 1 and y = x + 1,
  // the second on x + y = 1 and x + y = -1, in units of s.
  segment(x, y, s, {-1, -2}, {2, 1});
  segment(x, y, s, {-2, -1}, {1, 2});
  segment(x, y, s, {2, -1}, {-1, 2});
  segment(x, y, s, {1, -2}, {-2, 1});
}

void oglplus(float x, float y, float s, bool highlight) { oglshape(x, y, s, highlight, 4); }
void oglrect(float x, float y, float s, bool highlight) { oglshape(x, y, s, highlight, 2); }
void ogldiam(float x, float y, float s, bool highlight) { oglshape(x, y, s, highlight, 3); }
void oglhex(float x, float y, float s, bool highlight) { oglshape(x, y, s, highlight, 5); }
void ogltrup(float x, float y, float s, bool highlight) { oglshape(x, y, s, highlight, 6); }
void ogltrdown(float x, float y, float s, bool highlight) { oglshape(x, y, s, highlight, 7); }
void oglstar(float x, float y, float s, bool highlight) { oglshape(x, y, s, highlight, 8); }

void oglbigplus(float x, float y, float s, bool highlight) {
  constexpr pt upright[] = {{-0.5f, -1.5f}, {0.5f, -1.5f}, {0.5f, 1.5f}, {-0.5f, 1.5f}};
  constexpr pt across[] = {{-1.5f, -0.5f}, {1.5f, -0.5f}, {1.5f, 0.5f}, {-1.5f, 0.5f}};
  for (std::span<const pt> r : {std::span<const pt>(upright), std::span<const pt>(across)}) {
    // Two overlapping bars of 3s by s, either filled or outlined, never both. In outline the edges
    // of both bars show across the centre.
    glBegin(highlight ? GL_QUADS : GL_LINE_LOOP);
    vertices(x, y, s, r);
    glEnd();
  }
}

void oglexcludedrectangle(float x1, float y1, float x2, float y2) {
  glBegin(GL_QUADS);
  glVertex2f(x1, y1);
  glVertex2f(x2, y1);
  glVertex2f(x2, y2);
  glVertex2f(x1, y2);
  glEnd();
}

void oglellipse(float x1, float y1, float x2, float y2) {
  // The half extents keep their sign, so corners given in reverse order still yield the same
  // centre and ellipse: x1 = 10, x2 = 30 gives rx = 10 and cx = 20, and swapped they give rx = -10
  // and cx = 20.
  const float rx = (x2 - x1) * 0.5f, ry = (y2 - y1) * 0.5f;
  const float cx = x1 + rx, cy = y1 + ry;
  glBegin(GL_TRIANGLE_FAN);
  glVertex2f(cx, cy);
  for (int32_t k = 0; k <= 24; ++k) {
    pt p = ngon_point(k, 24);
    glVertex2f(cx + rx * p.x, cy + ry * p.y);
  }
  glEnd();
}

void ogl_paint_bezier(float xp, float yp, float xm, float ym, std::span<const float> xb, std::span<const float> yb,
                      int32_t w) {
  // Only points with both coordinates are used when the spans differ in length.
  const std::size_t n = std::min(xb.size(), yb.size());
  const float dx = xp - xm, dy = yp - ym;
  const float len = std::sqrt(dx * dx + dy * dy);
  // Without a direction the band has no width: the curve alone is drawn.
  const double ux = len > 0.0f ? static_cast<double>(dx / len) * w : 0.0;
  // The offset is the unit direction times w: a direction of (3, 4) with w = 5 shifts the curve by
  // (3, 4) one way and (-3, -4) the other.
  const double uy = len > 0.0f ? static_cast<double>(dy / len) * w : 0.0;
  glColor3f(0.0f, 0.0f, 0.0f);
  glBegin(GL_LINE_LOOP);
  for (std::size_t i = 0; i < n; ++i) glVertex2d(xb[i] + ux, yb[i] + uy);
  // Running back along the other side lets one line loop trace the whole band without crossing
  // from end to end.
  for (std::size_t i = n; i-- > 0;) glVertex2d(xb[i] - ux, yb[i] - uy);
  glEnd();
  // The current colour is left white, whatever it was before the call.
  glColor3f(1.0f, 1.0f, 1.0f);
}

void updateoglcoords(float xmin, float xmax, float ymin, float ymax, float dx, float dy) {
  // glOrtho multiplies the current matrix, so without the reset each call would add to the
  // previous projection. The caller chooses the matrix mode.
  glLoadIdentity();
  glOrtho(xmin + dx, xmax + dx, ymin + dy, ymax + dy, 0.0, 1.0);
}

void setup_ogl() {
  kit::WFlushBuffer();
  // The GL calls below act on the current context, so the window is selected before them.
  kit::WglSelect(kit::target_window, kit::main_window, 2, 0);
  // Smoothed edges are expressed as alpha coverage and show only with blending on. The blend
  // function is not set here.
  glEnable(GL_BLEND);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_POINT_SMOOTH);
  glEnable(GL_POLYGON_SMOOTH);
  glReadBuffer(GL_BACK);
  glDrawBuffer(GL_BACK);
  glEnable(GL_TEXTURE_2D);
  // Modulation multiplies each texel by the current colour, so a colour left over from a marker
  // would tint a textured image; oglsetdefaultcolor sets the neutral white.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
}

void oglsetdefaultcolor() { glColor4f(1.0f, 1.0f, 1.0f, 1.0f); }

}  // namespace tessaryne

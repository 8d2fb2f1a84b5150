// view/opengl_primitives.hpp: the marker style record peaktype with its text
// form, the marker shapes drawn over the image, the filled shapes of excluded
// regions, the band of a curved profile cut, the projection of the view
// window and the OpenGL state of the image window. Everything is drawn in
// immediate mode in image pixel units (x column, y row), so sizes are image
// pixels and scale with the zoom.
#ifndef TESSARYNE_VIEW_OPENGL_PRIMITIVES_HPP
#define TESSARYNE_VIEW_OPENGL_PRIMITIVES_HPP

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessaryne {

// A marker style: colour 0..255 and shape code 1..8 (any other draws nothing).
struct peaktype {
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
  int32_t alpha = 0;
  int32_t style = 1;

  // The colour as four fractions, ready for glColor4fv.
  std::array<float, 4> peakgetoglcolor() const;
  // Reads red, green, blue, alpha and style from a text of five integers
  // separated by blanks or commas. A text that does not hold five integers
  // leaves the record as it was.
  void peakcreatefromfreeformat(std::string_view text);
  // The five integers, each right-aligned in 6 columns, trailing blanks cut.
  std::string peakgetfreeformat() const;
};

// Marker of shape `style` centred at (x, y) with size s; highlighted, the
// filled form is drawn first. The caller sets the colour.
void oglshape(float x, float y, float s, bool highlight, int32_t style);
void oglcircle(float x, float y, float r, int32_t n, bool highlight);
void oglcross(float x, float y, float s, bool highlight);
void oglbigcross(float x, float y, float s, bool highlight);
void oglplus(float x, float y, float s, bool highlight);
void oglrect(float x, float y, float s, bool highlight);
void ogldiam(float x, float y, float s, bool highlight);
void oglhex(float x, float y, float s, bool highlight);
void ogltrup(float x, float y, float s, bool highlight);
void ogltrdown(float x, float y, float s, bool highlight);
void oglstar(float x, float y, float s, bool highlight);
void oglbigplus(float x, float y, float s, bool highlight);

void oglexcludedrectangle(float x1, float y1, float x2, float y2);
void oglellipse(float x1, float y1, float x2, float y2);
// Outline of the band of half thickness w around the curve (xb, yb), offset
// along the direction from the mid point (xm, ym) to the bend point (xp, yp).
// A bend point on the mid point gives no direction and draws the curve alone.
void ogl_paint_bezier(float xp, float yp, float xm, float ym, std::span<const float> xb, std::span<const float> yb,
                      int32_t w);
// Orthographic projection of the view window shifted by the drag offsets.
void updateoglcoords(float xmin, float xmax, float ymin, float ymax, float dx, float dy);
void setup_ogl();
void oglsetdefaultcolor();

}  // namespace tessaryne

#endif

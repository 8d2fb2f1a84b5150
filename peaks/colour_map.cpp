// peaks/colour_map.cpp: display level to colour under the ten colour themes,
// and the 21 points of the contrast curve.
#include <cmath>

#include "peaks/image_treatment.hpp"

namespace tessaryne {

// A display level becomes a colour through one of five palettes, run forwards for codes 1 to 5 and
// backwards for 6 to 10; the label of a code is entry code - 1 of this table. Each palette but the
// grey one is cut into bands with linear ramps that meet at the band limits. The contrast curve is
// worked out apart from the palettes and shares no state with them.
const char* const colour_theme_labels[10] = {
    "HEAT",          "Blue Green",          "Black and White",          "Rainbow",          "Dark Bright Rainbow",
    "Inverted HEAT", "Inverted Blue Green", "Inverted Black and White", "Inverted Rainbow", "Bright Dark Rainbow"};

namespace {
// Integer part of a single-precision component.
inline int32_t tr(float v) { return static_cast<int32_t>(v); }
// (v - lower bound) x number of bands x 255, in that order.
inline float ramp(float v, float lower, float bands) { return (v - lower) * bands * 255.0f; }
}  // namespace

void red_green_blue(float level, int32_t& red, int32_t& green, int32_t& blue, int32_t code) {
  float v = level;
  // Inverting before the clamp sends a level beyond one end to the opposite end: 1.2 under code 6
  // becomes -0.2, then 0, the black end of theme 1.
  if (code >= 6 && code <= 10) v = 1.0f - v;
  if (v < 0.0f) v = 0.0f;
  if (v > 1.0f) v = 1.0f;
  const auto set = [&](int32_t r, int32_t g, int32_t b) {
    red = r;
    green = g;
    blue = b;
  };
  // A level that is not a number fits no band.
  if (std::isnan(v)) return set(255, 255, 255);
  const float third = 0.33333334f, two_thirds = 0.6666667f;
  const int32_t theme = (code >= 6 && code <= 10) ? code - 5 : code;
  switch (theme) {
    case 1:
      if (v < third) return set(tr(ramp(v, 0.0f, 3.0f)), 0, 0);
      if (v < two_thirds) return set(255, tr(ramp(v, third, 3.0f)), 0);
      return set(255, 255, tr(ramp(v, two_thirds, 3.0f)));
    case 2: {
      if (v < third) return set(0, 0, tr(ramp(v, 0.0f, 3.0f)));
      if (v < two_thirds) {
        const int32_t g = tr(ramp(v, third, 3.0f));
        // Blue is the complement of the truncated green, so the two add up to 255: v = 0.5 gives
        // 127 and 128.
        return set(0, g, 255 - g);
      }
      const int32_t e = tr(ramp(v, two_thirds, 3.0f));
      return set(e, 255, e);
    }
    case 3: {
      const int32_t e = tr(v * 255.0f);
      return set(e, e, e);
    }
    case 4: {
      if (v < 0.25f) return set(255, tr(ramp(v, 0.0f, 4.0f)), 0);
      if (v < 0.5f) return set(tr(255.0f - ramp(v, 0.25f, 4.0f)), 255, 0);
      if (v < 0.75f) {
        const float e = ramp(v, 0.5f, 4.0f);
        return set(0, tr(255.0f - e), tr(e));
      }
      if (v < 1.0f) {
        const float s = (v - 0.75f) * 4.0f;
        return set(tr(50.0f * s), 0, tr(255.0f - 205.0f * s));
      }
      return set(50, 0, 50);
    }
    // Theme 5, and also any code outside 1 to 10. Level 0 is white and level 1 black.
    default: {
      if (v < 0.2f) {
        const int32_t e = tr(255.0f - ramp(v, 0.0f, 5.0f));
        return set(255, e, e);
      }
      if (v < 0.4f) return set(255, tr(ramp(v, 0.2f, 5.0f)), 0);
      if (v < 0.6f) return set(tr(255.0f - ramp(v, 0.4f, 5.0f)), 255, 0);
      if (v < 0.8f) {
        const float e = ramp(v, 0.6f, 5.0f);
        return set(0, tr(255.0f - e), tr(e));
      }
      if (v < 1.0f) return set(0, 0, tr(255.0f - ramp(v, 0.8f, 5.0f)));
      return set(0, 0, 0);
    }
  }
}

void calc_curv_points(float control_x, float control_y, float start_x, float start_y, float end_x, float end_y,
                      std::vector<float>& x, std::vector<float>& y) {
  x.assign(21, 0.0f);
  y.assign(21, 0.0f);
  const auto point = [](float p0, float p1, float p2, float t) {
    const float a = p0 + t * (p1 - p0);
    const float b = p1 + t * (p2 - p1);
    return a + t * (b - a);
  };
  for (int32_t k = 0; k < 20; ++k) {
    const float t = static_cast<float>(k) / 20.0f;
    x[k] = point(start_x, control_x, end_x, t);
    y[k] = point(start_y, control_y, end_y, t);
  }
  x[20] = control_x + (end_x - control_x);
  y[20] = control_y + (end_y - control_y);
}

}  // namespace tessaryne

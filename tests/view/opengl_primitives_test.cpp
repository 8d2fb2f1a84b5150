// tests/view/opengl_primitives_test.cpp: the text form of a marker style.
#include <gtest/gtest.h>

#include "view/opengl_primitives.hpp"

namespace {

using tessaryne::peaktype;

TEST(PeakType, ReadsBlanksOrCommasAndWritesSixColumnFields) {
  struct row {
    const char* text;
    int32_t r, g, b, a, style;
  };
  const row rows[] = {
      {"255 255   0 255 2", 255, 255, 0, 255, 2},
      {"255,255,0,255,2", 255, 255, 0, 255, 2},
      {"  0   0   0 255 1", 0, 0, 0, 255, 1},
  };
  for (const row& w : rows) {
    peaktype p;
    p.peakcreatefromfreeformat(w.text);
    EXPECT_EQ(p.red, w.r) << w.text;
    EXPECT_EQ(p.green, w.g) << w.text;
    EXPECT_EQ(p.blue, w.b) << w.text;
    EXPECT_EQ(p.alpha, w.a) << w.text;
    EXPECT_EQ(p.style, w.style) << w.text;
  }
  peaktype y;
  y.peakcreatefromfreeformat("255 255   0 255 2");
  // Each number is right-aligned in six columns whatever the spacing of the input was, so five
  // numbers give 30 characters.
  EXPECT_EQ(y.peakgetfreeformat(), "   255   255     0   255     2");
  peaktype k;
  k.peakcreatefromfreeformat("  0   0   0 255 1");
  EXPECT_EQ(k.peakgetfreeformat(), "     0     0     0   255     1");
  // The integer parts come back as floats for OpenGL: red 255 gives 1.0 at index 0, blue 0 gives
  // 0.0 at index 2, alpha 255 gives 1.0 at index 3.
  const auto c = y.peakgetoglcolor();
  EXPECT_FLOAT_EQ(c[0], 1.0f);
  EXPECT_FLOAT_EQ(c[2], 0.0f);
  EXPECT_FLOAT_EQ(c[3], 1.0f);
}

TEST(PeakType, TextWithoutFiveIntegersKeepsTheRecord) {
  // Reading is all or nothing: "255 255" holds two usable numbers, yet red stays 0 and style stays
  // 1, as in a fresh record.
  for (const char* bad : {"255 255", "red green blue", ""}) {
    peaktype p;
    p.peakcreatefromfreeformat(bad);
    EXPECT_EQ(p.red, 0) << bad;
    EXPECT_EQ(p.alpha, 0) << bad;
    EXPECT_EQ(p.style, 1) << bad;
  }
}

}  // namespace

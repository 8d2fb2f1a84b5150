// tests/kit/motif/triangle.hpp: the OpenGL calls both backends draw for the
// comparison of their pixels: a clear colour and a triangle with a colour
// at each corner, in immediate mode as the image window draws.
#ifndef TESTS_KIT_MOTIF_TRIANGLE_HPP
#define TESTS_KIT_MOTIF_TRIANGLE_HPP

#include <GL/gl.h>

#include <cstdint>

namespace kit_test {

inline constexpr int32_t triangle_size = 64;

inline void draw_triangle() {
  glViewport(0, 0, triangle_size, triangle_size);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glBegin(GL_TRIANGLES);
  glColor3f(1.0f, 0.0f, 0.0f);
  glVertex2f(0.1f, 0.1f);
  glColor3f(0.0f, 1.0f, 0.0f);
  glVertex2f(0.9f, 0.2f);
  glColor3f(0.0f, 0.0f, 1.0f);
  glVertex2f(0.4f, 0.9f);
  glEnd();
}

}  // namespace kit_test

#endif

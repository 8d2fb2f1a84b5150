// tests/kit/motif/reference/gl_reference.cpp: draws the comparison triangle
// on the headless backend (OSMesa) and writes the window's pixels to the PNG
// file named by its argument.
#include <cstdio>

#include "kit/headless/harness.hpp"
#include "kit/image_files.hpp"
#include "kit/opengl.hpp"
#include "kit/windows.hpp"
#include "triangle.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s out.png\n", argv[0]);
    return 2;
  }
  kit::headless::harness h;
  kit::WInitialise();
  kit::window_options o;
  o.width = kit_test::triangle_size;
  o.height = kit_test::triangle_size;
  o.title = "reference";
  kit::WindowOpen(o);
  kit::WglSelect(kit::target_window, 0);
  kit_test::draw_triangle();
  kit::WglSwapBuffers();
  const kit::surface* s = kit::find_surface(kit::target_window, 0, 0);
  std::string why;
  if (!s || !kit::write_picture(argv[1], s->pixels, why)) {
    std::fprintf(stderr, "gl_reference: %s\n", why.c_str());
    return 1;
  }
  return 0;
}

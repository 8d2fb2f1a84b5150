// tests/kit/motif/gl_test.cpp: OpenGL through GLX: a triangle drawn into the
// main window and into a dialog's picture field, read back with
// glReadPixels at the swap, against the headless backend's OSMesa rendering
// of the same calls.
#include "fixture.hpp"  // first: GoogleTest before the X headers and their macros
#include <spawn.h>
#include <sys/wait.h>

#include "kit/graphics.hpp"
#include "kit/opengl.hpp"
#include "tests/scratch_dir.hpp"
#include "triangle.hpp"

extern char** environ;

namespace kit_test {

namespace {

// The reference picture, drawn by a program of its own on OSMesa.
bool reference_pixels(kit::raster& out, std::string& why) {
  const std::string file = tess_test::scratch_dir() + "/triangle_osmesa.png";
  std::string prog = TESS_GL_REFERENCE;
  char* argv[] = {prog.data(), const_cast<char*>(file.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0) {
    why = "cannot start " + prog;
    return false;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why = "the reference program failed";
    return false;
  }
  return kit::read_picture(file, out, why);
}

int32_t differing(const kit::raster& a, const kit::raster& b, std::string& first) {
  int32_t n = 0;
  for (int32_t row = 0; row < kit_test::triangle_size; ++row)
    for (int32_t col = 0; col < kit_test::triangle_size; ++col)
      if (kit::rgb_of(a.at(col, row)) != kit::rgb_of(b.at(col, row))) {
        if (!n++)
          first = "(" + std::to_string(col) + ", " + std::to_string(row) + "): " +
                  std::to_string(kit::rgb_of(a.at(col, row))) + " against " + std::to_string(kit::rgb_of(b.at(col, row)));
      }
  return n;
}

}  // namespace

class MotifOpenGL : public motif_fixture {};

TEST_F(MotifOpenGL, TriangleMatchesTheHeadlessRendering) {
  kit::raster want;
  std::string why;
  ASSERT_TRUE(reference_pixels(want, why)) << why;
  ASSERT_EQ(want.width, triangle_size);

  kit::window_options o;
  o.width = triangle_size;
  o.height = triangle_size;
  o.title = "GL";
  kit::WindowOpen(o);
  mt::settle();
  kit::WglSelect(kit::target_window, 0);
  ASSERT_EQ(kit::WInfoError(kit::error_last), 0) << "no GLX context";
  draw_triangle();
  kit::WglSwapBuffers();
  const kit::surface* s = kit::find_surface(kit::target_window, 0, 0);
  ASSERT_NE(s, nullptr);
  std::string first;
  EXPECT_EQ(differing(s->pixels, want, first), 0) << "first difference at " << first;
  // The corner keeps the clear colour (0.3 of 255 comes out as 76 on
  // both), the middle is the triangle's.
  EXPECT_EQ(kit::rgb_of(s->pixels.at(1, 1)), kit::WRGB(26, 51, 76));
  EXPECT_NE(kit::rgb_of(s->pixels.at(30, 40)), kit::WRGB(26, 51, 76));

  // The screen shows what was read back.
  mt::settle();
  kit::raster screen;
  ASSERT_TRUE(mt::capture(mt::canvas(0), screen));
  EXPECT_EQ(differing(screen, want, first), 0) << "first difference on screen at " << first;
  kit::WglSelect(0);
}

TEST_F(MotifOpenGL, PictureFieldDrawsBeforeAndAfterItsDialogShows) {
  open_main_window(300, 200);
  kit::WDialogLoad(117);
  kit::WglSelect(kit::target_field, 1036);
  ASSERT_EQ(kit::WInfoError(kit::error_last), 0);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  kit::WglSwapBuffers();
  const kit::surface* s = kit::find_surface(kit::target_field, 1036, 117);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(kit::rgb_of(s->pixels.at(2, 2)), kit::WRGB(255, 0, 0));
  kit::WDialogShow(20, 20, 0, kit::dialog_modeless);
  mt::settle();
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  kit::WglSwapBuffers();
  EXPECT_EQ(kit::rgb_of(s->pixels.at(2, 2)), kit::WRGB(0, 0, 255));
  mt::settle();
  kit::raster screen;
  ASSERT_TRUE(mt::capture(mt::field_widget(117, 1036), screen));
  EXPECT_EQ(kit::rgb_of(screen.at(2, 2)), kit::WRGB(0, 0, 255));
  kit::WglSelect(0);
}

TEST_F(MotifOpenGL, SurfaceDrawingShowsInTheWindow) {
  open_main_window(300, 200);
  kit::IGrSelect(kit::target_window, 0);
  kit::IGrUnits(0.0f, 0.0f, 1.0f, 1.0f);
  kit::IGrColourN(kit::WRGB(0, 128, 0));
  kit::IGrFillPattern(kit::fill_solid);
  kit::IGrRectangle(0.0f, 0.0f, 0.5f, 0.5f);
  kit::WFlushBuffer();
  mt::settle();
  kit::raster screen;
  ASSERT_TRUE(mt::capture(mt::canvas(0), screen));
  EXPECT_EQ(kit::rgb_of(screen.at(50, 150)), kit::WRGB(0, 128, 0));  // lower left quarter
  EXPECT_EQ(kit::rgb_of(screen.at(250, 50)), 0xBFBFBF);
}

}  // namespace kit_test

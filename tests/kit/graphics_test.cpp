// Drawing into rasters in user units (y upwards), plot modes, bitmaps and
// their files, and OpenGL through the headless backend.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "kit/dialog_layout.hpp"
#include "kit/dialogs.hpp"
#include "kit/graphics.hpp"
#include "kit/messages.hpp"
#include "kit/image_files.hpp"
#include "kit/model3d.hpp"
#include "kit/opengl.hpp"
#include "tests/scratch_dir.hpp"

namespace kit_test {
namespace {

using headless::harness;

constexpr int32_t red = WRGB(255, 0, 0);
constexpr int32_t white = WRGB(255, 255, 255);
constexpr int32_t blue = WRGB(0, 0, 255);

class drawing : public kit_fixture {
 protected:
  void SetUp() override {
    kit_fixture::SetUp();
    WDialogLoad(test_dialog);
    IGrSelect(target_field, f_picture);
    IGrPalette(0, white);
    IGrAreaClear();
  }
  int32_t at(int32_t col, int32_t row) { return harness::pixel(target_field, f_picture, test_dialog, col, row); }
  int32_t width() { return WInfoDrawable(drawable_width); }
  int32_t height() { return WInfoDrawable(drawable_height); }
};

TEST_F(drawing, a_thin_filled_rectangle_at_the_top_of_the_units_colours_the_top_row) {
  IGrUnits(0.0f, 0.0f, 10.0f, 200.0f);
  IGrFillPattern(fill_solid);
  IGrColourN(red);
  IGrRectangle(0.0f, 199.0f, 10.0f, 200.0f);
  ASSERT_GT(height(), 2);
  for (int32_t c = 0; c < width(); ++c) EXPECT_EQ(at(c, 0), red) << c;
  EXPECT_EQ(at(0, 1), white);
  EXPECT_EQ(at(width() - 1, height() - 1), white);
}

TEST_F(drawing, outline_and_filled_shapes) {
  IGrUnits(0.0f, 0.0f, static_cast<float>(width()), static_cast<float>(height()));
  IGrColourN(blue);
  IGrFillPattern(fill_hollow);
  IGrRectangle(10.0f, 10.0f, 30.0f, 30.0f);
  // Pixel (col, row) covers units [col, col+1) x [H-row-1, H-row).
  int32_t H = height();
  EXPECT_EQ(at(10, H - 20), blue);   // left edge
  EXPECT_EQ(at(20, H - 20), white);  // inside stays clear
  IGrFillPattern(fill_solid);
  IGrCircle(50.0f, 20.0f, 8.0f);
  EXPECT_EQ(at(50, H - 21), blue);   // centre
  EXPECT_EQ(at(50, H - 35), white);  // outside
  IGrJoin(0.0f, 0.5f, static_cast<float>(width()), 0.5f);
  EXPECT_EQ(at(0, H - 1), blue);
  EXPECT_EQ(at(width() - 1, H - 1), blue);
  // Far-away ends cost nothing and draw only what is inside.
  IGrJoin(-1.0e9f, 2.5f, 1.0e9f, 2.5f);
  EXPECT_EQ(at(5, H - 3), blue);
}

TEST_F(drawing, exclusive_or_twice_restores_the_picture) {
  IGrUnits(0.0f, 0.0f, 100.0f, 100.0f);
  IGrColourN(WRGB(100, 100, 255));
  IGrPlotMode(plot_xor);
  IGrFillPattern(fill_hollow);
  IGrRectangle(20.0f, 20.0f, 60.0f, 60.0f);
  bool changed = false;
  for (int32_t r = 0; r < height(); ++r)
    for (int32_t c = 0; c < width(); ++c) changed = changed || at(c, r) != white;
  EXPECT_TRUE(changed);
  IGrRectangle(20.0f, 20.0f, 60.0f, 60.0f);
  for (int32_t r = 0; r < height(); ++r)
    for (int32_t c = 0; c < width(); ++c) ASSERT_EQ(at(c, r), white) << c << "," << r;
}

TEST_F(drawing, texts_are_kept_with_their_place) {
  IGrUnits(0.0f, 0.0f, 1.0f, 1.0f);
  IGrColourN(red);
  WGrTextString(0.2f, 0.3f, "+X");
  const surface* s = find_surface(target_field, f_picture, test_dialog);
  ASSERT_EQ(s->texts.size(), 1u);
  EXPECT_EQ(s->texts[0].text, "+X");
  EXPECT_EQ(s->texts[0].colour, red);
}

// Texts reach the pixels: a "T" at the font's own size, level and turned
// upwards (the labels of a profile plot run upwards), with the units one
// pixel each so that the glyph's pixels can be named.
TEST_F(drawing, texts_are_drawn_into_the_pixels_level_and_turned) {
  const float h = static_cast<float>(height());
  IGrUnits(0.0f, 0.0f, static_cast<float>(width()), h);
  IGrColourN(red);
  WGrTextFont(1, 0.0f, 0.0f);
  struct pixel_case {
    float angle;
    int32_t col, row;
    bool on;
    const char* what;
  };
  // The baseline starts at pixel corner (10, 20): the bar of the T is the
  // seventh row above it, the stem runs down to the baseline.
  const pixel_case cases[] = {
      {0.0f, 10, 13, true, "left end of the bar"},  {0.0f, 14, 13, true, "right end of the bar"},
      {0.0f, 15, 13, false, "past the bar"},        {0.0f, 12, 19, true, "foot of the stem"},
      {0.0f, 12, 20, false, "below the baseline"},  {0.0f, 11, 16, false, "beside the stem"},
      {90.0f, 3, 19, true, "bar, start"},           {90.0f, 3, 15, true, "bar, end"},
      {90.0f, 3, 14, false, "past the bar"},        {90.0f, 9, 17, true, "foot of the stem"},
      {90.0f, 10, 17, false, "below the baseline"}, {90.0f, 6, 18, false, "beside the stem"},
  };
  for (float angle : {0.0f, 90.0f}) {
    IGrAreaClear();
    WGrTextOrientation(0, angle);
    WGrTextString(10.0f, h - 20.0f, "T");
    for (const pixel_case& c : cases) {
      if (c.angle != angle) continue;
      EXPECT_EQ(at(c.col, c.row), c.on ? red : white) << c.what << " at " << angle;
    }
  }
  // A larger cell scales the glyph: twice the font's size doubles the bar.
  IGrAreaClear();
  WGrTextOrientation(0, 0.0f);
  WGrTextFont(1, 12.0f / static_cast<float>(width()), 14.0f / h);
  WGrTextString(10.0f, h - 30.0f, "T");
  EXPECT_EQ(at(10, 16), red);
  EXPECT_EQ(at(19, 17), red);
  EXPECT_EQ(at(20, 16), white);
  EXPECT_EQ(at(14, 29), red);
}

TEST_F(drawing, bitmaps_move_colours_in_and_out_and_onto_targets) {
  int32_t b = 0;
  WBitmapCreate(b, 3, 2);
  ASSERT_GT(b, 0);
  const std::vector<int32_t> in{red, white, blue, WRGB(1, 2, 3), WRGB(4, 5, 6), WRGB(7, 8, 9)};
  WBitmapGetData(b, in);
  std::vector<int32_t> out(6, -1);
  WBitmapPutData(b, out);
  EXPECT_EQ(out, in);
  // Put unscaled at the area's top left corner.
  WBitmapPut(b, 0, 0);
  EXPECT_EQ(at(0, 0), red);
  EXPECT_EQ(at(2, 0), blue);
  EXPECT_EQ(at(0, 1), WRGB(1, 2, 3));
  EXPECT_EQ(at(3, 0), white);
  // Stretched over the whole area.
  WBitmapPut(b, 0, 1);
  EXPECT_EQ(at(width() - 1, height() - 1), WRGB(7, 8, 9));
  WBitmapResize(b, 6, 4);
  WBitmapDestroy(b);
  WBitmapDestroy(b);
  WBitmapDestroy(0);
  std::vector<int32_t> untouched(2, 5);
  WBitmapPutData(b, untouched);
  EXPECT_EQ(untouched, (std::vector<int32_t>{5, 5}));
}

TEST_F(drawing, a_bitmap_is_a_target_of_its_own) {
  int32_t b = 0;
  WBitmapCreate(b, 10, 10);
  IGrSelect(target_bitmap, b);
  IGrUnits(0.0f, 0.0f, 10.0f, 10.0f);
  IGrColourN(red);
  IGrPoint(0.5f, 9.5f);
  std::vector<int32_t> out(100);
  WBitmapPutData(b, out);
  EXPECT_EQ(out[0], red);  // the top left pixel: rows run from the top
  EXPECT_EQ(out[99], white);
  WBitmapDestroy(b);
  // The target falls back to the main window.
  EXPECT_EQ(WInfoDrawable(drawable_kind), target_window);
}

TEST(picture_files, png_bmp_and_jpeg_keep_the_picture) {
  raster r;
  // A smooth picture, so that JPEG's colour subsampling stays small.
  r.resize(16, 8, opaque);
  for (int32_t row = 0; row < 8; ++row)
    for (int32_t col = 0; col < 16; ++col)
      r.at(col, row) = opaque | static_cast<uint32_t>(WRGB(col * 8, row * 16, 128));
  struct row {
    const char* name;
    int tolerance;
  };
  for (const row& f : {row{"pic.png", 0}, row{"pic.bmp", 0}, row{"pic.pcx", 0}, row{"pic.JPEG", 16}}) {
    std::string path = tess_test::scratch_dir() + "/" + f.name;
    std::string why;
    ASSERT_TRUE(write_picture(path, r, why)) << why;
    raster back;
    ASSERT_TRUE(read_picture(path, back, why)) << f.name << ": " << why;
    ASSERT_EQ(back.width, 16);
    ASSERT_EQ(back.height, 8);
    for (std::size_t i = 0; i < r.pixels.size(); ++i)
      for (int s = 0; s < 24; s += 8) {
        int a = static_cast<int>(r.pixels[i] >> s & 255), b = static_cast<int>(back.pixels[i] >> s & 255);
        ASSERT_LE(std::abs(a - b), f.tolerance) << f.name << " pixel " << i;
      }
  }
  // An odd width pads the lines of BMP and PCX.
  raster odd;
  odd.resize(5, 3, opaque);
  for (std::size_t i = 0; i < odd.pixels.size(); ++i) odd.pixels[i] = opaque | static_cast<uint32_t>(i * 0x0F1E2D);
  for (const char* name : {"odd.png", "odd.bmp", "odd.pcx"}) {
    std::string path = tess_test::scratch_dir() + "/" + name, why;
    raster back;
    ASSERT_TRUE(write_picture(path, odd, why) && read_picture(path, back, why)) << name << ": " << why;
    EXPECT_EQ(back.pixels, odd.pixels) << name;
  }
  EXPECT_EQ(format_from_name("dir.v2/picture"), picture_format::unknown);
  EXPECT_EQ(format_from_name("a/b.Jpg"), picture_format::jpeg);
}

TEST(picture_files, damaged_files_are_refused_with_a_reason) {
  std::string path = tess_test::scratch_dir() + "/broken.bmp";
  raster r;
  std::string why;
  // A header cut short, and whole 24-bit headers of sizes no picture has
  // (the most negative height would overflow on turning it round).
  struct size_case {
    uint32_t width, height;
    const char* what;
  };
  const size_case sizes[] = {{0x0000FFFFu, 0, "header cut short"},
                             {1, 0x80000000u, "most negative height"},
                             {0xFFFFFFFFu, 1, "negative width"},
                             {0x00010000u, 0x00010000u, "beyond the size limit"}};
  for (const size_case& c : sizes) {
    std::vector<unsigned char> head = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
    for (uint32_t v : {c.width, c.height})
      for (int i = 0; i < 4; ++i) head.push_back(static_cast<unsigned char>(v >> (8 * i)));
    if (c.height != 0) head.resize(54, 0), head[26] = 1, head[28] = 24;
    else head.resize(22);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(head.data(), 1, head.size(), f);
    std::fclose(f);
    why.clear();
    EXPECT_FALSE(read_picture(path, r, why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
  EXPECT_FALSE(read_picture(tess_test::scratch_dir() + "/no-such-file.png", r, why));
}

TEST_F(drawing, bitmap_save_and_load_through_the_kit) {
  int32_t b = 0;
  WBitmapCreate(b, 4, 4);
  std::vector<int32_t> in(16, blue);
  in[0] = red;
  WBitmapGetData(b, in);
  std::string path = tess_test::scratch_dir() + "/kit_bitmap.png";
  WBitmapSave(b, path);
  int32_t c = 0;
  WBitmapLoad(c, path, bitmap_load_new);
  ASSERT_GT(c, 0);
  std::vector<int32_t> out(16);
  WBitmapPutData(c, out);
  EXPECT_EQ(out, in);
  WBitmapLoad(c, tess_test::scratch_dir() + "/none.png", bitmap_load_into);
  EXPECT_NE(WInfoError(error_last), 0);
}

// The user enlarges a resizable dialog: its stretch picture gets a surface
// of the size it now shows (what was drawn stays at its top left), and the
// program hears of the new size to draw the rest.
TEST_F(drawing, a_stretch_picture_follows_the_dialog_the_user_resizes) {
  WMessageEnable(msg_resize, 1);
  WDialogLoad(resizable_dialog);
  WDialogShow(0, 0, 0, dialog_modeless);
  IGrSelect(target_field, 31);
  EXPECT_EQ(width(), 90);   // 60 units
  EXPECT_EQ(height(), 81);  // 50 units
  IGrUnits(0.0f, 0.0f, 90.0f, 81.0f);
  IGrColourN(red);
  IGrRectangle(0.0f, 80.0f, 1.0f, 81.0f);  // the top left pixel
  // 30 pixels wider is 20 units, 26 pixels higher 16 units.
  h.resize_dialog(resizable_dialog, 180, 156);
  int32_t kind = 0;
  win_message m;
  WMessage(kind, m);
  EXPECT_EQ(kind, msg_resize);
  EXPECT_EQ(m.win, resizable_dialog);
  EXPECT_EQ(m.value1, 180);
  EXPECT_EQ(m.value2, 156);
  EXPECT_EQ(width(), 120);   // 80 units
  EXPECT_EQ(height(), 107);  // 66 units
  EXPECT_EQ(harness::pixel(target_field, 31, resizable_dialog, 0, 0), red);
  EXPECT_EQ(harness::pixel(target_field, 31, resizable_dialog, 119, 106), white);
  EXPECT_EQ(WInfoDialog(info_dialog_width), 180);
  // The button right of the picture moves with the right edge.
  const std::vector<field_rect> r = field_rects_px(*find_dialog(resizable_dialog), 180, 156);
  EXPECT_EQ(r[1].x, 135);  // 90 units
  EXPECT_EQ(r[1].width, 37);
}

TEST_F(drawing, opengl_draws_into_a_picture_field) {
  WglSelect(target_field, f_picture);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3f(0.0f, 0.0f, 1.0f);
  glBegin(GL_QUADS);  // the upper half, y up
  glVertex2f(0.0f, 0.5f);
  glVertex2f(1.0f, 0.5f);
  glVertex2f(1.0f, 1.0f);
  glVertex2f(0.0f, 1.0f);
  glEnd();
  WglSwapBuffers();
  EXPECT_EQ(at(width() / 2, 1), blue);
  EXPECT_EQ(at(width() / 2, height() - 2), red);
  WglSelect(0);
}

TEST_F(drawing, a_3d_model_goes_into_an_svg_hardcopy) {
  W3dNew(10, 10, 2);
  const std::vector<float> x{0, 1, 1, 0}, y{0, 0, 1, 1}, z{0, 0, 0, 0};
  W3dVertices(x, y, z);
  const std::vector<int32_t> quad{1, 2, 3, 4, 1};
  W3dFacet(quad);
  EXPECT_EQ(WInfo3dInteger(1), 4);
  EXPECT_EQ(WInfo3dInteger(2), 1);
  EXPECT_EQ(WInfo3dInteger(3), 10);
  W3dEye(0.5f, 0.5f, 5.0f, 0.5f, 0.5f, 0.0f);
  std::string path = tess_test::scratch_dir() + "/model.svg";
  std::remove(path.c_str());
  IGrHardcopySelect(1, hardcopy_svg);
  WHardcopyOptions(path);
  IGrHardcopy("");
  W3dShow(0);
  IGrHardcopy("S");
  std::FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[4096] = {};
  std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  std::string text(buf, n);
  EXPECT_NE(text.find("<svg"), std::string::npos);
  EXPECT_NE(text.find("<line"), std::string::npos);
}

// A bitmap hardcopy draws the model's edges; an edge that passes just in
// front of the eye projects thousands of pages away and is clipped, not a
// fault.
TEST_F(drawing, a_3d_model_goes_into_a_bitmap_hardcopy) {
  W3dNew(10, 10, 2);
  const std::vector<float> x{0, 1, 1, 0, 0.6f}, y{0, 0, 1, 1, 0.5f}, z{0, 0, 0, 0, 4.999f};
  W3dVertices(x, y, z);
  const std::vector<int32_t> quad{1, 2, 3, 4, 1}, spike{1, 5};
  W3dFacet(quad);
  W3dFacet(spike);
  W3dEye(0.5f, 0.5f, 5.0f, 0.5f, 0.5f, 0.0f);
  IGrColourN(red);
  std::string path = tess_test::scratch_dir() + "/model.png";
  std::remove(path.c_str());
  IGrHardcopySelect(1, hardcopy_bitmap);
  WHardcopyOptions(path);
  IGrHardcopy("");
  W3dShow(0);
  IGrHardcopy("S");
  raster page;
  std::string why;
  ASSERT_TRUE(read_picture(path, page, why)) << why;
  int32_t drawn = 0;
  for (uint32_t p : page.pixels) drawn += rgb_of(p) == red;
  // The square, a tenth of the page wide and high (80 by 60 pixels), and
  // the spike from its corner out past the page's right edge, 440 pixels
  // away, along the square's bottom edge at first.
  EXPECT_GT(drawn, 2 * (80 + 60) + 300);
}

// A height field of two materials as the 3D view builds one: a bump of
// 9 x 7 vertices, a tent of another colour standing on three of its
// vertices, a fin starting from the first vertex of one of its cells, and
// a facet naming a vertex the model does not hold. Numbers from 1, each
// facet closed on its first vertex.
struct small_model {
  std::vector<float> x, y, z;
  std::vector<std::vector<int32_t>> facets;
  std::vector<int32_t> material;
  static constexpr int32_t nr = 9, nc = 7;
  small_model() {
    for (int32_t j = 0; j < nc; ++j)
      for (int32_t i = 0; i < nr; ++i) {
        x.push_back(-1.5f + 3.0f * static_cast<float>(i) / (nr - 1));
        z.push_back(-1.5f + 3.0f * static_cast<float>(j) / (nc - 1));
        const float dx = x.back() - 0.3f, dz = z.back() + 0.2f;
        y.push_back(1.2f * std::exp(-(dx * dx + dz * dz)));
      }
    for (int32_t j = 1; j < nc; ++j)
      for (int32_t i = 1; i < nr; ++i) {
        const int32_t k = (j - 1) * nr + i;
        facets.push_back({k, k + 1, k + nr + 1, k + nr, k});
        material.push_back(1);
      }
    x.push_back(0.0f), y.push_back(2.0f), z.push_back(0.0f);
    const int32_t top = static_cast<int32_t>(x.size());
    for (const auto& side : {std::vector<int32_t>{1, nr, top, 1}, {nr, nr * nc, top, nr}})
      facets.push_back(side), material.push_back(2);
    // A fin of the surface's colour, its first vertex that of a cell.
    x.push_back(0.6f), y.push_back(1.8f), z.push_back(-0.5f);
    facets.push_back({3 * nr + 4, 3 * nr + 5, top + 1, 3 * nr + 4});
    material.push_back(1);
    facets.push_back({2, 3, top + 50, nr + 3, 2});
    material.push_back(1);
  }
  void into_kit() const {
    W3dNew(100, 100, 4);
    W3dVertices(x, y, z);
    for (std::size_t f = 0; f < facets.size(); ++f) {
      W3dMaterialN(material[f]);
      W3dFacet(facets[f]);
    }
    W3dMaterial(1, WRGB(200, 150, 40));
    W3dMaterial(2, WRGB(30, 90, 220));
    W3dEye(6.0f, 5.0f, 8.0f);
    W3dLight(2.0f, 6.0f, 3.0f);
  }
};

// The same model drawn as the kit drew it before it took arrays: each
// facet one polygon of its own colour, with its own normal (lit flat) or
// with each vertex's normal the mean of those of the facets of its colour
// around it (lit smooth); the outlines line by line. The kit's own drawing
// of an empty model sets the view, the light and the shading first.
void draw_facet_by_facet(const small_model& m, int32_t method) {
  W3dNew(100, 100, 4);
  W3dEye(6.0f, 5.0f, 8.0f);
  W3dLight(2.0f, 6.0f, 3.0f);
  WglShow(method);
  glEnable(GL_DEPTH_TEST);
  const auto n = static_cast<int32_t>(m.x.size());
  const auto at = [&](int32_t v) { return std::array<float, 3>{m.x[v - 1], m.y[v - 1], m.z[v - 1]}; };
  const auto facet_normal = [&](const std::vector<int32_t>& f) {
    const auto a = at(std::min(f[0], n)), b = at(std::min(f[1], n)), c = at(std::min(f[2], n));
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return std::array<float, 3>{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
  };
  const int32_t colours[3] = {0, WRGB(200, 150, 40), WRGB(30, 90, 220)};
  if (method >= 3) glEnable(GL_LIGHTING);
  for (std::size_t k = 0; k < m.facets.size() && method >= 1; ++k) {
    const std::vector<int32_t>& f = m.facets[k];
    const int32_t c = method == 1 ? WRGB(192, 192, 192) : colours[m.material[k]];
    glColor3ub(c & 255, c >> 8 & 255, c >> 16 & 255);
    if (method >= 3) {
      const auto normal = facet_normal(f);
      glNormal3fv(normal.data());
    }
    glBegin(GL_POLYGON);
    for (int32_t v : f) {
      if (v > n) continue;
      if (method >= 4) {
        std::array<float, 3> sum{};
        int32_t around = 0;
        for (std::size_t g = 0; g < m.facets.size(); ++g)
          if (m.material[g] == m.material[k] &&
              std::find(m.facets[g].begin(), m.facets[g].end() - 1, v) != m.facets[g].end() - 1) {
            const auto ng = facet_normal(m.facets[g]);
            for (int q = 0; q < 3; ++q) sum[static_cast<std::size_t>(q)] += ng[static_cast<std::size_t>(q)];
            ++around;
          }
        for (float& q : sum) q /= static_cast<float>(around);
        glNormal3fv(sum.data());
      }
      glVertex3fv(at(v).data());
    }
    glEnd();
  }
  glDisable(GL_LIGHTING);
  if (method <= 1) {
    glColor3ub(255, 0, 0);
    for (const std::vector<int32_t>& f : m.facets) {
      glBegin(GL_LINE_STRIP);
      for (int32_t v : f)
        if (v <= n) glVertex3fv(at(v).data());
      glEnd();
    }
  }
  glDisable(GL_DEPTH_TEST);
}

// A model of hundreds of thousands of facets drew far too slowly facet by
// facet; the arrays it is drawn from now must draw the same picture: the
// same facets, colours, flat normals and outlines, and under smooth shading
// each vertex lit by the mean of the facets around it.
TEST_F(drawing, a_3d_model_draws_as_its_facets_one_by_one) {
  int32_t w3d = 0;
  WindowOpenChild(w3d, {.flags = 39, .width = 240, .height = 180, .title = "model"});
  const small_model m;
  for (int32_t method : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(method);
    WglSelect(target_window, w3d, 2);
    IGrColourN(red);
    m.into_kit();
    WglShow(method);
    WglSwapBuffers();
    const raster drawn = find_surface(target_window, w3d, 0)->pixels;
    draw_facet_by_facet(m, method);
    WglSwapBuffers();
    const raster& reference = find_surface(target_window, w3d, 0)->pixels;
    ASSERT_EQ(drawn.pixels.size(), reference.pixels.size());
    std::size_t differ = 0, model = 0;
    int32_t most = 0;
    for (std::size_t k = 0; k < drawn.pixels.size(); ++k) {
      const uint32_t a = drawn.pixels[k], b = reference.pixels[k];
      model += (b & 0xFFFFFFu) != 0xBFBFBFu;
      if ((a & 0xFFFFFFu) == (b & 0xFFFFFFu)) continue;
      ++differ;
      for (int s = 0; s < 24; s += 8)
        most = std::max(most, std::abs(static_cast<int32_t>(a >> s & 255u) - static_cast<int32_t>(b >> s & 255u)));
    }
    EXPECT_GT(model, method == 0 ? 1000u : drawn.pixels.size() / 5) << "the model fills a good part of the window";
    // Polygons and triangles meet on the same edges; a pixel on the
    // diagonal a quadrilateral is cut along may round to a neighbour's.
    EXPECT_LE(differ, model / 1000) << differ << " of " << model << " pixels differ, by at most " << most << " levels";
    WglSelect(0);
  }
  WindowCloseChild(w3d);
}

}  // namespace
}  // namespace kit_test

namespace kit_test {
namespace {

TEST_F(drawing, coordinates_out_of_reach_draw_nothing_and_do_not_fail) {
  IGrUnits(0.0f, 0.0f, 1.0f, 1.0f);
  IGrColourN(red);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  IGrRectangle(nan, 0.0f, 1.0f, 1.0f);
  IGrJoin(0.0f, nan, 1.0f, 1.0f);
  IGrPoint(inf, 0.5f);
  IGrPoint(1.0e30f, -1.0e30f);
  IGrCircle(0.5f, 0.5f, inf);
  const std::vector<float> xs{0.0f, nan, 1.0f}, ys{0.0f, 1.0f, 0.0f};
  IGrPolygon(xs, ys);
  for (int32_t r = 0; r < height(); ++r)
    for (int32_t c = 0; c < width(); ++c) ASSERT_EQ(at(c, r), white) << c << "," << r;
  int32_t b = 7;
  WBitmapCreate(b, 100000, 100000);
  EXPECT_EQ(b, 0);
  EXPECT_NE(WInfoError(error_last), 0);
}

}  // namespace
}  // namespace kit_test

// tests/view/model3d_test.cpp: the 3D height-field view on a small synthetic
// region: the binning table, the region's limits, the model's vertices and
// facets, the smoothing filter, the mouse, wheel and spin of the window, the
// position dialogs, the scale dialog and a hardcopy file.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "app/resources/dialog_fields.hpp"
#include "kit/model3d.hpp"
#include "kit/opengl.hpp"
#include "kit/windows.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "view/main_window.hpp"
#include "view/model3d.hpp"
#include "tests/write_faults.hpp"
#include "window_fixture.hpp"

namespace {

using namespace tessaryne;
using view_test::window_test;

TEST(Model3dBinning, FactorByArea) {
  struct row { int32_t area, b; };
  const row rows[] = {{1, 1}, {200000, 1}, {200001, 3}, {1200000, 3}, {1200001, 5}, {15000000, 5}, {15000001, 7}};
  for (const row& r : rows) EXPECT_EQ(view_3d_binning(r.area), r.b) << "area " << r.area;
}

TEST(Model3dSmooth, FilterKeepsEndsShortLinesAndCubics) {
  // Fewer than five values stay.
  std::vector<float> short_line{1, 9, 2, 7};
  smooth_convolution(short_line);
  EXPECT_EQ(short_line, (std::vector<float>{1, 9, 2, 7}));
  // A quadratic (and cubic) smoothing kernel reproduces a cubic exactly,
  // which only holds if every output uses the values before the pass.
  std::vector<float> cubic(9);
  for (int i = 0; i < 9; ++i) cubic[i] = static_cast<float>(i * i * i - 4 * i * i + 2);
  const std::vector<float> before = cubic;
  smooth_convolution(cubic);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(cubic[i], before[i], 1e-3f) << "sample " << i;
  // An impulse spreads into the kernel's own weights; the first and last
  // two values stay.
  std::vector<float> imp{0, 0, 0, 35, 0, 0, 0};
  smooth_convolution(imp);
  const std::vector<float> want{0, 0, 12, 17, 12, 0, 0};
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(imp[i], want[i], 1e-5f) << "sample " << i;
}

TEST(Model3dInit, RegionInsideTheMatrixOnly) {
  std::vector<int32_t> m(6 * 5);
  for (int32_t c = 1; c <= 5; ++c)
    for (int32_t r = 1; r <= 6; ++r) m[(c - 1) * 6 + (r - 1)] = 10 * r + c;
  const cimage_i32 view{m.data(), 6, 5};
  bool ok = true;
  range3d_type bad{{0, 1, 0, 1}, {0, 3, 1, 2}};
  init_model3d_i(bad, view, ok);
  EXPECT_FALSE(ok);
  bad.cell = {1, 7, 1, 2};
  init_model3d_i(bad, view, ok);
  EXPECT_FALSE(ok);
  bad.cell = {1, 2, 1, 6};
  init_model3d_i(bad, view, ok);
  EXPECT_FALSE(ok);
  const range3d_type good{{-1.5f, 2.5f, 3.0f, 7.0f}, {2, 5, 3, 4}};
  init_model3d_i(good, view, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(zdata.nr, 4);
  EXPECT_EQ(zdata.nc, 2);
  EXPECT_EQ(zdata(1, 1), 23.0f);
  EXPECT_EQ(zdata(4, 2), 54.0f);
  EXPECT_EQ(x_min, -1.5f);
  EXPECT_EQ(y_max, 7.0f);
}

class model3d_test : public window_test {
 protected:
  // A region of 6 rows by 4 columns with a single peak, opened in a child
  // window as the view does.
  void open_region() {
    zdata.nr = 6;
    zdata.nc = 4;
    zdata.v.assign(24, 100.0f);
    zdata(3, 2) = 400.0f;
    zdata(6, 4) = 40.0f;
    x_min = 0.0f, x_max = 10.0f, y_min = 0.0f, y_max = 20.0f;
    kit::window_options o;
    o.menu = menu_model3d;
    o.title = " OpenGL Laue Images";
    kit::WindowOpenChild(iwin_gl, o);
    kit::WglSelect(kit::target_window, iwin_gl, 2);
    model3d_open_state();
  }
  static kit::win_message on(int32_t win, int32_t v1 = 0, float gx = 0, float gy = 0) {
    kit::win_message m;
    m.win = win;
    m.value1 = v1;
    m.gx = gx;
    m.gy = gy;
    return m;
  }
};

TEST_F(model3d_test, OpeningStateAndObserverPosition) {
  open_region();
  EXPECT_EQ(method, 4);
  EXPECT_FLOAT_EQ(xscale, 0.5f);  // (10 - 0) / (20 - 0), not held to 0.2 .. 5
  // d = 20 at elevation 22.5 and rotation -45: y = 20 sin 22.5, x = -z.
  EXPECT_NEAR(obsypos, 7.654f, 1e-3f);
  EXPECT_NEAR(obsxpos, -13.066f, 1e-3f);
  EXPECT_NEAR(obszpos, 13.066f, 1e-3f);
  EXPECT_NEAR(litypos, 8.485f, 1e-3f);
  EXPECT_NEAR(litzpos, 8.485f, 1e-3f);
  EXPECT_NEAR(litxpos, 0.0f, 1e-6f);
}

TEST_F(model3d_test, VerticesFollowTheCountsAndFacetsCoverTheGrid) {
  open_region();
  model3d_buildmodel();
  const int32_t nr = 6, nc = 4, n = nr * nc;
  ASSERT_EQ(xx.size(), 24u);
  const float SX = 3.0f * xscale, SZ = 3.0f * zscale, HY = 2.5f * yscale, B = HY / 3.0f;
  auto k = [&](int i, int j) { return static_cast<std::size_t>((j - 1) * nr + (i - 1)); };
  EXPECT_FLOAT_EQ(xx[k(1, 1)], -SX / 2);
  EXPECT_FLOAT_EQ(zz[k(1, 1)], -SZ / 2);
  EXPECT_NEAR(xx[k(6, 4)], SX / 2, 1e-6f);
  EXPECT_NEAR(zz[k(6, 4)], SZ / 2, 1e-6f);
  EXPECT_NEAR(yy[k(3, 2)], HY - B, 1e-6f);   // highest count
  EXPECT_NEAR(yy[k(6, 4)], -B, 1e-6f);       // lowest count
  EXPECT_NEAR(yy[k(1, 1)], (100.0f - 40.0f) / 360.0f * HY - B, 1e-5f);
  EXPECT_EQ(kit::WInfo3dInteger(3), 3 * n);
  EXPECT_EQ(kit::WInfo3dInteger(4), 9 * n);
  // The surface's own facets, plus the two rods of revolution.
  EXPECT_GE(kit::WInfo3dInteger(2), (nr - 1) * (nc - 1));
  EXPECT_GE(kit::WInfo3dInteger(1), n);
}

// A region of more cells than a quarter of the window's pixels is joined
// by facets over every second row and column, and always over the last
// ones, so that the surface still reaches its edges; every cell stays a
// vertex. 42 rows by 81 columns in a window of 80 x 60: rows 1, 3, ..., 41
// and 42, columns 1, 3, ..., 81, 21 x 40 facets where the whole would have
// 41 x 80.
TEST_F(model3d_test, AFinerRegionThanTheWindowShowsIsJoinedOverEverySecondCell) {
  const auto facets_in_window = [](int32_t width, int32_t height) {
    zdata.nr = 42;
    zdata.nc = 81;
    zdata.v.assign(42 * 81, 0.0f);
    for (std::size_t k = 0; k < zdata.v.size(); ++k) zdata.v[k] = static_cast<float>(k % 7);
    x_min = 0.0f, x_max = 42.0f, y_min = 0.0f, y_max = 81.0f;
    kit::window_options o;
    o.width = width;
    o.height = height;
    kit::WindowOpenChild(iwin_gl, o);
    model3d_open_state();
    model3d_buildmodel();
    const int32_t facets = kit::WInfo3dInteger(2), vertices = kit::WInfo3dInteger(1);
    kit::WindowCloseChild(iwin_gl);
    return std::pair{facets, vertices};
  };
  const auto [whole, all_vertices] = facets_in_window(400, 300);
  const auto [joined, vertices] = facets_in_window(80, 60);
  EXPECT_EQ(whole - joined, 41 * 80 - 21 * 40);
  EXPECT_EQ(vertices, all_vertices);
  EXPECT_GE(vertices, 42 * 81);
}

TEST_F(model3d_test, FlatOrSingleLineRegionGivesFiniteGeometry) {
  open_region();
  zdata.v.assign(24, 7.0f);
  model3d_buildmodel();
  for (float y : yy) EXPECT_TRUE(std::isfinite(y));
  zdata.nr = 1;
  zdata.nc = 3;
  zdata.v = {1, 2, 3};
  model3d_buildmodel();
  for (std::size_t i = 0; i < xx.size(); ++i) EXPECT_TRUE(std::isfinite(xx[i]) && std::isfinite(yy[i]));
}

TEST_F(model3d_test, WheelDragAndSpinLimits) {
  open_region();
  const int32_t w = iwin_gl;
  for (int i = 0; i < 15; ++i) model3d_message(kit::msg_mouse_down, on(w, kit::mouse_wheel_up));
  EXPECT_EQ(obsdistance, 30.0f);
  EXPECT_EQ(idist, 30);
  for (int i = 0; i < 40; ++i) model3d_message(kit::msg_mouse_down, on(w, kit::mouse_wheel_down));
  EXPECT_EQ(obsdistance, 2.0f);

  // A drag: a full width turns by 180 degrees, upwards lowers the elevation.
  model3d_message(kit::msg_mouse_down, on(w, kit::mouse_left, 600, 400));
  EXPECT_TRUE(press);
  model3d_message(kit::msg_mouse_move, on(w, 0, 0, 400));  // rotation -45 + 90 = 45
  EXPECT_NEAR(obsangrot, 45.0f, 1e-4f);
  model3d_message(kit::msg_mouse_move, on(w, 0, -900, 400));  // 45 + 135 = 180, kept
  model3d_message(kit::msg_mouse_move, on(w, 0, -960, 400));  // 189 wraps to -171
  EXPECT_NEAR(obsangrot, -171.0f, 1e-3f);
  model3d_message(kit::msg_mouse_move, on(w, 0, -960, -800));  // elevation 22.5 + 540
  EXPECT_FLOAT_EQ(obsangelev, 89.9f);
  model3d_message(kit::msg_mouse_up, on(w));
  EXPECT_FALSE(press);
  model3d_message(kit::msg_mouse_move, on(w, 0, 5000, 400));
  EXPECT_NEAR(obsangrot, -171.0f, 1e-3f);  // no drag without the button

  // Messages of other windows are dropped.
  model3d_message(kit::msg_mouse_down, on(0, kit::mouse_wheel_up));
  EXPECT_EQ(obsdistance, 2.0f);
  EXPECT_TRUE(model3d_message(kit::msg_close_request, on(w)));
  EXPECT_FALSE(model3d_message(kit::msg_close_request, on(0)));
}

TEST_F(model3d_test, SpinWrapsFromMinusOneEightyPlusOneStep) {
  open_region();
  struct row { float from, step, want; };
  const row rows[] = {{178.0f, 5.0f, -175.0f}, {179.0f, 2.0f, -178.0f}, {175.0f, 5.0f, 180.0f},
                      {180.0f, 1.0f, -179.0f}, {-179.5f, -2.0f, 178.0f}, {-45.0f, 1.0f, -44.0f}};
  for (const row& r : rows) {
    obsangrot = r.from;
    stepplayrotation = r.step;
    model3d_message(kit::msg_timer, on(0, 1));  // the timer reaches the loop from no window
    EXPECT_FLOAT_EQ(obsangrot, r.want) << "from " << r.from << " step " << r.step;
    EXPECT_EQ(irot, static_cast<int32_t>(r.want));
  }
  // Speeds set positive steps; the directions only change the sign.
  model3d_message(kit::msg_command, on(iwin_gl, 40074));
  EXPECT_FLOAT_EQ(stepplayrotation, -1.0f);
  model3d_message(kit::msg_command, on(iwin_gl, 40060));
  EXPECT_FLOAT_EQ(stepplayrotation, 2.0f);
  model3d_message(kit::msg_command, on(iwin_gl, 40074));
  model3d_message(kit::msg_command, on(iwin_gl, 40073));
  EXPECT_FLOAT_EQ(stepplayrotation, 2.0f);
  model3d_message(kit::msg_command, on(iwin_gl, 40059));
  // Render methods: the command's place in the menu.
  model3d_message(kit::msg_command, on(iwin_gl, 40052));
  EXPECT_EQ(method, 2);
  EXPECT_TRUE(model3d_message(kit::msg_command, on(iwin_gl, 40041)));
}

TEST_F(model3d_test, ObserverDialogTruncatesAndClampsTheElevation) {
  open_region();
  obsangrot = -45.7f;
  obsangelev = 22.5f;
  model3d_buildmodel();
  h.then([] {
     EXPECT_EQ(irot, -45);
     EXPECT_EQ(idist, 20);
     EXPECT_EQ(kit::headless::harness::field_text(fields::m3d_observer::dialog, fields::m3d_observer::y),
               "    7.65");  // F8.2, leading blanks kept
   })
      .trackbar(fields::m3d_observer::dialog, fields::m3d_observer::distance, 2)
      .then([] {
        EXPECT_EQ(obsdistance, 2.0f);
        EXPECT_NEAR(std::hypot(obsxpos, obsypos, obszpos), 2.0f, 1e-5f);
      })
      .trackbar(fields::m3d_observer::dialog, fields::m3d_observer::elevation, 89)
      .push(fields::m3d_observer::dialog, fields::m3d_observer::close);
  dialog_m3d_obspos();
  EXPECT_FLOAT_EQ(obsangelev, 89.0f);
  EXPECT_FLOAT_EQ(obsangrot, -45.7f);  // only its own trackbar makes it whole
  EXPECT_EQ(kit::headless::harness::status(iwin_gl, 4), " Elevation :    89.00");
  EXPECT_FALSE(kit::headless::harness::dialog_loaded(fields::m3d_observer::dialog));
}

TEST_F(model3d_test, LightDialogMovesTheLightAtItsFixedDistance) {
  open_region();
  model3d_buildmodel();
  h.trackbar(fields::m3d_light::dialog, fields::m3d_light::rotation, 90)
      .trackbar(fields::m3d_light::dialog, fields::m3d_light::elevation, 0)
      .push(fields::m3d_light::dialog, fields::m3d_light::close);
  dialog_m3d_litpos();
  // Rotation 90 moves the light from +z to +x; the distance stays 12.
  EXPECT_NEAR(litxpos, 12.0f, 1e-4f);
  EXPECT_NEAR(litypos, 0.0f, 1e-4f);
  EXPECT_NEAR(litzpos, 0.0f, 1e-4f);
  EXPECT_EQ(litdistance, 12.0f);
  EXPECT_FALSE(kit::headless::harness::dialog_loaded(fields::m3d_light::dialog));
}

TEST_F(model3d_test, ScaleDialogAcceptsOnlyTheRange) {
  open_region();
  model3d_buildmodel();
  h.type(fields::m3d_scaling::dialog, fields::m3d_scaling::x_scale, "5.0")
      .type(fields::m3d_scaling::dialog, fields::m3d_scaling::y_scale, "0.2")
      .type(fields::m3d_scaling::dialog, fields::m3d_scaling::z_scale, "2.0");
  h.push(fields::m3d_scaling::dialog, 1);
  dialog_m3d_scaling();
  EXPECT_FLOAT_EQ(xscale, 5.0f);
  EXPECT_FLOAT_EQ(yscale, 0.2f);
  EXPECT_FLOAT_EQ(zscale, 2.0f);
  EXPECT_NEAR(xx.front(), -7.5f, 1e-5f);  // the model was rebuilt at 3 x 5
}

// Reads a file whole.
std::string slurp(const std::filesystem::path& f) {
  std::ifstream in(f);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::size_t count_of(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

TEST_F(model3d_test, SaveAsAndPrintWriteTheModel) {
  open_region();
  model3d_buildmodel();
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_);  // the proposed names are relative
  op_system = "LINU";
  // Option 2 of the format dialog: SVG under the proposed "filename".
  h.radio(fields::m3d_format::dialog, 1013).push(fields::m3d_format::dialog, 1);
  m3d_saveasfile();
  const std::string svg = slurp(dir_ / "filename");
  // Lit shading fills every facet: the 5 x 3 quadrilaterals of the surface
  // in the model's colour (210, 125, 35), each a closed outline of 5 points.
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_EQ(count_of(svg, "fill=\"#d27d23\""), 15u);
  // Cancelling the format dialog writes nothing.
  std::filesystem::remove(dir_ / "filename");
  h.push(fields::m3d_format::dialog, 2);
  m3d_saveasfile();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "filename"));
  // Printing on Linux writes PostScript under its own proposed name.
  m3d_printmodel();
  const std::string ps = slurp(dir_ / "filename.ps");
  // A name the file cannot take: the box says which and why.
  std::filesystem::create_directory(dir_ / "filename");
  h.radio(fields::m3d_format::dialog, 1013).push(fields::m3d_format::dialog, 1);
  m3d_saveasfile();
  std::filesystem::current_path(cwd);
  EXPECT_EQ(ps.rfind("%!PS", 0), 0u);
  EXPECT_EQ(kit::headless::harness::common_dialogs().back().text,
            "The file filename was not written: Is a directory.");
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "filename"));
}

// Printing on a disk that is full: the page's file is said in a box, the
// page printed before stays whole and nothing half written is left beside it.
TEST_F(model3d_test, PrintOnAFullDiskKeepsTheOlderPage) {
  open_region();
  model3d_buildmodel();
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  op_system = "LINU";
  tess_test::put_file(dir_ / "filename.ps", "%!PS an older page\n");
  const auto before = tess_test::names_in(dir_);
  {
    const tess_test::file_size_limit full(64);
    m3d_printmodel();
  }
  std::filesystem::current_path(cwd);
  ASSERT_FALSE(kit::headless::harness::common_dialogs().empty());
  EXPECT_EQ(kit::headless::harness::common_dialogs().back().text,
            "The file filename.ps was not written: File too large.");
  EXPECT_EQ(tess_test::file_text(dir_ / "filename.ps"), "%!PS an older page\n");
  EXPECT_EQ(tess_test::names_in(dir_), before);
}

TEST_F(model3d_test, UnknownSystemCannotPrint) {
  open_region();
  op_system = "UNKN";
  m3d_printmodel();
  ASSERT_FALSE(kit::headless::harness::common_dialogs().empty());
  EXPECT_EQ(kit::headless::harness::common_dialogs().back().text, "Error detecting the Operating System");
}

TEST_F(model3d_test, ViewOfTheWindowOpensAndClosesTheChild) {
  // A view window of 64 x 32 pixels: no binning, limits in pixels without an
  // instrument.
  std::vector<int32_t> img(32 * 64);
  for (int32_t c = 1; c <= 64; ++c)
    for (int32_t r = 1; r <= 32; ++r) img[(c - 1) * 32 + (r - 1)] = r + c;
  xmin = 1, xmax = 40, ymin = 2, ymax = 20;
  instrm_loaded = false;
  int32_t probe = 0;
  kit::WindowOpenChild(probe, kit::window_options{});
  kit::WindowCloseChild(probe);
  const int32_t next = probe + 1;
  h.then([] { EXPECT_EQ(kit::headless::harness::status(iwin_gl, 5), "Model 3D"); })
      .command(40078, next)
      .push(fields::m3d_info::dialog, 1)
      .close(next);
  view_3d(cimage_i32{img.data(), 32, 64});
  EXPECT_EQ(range3d.cell, (std::array<int32_t, 4>{3, 21, 2, 41}));
  EXPECT_EQ(range3d.lim, (std::array<float, 4>{2, 20, 1, 40}));
  EXPECT_EQ(zdata.nr, 19);
  EXPECT_EQ(zdata.nc, 40);
  EXPECT_EQ(xx.size(), 19u * 40u);
  EXPECT_EQ(kit::headless::harness::menu_item(40054, next), nullptr);  // the child is gone
}

// The 3D window draws through a context of its own: the main window's
// textures outlive it, and the image is shown again as it was without
// being transformed anew (each image's texture took tens of milliseconds
// of a 4000 x 2000 detector after every 3D view).
TEST_F(model3d_test, TheImageIsShownAgainAfterThe3DViewAsItWas) {
  open_series();
  // Each image shown once, so that each has its texture (the opening builds
  // only the one it shows).
  paint(1);
  paint(img_n);
  std::vector<int32_t> before;
  for (float r = 1; r <= view_test::rows; r += 3.0f)
    for (float c = 1; c <= view_test::cols; c += 3.0f) before.push_back(shown(c, r));
  int32_t probe = 0;
  kit::WindowOpenChild(probe, kit::window_options{});
  kit::WindowCloseChild(probe);
  h.close(probe + 1);
  view_3d(std::as_const(data2d).plane(img_n));
  for (int32_t k = 1; k <= n_img; ++k) EXPECT_TRUE(imageflags(k)) << "image " << k << " keeps its texture";
  putpaint();
  std::vector<int32_t> after;
  for (float r = 1; r <= view_test::rows; r += 3.0f)
    for (float c = 1; c <= view_test::cols; c += 3.0f) after.push_back(shown(c, r));
  EXPECT_EQ(after, before);
}

TEST_F(model3d_test, DragAcrossTheWindowTurnsTheView) {
  std::vector<int32_t> img(32 * 64, 5);
  xmin = 1, xmax = 40, ymin = 2, ymax = 20;
  instrm_loaded = false;
  int32_t probe = 0;
  kit::WindowOpenChild(probe, kit::window_options{});
  kit::WindowCloseChild(probe);
  const int32_t next = probe + 1;
  // A quarter of the window's width (its units run to 1200) to the right
  // turns the view by 45 degrees the other way; a drag up raises the eye.
  float rotation = 0.0f, elevation = 0.0f;
  h.drag(next, 300.0f, 400.0f, 600.0f, 400.0f)
      .then([&] { rotation = obsangrot; })
      .drag(next, 600.0f, 400.0f, 600.0f, 300.0f)
      .then([&] { elevation = obsangelev; })
      .close(next);
  view_3d(cimage_i32{img.data(), 32, 64});
  EXPECT_NEAR(rotation, -45.0f - 45.0f, 0.5f);
  EXPECT_NEAR(elevation, 22.5f + 100.0f * 180.0f / 800.0f, 0.5f);
}

TEST_F(model3d_test, LargeViewIsBinnedAndReportedInMillimetres) {
  // 450 x 600 pixels: 270 000, binned by 3 into 150 x 200 cells.
  std::vector<int32_t> img(450 * 600, 7);
  xmin = 0, xmax = 599, ymin = 0, ymax = 449;
  instrm_loaded = true;
  int32_t probe = 0;
  kit::WindowOpenChild(probe, kit::window_options{});
  kit::WindowCloseChild(probe);
  h.close(probe + 1);
  view_3d(cimage_i32{img.data(), 450, 600});
  instrm_loaded = false;
  EXPECT_EQ(range3d.cell, (std::array<int32_t, 4>{1, 150, 1, 200}));
  float x1, z1, x2, z2;
  pix_to_mil(lauediff, 0, 0, x1, z1);
  pix_to_mil(lauediff, 599, 449, x2, z2);
  EXPECT_EQ(range3d.lim, (std::array<float, 4>{z1, z2, x1, x2}));
  ASSERT_EQ(zdata.nr, 150);
  ASSERT_EQ(zdata.nc, 200);
  // Block means of a flat image; the last row and column, which the
  // binning does not reach when the size is a multiple of 3, hold zero.
  EXPECT_EQ(zdata(1, 1), 7.0f);
  EXPECT_EQ(zdata(149, 199), 7.0f);
  EXPECT_EQ(zdata(75, 100), 7.0f);  // the opening smoothing keeps a constant
  EXPECT_EQ(zdata(150, 200), 0.0f);
  EXPECT_EQ(compressed_matrix.size(), 150u * 200u);
}

}  // namespace

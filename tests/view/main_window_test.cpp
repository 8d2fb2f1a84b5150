// tests/view/main_window_test.cpp: a small series opened into the stack
// and shown: stack, menus, texture pixels on the screen, view and zoom,
// mouse tools and the status bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "app/resources/dialog_fields.hpp"
#include "kit/codes.hpp"
#include "kit/dialogs.hpp"
#include "kit/graphics.hpp"
#include "kit/model.hpp"
#include "peaks/image_treatment.hpp"
#include "tests/view/window_fixture.hpp"
#include "view/display_kernels.hpp"
#include "view/window_detail.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace fields = tessaryne::fields;

namespace view_test {
namespace {

using kit::headless::harness;

// A command's menu item or, for the tool-bar's own commands, its button.
bool enabled(int32_t item) {
  if (const kit::menu_node* m = harness::menu_item(item)) return m->enabled;
  const kit::toolbar_button* b = harness::tool_button(item);
  return b && b->enabled;
}
bool checked(int32_t item) {
  if (const kit::menu_node* m = harness::menu_item(item)) return m->checked;
  const kit::toolbar_button* b = harness::tool_button(item);
  return b && b->checked;
}

TEST_F(window_test, OpensASeriesIntoTheStack) {
  EXPECT_FALSE(enabled(40044));
  open_series();
  ASSERT_TRUE(img_opn);
  EXPECT_EQ(n_img, 2);
  EXPECT_EQ(img_n, 2);
  EXPECT_EQ(nrow, rows);
  EXPECT_EQ(ncol, cols);
  EXPECT_EQ(file_im(1), "a.raw");
  EXPECT_EQ(file_im(2), "b.raw");
  EXPECT_EQ(data2d(5, 7, 1), count_of(1, 5, 7));
  EXPECT_EQ(data2d(3, 4, 2), 65535) << "16-bit raw values are unsigned";
  EXPECT_EQ(mod_ldiff.size(), 2);
  EXPECT_EQ(exclr.imax, rows);
  EXPECT_EQ(exclr.jmax, cols);
  // Not reduced: the display copy is the image.
  EXPECT_EQ(nrowsmall, rows);
  EXPECT_EQ(data2dsmall(5, 7, 2), data2d(5, 7, 2));
  // The last image is shown: next and last stay greyed, previous and first not.
  EXPECT_FALSE(enabled(40044));
  EXPECT_FALSE(enabled(40106));
  EXPECT_TRUE(enabled(40065));
  EXPECT_TRUE(enabled(40107));
  EXPECT_TRUE(enabled(40110));
  EXPECT_TRUE(imageflags(2));
  EXPECT_EQ(currentimage, 2);
}

TEST_F(window_test, ShowsTheTextureThroughTheColourTheme) {
  setting(set_color_theme).int_value = 3;  // grey
  open_series();
  ASSERT_TRUE(img_opn);
  // Limits over both images of the stack.
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  for (int32_t k = 1; k <= 2; ++k) intensity_limits(data2dsmall.plane(k), 1, rows, 1, cols, lo, hi);
  // Probes a little inside the border pixels: the view's edge may run
  // through their centres.
  struct probe {
    int32_t c, r;
  };
  for (probe p : {probe{1, 1}, probe{10, 20}, probe{64, 32}, probe{33, 2}}) {
    const int32_t v = data2d(p.r, p.c, 2);
    const float pc = p.c == cols ? p.c - 0.25f : p.c + 0.25f, pr = p.r == rows ? p.r - 0.25f : p.r + 0.25f;
    const float t = (static_cast<float>(v) - static_cast<float>(lo)) / (static_cast<float>(hi) - static_cast<float>(lo));
    int32_t red = 0, g = 0, b = 0;
    red_green_blue(contrast_level(t, {}, {}), red, g, b, 3);
    EXPECT_EQ(shown(pc, pr), kit::WRGB(red, g, b))
        << "pixel " << p.c << "," << p.r;
  }
  // A stale texture is rebuilt at the next repaint, with the new theme.
  setting(set_color_theme).int_value = 1;
  imageflags(2) = false;
  putpaint();
  EXPECT_TRUE(imageflags(2));
  int32_t red = 0, g = 0, b = 0;
  red_green_blue(1.0f, red, g, b, 1);
  EXPECT_EQ(shown(4.25f, 3.25f), kit::WRGB(red, g, b)) << "the brightest pixel at the top of theme 1";
  EXPECT_EQ(red, 255);
  EXPECT_EQ(shown(1.25f, 1.25f), kit::WRGB(0, 0, 0)) << "the faintest is black";
}

TEST_F(window_test, PeakMarksAreDrawnOverTheImage) {
  setting(set_color_theme).int_value = 3;
  open_series();
  circl_siz = 3;
  // Screen pixels of the square of image pixels 24..36 x 10..22.
  auto region = []() {
    std::vector<int32_t> px;
    for (float r = 10; r <= 22; r += 0.25f)
      for (float c = 24; c <= 36; c += 0.25f) px.push_back(shown(c, r));
    return px;
  };
  const std::vector<int32_t> before = region();
  const int32_t centre = shown(30, 16);
  mask2d(16, 30, 2) = 1;  // a 12-gon of radius 3 in "PeakExp1", opaque black
  putpaint();
  const std::vector<int32_t> after = region();
  int32_t black = 0;
  for (std::size_t k = 0; k < after.size(); ++k)
    if (after[k] != before[k]) {
      EXPECT_EQ(after[k] & 0xFF, after[k] >> 16 & 0xFF);
      ++black;
    }
  EXPECT_GT(black, 10) << "the ring is drawn";
  EXPECT_EQ(shown(30, 16), centre) << "inside the ring the image shows";
  // Outside the view window nothing is marked, and a pixel of the mask
  // in another image is not drawn either.
  mask2d(16, 30, 2) = 0;
  mask2d(16, 30, 1) = 1;
  putpaint();
  EXPECT_EQ(region(), before);
}

// The repaint passes over the empty stretches of the mask eight pixels at
// a time: a mark on any row of a column is drawn, at the ends of the
// column and on either side of where eight bytes meet alike.
TEST_F(window_test, APeakMarkIsDrawnOnEveryRowOfItsColumn) {
  setting(set_color_theme).int_value = 3;
  open_series();
  circl_siz = 2;
  putpaint();
  std::vector<int32_t> before;
  for (float r = 0.5f; r <= rows + 0.5f; r += 0.25f) before.push_back(shown(30, r));
  for (int32_t row : {1, 2, 7, 8, 9, 16, 17, 24, 25, rows - 1, rows}) {
    SCOPED_TRACE(row);
    mask2d(row, 30, 2) = 1;
    putpaint();
    int32_t changed = 0;
    std::size_t k = 0;
    for (float r = 0.5f; r <= rows + 0.5f; r += 0.25f, ++k)
      if (shown(30, r) != before[k] && std::abs(r - static_cast<float>(row)) <= 3.0f) ++changed;
    EXPECT_GT(changed, 0) << "the ring about row " << row;
    mask2d(row, 30, 2) = 0;
  }
}

// A marker of the background's colour would not be seen: on a theme that
// starts black, black markers are drawn in the theme's brightest colour; a
// visible colour is drawn as stored, and the stored setting never changes.
TEST_F(window_test, MarkersInvisibleOnTheThemeTakeItsBrightColour) {
  setting(set_color_theme).int_value = 1;
  int32_t r0 = 0, g0 = 0, b0 = 0, r1 = 0, g1 = 0, b1 = 0;
  red_green_blue(0.0f, r0, g0, b0, 1);
  red_green_blue(1.0f, r1, g1, b1, 1);
  ASSERT_LT(r0 + g0 + b0, 96) << "the default theme starts dark";
  struct row {
    const char* style;
    int32_t want;  // packed as the harness reads pixels
  };
  const row table[] = {{"0 0 0 255 1", kit::WRGB(r1, g1, b1)}, {"255 0 0 255 1", kit::WRGB(255, 0, 0)}};
  open_series();
  circl_siz = 3;
  mask2d(16, 30, 2) = 1;
  for (const row& r : table) {
    SCOPED_TRACE(r.style);
    setting(set_peak_exp1).text_value = r.style;
    putpaint();
    // The ring's lines are smoothed: its middle comes close to the colour.
    auto near = [&](int32_t c) {
      for (int shift : {0, 8, 16})
        if (std::abs((c >> shift & 0xFF) - (r.want >> shift & 0xFF)) > 24) return false;
      return true;
    };
    int32_t hits = 0;
    for (float y = 10; y <= 22; y += 0.25f)
      for (float x = 24; x <= 36; x += 0.25f) hits += near(shown(x, y));
    EXPECT_GT(hits, 0) << "the ring in the colour drawn";
    EXPECT_EQ(setting(set_peak_exp1).text_value, r.style);
  }
}

TEST_F(window_test, ViewFitsTheWindowAndZoomsByStep) {
  open_series();
  const float w = static_cast<float>(win_x_siz), hgt = static_cast<float>(win_y_siz);
  ASSERT_GT(w, 0.0f);
  // The view has the window's aspect and shows the whole image.
  EXPECT_NEAR((xmax - xmin) / (ymax - ymin), w / hgt, 1e-4);
  EXPECT_LE(xmin, 0.0f);
  EXPECT_GE(xmax, static_cast<float>(cols));
  EXPECT_LE(ymin, 0.0f);
  EXPECT_GE(ymax, static_cast<float>(rows));
  const float x0 = xmin, x1 = xmax, y0 = ymin, y1 = ymax;
  changezoombystep(2.0f);
  EXPECT_NEAR(xmax - xmin, (x1 - x0) / 2.0f, 1e-3);
  EXPECT_NEAR(xmin + xmax, x0 + x1, 1e-3) << "about the centre";
  changezoombystep(0.5f);
  EXPECT_NEAR(xmin, x0, 1e-3);
  EXPECT_NEAR(ymax, y1, 1e-3);
  // A wider window keeps the scale: the view grows by the new width.
  message = {};
  message.value1 = win_x_siz + 100;
  message.value2 = win_y_siz;
  const float scale = (xmax - xmin) / w;
  scaling_calc();
  EXPECT_NEAR((xmax - xmin) / static_cast<float>(win_x_siz), scale, 1e-5);
  EXPECT_NEAR(ymax - ymin, y1 - y0, 1e-4);
}

TEST_F(window_test, WholeImageRuleOfTheDetectorSizes) {
  struct row {
    int32_t w, h, nc, nr;
    float x0, x1, y0, y1;
  };
  const row table[] = {
      {1000, 500, 900, 450, 0, 900, 0, 450},
      {1000, 500, 4000, 2000, 0, 4000, 0, 2000},
      {1200, 500, 4000, 2000, -400, 4400, 0, 2000},
      {1000, 1000, 4000, 2000, 0, 4000, -1000, 3000},
  };
  for (const row& r : table) {
    win_x_siz = r.w, win_y_siz = r.h, ncol = r.nc, nrow = r.nr;
    resetzoom();
    EXPECT_NEAR(xmin, r.x0, 1e-2) << r.w << "x" << r.h;
    EXPECT_NEAR(xmax, r.x1, 1e-2) << r.w << "x" << r.h;
    EXPECT_NEAR(ymin, r.y0, 1e-2) << r.w << "x" << r.h;
    EXPECT_NEAR(ymax, r.y1, 1e-2) << r.w << "x" << r.h;
  }
  // A step zoom of the 4000 x 2000 view, and a resize that widens it.
  win_x_siz = 1000, win_y_siz = 500, ncol = 4000, nrow = 2000;
  resetzoom();
  changezoombystep(2.0f);
  EXPECT_NEAR(xmin, 1000, 1e-2);
  EXPECT_NEAR(xmax, 3000, 1e-2);
  EXPECT_NEAR(ymin, 500, 1e-2);
  EXPECT_NEAR(ymax, 1500, 1e-2);
  resetzoom();
  message = {};
  message.value1 = 1100;
  message.value2 = 500;
  scaling_calc();
  EXPECT_NEAR(xmin, -200, 1e-2);
  EXPECT_NEAR(xmax, 4200, 1e-2);
  EXPECT_NEAR(ymax, 2000, 1e-2);
}

// Zooming in far: the view stops at about a pixel of the image instead of
// collapsing to no extent (one flat colour), and says so; as many "-" as
// "+" were pressed bring the whole image back, and no more makes it
// smaller, from the middle or from a corner zoomed by a drag.
TEST_F(window_test, StepZoomStopsAtAPixelAndAtTheWholeImage) {
  win_x_siz = 1000, win_y_siz = 500, ncol = 4000, nrow = 2000;
  resetzoom();
  const float x0 = xmin, x1 = xmax, y0 = ymin, y1 = ymax;
  const auto whole = [&] {
    return std::abs(xmin - x0) < 1e-2f && std::abs(xmax - x1) < 1e-2f && std::abs(ymin - y0) < 1e-2f &&
           std::abs(ymax - y1) < 1e-2f;
  };
  int32_t taken = 0;
  for (int32_t k = 0; k < 26; ++k) {
    const float before = xmax - xmin;
    changezoombystep(2.0f);
    if (xmax - xmin < before) ++taken;
    ASSERT_GT(ymax - ymin, 0.0f) << "after step " << k + 1;
  }
  EXPECT_EQ(taken, 10);
  EXPECT_GE(ymax - ymin, 1.0f);
  EXPECT_LT(ymax - ymin, 2.0f) << "the last step in reaches the floor";
  EXPECT_NEAR(0.5f * (xmin + xmax), 0.5f * (x0 + x1), 1e-2) << "about the centre";
  EXPECT_EQ(kit::headless::harness::status(0, 1), "Zoomed in as far as it goes");
  for (int32_t k = 0; k < taken; ++k) changezoombystep(0.5f);
  EXPECT_TRUE(whole());
  for (int32_t k = taken; k < 26; ++k) changezoombystep(0.5f);
  EXPECT_TRUE(whole()) << "x " << xmin << " to " << xmax << ", y " << ymin << " to " << ymax;
  EXPECT_EQ(kit::headless::harness::status(0, 1), "The whole image is shown");
  // Zoomed to a corner by a drag, the steps out end on the whole image.
  detail::fit_rectangle(10.0f, 310.0f, 20.0f, 170.0f);
  for (int32_t k = 0; k < 6; ++k) changezoombystep(0.5f);
  EXPECT_TRUE(whole()) << "x " << xmin << " to " << xmax << ", y " << ymin << " to " << ymax;
}

TEST_F(window_test, ZoomDragFitsTheRectangleAndSmallDragsDoNothing) {
  open_series();
  setmousefunction(1);
  const float x0 = xmin, x1 = xmax;
  pointer(kit::msg_mouse_down, 10, 5);
  mainwindowmousedown(10, 5);
  pointer(kit::msg_mouse_move, 13, 8);
  mainwindowmousemove();
  pointer(kit::msg_mouse_up, 13, 8);
  mainwindowmouseup();
  EXPECT_EQ(xmin, x0) << "a drag of 5 units or less leaves the view";
  EXPECT_EQ(xmax, x1);

  pointer(kit::msg_mouse_down, 10, 5);
  mainwindowmousedown(10, 5);
  pointer(kit::msg_mouse_move, 40, 100);  // beyond the image: clipped to row 32
  mainwindowmousemove();
  pointer(kit::msg_mouse_up, 40, 100);
  mainwindowmouseup();
  const float a = static_cast<float>(win_x_siz) / static_cast<float>(win_y_siz);
  const float dx = 30, dy = 27;  // columns 10..40, rows 5..32
  if (a <= dx / dy) {
    EXPECT_NEAR(xmin, 10, 1e-3);
    EXPECT_NEAR(xmax, 40, 1e-3);
  } else {
    EXPECT_NEAR(ymin, 5, 1e-3);
    EXPECT_NEAR(ymax, 32, 1e-3);
    const float pad = (static_cast<float>(win_x_siz) / (static_cast<float>(win_y_siz) / dy) - dx) / 2;
    EXPECT_NEAR(xmin, 10 - pad, 1e-3);
    EXPECT_NEAR(xmax, 40 + pad, 1e-3);
  }
  EXPECT_FALSE(zoomear);
}

TEST_F(window_test, CanvasDragMovesTheViewByTheLastMove) {
  open_series();
  setmousefunction(0);
  const float x0 = xmin, y0 = ymin;
  pointer(kit::msg_mouse_down, 20, 10);
  mainwindowmousedown(20, 10);
  EXPECT_TRUE(moveear);
  EXPECT_EQ(kit::state().windows.at(0).cursor, 2002) << "grasping hand while dragging";
  pointer(kit::msg_mouse_move, 15, 12);
  mainwindowmousemove();
  pointer(kit::msg_mouse_up, 2, 2);  // released elsewhere
  mainwindowmouseup();
  EXPECT_NEAR(xmin, x0 + 5, 1e-4);
  EXPECT_NEAR(ymin, y0 - 2, 1e-4);
  EXPECT_FALSE(moveear);
  EXPECT_EQ(xdragoffset, 0.0f);
  EXPECT_EQ(kit::state().windows.at(0).cursor, 2001);
}

TEST_F(window_test, ToolMarksAndCursors) {
  setmousefunction(2);
  EXPECT_TRUE(checked(40020));
  EXPECT_TRUE(checked(40127));
  EXPECT_FALSE(checked(40130));
  EXPECT_EQ(kit::state().windows.at(0).cursor, kit::cursor_arrow) << "no image open";
  open_series();
  setcursor();
  EXPECT_EQ(kit::state().windows.at(0).cursor, 2004);
  setmousefunction(1);
  EXPECT_FALSE(checked(40020));
  EXPECT_FALSE(checked(40127));
  EXPECT_TRUE(checked(40131));
  EXPECT_EQ(kit::state().windows.at(0).cursor, 2003);
  orient_flags();
  EXPECT_TRUE(orient_m);
  setcursor();
  EXPECT_EQ(kit::state().windows.at(0).cursor, kit::cursor_arrow) << "a spot pick is pending";
  orient_flags();
  EXPECT_TRUE(orient_m) << "the second command finds no drag rotation and keeps the pick";
  drag_orient = true;
  orient_flags();
  EXPECT_FALSE(drag_orient);
}

TEST_F(window_test, PeakClicksAddSelectAndRemove) {
  open_series();
  setmousefunction(2);
  const auto click = click_at;
  click(20.3f, 10.6f);  // snap position: truncated pointer (dialog closed)
  EXPECT_EQ(mask2d(10, 20, 2), 1);
  EXPECT_TRUE(peaks_found);
  ASSERT_EQ(peak_list(2).n, 1);
  EXPECT_EQ(peak_list(2).peak[0].pos[0], 10.0f);
  EXPECT_EQ(peak_list(2).peak[0].pos[1], 20.0f);
  EXPECT_EQ(kxl_file_cond[4], 1);
  click(21.0f, 11.0f);  // within two pixels: selected
  EXPECT_EQ(mask2d(10, 20, 2), 2);
  EXPECT_EQ(mask2d(11, 21, 2), 0);
  click(20.0f, 10.0f);
  EXPECT_EQ(mask2d(10, 20, 2), 0);
  EXPECT_EQ(peak_list(2).n, 0);
  setmousefunction(3);
  click(40.0f, 20.0f);
  EXPECT_EQ(mask2d(20, 40, 2), 5);
  EXPECT_TRUE(peak_list(2).peak[0].satellite);
  // A click at the image's corner touches no pixel off the image.
  setmousefunction(2);
  click(1.0f, 1.0f);
  EXPECT_EQ(mask2d(1, 1, 2), 1);
  // A release far from the press is no click.
  pointer(kit::msg_mouse_down, 30, 30);
  mainwindowmousedown(30, 30);
  pointer(kit::msg_mouse_up, 40, 30);
  mainwindowmouseup();
  EXPECT_EQ(mask2d(30, 30, 2), 0);
}

// A click marks (or unmarks) one peak and changes nothing of the others: a
// search's peaks keep their positions to a fraction of a pixel, their
// ellipses, intensities and places in the list, however the list was made.
TEST_F(window_test, MarkingAPeakChangesNoOtherPeak) {
  open_series();
  setmousefunction(2);
  circl_siz = 3;  // a click reaches the marks within three pixels
  peak_list_type& list = peak_list(2);
  const auto measured = [](float z, float x, float intensity) {
    peak_type p;
    p.npix = 9;
    p.pos = {z, x};
    p.cdm = {z + 0.1f, x - 0.1f};
    p.lmax = 2.5f;
    p.lmin = 1.5f;
    p.axis_angle = 30.0f;
    p.intensity = intensity;
    p.sigma = 12.0f;
    return p;
  };
  // By decreasing intensity, as a search leaves them; the marks at the
  // pixels nearest their positions.
  list.peak = {measured(10.3f, 40.4f, 9000.0f), measured(20.6f, 12.2f, 5000.0f), measured(5.45f, 55.7f, 800.0f)};
  list.n = 3;
  for (const peak_type& p : list.peak) mask2d(std::lround(p.pos[0]), std::lround(p.pos[1]), 2) = mask_peak;
  const std::vector<peak_type> searched = list.peak;
  const auto same = [](const peak_type& a, const peak_type& b) { return std::memcmp(&a, &b, sizeof a) == 0; };

  click_at(12.0f, 21.0f);  // the second peak's pixel: marked as the nodal spot
  EXPECT_EQ(mask2d(21, 12, 2), mask_selected);
  ASSERT_EQ(list.n, 3);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(same(list.peak[k], searched[k])) << "peak " << k;

  click_at(12.0f, 21.0f);  // again: that peak alone goes
  EXPECT_EQ(mask2d(21, 12, 2), mask_none);
  ASSERT_EQ(list.n, 2);
  EXPECT_TRUE(same(list.peak[0], searched[0]));
  EXPECT_TRUE(same(list.peak[1], searched[2]));

  click_at(30.0f, 25.0f);  // an empty place: a new peak at the pixel, placed by its counts
  ASSERT_EQ(list.n, 3);
  const float counts = static_cast<float>(count_of(2, 25, 30));
  const auto added = std::find_if(list.peak.begin(), list.peak.end(),
                                  [](const peak_type& p) { return p.pos == std::array<float, 2>{25.0f, 30.0f}; });
  ASSERT_NE(added, list.peak.end());
  EXPECT_EQ(added->intensity, counts);
  EXPECT_TRUE(same(list.peak[0], searched[0]));
  EXPECT_TRUE(same(*(added + 1), searched[2]));
  for (std::size_t k = 1; k < list.peak.size(); ++k) EXPECT_GE(list.peak[k - 1].intensity, list.peak[k].intensity);
}

// A click reaches the one mark nearest to it within the marker's size (or
// six screen pixels when zoomed out) and toggles it; with the calculated
// spots shown a click away from every mark picks a spot and marks nothing.
TEST_F(window_test, PeakClickReachesTheNearestMarkWithinTheMarker) {
  open_series();
  setmousefunction(2);
  struct row {
    const char* what;
    int32_t circle;
    float image_px_per_screen_px;  // 0: the whole image in the window
    int8_t mark;                   // at (16, 20), 0 for none
    int32_t off;                   // columns from the mark to the click
    bool sliders;
    int8_t mark_after, click_after;
  };
  const row rows_[] = {
      {"within the marker: selected", 10, 0, mask_peak, 7, false, mask_selected, mask_none},
      {"beyond the marker: a new peak", 10, 0, mask_peak, 12, false, mask_peak, mask_peak},
      {"a selected mark within it: cleared", 10, 0, mask_selected, 7, false, mask_none, mask_none},
      {"a satellite within it: selected", 10, 0, mask_satellite, 4, false, mask_selected, mask_none},
      {"small marker, zoomed out: six screen pixels", 2, 2.0f, mask_peak, 10, false, mask_selected, mask_none},
      {"small marker, whole image: its own size", 2, 0, mask_peak, 7, false, mask_peak, mask_peak},
      {"calculated spots shown: a mark within reach", 10, 0, mask_peak, 5, true, mask_selected, mask_none},
      {"calculated spots shown: no new peak", 10, 0, mask_none, 5, true, mask_none, mask_none},
  };
  const float xmin0 = xmin, xmax0 = xmax;
  for (const row& r : rows_) {
    SCOPED_TRACE(r.what);
    for (int32_t c = 1; c <= cols; ++c)
      for (int32_t rr = 1; rr <= rows; ++rr) mask2d(rr, c, 2) = mask_none;
    mask2d(16, 20, 2) = r.mark;
    circl_siz = r.circle;
    xmin = xmin0;
    xmax = r.image_px_per_screen_px > 0 ? xmin0 + r.image_px_per_screen_px * static_cast<float>(win_x_siz) : xmax0;
    slid_diag = r.sliders;
    const float x = 20.0f + static_cast<float>(r.off), y = 16.0f;
    click_at(x, y);
    EXPECT_EQ(mask2d(16, 20, 2), r.mark_after);
    EXPECT_EQ(mask2d(16, 20 + r.off, 2), r.click_after);
  }
  slid_diag = false;
  xmin = xmin0;
  xmax = xmax0;
}

TEST_F(window_test, StatusBarDescribesThePixelUnderThePointer) {
  open_series();
  pointer(kit::msg_mouse_move, 10.2f, 5.7f);
  mousemov_status_bar();
  const std::string want = "I(  2):   b.raw  Spindle:" +
                           vorx::fmt("(f8.2,a,f8.2,a,f8.2,a,i8)",
                                     {0.0f, "| x(pix)=", 10.2f, "  z(pix)=", 5.7f, " Int.=", count_of(2, 6, 10)});
  EXPECT_EQ(harness::status(0, 1), want);
  // Row 1 and the last column are not read out.
  pointer(kit::msg_mouse_move, 10.0f, 1.0f);
  mousemov_status_bar();
  EXPECT_EQ(harness::status(0, 1), " ");
  pointer(kit::msg_mouse_move, 64.0f, 10.0f);
  mousemov_status_bar();
  EXPECT_EQ(harness::status(0, 1), " ");
  // With an instrument: millimetres and angles.
  instrm_loaded = true;
  pointer(kit::msg_mouse_move, 40.0f, 16.0f);
  mousemov_status_bar();
  const std::string s = harness::status(0, 1);
  EXPECT_EQ(s.substr(0, 20), "I(  2):b.raw Sple:  ");
  EXPECT_NE(s.find(" xm=   8.00 zm=   0.00 I="), std::string::npos) << s;
}

TEST_F(window_test, StepsThroughTheSeries) {
  open_series();
  change_exp_img(+1);
  EXPECT_EQ(img_n, 2) << "the last image stays";
  change_exp_img(-1);
  EXPECT_EQ(img_n, 1);
  EXPECT_EQ(currentimage, 1);
  change_exp_img(-1);
  EXPECT_EQ(img_n, 1);
  show_all_images(true);
  EXPECT_EQ(img_n, 2);
}

TEST_F(window_test, RealTimeZoomSnapAndWheel) {
  open_series();
  rt_diag = false;
  pointer(kit::msg_mouse_move, 10.6f, 8.4f);
  realtime_pointer();
  EXPECT_EQ(xnm, 10);
  EXPECT_EQ(ynm, 8);
  kit::WDialogLoad(fields::real_time_zoom::dialog);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_modeless);
  rt_diag = true;
  realtime_pointer();
  EXPECT_EQ(xnm, 11) << "nearest pixel while the dialog is open";
  EXPECT_EQ(ynm, 8);
  // The closest-peak switch: a brighter pixel within the radius is taken,
  // one beyond it is not.
  fpic = true;
  data2d(8, 14, 2) = 900000;
  realtime_pointer();
  EXPECT_EQ(xnm, 14);
  EXPECT_EQ(ynm, 8);
  data2d(8, 14, 2) = count_of(2, 8, 14);
  data2d(8, 41, 2) = 900000;  // 30 pixels away at size 60: beyond 23
  realtime_pointer();
  EXPECT_EQ(xnm, 11);
  EXPECT_EQ(ynm, 8);
  // The picture: white off the image, the cross-hair blue.
  const int32_t side = zm_siz + 1;
  pointer(kit::msg_mouse_move, 2.0f, 2.0f);
  fpic = false;
  realtime_pointer();
  EXPECT_EQ(img_tmp_z[0], kit::WRGB(255, 255, 255)) << "top left lies off the image";
  const int32_t centre_row = zm_siz / 2, centre_col = zm_siz / 2;  // the pointer's pixel
  EXPECT_EQ(img_tmp_z[static_cast<std::size_t>(centre_row * side + centre_col + 5)], kit::WRGB(0, 0, 255));
  EXPECT_NE(img_tmp_z[static_cast<std::size_t>(centre_row * side + centre_col + 2)], kit::WRGB(0, 0, 255));
  // Wheel and buttons change the size in steps of 10 within 20..300.
  for (int k = 0; k < 6; ++k) {
    message.value1 = 1360;
    mainwindowmousewheel();
  }
  EXPECT_EQ(zm_siz, 20);
  EXPECT_EQ(harness::status(0, 1), "Zoom size = 20");
  zm_siz = 290;
  for (int k = 0; k < 2; ++k) {
    message.value1 = 4;
    mainwindowmousewheel();
  }
  EXPECT_EQ(zm_siz, 300);
}

TEST_F(window_test, EmptyStackAndRepeatedAllocation) {
  n_img = 0;
  bool ok = false;
  resize_arrs(ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(mod_ldiff.size(), 1);
  EXPECT_EQ(data2d.nimg(), 0);
  EXPECT_EQ(background2d.nrow(), rows);
  EXPECT_EQ(background2d.ncol(), cols);
  EXPECT_TRUE(enabled(40002));
  clear_cache();
  clear_cache();
  n_img = 1;
  lauediff.np_h = 8;
  lauediff.np_v = 4;
  resize_arrs(ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(data2d.nrow(), 4);
  EXPECT_EQ(data2d.ncol(), 8);
  EXPECT_EQ(peak_list(1).n, 0);
  EXPECT_FALSE(vref_list_set(1));
}

TEST_F(window_test, MultipleSelectionsSplitIntoPaths) {
  struct row {
    std::string text;
    std::vector<std::string> want;
  };
  const std::string nul(1, '\0');
  const row rows_[] = {
      {"/d" + nul + "a.tif" + nul + "b.tif", {"/d/a.tif", "/d/b.tif"}},
      {"/d/one.tif", {"/d/one.tif"}},
      {"/d" + nul + nul + "b.tif", {"/d/", "/d/b.tif"}},
      // A job lists an image of another folder by its whole path.
      {"/d" + nul + "a.tif" + nul + "/e/b.tif", {"/d/a.tif", "/e/b.tif"}},
      {"   ", {}},
  };
  for (const row& r : rows_) {
    std::vector<std::string> files;
    multiple_files_from_string(r.text, files);
    EXPECT_EQ(files, r.want);
  }
  std::vector<std::string> names;
  multiple_files_from_string("/d" + nul + "a.tif" + nul + "b.tif", names, true);
  EXPECT_EQ(names, (std::vector<std::string>{"a.tif", "b.tif"}));
}

TEST_F(window_test, ForeignPathIsRefusedOnLinux) {
  op_system = "LINU";
  image_file = "C:\\data\\a.tif";
  open_exp_images();
  EXPECT_FALSE(img_opn);
  ASSERT_FALSE(harness::common_dialogs().empty());
  EXPECT_EQ(harness::common_dialogs().back().title, "File type error");
  op_system = "WIND";
  image_file.clear();
  open_exp_images();  // blank: nothing happens
  EXPECT_FALSE(img_opn);
}

TEST_F(window_test, AverageAndDifferenceReplaceTheFirstImage) {
  open_series();
  const int32_t a = data2d(7, 9, 1), b = data2d(7, 9, 2);
  h.type(fields::average_images::dialog, fields::average_images::first_image, "1")
      .type(fields::average_images::dialog, fields::average_images::last_image, "2")
      .radio(fields::average_images::dialog, 1022)
      .push(fields::average_images::dialog, 1);
  dlog_average_images();
  EXPECT_EQ(data2d(7, 9, 1), (a + b) / 2);
  EXPECT_EQ(img_n, 1);
  EXPECT_EQ(data2d(7, 9, 2), b);
  h.type(fields::image_difference::dialog, fields::image_difference::first_image, "2")
      .type(fields::image_difference::dialog, fields::image_difference::last_image, "2")
      .push(fields::image_difference::dialog, 1);
  dlog_substract_images();
  EXPECT_EQ(data2d(7, 9, 2), 0);
  EXPECT_EQ(img_n, 2);
  // Go to: "Apply" twice, then "Cancel": the last applied image stays.
  h.type(fields::goto_image::dialog, fields::goto_image::image, "1")
      .push(fields::goto_image::dialog, fields::goto_image::apply)
      .type(fields::goto_image::dialog, fields::goto_image::image, "7")
      .push(fields::goto_image::dialog, fields::goto_image::apply)
      .push(fields::goto_image::dialog, 2);
  dlog_goto_image();
  EXPECT_EQ(img_n, 2) << "7 is lowered to the number of images";
}

TEST_F(window_test, CloseAllImagesShowsTheFrontPageAndKeepsTheStack) {
  open_series();
  inigraf();
  EXPECT_FALSE(img_opn);
  EXPECT_EQ(n_img, 2);
  EXPECT_TRUE(data2d.allocated());
  EXPECT_TRUE(repaint);
  EXPECT_EQ(shown(1, 1), kit::WRGB(191, 191, 191)) << "front page grey";
  ini_subs();
  ini_subs();
  EXPECT_EQ(n_img, 0);
  EXPECT_FALSE(data2d.allocated());
  EXPECT_EQ(lauediff.np_h, 4000);
  EXPECT_FALSE(enabled(40002));
  EXPECT_TRUE(checked(40130));
}

TEST_F(window_test, InformationOfTheCurrentImage) {
  kit::WDialogLoad(dlg_information);
  get_info_current_image();
  EXPECT_EQ(harness::field_text(dlg_information, fields::information::text), "image not loaded");
  open_series();
  kit::WDialogSelect(dlg_information);
  get_info_current_image();
  EXPECT_EQ(harness::field_text(dlg_information, fields::information::text)
                .rfind("Image read from file: b.raw\n  Header: \n", 0),
            0u);
}

}  // namespace
}  // namespace view_test

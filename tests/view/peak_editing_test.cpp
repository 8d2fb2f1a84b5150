// tests/view/peak_editing_test.cpp: clearing peaks of the view or of all
// images, the closest-peak switch, the spot list and length conversions.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/view/window_fixture.hpp"

namespace view_test {
namespace {

using kit::headless::harness;

// Positions are stored row first: pos[0] is z and pos[1] is x, so peak_at(10, 15) lies in row 10,
// column 15.
peak_type peak_at(float z, float x, float intensity = 5.0f) {
  peak_type p;
  p.pos = {z, x};
  p.intensity = intensity;
  p.sigma = 1.0f;
  return p;
}

TEST_F(window_test, ClearingPeaksOfTheViewKeepsThoseOutside) {
  open_series();
  xmin = 10.0f, xmax = 20.0f, ymin = 10.4f, ymax = 20.0f;
  peak_list_type& list = peak_list(2);
  // Against the view x 10..20, z 10.4..20: (15, 15) is inside and (15, 20) sits on the xmax edge,
  // so both go; (10, 15) and (25, 5) fall outside in z and keep their order.
  list.peak = {peak_at(15, 15), peak_at(10, 15), peak_at(15, 20), peak_at(25, 5)};
  list.n = 4;
  // The list is tested with exact positions but the mask is cleared by whole pixels, so the peak
  // in row 10 loses its mark and keeps its list entry.
  mask2d(10, 15, 2) = 1;
  mask2d(25, 5, 2) = 1;
  peaks_found = true;
  clear_pk();
  ASSERT_EQ(list.n, 2);
  EXPECT_EQ(list.peak[0].pos[0], 10.0f) << "z = 10 stays: below ymin = 10.4 unrounded";
  EXPECT_EQ(list.peak[1].pos[0], 25.0f);
  EXPECT_EQ(mask2d(10, 15, 2), 0) << "row 10 is cleared: nint(10.4) = 10";
  EXPECT_EQ(mask2d(25, 5, 2), 1);
  EXPECT_TRUE(peaks_found);
  // A view over the whole image empties the list.
  xmin = -10, xmax = 100, ymin = -5, ymax = 50;
  clear_pk();
  EXPECT_EQ(list.n, 0);
  EXPECT_FALSE(peaks_found);
  EXPECT_EQ(mask2d(25, 5, 2), 0);
  peak_list(1).peak = {peak_at(3, 3)};
  peak_list(1).n = 1;
  mask2d(3, 3, 1) = 5;
  clear_all_peaks();
  EXPECT_EQ(peak_list(1).n, 0);
  EXPECT_EQ(mask2d(3, 3, 1), 0);
}

TEST_F(window_test, ClosestPeakSwitchAndClickRuleGuards) {
  open_series();
  fpeak();
  EXPECT_TRUE(fpic);
  EXPECT_TRUE(harness::menu_item(40006)->checked);
  fpeak();
  EXPECT_FALSE(fpic);
  EXPECT_FALSE(harness::menu_item(40006)->checked);
  xnm = 12, ynm = 12;
  setmousefunction(0);
  peek_peak();
  EXPECT_EQ(mask2d(12, 12, 2), 0) << "the move tool does not click";
  setmousefunction(2);
  slid_diag = true;
  peek_peak();
  EXPECT_EQ(mask2d(12, 12, 2), 0) << "nor while the sliders are open";
  slid_diag = false;
  // Same position, now with tool 2 and the sliders closed: the mark appears, so the zeros above
  // came from the guards and not from the pointer position.
  peek_peak();
  EXPECT_EQ(mask2d(12, 12, 2), 1);
}

TEST_F(window_test, SpotListAndLengthConversions) {
  open_series();
  peak_list_type list;
  // The second peak would make the sigma/intensity column divide by zero; the first gives 1 / 100
  // = 0.01.
  list.peak = {peak_at(16, 42, 100.0f), peak_at(1, 1, 0.0f)};
  list.n = 2;
  const std::string file = (dir_ / "b.peaks").string();
  peak_sav_writ(2, list, file, 12.5f, true);
  std::ifstream in(file);
  std::string l1, l2, l3, l4, l5;
  std::getline(in, l1);
  std::getline(in, l2);
  std::getline(in, l3);
  std::getline(in, l4);
  EXPECT_EQ(l1, " ! For use by another application ");
  EXPECT_EQ(l3.substr(0, 13), " ! XZ_spots  ");
  // Pixel (42, 16) is 10 mm right of the origin (32, 16); sigma/intensity 0.01.
  EXPECT_EQ(l4, "     10.00      0.00         100.0           1.0    0.010000");
  EXPECT_FALSE(std::getline(in, l5)) << "a peak of no intensity is left out";

  int32_t px = -1;
  size_mm2px(0.0f, px);
  EXPECT_EQ(px, 0);
  // The sign of a length is dropped: -10 mm at 1 mm per pixel gives 10 pixels.
  size_mm2px(-10.0f, px);
  EXPECT_EQ(px, 10);
  float mm = -1;
  size_px2mm(0, mm);
  EXPECT_EQ(mm, 0.0f);
  size_px2mm(21, mm);
  EXPECT_FLOAT_EQ(mm, 21.0f);
}

}  // namespace
}  // namespace view_test

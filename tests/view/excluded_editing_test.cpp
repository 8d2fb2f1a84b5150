// tests/view/excluded_editing_test.cpp: rectangles of excluded area added
// and taken back, and the complete-mask switch.
#include <gtest/gtest.h>

#include "app/state/global_parameters.hpp"
#include "kit/headless/harness.hpp"
#include "laue/geometry/excluded_regions_type.hpp"
#include "view/main_window.hpp"

namespace {

using namespace tessaryne;

// The corners go in by reference and come back clamped to 1..ncol and 1..nrow, so both globals are
// set first. The x pair 900.7 and -5 returns as 1 and 800, ordered as well as clamped, while y1
// keeps its fraction. Stored i limits are rows, from y, and j limits are columns, from x.
TEST(ExcludedRegions, CornersAreClampedOrderedAndStored) {
  ncol = 800;
  nrow = 400;
  excluded_regions_type r;
  float x1 = 900.7f, y1 = 10.2f, x2 = -5.0f, y2 = 3000.0f;
  add_rectangular_excluded_region(r, x1, y1, x2, y2);
  EXPECT_EQ(x1, 1.0f);
  EXPECT_EQ(y1, 10.2f);
  EXPECT_EQ(x2, 800.0f);
  EXPECT_EQ(y2, 400.0f);
  ASSERT_EQ(r.nrect, 1);
  EXPECT_EQ(r.rect[0].i_min, 10);
  EXPECT_EQ(r.rect[0].i_max, 400);
  EXPECT_EQ(r.rect[0].j_min, 1);
  EXPECT_EQ(r.rect[0].j_max, 800);
  // 50.9 is stored as 50: the integer limits drop the fraction instead of rounding.
  float a1 = 50.9f, b1 = 60.0f, a2 = 20.0f, b2 = 30.5f;  // any order of corners
  add_rectangular_excluded_region(r, a1, b1, a2, b2);
  ASSERT_EQ(r.nrect, 2);
  EXPECT_EQ(r.rect[1].j_min, 20);
  EXPECT_EQ(r.rect[1].j_max, 50);
  EXPECT_EQ(r.rect[1].i_min, 30);
  EXPECT_EQ(r.rect[1].i_max, 60);
  undo_rectangular_excluded_region(r);
  EXPECT_EQ(r.nrect, 1);
  EXPECT_EQ(r.rect.size(), 1u);
  EXPECT_EQ(r.rect[0].i_min, 10) << "the last one added goes first";
  undo_rectangular_excluded_region(r);
  EXPECT_EQ(r.nrect, 0);
  EXPECT_TRUE(r.rect.empty());
  undo_rectangular_excluded_region(r);  // nothing left: only the message
  EXPECT_EQ(r.nrect, 0);
}

// The flag is a global that outlives a single test, so its starting value is set here.
TEST(ExcludedRegions, CompleteMaskToggleFollowsItsMenuItem) {
  kit::headless::harness h;
  complete_mask = false;
  complete_mask_on_off();
  EXPECT_TRUE(complete_mask);
  complete_mask_on_off();
  EXPECT_FALSE(complete_mask);
}

}  // namespace

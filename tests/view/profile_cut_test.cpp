// tests/view/profile_cut_test.cpp: a straight cut drawn with the mouse and
// its strip profile, then bent into a curve, then the tool closed.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "app/resources/dialog_fields.hpp"
#include "kit/codes.hpp"
#include "kit/dialogs.hpp"
#include "tests/view/window_fixture.hpp"
#include "view/profile_cut.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace fields = tessaryne::fields;

namespace view_test {
namespace {

using kit::headless::harness;

TEST_F(window_test, StraightCutSumsItsStripAndBendsIntoACurve) {
  open_series();
  flag_cut();
  ASSERT_TRUE(cortar);
  EXPECT_TRUE(cut_diag);
  EXPECT_TRUE(harness::dialog_loaded(fields::linear_profile::dialog));
  kit::WDialogSelect(fields::linear_profile::dialog);
  kit::WDialogPutTrackbar(fields::linear_profile::thickness, 1);  // half-width 1: three lines

  pointer(kit::msg_mouse_down, 10, 10);
  mainwindowmousedown(10, 10);
  EXPECT_TRUE(inicut);
  EXPECT_EQ(bezier_thicknes, 1);
  pointer(kit::msg_mouse_move, 50, 10);
  mainwindowmousemove();
  // Horizontal cut from column 10, rows 9, 10, 11: sample k is the pixel on
  // the line plus its neighbour one column on and one row up, summed over
  // the lines: 3 (20 + r + 100 c) + 3 (20 + r + 1 + 100 (c + 1)) with
  // c = 10 + k, r the three rows.
  ASSERT_EQ(cut_lg, 41) << "a cut of length 40 has 41 samples";
  for (int32_t k = 1; k <= 41; ++k) {
    const int32_t c = 10 + k;
    EXPECT_EQ(curve_profile[static_cast<std::size_t>(k - 1)], 483 + 600 * c) << "sample " << k;
  }
  pointer(kit::msg_mouse_up, 50, 10);
  mainwindowmouseup();
  EXPECT_FALSE(inicut);
  EXPECT_TRUE(ini_bend);
  EXPECT_EQ(xm_curv, 30.0f);

  pointer(kit::msg_mouse_down, 30, 20);
  mainwindowmousedown(30, 20);
  EXPECT_TRUE(ini_bend_drag);
  ASSERT_EQ(x_bezier.size(), 21u);
  EXPECT_EQ(x_bezier.front(), 10.0f);
  EXPECT_EQ(x_bezier.back(), 50.0f);
  EXPECT_GT(cut_lg, 41) << "twenty segments, each one sample longer than itself";
  pointer(kit::msg_mouse_up, 30, 20);
  mainwindowmouseup();
  EXPECT_FALSE(ini_bend);
  EXPECT_FALSE(ini_bend_drag);

  // Every image's profile along the curve, with the list naming the files.
  const std::string stem = (dir_ / "cut_").string();
  h.answer_file(stem + ".dat");
  save_cut_all();
  EXPECT_EQ(img_n, 2);
  std::ifstream list(stem + ".buf");
  std::string l1, l2;
  std::getline(list, l1);
  std::getline(list, l2);
  EXPECT_EQ(l1, stem + "1.dat");
  EXPECT_EQ(l2, stem + "2.dat");
  std::ifstream prof(stem + "2.dat");
  std::vector<std::string> lines;
  for (std::string l; std::getline(prof, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(5 + cut_lg));
  EXPECT_EQ(lines[0], "XYDATA");
  EXPECT_EQ(lines[1].size(), 104u);
  EXPECT_EQ(lines[1].substr(0, 29), "TITLE: Image data file: b.raw");
  EXPECT_EQ(lines[2], "Spindle angle:     0.0000");
  const float v = static_cast<float>(curve_profile[0]);
  EXPECT_EQ(lines[5], vorx::fmt("(4f12.2)", {0.01f, v, std::sqrt(v), 0.0f}) + "      !");

  flag_cut();
  EXPECT_FALSE(cortar);
  EXPECT_FALSE(cut_diag);
  EXPECT_TRUE(x_bezier.empty());
  EXPECT_FALSE(harness::dialog_loaded(fields::linear_profile::dialog));
}

}  // namespace
}  // namespace view_test

// Profile-fitting dialog: the messages that keep it open, and a Refine on a
// synthetic spot that writes the profile file and runs the fit.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/resources/dialog_fields.hpp"
#include "dialogs/profile_fitting_dialog.hpp"
#include "dialogs_fixture.hpp"
#include "images/series/hbin_series.hpp"

namespace fields = tessaryne::fields;

namespace simdialogs_test {
namespace {

// A 40 by 40 image with one round Gaussian spot at pixel (20, 20) and one reflection placed
// exactly on it, so the fit has a known answer.
class vh_fit : public simdialogs {
 protected:
  void SetUp() override {
    simdialogs::SetUp();
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    nrow = ncol = 40;
    n_img = img_n = 1;
    ASSERT_TRUE(data2d.allocate(nrow, ncol, 1));
    ASSERT_TRUE(file_im.allocate(1));
    ASSERT_TRUE(vref_list.allocate(1));
    ASSERT_TRUE(vref_list_set.allocate(1));
    ASSERT_TRUE(vref_mask.allocate(nrow, ncol));
    file_im(1) = "img.tif";
    for (int32_t x = 1; x <= ncol; ++x)
      for (int32_t z = 1; z <= nrow; ++z) {
        const double d2 = (x - 20.0) * (x - 20.0) + (z - 20.0) * (z - 20.0);
        // The background is 50 and the peak adds 2000, so the centre holds 2050. Four pixels away
        // d2 is 16, the factor is exp(-2), and the pixel holds 321.
        data2d(z, x, 1) = static_cast<int32_t>(std::lround(50.0 + 2000.0 * std::exp(-d2 / 8.0)));
      }
    lauediff.np_h = lauediff.np_v = 40;
    // 39 mm over the 39 steps between 40 pixels is one millimetre a step, so the reflection at
    // 20.0 falls on pixel 20.
    lauediff.dim_h = lauediff.dim_v = 39.0f;
    lauediff.xo = lauediff.zo = 0.0f;
    laue_ref_type r;
    r.indices = {1.0f, 1.0f, 0.0f};
    r.x = r.z = 20.0f;
    ref_lst.reflections = {r};
    ref_lst.count = 1;
    // The reflection sits both in the current list and in the list of image 1. The flag in
    // vref_list_set is left alone, because one test needs the list not to be activated.
    vref_list(1) = ref_lst;
    // The mask marks the spot's pixel with 1, the number under which the peak later appears in
    // vh_peak_list.
    vref_mask(20, 20) = 1;
    current_reflection = 0;
  }
  // The lists and the mask are globals, so they are emptied for the next test, ref_lst by
  // assigning a fresh value.
  void TearDown() override {
    std::filesystem::current_path(old_);
    data2d.release();
    file_im.release();
    vref_list.release();
    vref_list_set.release();
    vref_mask.release();
    ref_lst = laue_ref_list_type{};
    simdialogs::TearDown();
  }
  std::filesystem::path old_;
};

// The three Refine pushes get one step further each time: two indices are no reflection, 3 3 3 is
// not in the list, and 1 1 0 is found but its image's list is not activated.
TEST_F(vh_fit, MessagesKeepTheDialogOpen) {
  h.type(fields::profile_fitting::dialog, fields::profile_fitting::reflection, "1 2")
      .push(fields::profile_fitting::dialog, fields::profile_fitting::refine);
  h.type(fields::profile_fitting::dialog, fields::profile_fitting::reflection, "3 3 3")
      .push(fields::profile_fitting::dialog, fields::profile_fitting::refine);
  h.type(fields::profile_fitting::dialog, fields::profile_fitting::reflection, "1 1 0")
      .push(fields::profile_fitting::dialog, fields::profile_fitting::refine);  // the list of the image is not set up
  h.push(fields::profile_fitting::dialog, fields::profile_fitting::gravelot).push(fields::profile_fitting::dialog, 2);
  vh_profilefitting_dialog();
  const std::vector<std::string> boxes = box_texts();
  // Exactly four boxes, one per refused push, must exist before they are indexed; the closing push
  // adds none.
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0], "No reflection has been selected!");
  EXPECT_EQ(boxes[1], "The written reflection has not been found! ... Try a multiple!");
  EXPECT_EQ(boxes[2], "Reflections are not activated: save the current orientation!");
  EXPECT_EQ(boxes[3], "For running Gravelot-2006 \"full_output\" is needed!");
  EXPECT_FALSE(kit::headless::harness::dialog_loaded(145));
}

TEST_F(vh_fit, RefineWritesTheProfileFileAndFits) {
  vref_list_set(1) = true;
  std::string shown;
  // Commas separate the indices as well as blanks do.
  h.type(fields::profile_fitting::dialog, fields::profile_fitting::reflection, "1,1,0")
      .type(fields::profile_fitting::dialog, fields::profile_fitting::length, "20")
      .check(fields::profile_fitting::dialog, fields::profile_fitting::xys_file, true)
      .push(fields::profile_fitting::dialog, fields::profile_fitting::refine)
      .then([&] {
        // The field is read between Refine and the closing push, while the dialog is still up.
        shown =
            kit::headless::harness::field_text(fields::profile_fitting::dialog, fields::profile_fitting::reflection);
      })
      .push(fields::profile_fitting::dialog, 1);
  // The fit reports to standard output, so that is captured around the dialog call.
  testing::internal::CaptureStdout();
  vh_profilefitting_dialog();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(shown, "   1   1   0") << "the text rewritten in the I4 form";
  EXPECT_NE(out.find(" => Number of peaks in the area:   1"), std::string::npos) << out;
  EXPECT_NE(out.find(" => Final Quality (Chi2,LM_runs,Iterations): "), std::string::npos);
  std::ifstream in("img_(1_1_0)_20.xys");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // Four heading lines, one line for the single peak, three more heading lines, and 21 vertical
  // plus 21 horizontal sums: a length of 20 spans pixels 10 to 30.
  ASSERT_EQ(lines.size(), 4u + 1u + 3u + 42u);
  EXPECT_EQ(lines[1], "# Profile around the point (    20    20) with extension Z:    10    30 and X:    10    30");
  EXPECT_EQ(lines[4], "#        20.0000       20.0000");
  EXPECT_EQ(vh_peak_list, (std::vector<int32_t>{1}));
}

}  // namespace
}  // namespace simdialogs_test

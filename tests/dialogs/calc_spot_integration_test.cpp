// Integration from calculated spots: the border held to half the size, the
// offered values kept only on "Integrate", and the mask rebuilt from the
// calculated spots inside the view alone.
#include "app/resources/dialog_fields.hpp"
#include "dialogs/calc_spot_integration.hpp"
#include "dialogs_fixture.hpp"
#include "kit/dialogs.hpp"

namespace fields = tessaryne::fields;

namespace simdialogs_test {
namespace {

// Runs the calculated-spot integration with scripted dialog input on a flat image of 20 rows by 30
// columns. Input is queued on h before the integration function is called, because the dialogs run
// inside that call, and then callbacks read fields while the dialog is still open. The image,
// masks, spot lists and offered sizes are shared state: SetUp fills the common part and TearDown
// releases it, while spot lists are allocated and released by the tests that need them.
// integrate_f_calc_spots asks for the sizes, marks the mask and makes the background;
// integrate_calculated_spots works from these and writes the result files.
class calc_spots : public simdialogs {
 protected:
  void SetUp() override {
    simdialogs::SetUp();
    nrow = 20;
    ncol = 30;
    n_img = img_n = 1;
    ASSERT_TRUE(data2d.allocate(nrow, ncol, 1));
    ASSERT_TRUE(mask2d.allocate(nrow, ncol, 1));
    // Indices run from 1 as (row, column, image). The constant 100 makes the background
    // predictable: interpolating between equal neighbours must give 100 again.
    for (int32_t c = 1; c <= ncol; ++c)
      for (int32_t r = 1; r <= nrow; ++r) data2d(r, c, 1) = 100;
    alloc_hkl_mask();
    for (int32_t c = 1; c <= ncol; ++c)
      for (int32_t r = 1; r <= nrow; ++r) hkl_mask(r, c) = 0;
    // These are the values the dialog offers. The border 5 is below half of 20, so opening the
    // dialog does not have to change either of them.
    cut_circl_siz_old = 20;
    edg_circl_cut_old = 5;
  }
  void TearDown() override {
    // background2d is not allocated in SetUp, but the integration may have made it, so it is
    // released here with the arrays that are.
    data2d.release();
    mask2d.release();
    background2d.release();
    // Reset together with background2d, so that the record does not outlive the array it
    // describes.
    job().background_made = background_making{};
    hkl_mask.release();
    tmp_hkl_mask.release();
    simdialogs::TearDown();
  }
};

TEST_F(calc_spots, BorderIsHeldToHalfTheSize) {
  // Half is an integer division: 20 and 21 both give 10. A border already below the half, such as
  // 7, passes unchanged.
  EXPECT_EQ(limited_border(20, 15), 10);
  EXPECT_EQ(limited_border(21, 15), 10);
  EXPECT_EQ(limited_border(20, 7), 7);
  std::string border_shown;
  int32_t border_track = 0;
  h.answer_box(kit::answer_first);
  // The size is still 20, so a border bar dragged to 15 must spring back to 10. Bar and text are
  // read before the Cancel push, while the dialog still holds them.
  h.trackbar(fields::cutting_area::dialog, fields::cutting_area::border_bar, 15)
      .then([&] {
        border_shown = kit::headless::harness::field_text(fields::cutting_area::dialog, fields::cutting_area::border);
        kit::WDialogGetTrackbar(fields::cutting_area::border_bar, border_track);
      })
      .push(fields::cutting_area::dialog, 2);
  // Starts as true, so that the false expected below can only come from the call.
  bool ok = true;
  int32_t size = 0, border = 0;
  integrate_f_calc_spots(ok, size, border);
  EXPECT_FALSE(ok);
  EXPECT_EQ(border_track, 10);
  EXPECT_NE(border_shown.find("10"), std::string::npos) << border_shown;
  EXPECT_EQ(edg_circl_cut_old, 5) << "Cancel keeps the offered values";
}

// Numbers typed into the fields move the bars; a border too wide for the
// circle is held to half of it in the open, and a size beyond the bar is
// refused where it is typed.
TEST_F(calc_spots, TypedValuesMoveTheBarsOrSayWhyNot) {
  std::string size_note, border_note, border_shown;
  int32_t size_track = 0, border_track = 0;
  // The order matters. 999 is beyond the bar's end of 100, so the offered 20 stays. Then 30 is
  // accepted, and only with that size does a border of 20 become 15; with the size still at 20 it
  // would become 10.
  h.type(fields::cutting_area::dialog, fields::cutting_area::size, "999")
      .then([&] { size_note = kit::headless::harness::note(fields::cutting_area::dialog, fields::cutting_area::size); })
      .type(fields::cutting_area::dialog, fields::cutting_area::size, "30")
      .type(fields::cutting_area::dialog, fields::cutting_area::border, "20")
      .then([&] {
        kit::WDialogGetTrackbar(fields::cutting_area::size_bar, size_track);
        kit::WDialogGetTrackbar(fields::cutting_area::border_bar, border_track);
        border_shown = kit::headless::harness::field_text(fields::cutting_area::dialog, fields::cutting_area::border);
        border_note = kit::headless::harness::note(fields::cutting_area::dialog, fields::cutting_area::border);
      })
      .push(fields::cutting_area::dialog, 2);
  bool ok = true;
  int32_t size = 0, border = 0;
  integrate_f_calc_spots(ok, size, border);
  EXPECT_EQ(size_note, "999 is above the largest value allowed, 100: 20 kept");
  EXPECT_EQ(size_track, 30);
  EXPECT_EQ(border_track, 15);
  // Compared as a number, so leading blanks in the field's text do not matter.
  EXPECT_EQ(std::stoi(border_shown), 15);
  EXPECT_EQ(border_note, "A border of 20 is more than half the circle: 15 is used");
}

TEST_F(calc_spots, QuestionCancelledChangesNothing) {
  // The second answer declines the question that comes before the sizes dialog, so no dialog input
  // is queued.
  h.answer_box(kit::answer_second);
  bool ok = true;
  int32_t size = 0, border = 0;
  // A mark made beforehand shows whether the mask was cleared or rebuilt in spite of the refusal.
  mask2d(3, 3, 1) = 2;
  integrate_f_calc_spots(ok, size, border);
  EXPECT_FALSE(ok);
  EXPECT_EQ(mask2d(3, 3, 1), 2);
  EXPECT_FALSE(kit::headless::harness::dialog_loaded(134));
}

// The detector of the image, 1 mm pixels from pixel (0, 0).
void pixels_of_one_millimetre() {
  // The extent is one less than the pixel count, since 30 pixels have 29 steps between them. One
  // step is then 1 mm, and a spot at 10 mm falls on index 10, so the positions below can be read
  // as mask indices.
  lauediff.np_h = 30;
  lauediff.np_v = 20;
  lauediff.dim_h = 29.0f;
  lauediff.dim_v = 19.0f;
  lauediff.xo = lauediff.zo = 0.0f;
}

// A calculated spot of the list shown, at (col, row) mm.
laue_ref_type shown_spot(float h, float k, float l, float col, float row) {
  laue_ref_type r;
  r.indices = {h, k, l};
  // The arguments come as column, row, but the masks are indexed row first: a spot at (27, 5)
  // belongs to mask2d(5, 27, 1).
  r.x = col;
  r.z = row;
  return r;
}

TEST_F(calc_spots, IntegrateMarksSpotsInsideTheViewOnly) {
  pixels_of_one_millimetre();
  // The lists of visible reflections have one entry per image. The marking needs them; the test
  // after this one leaves them out and is refused.
  ASSERT_TRUE(vref_list.allocate(1));
  ASSERT_TRUE(vref_list_set.allocate(1));
  // A second centre inside the first disc keeps its 1; the harmonic on the
  // first pixel does not make a spot of its own; one spot lies outside the
  // view.
  ref_lst.reflections = {shown_spot(1, 0, 0, 10, 10), shown_spot(1, 1, 0, 12, 10), shown_spot(2, 0, 0, 10, 10),
                         shown_spot(1, 2, 3, 27, 5)};
  // The count is held apart from the vector and has to be set with it.
  ref_lst.count = 4;
  // This is the pixel of the spot outside the view. Its old mark must survive, neither cleared nor
  // replaced by the 1 of a centre.
  mask2d(5, 27, 1) = 2;
  mask2d(12, 15, 1) = 2;  // inside the view, cleared first
  // The view covers columns and rows 1 to 20, so column 27 is outside although it is on the image.
  xmin = 1.0f;
  ymin = 1.0f;
  xmax = 20.0f;
  ymax = 20.0f;
  h.answer_box(kit::answer_first);
  // Half of 3 is 1 in integers, so the border of 1 is just within its limit and is not cut back.
  h.trackbar(fields::cutting_area::dialog, fields::cutting_area::size_bar, 3)
      .trackbar(fields::cutting_area::dialog, fields::cutting_area::border_bar, 1)
      .push(fields::cutting_area::dialog, 1);
  bool ok = false;
  int32_t size = 0, border = 0;
  testing::internal::CaptureStdout();
  integrate_f_calc_spots(ok, size, border);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ok);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(border, 1);
  EXPECT_EQ(cut_circl_siz_old, 3);
  EXPECT_EQ(edg_circl_cut_old, 1);
  EXPECT_TRUE(vref_list_set(1));
  EXPECT_EQ(vref_list(1).count, 4) << "the spots shown become the image's visible reflections";
  // Spots 1 and 3 share this pixel. The mask holds the position in the list, and the later
  // harmonic does not replace the earlier spot.
  EXPECT_EQ(vref_mask(10, 10), 1) << "the first order owns the pixel";
  EXPECT_EQ(mask2d(10, 10, 1), 1);
  // This centre is 2 columns from the first, squared distance 4, so the first disc covers it and
  // would leave a 4 here if centres were not spared.
  EXPECT_EQ(mask2d(10, 12, 1), 1);
  EXPECT_EQ(mask2d(10, 8, 1), 4);   // squared distance 4 below 9
  EXPECT_EQ(mask2d(10, 7, 1), 0);   // 9 is not below 9
  // The nearest centre is at column 12, row 10: 9 + 4 = 13 is not below 9, so the old 2 is cleared
  // and no disc marks the pixel again.
  EXPECT_EQ(mask2d(12, 15, 1), 0);
  EXPECT_EQ(mask2d(5, 27, 1), 2) << "outside the view the mask is kept";
  ASSERT_TRUE(background2d.allocated());
  EXPECT_EQ(background2d(10, 10), 100) << "a flat image interpolates to itself";
  EXPECT_NE(out.find("  siz_circl_cut =    3"), std::string::npos) << out;
  EXPECT_NE(out.find("  edg_circl_cut =    1"), std::string::npos) << out;
  // TearDown does not release these lists, and the next test depends on their absence.
  vref_list.release();
  vref_list_set.release();
  vref_mask.release();
  ref_lst = laue_ref_list_type{};
}

// Without visible lists of the image's stack the spots cannot be marked:
// the box says so and the integration does not go on over the marks and
// background of before.
TEST_F(calc_spots, WithoutAMatchingImageNothingIsIntegrated) {
  // Question and sizes are both accepted, so the refusal comes from the missing lists and not from
  // a Cancel.
  h.answer_box(kit::answer_first);
  h.push(fields::cutting_area::dialog, 1);
  mask2d(3, 3, 1) = 2;
  bool ok = true;
  int32_t size = 0, border = 0;
  testing::internal::CaptureStdout();
  integrate_f_calc_spots(ok, size, border);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ok);
  EXPECT_EQ(mask2d(3, 3, 1), 2);
  const std::vector<std::string> boxes = box_texts();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "The calculated spots do not match the image shown: nothing is marked or integrated.");
}

TEST_F(calc_spots, TheBoxNamesTheFileWrittenAndItsSpots) {
  pixels_of_one_millimetre();
  ASSERT_TRUE(vref_list.allocate(1));
  ASSERT_TRUE(peak_list.allocate(1));
  // The output names derive from the image's name: img.tif gives img_IntegInt.hkl and
  // img_IntegInt_flags.txt.
  ASSERT_TRUE(file_im.allocate(1, std::string("img.tif")));
  // The integration is called directly here, without the marking step that otherwise makes the
  // background, so the test supplies one.
  ASSERT_TRUE(background2d.allocate(nrow, ncol));
  for (int32_t& b : background2d.all()) b = 100;
  laue_ref_list_type& v = vref_list(1);
  // One spot for each outcome: column 10 is good, column 2 is too near the edge for a circle of
  // size 3, and column 60 is beyond the 30 columns. Hence two integrated, one good, one flagged
  // and one off the image.
  v.reflections = {shown_spot(1, 0, 0, 10, 10), shown_spot(1, 1, 0, 2, 10), shown_spot(1, 2, 3, 60, 5)};
  v.count = 3;
  const std::filesystem::path old = std::filesystem::current_path();
  // The image names are relative, so the files land in the current folder, which is made the
  // test's own.
  std::filesystem::current_path(dir_);
  testing::internal::CaptureStdout();
  integrate_calculated_spots(3, 1);
  // The folder does not exist, so opening the output fails and the box has to give the system's
  // reason.
  file_im(1) = "no_such_folder/img.tif";
  integrate_calculated_spots(3, 1);
  file_im(1) = "bare.tif";
  // The vector still holds three spots; the count alone makes the list empty.
  v.count = 0;
  integrate_calculated_spots(3, 1);
  // Only the spot at the edge: none is good, and nothing is written.
  file_im(1) = "edge.tif";
  v.reflections = {shown_spot(1, 1, 0, 2, 10)};
  v.count = 1;
  integrate_calculated_spots(3, 1);
  img_n = 0;
  integrate_calculated_spots(3, 1);
  testing::internal::GetCapturedStdout();
  // Restored before the checks, since a failing ASSERT leaves the test at once.
  std::filesystem::current_path(old);
  std::vector<kit::common_dialog_record> boxes;
  // The harness records other kinds of dialog too. Only message boxes are kept, one for each of
  // the five calls and in their order.
  for (const kit::common_dialog_record& r : kit::headless::harness::common_dialogs())
    if (r.what == "message box") boxes.push_back(r);
  ASSERT_EQ(boxes.size(), 5u);
  const std::string& written = boxes[0].text;
  EXPECT_NE(written.find("The file " + (dir_ / "img_IntegInt.hkl").string() + " has been written"), std::string::npos)
      << written;
  EXPECT_NE(written.find("2 spots integrated, 1 of them good; 1 flagged: 1 at the image's edge"), std::string::npos)
      << written;
  EXPECT_NE(written.find("1 reflection lies off the image"), std::string::npos) << written;
  EXPECT_NE(written.find("are listed in " + (dir_ / "img_IntegInt_flags.txt").string()), std::string::npos)
      << written;
  EXPECT_EQ(boxes[0].icon, kit::icon_information);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "img_IntegInt.hkl"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "img_IntegInt_flags.txt"));
  EXPECT_EQ(boxes[1].text,
            "The file no_such_folder/img_IntegInt.hkl was not written: No such file or directory.\rThe intensities "
            "are kept in memory only.");
  EXPECT_EQ(boxes[2].text,
            "No calculated spots: compute the visible reflections of the image first. Nothing was written.");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "bare_IntegInt.hkl"));
  EXPECT_EQ(boxes[3].text,
            "No spot could be integrated without a flag.\r1 spot integrated, 0 of them good; 1 flagged: 1 at the "
            "image's edge\rThe file edge_IntegInt.hkl was not written; the intensities are kept in memory only.");
  EXPECT_EQ(boxes[3].icon, kit::icon_exclamation);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "edge_IntegInt.hkl"));
  EXPECT_EQ(boxes[4].text, "No image to integrate. Nothing was written.");
  // Only the first call wrote its intensities, so each later box carries the exclamation icon.
  for (std::size_t b = 1; b < boxes.size(); ++b) EXPECT_EQ(boxes[b].icon, kit::icon_exclamation) << b;
  vref_list.release();
  peak_list.release();
  file_im.release();
  vref_mask.release();
}

}  // namespace
}  // namespace simdialogs_test

// The automatic orientation dialogs: the spot list built from the peak mask
// (marked peaks first, then the brightest found ones in the exchange sort's
// order), the conditions shown and read back, the refusals, the choice among
// solutions offered in the window, and the fields of the nodal and full-scan dialogs.
#include "app/resources/dialog_fields.hpp"
#include "dialogs/orientation_dialogs.hpp"

#include <string>
#include <vector>

#include "app/state/science_records.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "dialogs_fixture.hpp"
#include "kit/codes.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "peaks/peak_types.hpp"

namespace fields = tessaryne::fields;

namespace simdialogs_test {
namespace {

using kit::headless::harness;

class orientation : public simdialogs {
 protected:
  // One image of rows x cols, no peaks.
  void one_image(int32_t rows, int32_t cols) {
    nrow = rows;
    ncol = cols;
    n_img = img_n = 1;
    ASSERT_TRUE(data2d.allocate(nrow, ncol, 1));
    ASSERT_TRUE(mask2d.allocate(nrow, ncol, 1));
    ASSERT_TRUE(img_spdl.allocate(1));
    std::fill(data2d.all().begin(), data2d.all().end(), 10);
    std::fill(mask2d.all().begin(), mask2d.all().end(), mask_none);
  }
  void mark(int32_t row, int32_t col, int8_t value, int32_t counts) {
    mask2d(row, col, 1) = value;
    data2d(row, col, 1) = counts;
  }
  void TearDown() override {
    data2d.release();
    mask2d.release();
    img_spdl.release();
    simdialogs::TearDown();
  }
};

TEST(OrientationSpots, EqualIntensitiesComeInTheExchangeSortsOrder) {
  // a, b, c in scan order with 5, 5, 7: c is swapped with a, b stays before a.
  const std::vector<found_peak> found = {{1, 1, 5.0f}, {2, 1, 5.0f}, {3, 1, 7.0f}};
  const std::vector<found_peak> got = brightest_found_peaks(found, 3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].x, 3);
  EXPECT_EQ(got[1].x, 2);
  EXPECT_EQ(got[2].x, 1);
  // Asking for fewer gives the same leading entries, and never more than there are.
  EXPECT_EQ(brightest_found_peaks(found, 1).front().x, 3);
  EXPECT_EQ(brightest_found_peaks(found, 9).size(), 3u);
}

TEST_F(orientation, TwoMarkedPeaksAndNoFoundOneAreNotEnough) {
  one_image(20, 30);
  mark(5, 5, mask_selected, 100);
  mark(9, 12, mask_selected, 100);
  orient_angles_compare_dialog();
  ASSERT_EQ(box_texts().size(), 1u);
  EXPECT_EQ(box_texts()[0], "Not enough peaks");
  EXPECT_EQ(harness::common_dialogs().back().title, "Impossible to orient");
  EXPECT_EQ(cnd.norient, 5);
}

TEST_F(orientation, ThreeFoundPeaksShowFiveOrientingAndThreeSpotsAndCancelChangesNothing) {
  one_image(20, 30);
  mark(3, 4, mask_peak, 300);
  mark(10, 2, mask_peak, 900);
  mark(15, 20, mask_peak, 600);
  int32_t shown_norient = -1, shown_count = -1;
  h.then([&] {
     shown_norient =
         std::stoi(harness::field_text(fields::orient_compare::dialog, fields::orient_compare::orienting_reflections));
     shown_count =
         std::stoi(harness::field_text(fields::orient_compare::dialog, fields::orient_compare::indexing_reflections));
   }).push(fields::orient_compare::dialog, kit::button_cancel);
  const indexing_conditions_type before = cnd;
  const vorx::mat3f ub_before = current_ub.m;
  testing::internal::CaptureStdout();
  orient_angles_compare_dialog();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(shown_norient, 5);
  EXPECT_EQ(shown_count, 3);
  EXPECT_NE(out.find(" => Orientation canceled!"), std::string::npos);
  EXPECT_FALSE(harness::dialog_loaded(110));
  EXPECT_EQ(cnd.maxind, before.maxind);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(current_ub.m.a[k], ub_before.a[k]);

  // The spot list of those peaks: decreasing intensity.
  laue_ref_list_type spots;
  build_orienting_spots(lauediff, {}, std::as_const(mask2d).plane(1), std::as_const(data2d).plane(1), 3, spots);
  ASSERT_EQ(spots.count, 3);
  EXPECT_EQ(spots.reflection(1).int_obs, 900.0f);
  EXPECT_EQ(spots.reflection(2).int_obs, 600.0f);
  EXPECT_EQ(spots.reflection(3).int_obs, 300.0f);
}

TEST_F(orientation, EightMarkedAndFortyFoundGiveTheMarkedFirstAndTheBrightestAfter) {
  one_image(60, 60);
  for (int32_t k = 0; k < 8; ++k) mark(2 + k, 50, mask_selected, 10 + k);  // dim, but marked
  for (int32_t k = 0; k < 40; ++k) mark(30, 1 + k, mask_peak, 1000 + 7 * k);
  int32_t shown_norient = -1, shown_count = -1;
  h.then([&] {
     shown_norient =
         std::stoi(harness::field_text(fields::orient_compare::dialog, fields::orient_compare::orienting_reflections));
     shown_count =
         std::stoi(harness::field_text(fields::orient_compare::dialog, fields::orient_compare::indexing_reflections));
   }).push(fields::orient_compare::dialog, kit::button_cancel);
  orient_angles_compare_dialog();
  EXPECT_EQ(shown_norient, 8);
  EXPECT_EQ(shown_count, 30);

  laue_ref_list_type spots;
  build_orienting_spots(lauediff, {}, std::as_const(mask2d).plane(1), std::as_const(data2d).plane(1), 30, spots);
  ASSERT_EQ(spots.count, 30);
  for (int32_t k = 1; k <= 8; ++k) EXPECT_EQ(spots.reflection(k).int_obs, static_cast<float>(10 + k - 1)) << k;
  for (int32_t k = 9; k <= 30; ++k)
    EXPECT_EQ(spots.reflection(k).int_obs, static_cast<float>(1000 + 7 * (39 - (k - 9)))) << k;
  // Positions are the instrument's millimetres of each pixel.
  float x = 0.0f, z = 0.0f;
  pix_to_mil(lauediff, 50.0f, 2.0f, x, z);
  EXPECT_EQ(spots.reflection(1).x, x);
  EXPECT_EQ(spots.reflection(1).z, z);
  // A list asked longer than the mask holds is cut to what is there.
  build_orienting_spots(lauediff, {}, std::as_const(mask2d).plane(1), std::as_const(data2d).plane(1), 100, spots);
  EXPECT_EQ(spots.count, 48);
  // More marked peaks than the list holds: only the first n of them.
  build_orienting_spots(lauediff, {}, std::as_const(mask2d).plane(1), std::as_const(data2d).plane(1), 5, spots);
  ASSERT_EQ(spots.count, 5);
  EXPECT_EQ(spots.reflection(5).int_obs, 14.0f);
}

TEST_F(orientation, ConditionsAreReadBackAndRelaxedMeansNotStrict) {
  for (bool relaxed : {true, false}) {
    indexing_conditions_type c;
    c.strict = relaxed;  // the opposite of what the box will say
    int32_t n = 12;
    h.type(fields::orient_compare::dialog, fields::orient_compare::max_index, "5")
        .type(fields::orient_compare::dialog, fields::orient_compare::distance_tolerance, "1.5")
        .check(fields::orient_compare::dialog, fields::orient_compare::relaxed, relaxed)
        .check(fields::orient_compare::dialog, fields::orient_compare::coprime_only, true)
        .push(fields::orient_compare::dialog, 1);
    bool ok = false;
    diag_a_orient(ok, c, n);
    EXPECT_TRUE(ok);
    EXPECT_EQ(c.strict, !relaxed);
    EXPECT_TRUE(c.coprime);
    EXPECT_EQ(c.maxind, 5);
    EXPECT_FLOAT_EQ(c.dmmtol, 1.5f);
    EXPECT_EQ(n, 12);
  }
}

// A solution that indexes 4 of 30 spots fits them more closely than one
// that indexes 30: the best supported is offered first, both are shown.
// A search that found two solutions for 30 spots: the better-supported
// second indexes them all, the first only four with a smaller RMS.
orientation_found four_and_thirty() {
  orientation_found f;
  orient_solution_list& list = f.solutions;
  list.nsol = 2;
  list.sol.resize(2);
  list.sol[0].rms = 0.0020f;
  list.sol[0].nindexed = 4;
  list.sol[1].rms = 0.0300f;
  list.sol[1].nindexed = 30;
  list.order = {2, 1};
  f.spots = 30;
  f.indexed = 30;
  f.runner_up = 4;
  f.rms = 0.0300f;
  f.supported = true;
  return f;
}

TEST_F(orientation, TheBestSupportedSolutionIsOfferedFirstAndAnotherCanBeChosen) {
  const orientation_found found = four_and_thirty();
  // No answer given: the box's default applies the first offered.
  EXPECT_EQ(choose_solution(found), 2);
  ASSERT_EQ(box_texts().size(), 1u);
  const std::string text = box_texts()[0];
  EXPECT_NE(text.find("Spots offered: 30; the first solution indexes 30"), std::string::npos) << text;
  EXPECT_NE(text.find("#2: 30 of 30 spots indexed, RMS 0.0300 mm"), std::string::npos) << text;
  EXPECT_NE(text.find("#1: 4 of 30 spots indexed, RMS 0.0020 mm"), std::string::npos) << text;
  EXPECT_NE(text.find("Apply solution #2"), std::string::npos) << text;
  EXPECT_EQ(harness::common_dialogs().back().title, "Orientation solutions");
  // No offers the next one, and No again comes back to the first.
  h.answer_box(kit::answer_second).answer_box(kit::answer_first);
  EXPECT_EQ(choose_solution(found), 1);
  h.answer_box(kit::answer_second).answer_box(kit::answer_second).answer_box(kit::answer_first);
  EXPECT_EQ(choose_solution(found), 2);
  h.answer_box(kit::answer_third);
  EXPECT_EQ(choose_solution(found), 0);
  // A search that is not clearly supported applies nothing unless the user says so.
  orientation_found doubtful = found;
  doubtful.supported = false;
  doubtful.message = "The first solution indexes few spots";
  EXPECT_EQ(choose_solution(doubtful), 0);
  EXPECT_NE(box_texts().back().find("The first solution indexes few spots"), std::string::npos);
  h.answer_box(kit::answer_first);
  EXPECT_EQ(choose_solution(doubtful), 2);
  EXPECT_EQ(choose_solution(orientation_found{}), 0);
  // A supported search whose runner-up indexes nearly as many spots is
  // applied as before; the box names the runner-up and why it lost.
  orientation_found twinned = found;
  twinned.runner_up = 29;
  twinned.note = " Solution 1 is preferred by its closer fit at the spots' precision";
  EXPECT_EQ(choose_solution(twinned), 2);
  EXPECT_NE(box_texts().back().find("; the next 29; chance indexes about 0.0.\nSolution 1 is preferred by its closer"),
            std::string::npos)
      << box_texts().back();
}

// What the box says of the peak files once an orientation is kept: the
// count indexed, or why nothing was written.
TEST_F(orientation, TheKeptOrientationSaysWhyNoPeakFileWasWritten) {
  one_image(8, 8);
  ASSERT_TRUE(file_im.allocate(1, std::string("quartz_01.hbin")) && peak_list.allocate(1));
  peak_list(1).n = 3;
  peak_list(1).peak.resize(3);
  EXPECT_EQ(indexing_text(-1), "Image 1: 4 peaks or fewer, no peak file written.");
  peak_list(1).n = 12;
  peak_list(1).peak.resize(12);
  EXPECT_EQ(indexing_text(-1), "Image 1: the peak files could not be written in the working folder.");
  EXPECT_NE(indexing_text(9).find("Image 1: 9 of 12 peaks indexed, written to "), std::string::npos);
  dummy_image = true;
  EXPECT_EQ(indexing_text(-1), "Image 1: a calculated or dummy image has no peaks of its own, no peak file written.");
  dummy_image = false;
  file_im.release();
  peak_list.release();
}

TEST_F(orientation, StartFromTheCurrentOrientationClampsTheRanges) {
  phi_x = 355.6f;
  phi_y = 4.4f;
  phi_z = 180.0f;
  std::vector<std::string> seen;
  h.type(fields::orient_all::dialog, fields::orient_all::plus_minus, "10")
      .push(fields::orient_all::dialog, fields::orient_all::current_as_start)
      .then([&] {
        for (int32_t f : {1086, 1075, 1080, 1076, 1077, 1081, 1078, 1079, 1082})
          seen.push_back(harness::field_text(fields::orient_all::dialog, f));
      })
      .push(fields::orient_all::dialog, kit::button_cancel);
  orient_all_dialog();
  const std::vector<std::string> want = {"346", "360", "1", "0", "14", "1", "170", "190", "1"};
  ASSERT_EQ(seen.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(std::stoi(seen[k]), std::stoi(want[k])) << k;
  phi_x = phi_y = phi_z = 0.0f;
}

TEST_F(orientation, StepsPerRotationAreTheRealFieldCutTowardsZero) {
  h.type(fields::orient_nodals::dialog, fields::orient_nodals::steps, "299.9").push(fields::orient_nodals::dialog, 1);
  orient_nodals_dialog();
  EXPECT_EQ(HKL_CONDT[6], 299);
  EXPECT_EQ(HKL_CONDT[0], -1);  // the dialog's own defaults
  EXPECT_EQ(HKL_CONDT[1], 1);
  EXPECT_FALSE(harness::dialog_loaded(128));
}

TEST_F(orientation, WithoutANodalSpotTheOrientationStays) {
  one_image(20, 30);
  mark(3, 4, mask_peak, 300);
  const vorx::mat3f ub_before = current_ub.m;
  orient_known = false;
  testing::internal::CaptureStdout();
  orient_nodals_dialog();
  const std::string out = testing::internal::GetCapturedStdout();
  for (int k = 0; k < 9; ++k) EXPECT_EQ(current_ub.m.a[k], ub_before.a[k]);
  EXPECT_FALSE(orient_known);
  // The box says how to mark one, and the dialog waits for it.
  const auto& boxes = kit::headless::harness::common_dialogs();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().title, "Stepwise rotating around nodals");
  EXPECT_NE(boxes.back().text.find("Peaks Tools > Mouse Clicking (On/Off)"), std::string::npos);
  EXPECT_FALSE(kit::headless::harness::dialog_loaded(dlg_orient_nodals));
  // With the spot marked the dialog opens.
  mark(3, 4, mask_selected, 300);
  const std::size_t shown = boxes.size();
  h.push(dlg_orient_nodals, kit::button_cancel);
  orient_nodals_dialog();
  EXPECT_EQ(h.pending(), 0u);
  EXPECT_EQ(boxes.size(), shown);
}

}  // namespace
}  // namespace simdialogs_test

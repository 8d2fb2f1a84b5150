// The wavelength, instrument and sample dialogs, played through their own
// message loops.
#include <cmath>

#include "app/resources/dialog_fields.hpp"
#include "dialogs/experiment_dialogs.hpp"
#include "dialogs_fixture.hpp"

namespace fields = tessaryne::fields;

namespace simdialogs_test {
namespace {

// Drives the wavelength, instrument and sample dialogs and checks which globals they write. Each
// test seeds the globals, queues typing and button presses on the harness, then calls the dialog
// function, which plays the queue and returns once a button has closed it. Button 1 confirms and
// button 2 cancels. Tables of cases share one window and one set of globals, so each loop seeds
// again the values its checks depend on.
TEST_F(simdialogs, WaveDialogFlagsNewReflectionsOnlyWhenTheRangeGrows) {
  struct row {
    const char* why;
    const char* lmin;
    const char* lmax;
    const char* dmin;
    int32_t button;
    bool want_new;
    float want_lmin;
  };
  // A longer maximum alone does not raise the flag; a shorter minimum or a smaller d_min does. The
  // cancel row types values that would raise it if they were confirmed.
  const row rows[] = {
      {"shorter minimum", "0.5", "3.0", "0.8", 1, true, 0.5f},
      {"longer maximum only", "0.7", "4.0", "0.8", 1, false, 0.7f},
      {"smaller d-min", "0.7", "3.0", "0.6", 1, true, 0.7f},
      {"same values", "0.7", "3.0", "0.8", 1, false, 0.7f},
      {"cancel", "0.5", "3.0", "0.5", 2, false, 0.7f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    lauediff.lambda_min = 0.7f;
    lauediff.lambda_max = 3.0f;
    lauediff.d_min = 0.8f;
    // The flag starts as the opposite of what is expected, so a dialog that left it alone would
    // fail. The rows that want false, cancel among them, therefore need the dialog to clear it.
    struc_fact_new = !r.want_new;
    h.type(fields::wavelength::dialog, fields::wavelength::lambda_min, r.lmin)
        .type(fields::wavelength::dialog, fields::wavelength::lambda_max, r.lmax)
        .type(fields::wavelength::dialog, fields::wavelength::d_min, r.dmin)
        .push(fields::wavelength::dialog, r.button);
    wave_dialog();
    EXPECT_EQ(struc_fact_new, r.want_new);
    EXPECT_FLOAT_EQ(lauediff.lambda_min, r.want_lmin);
    EXPECT_FALSE(kit::headless::harness::dialog_loaded(101));
  }
}

TEST_F(simdialogs, WaveDialogWithImagesChangesOnlyTheCurrentImagesCopy) {
  ASSERT_TRUE(mod_ldiff.allocate(2));
  n_img = 2;
  // The image index counts from 1, so the typed 0.4 must reach mod_ldiff(2) and leave mod_ldiff(1)
  // at 0.7.
  img_n = 2;
  img_opn = true;
  mod_ldiff(1).lambda_min = mod_ldiff(2).lambda_min = 0.7f;
  lauediff.lambda_max = 3.0f;
  h.type(fields::wavelength::dialog, fields::wavelength::lambda_min, "0.4").push(fields::wavelength::dialog, 1);
  wave_dialog();
  // The fixture's TearDown resets neither img_opn nor mod_ldiff, so this test closes the images
  // and releases the array itself.
  img_opn = false;
  EXPECT_FLOAT_EQ(mod_ldiff(2).lambda_min, 0.4f);
  EXPECT_FLOAT_EQ(mod_ldiff(1).lambda_min, 0.7f);
  mod_ldiff.release();
}

class instrument : public simdialogs {
 protected:
  void SetUp() override {
    // The base SetUp assigns a default instrument to lauediff, so it has to run before the values
    // below are filled in.
    simdialogs::SetUp();
    laue_diffractometer_type& d = lauediff;
    d.np_h = 4000;
    d.np_v = 2000;
    d.dim_h = 800.0f;
    d.dim_v = 400.0f;
    d.dist = 159.155f;
    d.xo = d.zo = 0.0f;
    d.gamma_p_min = 5.0f;
    d.gamma_p_max = 140.0f;
  }
};

TEST_F(instrument, CentreShiftFromTheOriginOrTheMiddlePixel) {
  struct row {
    const char* xo;
    const char* zo;
    float want_x, want_z;
  };
  // The shift is the typed origin's distance from the middle pixel times the pixel pitch, and the
  // pitch is the dimension over the pixel count minus one. Origin 0 of 4000 columns over 800 gives
  // -2000 * 800 / 3999, about -400.1; origin 2000 is the middle and gives 0.
  const row rows[] = {{"0", "0", -2000.0f * 800.0f / 3999.0f, -1000.0f * 400.0f / 1999.0f}, {"2000", "1000", 0.0f, 0.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.xo);
    h.type(fields::instrument::dialog, fields::instrument::x_origin, r.xo)
        .type(fields::instrument::dialog, fields::instrument::z_origin, r.zo)
        .push(fields::instrument::dialog, 1);
    instrument_dialog();
    EXPECT_NEAR(lauediff.shift_x, r.want_x, 1e-3f);
    EXPECT_NEAR(lauediff.shift_z, r.want_z, 1e-3f);
    // With no images open the confirmed pixel counts become the global image size: rows from the
    // vertical count, columns from the horizontal one.
    EXPECT_EQ(nrow, 2000);
    EXPECT_EQ(ncol, 4000);
    EXPECT_TRUE(instrm_loaded);
  }
  // The instrument still holds the last row's result here, and the middle pixel has to give zero
  // to a much tighter tolerance than the loop allows.
  EXPECT_NEAR(lauediff.shift_x, 0.0f, 1e-6f);
}

TEST_F(instrument, LimitsQuestionOnlyWhenTheGeometryMoved) {
  struct row {
    const char* why;
    const char* dist;
    const char* order;
    bool want_box;
  };
  // The tolerance for a moved distance lies between the last two rows: 0.00005 still counts as
  // unchanged, 0.001 does not. The rotation order differs from the stored one in the second row as
  // well, again without a question.
  const row rows[] = {
      {"rotation order only", "159.155", "zyx", false},
      {"distance by 0.00005 mm", "159.15505", "xzy", false},
      {"distance by 0.001 mm", "159.156", "xzy", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    // A confirmed row stores its distance, so it is put back; otherwise the next row would be
    // compared with the previous row's value.
    lauediff.dist = 159.155f;
    // The harness keeps adding to its record of boxes from row to row, so a new box shows only as
    // growth over this count.
    const std::size_t before = box_texts().size();
    // The answer has to be queued before the dialog runs, because the question comes up while
    // instrument_dialog() is still inside its own loop.
    h.answer_box(kit::answer_second);
    h.type(fields::instrument::dialog, fields::instrument::distance, r.dist)
        .type(fields::instrument::dialog, fields::instrument::rot_order, r.order)
        .type(fields::instrument::dialog, fields::instrument::gamma_p_min, "7.5")
        .push(fields::instrument::dialog, 1);
    instrument_dialog();
    const std::vector<std::string> boxes = box_texts();
    EXPECT_EQ(boxes.size() > before, r.want_box);
    if (r.want_box) {
      EXPECT_EQ(boxes.back(),
                "V Dimension and/or H Dimension and/or Dist(R) Sample-Detector\r\rhas changed\r\r"
                "Recalculate (Gamma,Nu,X,Z) Limits");
    }
    // Answered No (or not asked): the limit stays as typed.
    EXPECT_FLOAT_EQ(lauediff.gamma_p_min, 7.5f);
    EXPECT_EQ(lauediff.rot_order, r.order);
  }
}

// Fields show fewer digits than the record holds; OK without an edit must
// not round the instrument to what was shown.
TEST_F(instrument, OkWithoutEditsKeepsEveryValue) {
  lauediff.dist = 159.155f;
  // More decimals than the field shows, so a value read back from the displayed text would differ
  // from the stored one.
  lauediff.gamma_c = 0.123456f;
  lauediff.lambda_min = 0.512345f;
  lauediff.lambda_max = 3.0f;
  const std::size_t before = box_texts().size();
  h.push(fields::instrument::dialog, 1);
  instrument_dialog();
  // Compared exactly, not with EXPECT_FLOAT_EQ, because a field nobody edited must leave its value
  // untouched to the last bit.
  EXPECT_EQ(lauediff.dist, 159.155f);
  EXPECT_EQ(lauediff.gamma_c, 0.123456f);
  EXPECT_EQ(box_texts().size(), before);
  h.push(fields::wavelength::dialog, 1);
  wave_dialog();
  EXPECT_EQ(lauediff.lambda_min, 0.512345f);
  EXPECT_FALSE(struc_fact_new);
}

TEST_F(instrument, FlagsAndFieldsThatAreNotRead) {
  // Each flag starts at the value it should keep, against what the typed fields suggest: a zero
  // tilt could clear tilted, and a displacement of 9 could set displaced.
  lauediff.tilted = true;
  lauediff.displaced = false;
  // The displacement is typed before the flat detector is chosen, so it stands in its field when
  // OK comes and is passed over because of the detector type.
  h.type(fields::instrument::dialog, fields::instrument::tilt_x, "0")
      .type(fields::instrument::dialog, fields::instrument::rod_x, "9")
      .radio(fields::instrument::dialog, fields::instrument::flat)
      .push(fields::instrument::dialog, 1);
  instrument_dialog();
  EXPECT_TRUE(lauediff.tilted) << "tilts back at zero keep the flag";
  EXPECT_FALSE(lauediff.displaced) << "a flat detector's displacement fields are not read";
  EXPECT_EQ(lauediff.det_type, "Rec");
}

TEST_F(instrument, CancelKeepsTheInstrument) {
  h.type(fields::instrument::dialog, fields::instrument::distance, "300").push(fields::instrument::dialog, 2);
  // The cancel message goes to standard output, so the capture has to enclose the whole dialog
  // call.
  testing::internal::CaptureStdout();
  instrument_dialog();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" => Instrument modifications canceled!"), std::string::npos);
  EXPECT_FLOAT_EQ(lauediff.dist, 159.155f);
  EXPECT_FALSE(instrm_loaded);
}

// The image arrays keep their size: a new pixel count is refused while
// images are open, so no later loop can run past them.
TEST_F(instrument, PixelCountsStayWhileImagesAreOpen) {
  // A nonzero n_img is enough for the dialog to hold the pixel counts; img_opn is not set here.
  // The image size of 450 x 900 differs on purpose from the instrument's 2000 x 4000.
  n_img = 1;
  nrow = 450;
  ncol = 900;
  h.type(fields::instrument::dialog, fields::instrument::rows, "2000")
      .type(fields::instrument::dialog, fields::instrument::columns, "4000")
      .push(fields::instrument::dialog, 1);
  instrument_dialog();
  EXPECT_EQ(nrow, 450);
  EXPECT_EQ(ncol, 900);
  // The instrument's own counts are brought to the size of the open images, not left at 2000 x
  // 4000, so the two agree after OK.
  EXPECT_EQ(lauediff.np_v, 450);
  EXPECT_EQ(lauediff.np_h, 900);
}

// A value no detector or band has is said in a box and the dialog stays
// open with it; cancelled then, the instrument is as it was.
TEST_F(instrument, ValuesNoInstrumentHasAreRefusedWithABox) {
  struct row {
    int32_t dialog, field;
    const char* value;
    const char* says;
  };
  // Each text is only the start of the expected message; whatever follows it in the box is not
  // checked.
  const row rows[] = {
      {fields::instrument::dialog, fields::instrument::distance, "0",
       "The instrument is not changed: distance sample-detector 0"},
      {fields::instrument::dialog, fields::instrument::distance, "-159",
       "The instrument is not changed: distance sample-detector -159"},
      {fields::instrument::dialog, fields::instrument::h_dimension, "0",
       "The instrument is not changed: detector of 0"},
      {fields::instrument::dialog, fields::instrument::columns, "65536",
       "The instrument is not changed: pixels of the detector 65536 x 2000 out of range"},
      {fields::wavelength::dialog, fields::wavelength::lambda_max, "0",
       "The wavelengths are not changed: wavelength limits"},
      {fields::wavelength::dialog, fields::wavelength::d_min, "-1",
       "The wavelengths are not changed: resolution d_min"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.says) + " / " + r.value);
    lauediff.lambda_min = 0.7f;
    lauediff.lambda_max = 3.0f;
    lauediff.d_min = 0.8f;
    // A full copy taken after seeding, so the checks below compare with the exact values from
    // before the dialog.
    const laue_diffractometer_type before = lauediff;
    const std::size_t shown = box_texts().size();
    bool open_again = false;
    // The first OK is refused, and the callback runs between the two button presses to record
    // whether the dialog is still up. Had the value been accepted, the dialog would be gone by
    // then and open_again would stay false. The final cancel lets the dialog function return.
    h.type(r.dialog, r.field, r.value)
        .push(r.dialog, 1)
        .then([&] { open_again = kit::headless::harness::dialog_shown(r.dialog); })
        .push(r.dialog, 2);
    testing::internal::CaptureStdout();
    if (r.dialog == fields::wavelength::dialog) wave_dialog();
    else instrument_dialog();
    testing::internal::GetCapturedStdout();
    // This stops the test on failure, because back() below needs at least one recorded box.
    ASSERT_EQ(box_texts().size(), shown + 1);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the box begins with the expected text.
    EXPECT_EQ(box_texts().back().rfind(r.says, 0), 0u) << box_texts().back();
    EXPECT_TRUE(open_again) << "the dialog stays for another value";
    EXPECT_EQ(lauediff.dist, before.dist);
    EXPECT_EQ(lauediff.dim_h, before.dim_h);
    EXPECT_EQ(lauediff.np_h, before.np_h);
    EXPECT_EQ(lauediff.lambda_max, before.lambda_max);
    EXPECT_EQ(lauediff.d_min, before.d_min);
    EXPECT_FALSE(instrm_loaded);
  }
}

TEST_F(simdialogs, SampleDialogFillsTheSpindleOnlyAtItsFirstOpening) {
  // Clearing this flag makes the next call count as the first opening, whatever ran earlier in the
  // process.
  sample_dialog_called = false;
  spindle_value = 3.0f;
  sample = laue_sample_type{};
  std::string spindle_shown;
  bool ok = false;
  // The callback reads the spindle field before anything is typed, so it sees what the dialog
  // filled in: the 3.0 set above.
  h.then([&] { spindle_shown = kit::headless::harness::field_text(fields::sample::dialog, fields::sample::spindle); })
      .type(fields::sample::dialog, fields::sample::spindle, "12.5")
      .type(fields::sample::dialog, fields::sample::size_1, "2")
      .type(fields::sample::dialog, fields::sample::shape, "ellipsoid")
      .push(fields::sample::dialog, 1);
  sample_dialog(ok);
  EXPECT_TRUE(ok);
  EXPECT_NE(spindle_shown.find('3'), std::string::npos);
  EXPECT_FLOAT_EQ(spindle_value, 12.5f);
  EXPECT_FLOAT_EQ(sample.size[0], 2.0f);
  EXPECT_EQ(sample.shape, "ellipsoid");
  EXPECT_EQ(hkl_file, "Reflections_File.hkl");
  EXPECT_EQ(calcimage_file, "Image_File.img");
  // Half-axes completed from the sizes.
  EXPECT_NEAR(std::fabs(sample.half_axes(0, 0)) + std::fabs(sample.half_axes(1, 0)) + std::fabs(sample.half_axes(2, 0)),
              1.0f, 1e-5f);

  // Second opening: the box is the resource's, and left clear the spindle stays.
  h.check(fields::sample::dialog, fields::sample::change_spindle, false)
      .type(fields::sample::dialog, fields::sample::spindle, "40")
      .push(fields::sample::dialog, 1);
  sample_dialog(ok);
  EXPECT_TRUE(ok);
  EXPECT_FLOAT_EQ(spindle_value, 12.5f);

  // The variable ok is still true from the second opening, so the check for false shows that
  // cancel writes it. The typed 5 is dropped and the size stays 2.
  h.type(fields::sample::dialog, fields::sample::size_1, "5").push(fields::sample::dialog, 2);
  sample_dialog(ok);
  EXPECT_FALSE(ok);
  EXPECT_FLOAT_EQ(sample.size[0], 2.0f);
  EXPECT_FALSE(kit::headless::harness::dialog_loaded(148));

  // Sizes no sample has are refused where they are typed.
  std::string small, large;
  // Each note is read straight after its field is typed, before OK. The refused text falls back to
  // the value held so far, 2 for the first size and 1 for the second, and OK then stores those.
  h.type(fields::sample::dialog, fields::sample::size_1, "-1")
      .then([&] { small = kit::headless::harness::note(fields::sample::dialog, fields::sample::size_1); })
      .type(fields::sample::dialog, fields::sample::size_2, "1e30")
      .then([&] { large = kit::headless::harness::note(fields::sample::dialog, fields::sample::size_2); })
      .push(fields::sample::dialog, 1);
  sample_dialog(ok);
  EXPECT_EQ(small, "-1 is below the smallest value allowed, 0.0001: 2.0000 kept");
  EXPECT_EQ(large, "1e30 is above the largest value allowed, 100: 1.0000 kept");
  EXPECT_FLOAT_EQ(sample.size[0], 2.0f);
  EXPECT_FLOAT_EQ(sample.size[1], 1.0f);
}

}  // namespace
}  // namespace simdialogs_test

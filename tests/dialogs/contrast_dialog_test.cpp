// Contrast dialog: the limits buttons, the two track bars that keep in
// order, clicks in the curve field, the theme and the switches, and what OK
// and Cancel keep.
#include "app/resources/dialog_fields.hpp"
#include "dialogs/contrast_dialog.hpp"

#include "dialogs/contrast_state.hpp"
#include "image_stack_fixture.hpp"
#include "kit/os.hpp"

namespace fields = tessaryne::fields;

namespace dialogs_test {
namespace {

// Runs the contrast dialog with scripted input and checks the curve, limits and switches it leaves
// in shared variables. The same point appears in three scales: with counts from 0 to 10000, the
// count 1000 in a limits field is the fraction 0.1 in i_min and position 10 on a track bar. Input
// is queued on h before dlog_contrast is called, since the dialog runs inside that call until
// button 1 (OK) or 2 (Cancel) is pushed. What the open dialog shows is therefore read in then
// callbacks, and the lasting state after the call. A test that opens the dialog again starts from
// the state the previous run left, unless it sets the values anew.
class contrast : public dialogs {
 protected:
  void SetUp() override {
    dialogs::SetUp();
    make_stack(20, 30, {{}, {}});
    // All flags start as true, so a test can see that a change of the limits clears them.
    ASSERT_TRUE(imageflags.allocate(n_img, true));
    tot_min = 0;
    tot_max = 10000;
    // The curve runs from 0 to 0.5 with its control point halfway, at (0.25, 0.5), which makes it
    // a straight ramp.
    i_min = 0.0f;
    i_max = 0.5f;
    x_contr = 0.25f;
    y_contr = 0.5f;
    auto_rescale = 1;
    one_img_scale = 1;
    setting(set_color_theme).int_value = 1;
    // A percentage: with an upper limit of 0 the curve ends at 0.12 of the range.
    setting(set_contrast_frac).int_value = 12;
    // The export limits are counts and match the starting curve: 0.5 of 10000 is 5000.
    min_contrast = 0;
    max_contrast = 5000;
  }
  void TearDown() override {
    imageflags.release();
    dialogs::TearDown();
  }
  static int32_t trackbar(int32_t field) {
    // Reads the control of the loaded dialog, so it is called from then callbacks, before the
    // closing push.
    return kit::headless::harness::field(fields::contrast::dialog, field)->track_pos;
  }
  // The theme as stored, or -1 when the store has none.
  static int32_t stored_theme() {
    // Works on a copy, so reading the store does not disturb the theme in force. The -1 stays when
    // the store has nothing to put in its place.
    settingsvalue v = setting(set_color_theme);
    v.int_value = -1;
    v.readregistry();
    return v.int_value;
  }
};

TEST_F(contrast, LimitsButtonMakesAStraightRampBetweenTheLimits) {
  // No bar position is negative, so a -1 left at the end would show that the callback did not run.
  int32_t start = -1, end = -1;
  std::string auto_box;
  // 1000 and 3000 of 10000 give the fractions 0.1 and 0.3. The control point goes halfway, to 0.2,
  // at the middle level 0.5.
  h.type(fields::contrast::dialog, fields::contrast::lower, "1000")
      .type(fields::contrast::dialog, fields::contrast::upper, "3000")
      .push(fields::contrast::dialog, fields::contrast::limits)
      .then([&] {
        start = trackbar(1164);
        end = trackbar(1165);
        // Read before OK, which shows that the limits button itself clears the automatic rescale
        // box.
        auto_box = std::to_string(
            kit::headless::harness::field(fields::contrast::dialog, fields::contrast::auto_rescale)->checked);
      });
  h.push(fields::contrast::dialog, 1);
  dlog_contrast();
  EXPECT_FLOAT_EQ(i_min, 0.1f);
  EXPECT_FLOAT_EQ(i_max, 0.3f);
  EXPECT_FLOAT_EQ(x_contr, 0.2f);
  EXPECT_FLOAT_EQ(y_contr, 0.5f);
  EXPECT_EQ(start, 10);
  EXPECT_EQ(end, 30);
  EXPECT_EQ(auto_box, "0");
  EXPECT_EQ(auto_rescale, 0);
  EXPECT_EQ(one_img_scale, 0);
  EXPECT_EQ(min_contrast, 1000);
  EXPECT_EQ(max_contrast, 3000);
  EXPECT_EQ(show_min_lim, 1000);
  EXPECT_EQ(show_max_lim, 3000);
  // The display's curve: from the start to the end, the middle level in
  // the middle, since the control point lies on the straight line.
  ASSERT_EQ(x_bz.size(), 21u);
  EXPECT_FLOAT_EQ(x_bz.front(), 0.1f);
  EXPECT_FLOAT_EQ(x_bz.back(), 0.3f);
  EXPECT_NEAR(x_bz[10], 0.2f, 1e-6f);
  EXPECT_NEAR(y_bz[10], 0.5f, 1e-6f);
  // Every image loses its flag, not only the one shown.
  for (bool f : imageflags) EXPECT_FALSE(f);
  EXPECT_FALSE(adjusting_contrast);
  EXPECT_FALSE(kit::headless::harness::dialog_loaded(107));
  // OK writes the theme to the store even though it was not changed; after Cancel the same read
  // gives -1.
  EXPECT_EQ(stored_theme(), 1);
}

TEST_F(contrast, LimitsAreClampedAndAZeroUpperLimitUsesTheFraction) {
  // The lower limit is raised to the smallest count, 0. The upper 0 is not taken as a limit but
  // stands for the 12 percent set in SetUp.
  h.type(fields::contrast::dialog, fields::contrast::lower, "-500")
      .type(fields::contrast::dialog, fields::contrast::upper, "0")
      .push(fields::contrast::dialog, fields::contrast::limits)
      .push(fields::contrast::dialog, 1);
  dlog_contrast();
  EXPECT_FLOAT_EQ(i_min, 0.0f);
  EXPECT_FLOAT_EQ(i_max, 0.12f);
  // A zero upper limit leaves the export limits alone.
  EXPECT_EQ(max_contrast, 5000);
  EXPECT_EQ(show_min_lim, 0);

  // The same lower limit with an upper one above the largest count: 20000 is cut to 10000 for the
  // curve, which gives 1.0.
  h.type(fields::contrast::dialog, fields::contrast::lower, "-500")
      .type(fields::contrast::dialog, fields::contrast::upper, "20000")
      .push(fields::contrast::dialog, fields::contrast::limits)
      .push(fields::contrast::dialog, 1);
  dlog_contrast();
  EXPECT_FLOAT_EQ(i_min, 0.0f);
  EXPECT_FLOAT_EQ(i_max, 1.0f);
  // The export limits keep the typed numbers, while the curve and the limits shown use the clamped
  // ones.
  EXPECT_EQ(min_contrast, -500);  // as typed
  EXPECT_EQ(max_contrast, 20000);
  EXPECT_EQ(show_max_lim, 10000);
}

// Limits that would draw every image in one colour are not applied: the
// note says which limit and why, and the curve stays as it was. The
// Preferences' defaults are held to the same rule.
TEST_F(contrast, LimitsThatDrawOneColourAreRefusedWithANote) {
  struct row {
    const char *lower, *upper;
    // The field that must carry the note, which is the limit at fault.
    int32_t field;
    const char* note;
  };
  // The first two pairs are out of order or equal. The last two are in order but lie wholly at or
  // beyond one end of the counts, so clamping would leave no range between them. The first pair
  // uses -5 because an upper 0 would select the fraction.
  const row rows[] = {
      {"0", "-5", fields::contrast::upper, "Max -5 is not above Min 0: the limits are not applied"},
      {"3000", "3000", fields::contrast::upper, "Max 3000 is not above Min 3000: the limits are not applied"},
      {"-100", "-50", fields::contrast::upper,
       "Max -50 is not above the smallest count of the images, 0: the limits are not applied"},
      {"10000", "20000", fields::contrast::lower,
       "Min 10000 is not below the largest count of the images, 10000: the limits are not applied"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.lower) + " to " + r.upper);
    std::string note;
    h.type(fields::contrast::dialog, fields::contrast::lower, r.lower)
        .type(fields::contrast::dialog, fields::contrast::upper, r.upper)
        .push(fields::contrast::dialog, fields::contrast::limits)
        .then([&] { note = kit::headless::harness::note(fields::contrast::dialog, r.field); })
        .push(fields::contrast::dialog, 1);
    dlog_contrast();
    EXPECT_EQ(note, r.note);
    // A refused pair changes nothing, so the values of SetUp hold through all the rows without
    // being set again.
    EXPECT_FLOAT_EQ(i_min, 0.0f);
    EXPECT_FLOAT_EQ(i_max, 0.5f);
    EXPECT_EQ(max_contrast, 5000);
    EXPECT_FLOAT_EQ(x_bz.back(), 0.5f);
  }
  // Good limits after refused ones: applied, and the note goes.
  std::string note = "unread";
  // The lower field is not typed, so only the upper limit goes from refused to good: 4000 of 10000
  // is 0.4. The note starts as "unread" so that the empty text expected must really have been
  // read.
  h.type(fields::contrast::dialog, fields::contrast::upper, "-5")
      .push(fields::contrast::dialog, fields::contrast::limits)
      .type(fields::contrast::dialog, fields::contrast::upper, "4000")
      .push(fields::contrast::dialog, fields::contrast::limits)
      .then([&] { note = kit::headless::harness::note(fields::contrast::dialog); })
      .push(fields::contrast::dialog, 1);
  dlog_contrast();
  EXPECT_EQ(note, "");
  EXPECT_FLOAT_EQ(i_max, 0.4f);

  // Both defaults lie above the largest count. The upper one is cut from 30000 to 10000 before the
  // comparison, which is why the note speaks of Max 10000 against Min 20000.
  setting(set_contrast_min).int_value = 20000;
  setting(set_contrast_max).int_value = 30000;
  h.push(fields::contrast::dialog, fields::contrast::defaults)
      .then([&] { note = kit::headless::harness::note(fields::contrast::dialog, fields::contrast::defaults); })
      .push(fields::contrast::dialog, 1);
  dlog_contrast();
  EXPECT_EQ(note,
            "The default limits of the Preferences, 20000 and 30000, cannot be used: Max 10000 is not above Min 20000");
  // Still the value of the run before, since the defaults were refused.
  EXPECT_FLOAT_EQ(i_max, 0.4f);
  EXPECT_EQ(setting(set_contrast_min).int_value, 20000) << "the settings are not changed";
}

TEST_F(contrast, TrackBarsDragEachOtherAlong) {
  struct row {
    float from_min, from_max;
    int32_t moved, position;
    float want_min, want_max;
    int32_t want_start, want_end;
  };
  // Both bars get the moved position when they would cross: a start at 70 passes the end at 50 and
  // takes it along, and an end at 10 takes the start down from 30. In the other two rows the bar
  // at rest stays put.
  const row rows[] = {
      {0.0f, 0.5f, 1164, 70, 0.7f, 0.7f, 70, 70},  // the start pushes the end
      {0.0f, 0.5f, 1164, 20, 0.2f, 0.5f, 20, 50},
      {0.3f, 0.5f, 1165, 10, 0.1f, 0.1f, 10, 10},  // the end pulls the start
      {0.2f, 0.5f, 1165, 90, 0.2f, 0.9f, 20, 90},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.moved) + " to " + std::to_string(r.position));
    i_min = r.from_min;
    i_max = r.from_max;
    // 0.45 lies outside the range that the first and third rows end with, 0.7 to 0.7 and 0.1 to
    // 0.1, so the control point has to move there. In the other two rows it already fits.
    x_contr = 0.45f;
    int32_t start = -1, end = -1;
    h.trackbar(fields::contrast::dialog, r.moved, r.position).then([&] {
      start = trackbar(1164);
      end = trackbar(1165);
    });
    h.push(fields::contrast::dialog, 1);
    dlog_contrast();
    EXPECT_FLOAT_EQ(i_min, r.want_min);
    EXPECT_FLOAT_EQ(i_max, r.want_max);
    EXPECT_EQ(start, r.want_start);
    EXPECT_EQ(end, r.want_end);
    // The control point is held between the two.
    EXPECT_GE(x_contr, i_min);
    EXPECT_LE(x_contr, i_max);
  }
}

TEST_F(contrast, ClicksBeyondTheCurveMoveItsEnds) {
  i_min = 0.2f;
  i_max = 0.5f;
  int32_t end = -1;
  // The click at 0.9 is to the right of the end at 0.5, so the end and the control point both go
  // to it, and the start stays at 0.2.
  h.click_field(107, 1016, 0.9f, 0.7f).then([&] { end = trackbar(1165); }).push(fields::contrast::dialog, 1);
  dlog_contrast();
  EXPECT_NEAR(i_max, 0.9f, 0.02f);
  EXPECT_NEAR(x_contr, 0.9f, 0.02f);
  EXPECT_NEAR(y_contr, 0.7f, 0.02f);
  // Taken from the x_contr reached and not from 0.9, as the click may land slightly beside it. The
  // position is cut to an integer here, while the bars are rounded when the dialog opens.
  EXPECT_EQ(end, static_cast<int32_t>(100.0f * x_contr));
  EXPECT_FLOAT_EQ(i_min, 0.2f);

  int32_t start = -1;
  // The curve now runs from 0.2 to about 0.9, so a click at 0.05 is left of its start and moves
  // that end alone.
  h.click_field(107, 1016, 0.05f, 0.3f).then([&] { start = trackbar(1164); }).push(fields::contrast::dialog, 1);
  dlog_contrast();
  EXPECT_NEAR(i_min, 0.05f, 0.02f);
  EXPECT_EQ(start, static_cast<int32_t>(100.0f * x_contr));
  EXPECT_NEAR(i_max, 0.9f, 0.02f);
}

TEST_F(contrast, CancelRestoresCurveThemeAndSwitchesButNotTheLimits) {
  // Changes one thing of each kind before the Cancel: theme, switch and limits. The limits button
  // also turns the automatic rescale off, so that has to be restored too.
  h.radio(fields::contrast::dialog, 1155)
      .check(fields::contrast::dialog, fields::contrast::one_img_scale, false)
      .type(fields::contrast::dialog, fields::contrast::lower, "2000")
      .type(fields::contrast::dialog, fields::contrast::upper, "4000")
      .push(fields::contrast::dialog, fields::contrast::limits);
  int32_t theme_inside = 0;
  // The theme is read while the dialog is open, which shows that the choice takes effect at once
  // and that Cancel has something to undo.
  h.then([&] { theme_inside = setting(set_color_theme).int_value; }).push(fields::contrast::dialog, 2);
  dlog_contrast();
  EXPECT_EQ(theme_inside, 4);
  EXPECT_EQ(setting(set_color_theme).int_value, 1);
  // The store has no theme at all, so the choice made inside was not written before the Cancel.
  EXPECT_EQ(stored_theme(), -1);
  EXPECT_FLOAT_EQ(i_min, 0.0f);
  EXPECT_FLOAT_EQ(i_max, 0.5f);
  EXPECT_FLOAT_EQ(x_contr, 0.25f);
  EXPECT_EQ(auto_rescale, 1);
  EXPECT_EQ(one_img_scale, 1);
  // The limits button sets the export limits when it is pushed, and they are not among the values
  // Cancel puts back.
  EXPECT_EQ(min_contrast, 2000);
  EXPECT_EQ(max_contrast, 4000);
  // The display's curve follows the restored state.
  EXPECT_FLOAT_EQ(x_bz.back(), 0.5f);
}

TEST_F(contrast, OpensWithTheStateShownAndHeatForAnUnknownTheme) {
  // No theme button stands for 0. The dialog checks heat instead, but OK without a choice leaves
  // the setting at 0.
  setting(set_color_theme).int_value = 0;
  // 0.125 is exact in binary, so the bar position is a true tie at 12.5 and the 13 expected tests
  // the rounding itself.
  i_min = 0.125f;  // 12.5 rounds away from zero
  i_max = 0.5f;
  std::string heat, limits;
  int32_t start = -1, upper = -1;
  h.then([&] {
     heat = std::to_string(kit::headless::harness::field(fields::contrast::dialog, 1050)->checked);
     limits = kit::headless::harness::field_text(fields::contrast::dialog, fields::contrast::limits_text);
     start = trackbar(1164);
     upper = std::stoi(kit::headless::harness::field_text(fields::contrast::dialog, fields::contrast::upper));
   }).push(fields::contrast::dialog, 1);
  dlog_contrast();
  EXPECT_EQ(heat, "1");
  EXPECT_EQ(limits, " Global Intensity Limits => min =      0, max =  10000");
  EXPECT_EQ(start, 13);
  // The upper field opens with the largest count of the images, not with the export limit of 5000.
  // As the limits button is not pushed, OK does not carry the field's 10000 over to max_contrast.
  EXPECT_EQ(upper, 10000);
  EXPECT_EQ(max_contrast, 5000);
  EXPECT_EQ(setting(set_color_theme).int_value, 0);
}

}  // namespace
}  // namespace dialogs_test

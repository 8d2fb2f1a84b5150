// Preferences dialog: the circle size from the track bar, Save of the
// settings, marker shapes and colours that take effect at once and reach
// the store only with Save.
#include "app/resources/dialog_fields.hpp"
#include "dialogs/preferences_dialog.hpp"

#include "image_stack_fixture.hpp"
#include "kit/graphics.hpp"
#include "tests/write_faults.hpp"
#include "view/opengl_primitives.hpp"

namespace fields = tessaryne::fields;

namespace dialogs_test {
namespace {

class preferences : public dialogs {
 protected:
  // The setting as the store holds it, or the marker text when none.
  static settingsvalue stored(int32_t position) {
    settingsvalue v = setting(position);
    v.text_value = "absent";
    v.int_value = -1;
    v.readregistry();
    return v;
  }
  static peaktype style(int32_t position) {
    peaktype p;
    p.peakcreatefromfreeformat(setting(position).text_value);
    return p;
  }
};

TEST_F(preferences, TrackBarSetsTheCircleSize) {
  std::string shown;
  h.trackbar(fields::preferences::dialog, fields::preferences::size_bar, 35)
      .then([&] {
        shown = kit::headless::harness::field_text(fields::preferences::dialog, fields::preferences::size_mm);
      })
      .push(fields::preferences::dialog, 2);
  dlog_preferences();
  EXPECT_EQ(shown, "     3.5");
  int32_t want = 0;
  size_mm2px(3.5f, want);
  EXPECT_EQ(circl_siz, want);
  // Cancel writes nothing.
  EXPECT_EQ(stored(set_point_size).int_value, -1);
}

TEST_F(preferences, SaveStoresTheFields) {
  h.type(fields::preferences::dialog, fields::preferences::size_mm, "2.0")
      .type(fields::preferences::dialog, 1352, "17")
      .type(fields::preferences::dialog, 1432, "40")
      .type(fields::preferences::dialog, fields::preferences::editor, "/usr/bin/vi   ");
  h.push(fields::preferences::dialog, 1);
  dlog_preferences();
  EXPECT_EQ(stored(set_point_size).int_value, 20);
  EXPECT_EQ(stored(set_contrast_min).int_value, 17);
  EXPECT_EQ(stored(set_contrast_frac).int_value, 40);
  EXPECT_EQ(stored(set_editor_path).text_value, "/usr/bin/vi");
  int32_t want = 0;
  size_mm2px(2.0f, want);
  EXPECT_EQ(circl_siz, want);
}

// A settings file that cannot be written: the box names it and why, the
// preferences hold for the session, and the older file is kept whole.
TEST_F(preferences, SaveThatCannotBeWrittenSaysSo) {
  const tess_test::refused_target store(dir_, "settings", "older settings\n");
  setenv("TESSARYNE_SETTINGS", store.file().c_str(), 1);
  h.type(fields::preferences::dialog, 1352, "17");
  h.push(fields::preferences::dialog, 1);
  dlog_preferences();
  EXPECT_EQ(setting(set_contrast_min).int_value, 17);
  const auto& boxes = kit::headless::harness::common_dialogs();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, "The file " + store.file().string() + " was not written: " + store.reason() +
                                   ".\rThe preferences hold until the program ends.");
  EXPECT_TRUE(store.untouched());
  setenv("TESSARYNE_SETTINGS", (dir_ / "settings").c_str(), 1);
}

TEST_F(preferences, ShapeAndColourChangeAtOnceAndReachTheStoreOnlyOnSave) {
  setting(set_peak_calc_nuc).text_value = "   200   100    50   180     1";
  h.option(fields::preferences::dialog, fields::preferences::peak_class, 5)
      .option(fields::preferences::dialog, fields::preferences::shape, 8);
  h.answer_colour(kit::WRGB(10, 20, 30));
  h.option(fields::preferences::dialog, fields::preferences::peak_class, 1)
      .push(fields::preferences::dialog, fields::preferences::colour)
      .push(fields::preferences::dialog, 2);
  const peaktype before = style(set_peak_exp1);
  dlog_preferences();
  const peaktype nuc = style(set_peak_calc_nuc);
  EXPECT_EQ(nuc.style, 8);
  EXPECT_EQ(nuc.red, 200);
  EXPECT_EQ(nuc.green, 100);
  EXPECT_EQ(nuc.blue, 50);
  EXPECT_EQ(nuc.alpha, 180);
  const peaktype exp1 = style(set_peak_exp1);
  EXPECT_EQ(exp1.red, 10);
  EXPECT_EQ(exp1.green, 20);
  EXPECT_EQ(exp1.blue, 30);
  EXPECT_EQ(exp1.alpha, before.alpha);
  EXPECT_EQ(exp1.style, before.style);
  EXPECT_EQ(stored(set_peak_calc_nuc).text_value, "absent");

  h.push(fields::preferences::dialog, 1);
  dlog_preferences();
  EXPECT_EQ(stored(set_peak_exp1).text_value, setting(set_peak_exp1).text_value);
}

TEST_F(preferences, ThemeComboAndButtonsThatChangeNothing) {
  setting(set_color_theme).int_value = 3;
  h.push(fields::preferences::dialog, 1339)
      .radio(fields::preferences::dialog, 1024)
      .option(fields::preferences::dialog, fields::preferences::theme, 7)
      .push(fields::preferences::dialog, 2);
  const std::string path = setting(set_opening_path).text_value;
  const int32_t size = circl_siz;
  dlog_preferences();
  EXPECT_EQ(setting(set_color_theme).int_value, 7);
  EXPECT_EQ(setting(set_opening_path).text_value, path);
  EXPECT_EQ(circl_siz, size);
}

// The combo shows the theme the window draws with; default contrast limits
// out of order are not saved, the note says why, and the dialog stays for
// them to be mended.
TEST_F(preferences, ShowsTheThemeInForceAndSavesOnlyLimitsInOrder) {
  setting(set_color_theme).int_value = 4;
  int32_t theme_shown = 0;
  std::string note;
  bool still_shown = false;
  h.then([&] {
     theme_shown = kit::headless::harness::field(fields::preferences::dialog, fields::preferences::theme)->option;
   })
      .type(fields::preferences::dialog, 1352, "500")
      .type(fields::preferences::dialog, 1351, "100")
      .push(fields::preferences::dialog, 1)
      .then([&] {
        note = kit::headless::harness::note(fields::preferences::dialog, 1351);
        still_shown = kit::headless::harness::dialog_shown(fields::preferences::dialog) != 0;
      })
      .type(fields::preferences::dialog, 1351, "0")
      .push(fields::preferences::dialog, 1);
  dlog_preferences();
  EXPECT_EQ(theme_shown, 4);
  EXPECT_EQ(note, "Max 100 is not above Min 500: nothing is saved (Max 0 takes the contrast fraction)");
  EXPECT_TRUE(still_shown);
  // Max 0 stands for the fraction: saved.
  EXPECT_EQ(stored(set_contrast_min).int_value, 500);
  EXPECT_EQ(stored(set_contrast_max).int_value, 0);
}

}  // namespace
}  // namespace dialogs_test

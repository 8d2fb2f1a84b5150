// Header from an image's comment text: the two item forms, the items that
// the acquisition record adds, and the detector geometry.
#include "images/comment_header.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "image_fixtures.hpp"

namespace {

using namespace tessaryne;

// Feeds comment texts to set_header and checks the header it fills. Without a record, the long
// declared lengths here give comma-separated "key: value" items and the short ones colon-separated
// "key value" items. An acquisition record adds its own colon items to the text before it is
// parsed, and its exposure time overrides the text's. The detector geometry sets sizes, pixel
// pitch and instrument name; this one, with 0 as its last value, is the cylindrical case.
const detector_values_type cylinder{2000, 4000, 100, 400, 0};

// The text is taken by value because set_header changes it in place; text_out hands back the
// changed text. The length is the declared one, independent of the text's own size, and the
// console lines are swallowed.
header_type from_text(std::string text, std::size_t length, const image_conditions_type* rec = nullptr,
                      const detector_values_type& g = cylinder, std::string* text_out = nullptr) {
  header_type h;
  image_test::stdout_lines([&] { set_header(h, text, length, g, rec); });
  if (text_out) *text_out = text;
  return h;
}

TEST(SetHeader, CommaFormOfLongTexts) {
  header_type h = from_text("stpt: 10.5, reqt: 11, samp: 12.25, count: 600", 1400);
  EXPECT_FLOAT_EQ(h.environment_value(1, 1), 10.5f);
  EXPECT_FLOAT_EQ(h.environment_value(2, 1), 11.0f);
  EXPECT_FLOAT_EQ(h.environment_value(3, 1), 12.25f);
  EXPECT_FLOAT_EQ((*h.time)[0], 600.0f);
  EXPECT_FLOAT_EQ((*h.monitor)[0], 0.0f);

  // The first count stays the time, and the second one, after jcode 2, becomes the monitor.
  h = from_text("stpt: 10.5, reqt: 11, samp: 12.25, count: 600, jcode: 2, count: 900", 1400);
  EXPECT_FLOAT_EQ((*h.time)[0], 600.0f);
  EXPECT_FLOAT_EQ((*h.monitor)[0], 900.0f);

  // Value texts keep the blank after their colon; keys ignore letter case.
  h = from_text("KCTRL: 1, manip: 2, commentary: first, commentary: \"a, b\", gain: 3, magf: x, instrument: XYZ",
                1400);
  EXPECT_EQ(h.comment_items[5], "  kctrl:  1 Manip:  2");
  EXPECT_EQ(h.comment_items[0], " \"a, b\"") << "a quoted comma splits nothing";
  EXPECT_FLOAT_EQ(h.environment_value(6, 1), 3.0f);
  EXPECT_FLOAT_EQ(h.environment_value(4, 1), 0.0f) << "no number, no change";
  EXPECT_EQ(h.instrument_name, "FENWOLD (Cylindrical Shape)");

  // Order matters: kctrl overwrites its comment item while manip appends to it, so a manip that
  // comes first is lost. In this form temp becomes a comment line and not an environment value.
  h = from_text("manip: 2, kctrl: 1, user: A, l.c.: B, dated: C, temp: 20 K, scan_angle: om, scan_step: 0.1", 1400);
  EXPECT_EQ(h.comment_items[5], "  kctrl:  1");
  EXPECT_EQ(h.user_lc_date_time, "  A  B  C");
  EXPECT_EQ(h.comment_items[1], " Temperature of the sample (estimated): 20 K");
  EXPECT_EQ(h.comment_items[4], " Scan_angle:  om Scan_step:  0.1");
  EXPECT_EQ(h.comment_items[6], "");
}

TEST(SetHeader, ColonFormOfShortTexts) {
  const header_type h = from_text("temp 20.5 : omeg 33.25 : title My crystal : monitor 7e3 : time", 400);
  // One temp item fills the first three environment values.
  for (int k = 1; k <= 3; ++k) EXPECT_FLOAT_EQ(h.environment_value(k, 1), 20.5f);
  EXPECT_FLOAT_EQ(h.motor_value(1, 1), 33.25f);
  EXPECT_EQ(h.title, " My crystal");
  EXPECT_FLOAT_EQ((*h.monitor)[0], 7000.0f);
  EXPECT_FLOAT_EQ((*h.time)[0], 0.0f);
  // The comma form's keys mean nothing here, and the colon splits them.
  const header_type c = from_text("stpt: 10.5, count: 600", 500);
  EXPECT_FLOAT_EQ(c.environment_value(1, 1), 0.0f);
  EXPECT_FLOAT_EQ((*c.time)[0], 0.0f);
  // A text without any separator is one item.
  EXPECT_FLOAT_EQ(from_text("xdis -1.5", 80).motor_value(2, 1), -1.5f);
}

TEST(SetHeader, ManySeparators) {
  // Far more items than a table of 50 positions would hold.
  std::string text;
  // These 120 unknown items put the one that counts at place 121; the text has 983 characters,
  // within the declared 2000.
  for (int k = 0; k < 120; ++k) text += "x" + std::to_string(k) + ": 1, ";
  text += "angle_tx: 4.5";
  const header_type h = from_text(text, 2000);
  EXPECT_FLOAT_EQ(h.motor_value(2, 1), 4.5f);
}

TEST(SetHeader, ItemsAddedFromTheRecord) {
  image_conditions_type rec;
  rec.sample_name = "NaCl";
  rec.comment = "test run";
  rec.user_name = "jdoe";
  rec.date_time = "14:30:00 15/06/2019";
  rec.spindle_angle = 12.5f;
  rec.temp_initial = 290.0f;
  rec.temp_final = 300.0f;
  rec.exposition_time = 45.0f;
  std::string text;
  header_type h = from_text("", 1400, &rec, cylinder, &text);
  // The temperature is the mean of the initial and final values, (290 + 300) / 2 = 295. The
  // exposure time is not added to the text but goes straight into the header.
  EXPECT_EQ(text, " : title NaCl test run : user jdoe 14:30:00 15/06/2019 : omeg  12.5000 : temp 295.0000");
  EXPECT_EQ(h.title, " NaCl test run");
  EXPECT_EQ(h.user_lc_date_time, " jdoe 14") << "the date's colon splits the item";
  EXPECT_FLOAT_EQ(h.motor_value(1, 1), 12.5f);
  for (int k = 1; k <= 3; ++k) EXPECT_FLOAT_EQ(h.environment_value(k, 1), 295.0f);
  EXPECT_FLOAT_EQ((*h.time)[0], 45.0f);

  // A word found anywhere (inside "Temperature") keeps its item out.
  h = from_text("Temperature 10 : time 5", 1400, &rec, cylinder, &text);
  EXPECT_EQ(text.find(": temp"), std::string::npos);
  // Temperature blocks the record's item but is not itself taken for the temp key, so the value
  // stays 0.
  EXPECT_FLOAT_EQ(h.environment_value(1, 1), 0.0f);
  EXPECT_FLOAT_EQ((*h.time)[0], 45.0f) << "the exposure replaces the text's time";

  // What the declared length cannot hold is cut.
  from_text("", 20, &rec, cylinder, &text);
  // Exactly 20 characters are kept, counting the leading blank.
  EXPECT_EQ(text, " : title NaCl test r");
}

TEST(SetHeader, RecordGroupsAndGeometry) {
  std::vector<std::string> lines;
  header_type h;
  std::string text;
  lines = image_test::stdout_lines([&] { set_header(h, text, 1400, cylinder); });
  EXPECT_EQ(lines, std::vector<std::string>{" => Suggested Header_Length:  2396"});
  ASSERT_EQ(h.n_environment, 6);
  ASSERT_EQ(h.n_motors, 4);
  ASSERT_EQ(h.n_comment_items, 7);
  // These name lists count from 0 while the value calls count from 1: index 5 here is
  // environment_value(6, 1).
  EXPECT_EQ(h.environment_names[5], "       Gain");
  EXPECT_EQ(h.environment_units[3], " Tesla");
  EXPECT_EQ(h.motor_names[0], " Omega");
  EXPECT_EQ(h.motor_units[1], "     mm");
  EXPECT_EQ(h.n_frames, 1);

  EXPECT_EQ(h.nrow, 2000);
  EXPECT_EQ(h.ncol, 4000);
  EXPECT_EQ(h.detector_type, "CYL");
  // The columns span the full circumference, 2 pi x 100, over 3999 steps between 4000 pixels. The
  // expression is worked out in double and then narrowed, as the comparison is exact.
  EXPECT_EQ(h.pixel_size_h, static_cast<float>(100.0 * 2.0 * 3.141592653589793 / 3999.0));
  EXPECT_EQ(h.pixel_size_v, 400.0f / 1999.0f);
  EXPECT_FLOAT_EQ(h.sample_detector_dist, 100.0f);
  EXPECT_FLOAT_EQ(h.lambda_range[0], 0.8f);
  EXPECT_FLOAT_EQ(h.lambda_range[1], 5.0f);
  EXPECT_EQ(h.scan_type, "ACQ");

  // A last value other than 0 selects the flat detector and is its distance; the width is then 200
  // over 1023 steps.
  h = from_text("", 400, nullptr, {1024, 1024, 200, 200, 150});
  EXPECT_EQ(h.instrument_name, "FLAT detector");
  EXPECT_EQ(h.detector_type, "REC");
  EXPECT_EQ(h.pixel_size_h, 200.0f / 1023.0f);
  EXPECT_EQ(h.pixel_size_v, 200.0f / 1023.0f);
  EXPECT_FLOAT_EQ(h.sample_detector_dist, 150.0f);
  h = from_text("", 400, nullptr, {1999.5f, 1.0f, 5, 5, 0});
  EXPECT_EQ(h.nrow, 2000) << "halves away from zero";
  // A single column has no step between pixels, so the size is 0 and not a division by zero.
  EXPECT_EQ(h.pixel_size_h, 0.0f);
}

}  // namespace

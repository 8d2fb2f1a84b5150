// The resize rule of resizable dialogs.
#include <gtest/gtest.h>

#include <vector>

#include "fixture.hpp"
#include "kit/dialog_layout.hpp"

namespace kit_test {
namespace {

res_field at(int32_t id, int32_t type, int32_t x, int32_t y, int32_t w, int32_t h) {
  res_field f = make_field(id, type);
  f.x = x;
  f.y = y;
  f.width = w;
  f.height = h;
  return f;
}

TEST(resize_rule, fields_follow_the_stretch_field) {
  // Picture 10 at (10,10)-(110,60) stretches. Group 30 below it holds
  // label 31; button 40 stands right of it; label 50 left above it; button
  // 60 ends level with its right edge; text 70 shares its left and right
  // edges further down; label 80 sits left of the group, level with nothing.
  const std::vector<res_field> fields{
      at(10, field_picture, 10, 10, 100, 50), at(30, field_group, 10, 70, 60, 30), at(31, field_label, 15, 80, 20, 10),
      at(40, field_button, 120, 20, 30, 12),  at(50, field_label, 0, 0, 8, 8),     at(60, field_button, 80, 62, 30, 6),
      at(70, field_text, 10, 105, 100, 12),
  };
  res_dialog d{500, "resizable", 200, 150, 0x80CC0004u, 0, 0, 10, fields};
  std::vector<field_rect> r = resized_field_rects(d, 40, 20);
  EXPECT_EQ(r[0].width, 140);
  EXPECT_EQ(r[0].height, 70);
  EXPECT_EQ(r[0].x, 10);
  EXPECT_EQ(r[1].y, 90);  // the group is below: it moves down
  EXPECT_EQ(r[1].x, 10);
  EXPECT_EQ(r[2].y, 100);  // and the label inside it goes with it
  EXPECT_EQ(r[3].x, 160);  // right of the stretch field: moves right
  EXPECT_EQ(r[3].y, 20);
  EXPECT_EQ(r[4].x, 0);  // neither right of nor below: stays
  EXPECT_EQ(r[4].y, 0);
  EXPECT_EQ(r[5].x, 80);  // level with the right edge, but option 2 is off
  EXPECT_EQ(r[6].width, 100);

  // With option 2 the edges level with the stretch field's follow too.
  d.resize_options = 2;
  r = resized_field_rects(d, 40, 20);
  EXPECT_EQ(r[5].x, 120);      // its left edge differs: it moves
  EXPECT_EQ(r[6].width, 140);  // left edges level: it stretches
  EXPECT_EQ(r[6].y, 125);      // and, being below, moves down
}

TEST(resize_rule, a_dialog_without_a_stretch_field_keeps_its_fields) {
  const std::vector<res_field> fields{at(1, field_button, 5, 5, 20, 10)};
  res_dialog d{501, "fixed", 100, 100, 0x80C80084u, 0, 0, 0, fields};
  std::vector<field_rect> r = resized_field_rects(d, 30, 30);
  EXPECT_EQ(r[0].x, 5);
  EXPECT_EQ(r[0].width, 20);
}

}  // namespace
}  // namespace kit_test

// Image transformations of the image shown and the drawing of excluded
// regions on the main window.
#include "app/resources/dialog_fields.hpp"
#include "dialogs/image_dialogs.hpp"

#include "image_stack_fixture.hpp"

namespace fields = tessaryne::fields;

namespace dialogs_test {
namespace {

// Checks that the image dialogs change just the pixels, rectangles and mask they should. The first
// fixture fills two images with counts that encode their position, so each transformed pixel can
// be traced to its source. The second starts from an empty region list with a matching mask and
// queues pointer drags for the region dialog. In both, input is queued first and the dialog call
// then plays it against the global image stack.
class image_dialogs : public dialogs {
 protected:
  void SetUp() override {
    dialogs::SetUp();
    make_stack(rows, cols, {{}, {}});
    // Distinct counts, so every move of a pixel shows.
    for (int32_t k = 1; k <= 2; ++k)
      for (int32_t c = 1; c <= cols; ++c)
        for (int32_t r = 1; r <= rows; ++r) data2d(r, c, k) = original(r, c, k);
    // make_stack() selects image 1, so the second image is chosen only after it.
    img_n = 2;
  }
  // With at most 6 rows and 9 columns the parts cannot overlap: row 3, column 4 of image 2 holds
  // 2304.
  static int32_t original(int32_t r, int32_t c, int32_t k) { return 1000 * k + 100 * r + c; }
  static constexpr int32_t rows = 6, cols = 9;
};

TEST_F(image_dialogs, TransformationsOfTheImageShown) {
  struct row {
    const char* what;
    bool flip_v, flip_h, do_shift;
    const char* shift;
    int32_t want_row_from_top, want_shift;  // 1: rows reversed; columns taken from c + shift
    bool want_cols_reversed;
  };
  const row cases[] = {
      {"nothing", false, false, false, "3", 0, 0, false},
      {"shift field not read when off", false, false, false, "3", 0, 0, false},
      {"shift of zero", false, false, true, "0", 0, 0, false},
      {"shift", false, false, true, "3", 0, 3, false},
      {"both flips turn by 180 degrees", true, true, false, "0", 1, 0, true},
      {"vertical flip", true, false, false, "0", 1, 0, false},
  };
  for (const row& t : cases) {
    SCOPED_TRACE(t.what);
    // The dialog changes the counts in place, so image 2 is filled again for each case. Image 1 is
    // not, so a stray change to it in one case would still show in the next.
    for (int32_t c = 1; c <= cols; ++c)
      for (int32_t r = 1; r <= rows; ++r) data2d(r, c, 2) = original(r, c, 2);
    // The noise box is cleared in each case, so the expected counts follow from moving pixels
    // alone.
    h.check(fields::image_transformations::dialog, fields::image_transformations::do_noise, false)
        .type(fields::image_transformations::dialog, fields::image_transformations::shift, t.shift);
    // Boxes are ticked only where the case asks for it; the others have to open clear for the
    // expected result to hold.
    if (t.do_shift) h.check(fields::image_transformations::dialog, fields::image_transformations::do_shift, true);
    if (t.flip_v) h.check(fields::image_transformations::dialog, fields::image_transformations::flip_v, true);
    if (t.flip_h) h.check(fields::image_transformations::dialog, fields::image_transformations::flip_h, true);
    // The apply button does the work while the dialog stays open, and button 1 then closes it.
    h.push(fields::image_transformations::dialog, fields::image_transformations::apply)
        .push(fields::image_transformations::dialog, 1);
    dlog_fenwold_to_cylindr();
    for (int32_t c = 1; c <= cols; ++c)
      for (int32_t r = 1; r <= rows; ++r) {
        int32_t sr = t.want_row_from_top ? rows + 1 - r : r;
        int32_t sc = t.want_cols_reversed ? cols + 1 - c : c;
        // Columns count from 1, so the wrap is done from 0 and moved back. With a shift of 3 over
        // 9 columns, column 1 takes from column 4, and column 8 from (8 - 1 + 3) % 9 + 1 = 2.
        sc = (sc - 1 + t.want_shift) % cols + 1;
        ASSERT_EQ(data2d(r, c, 2), original(sr, sc, 2)) << "row " << r << ", column " << c;
        ASSERT_EQ(data2d(r, c, 1), original(r, c, 1)) << "only the image shown changes";
      }
    EXPECT_FALSE(kit::headless::harness::dialog_loaded(125));
  }
}

class excluded : public dialogs {
 protected:
  void SetUp() override {
    dialogs::SetUp();
    make_stack(220, 120, {{}});
    // Resetting the regions also drops their extent, so it is set again before the mask is built
    // from them.
    exclr = excluded_regions_type{};
    exclr.imax = nrow;
    exclr.jmax = ncol;
    set_mask_excl(exclr, data2d.plane(1), mask_excl);
  }
  // A drag on the main window, the pointer brought there first.
  void drag(float x0, float y0, float x1, float y1) { h.move(0, x0, y0).drag(0, x0, y0, x1, y1); }
};

TEST_F(excluded, DrawnRegionsAreStoredAsRectangles) {
  struct row {
    const char* what;
    int32_t mode_button;
    float x0, y0, x1, y1;
    int32_t n;  // rectangles then held
    excl_rect_type want;
  };
  // Drags are given as x, y, which is column, row, while rectangles hold first row, first column,
  // last row, last column. The circle is centred at column 100, row 200, and its drag of 3 by 4
  // gives radius 5, hence rows 195 to 205 and columns 95 to 105.
  const row cases[] = {
      // Half a pixel in: the pointer reaches the dialog through screen pixels.
      {"circle kept as its square", 1398, 100.5f, 200.5f, 103.5f, 204.5f, 1, {195, 95, 205, 105}},
      {"rectangle", 1395, 10.5f, 20.5f, 30.5f, 50.5f, 1, {20, 10, 50, 30}},
      {"rectangle drawn backwards", 1395, 30.5f, 50.5f, 10.5f, 20.5f, 1, {20, 10, 50, 30}},
      {"low threshold draws nothing", 1393, 10, 20, 30, 50, 0, {}},
      {"high threshold draws nothing", 1394, 10, 20, 30, 50, 0, {}},
  };
  for (const row& t : cases) {
    SCOPED_TRACE(t.what);
    exclr.nrect = 0;
    exclr.rect.clear();
    // The circle is the mode the dialog opens with, so its case selects nothing and checks that
    // default too.
    if (t.mode_button != 1398) h.radio(fields::excluded_regions::dialog, t.mode_button);
    drag(t.x0, t.y0, t.x1, t.y1);
    // Leaving with button 2 still keeps the drawn rectangles in the list; what it withholds is the
    // mask, as the next test shows.
    h.push(fields::excluded_regions::dialog, 2);
    dlog_exclud_region();
    ASSERT_EQ(exclr.nrect, t.n);
    ASSERT_EQ(exclr.rect.size(), static_cast<std::size_t>(t.n));
    if (t.n == 1) {
      EXPECT_EQ(exclr.rect[0], t.want);
    }
    EXPECT_TRUE(showexcluded);
  }
}

TEST_F(excluded, OkRebuildsTheMaskAndCancelLeavesIt) {
  h.radio(fields::excluded_regions::dialog, 1395);
  drag(10, 20, 30, 50);
  h.push(fields::excluded_regions::dialog, 2);
  dlog_exclud_region();
  ASSERT_EQ(exclr.nrect, 1);
  // Cancelled: the mask still answers as before the edit.
  EXPECT_FALSE(in_rect_excluded_region(30, 20, exclr, mask_excl));

  h.radio(fields::excluded_regions::dialog, 1395);
  drag(60, 100, 70, 110);
  drag(80, 100, 90, 110);
  // Undo takes back the latest rectangle only. One is left from the cancelled session and one from
  // this session, which makes the two expected below.
  h.push(fields::excluded_regions::dialog, fields::excluded_regions::undo).push(fields::excluded_regions::dialog, 1);
  dlog_exclud_region();
  ASSERT_EQ(exclr.nrect, 2);  // the second drawn was undone
  // This rectangle was drawn in the cancelled session: OK builds the mask from the whole list, not
  // just from what was added since opening. The point is given as row, column, the reverse of the
  // drag's order.
  EXPECT_TRUE(in_rect_excluded_region(30, 20, exclr, mask_excl));
  EXPECT_TRUE(in_rect_excluded_region(105, 65, exclr, mask_excl));
  EXPECT_FALSE(in_rect_excluded_region(105, 85, exclr, mask_excl));
  EXPECT_FALSE(in_rect_excluded_region(100, 50, exclr, mask_excl));
}

}  // namespace
}  // namespace dialogs_test

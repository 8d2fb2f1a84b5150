// tests/view/image_files_test.cpp: the dummy and calculated images, the
// image buffer file, the instrument save and the picture export.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "kit/graphics.hpp"
#include "peaks/image_treatment.hpp"
#include "tests/view/window_fixture.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace view_test {
namespace {

using kit::headless::harness;

TEST_F(window_test, DummyImageHasOneBrightPixelInTheMiddle) {
  struct row {
    int32_t np_h, np_v, bright_r, bright_c;
  };
  // The odd size shows that the middle is found by integer division: 201 / 2 gives row 100 and 401
  // / 2 gives column 200, counted from 1.
  for (row r : {row{4000, 2000, 1000, 2000}, row{401, 201, 100, 200}}) {
    lauediff.np_h = r.np_h;
    lauediff.np_v = r.np_v;
    gen_dum_img();
    ASSERT_TRUE(img_opn);
    EXPECT_TRUE(dummy_image);
    EXPECT_EQ(n_img, 1);
    EXPECT_EQ(file_im(1), "Dummy_Image");
    EXPECT_EQ(data2d(r.bright_r, r.bright_c, 1), 200) << r.np_h;
    EXPECT_EQ(data2d(r.bright_r + 1, r.bright_c, 1), 20);
    EXPECT_EQ(data2d(1, 1, 1), 20);
  }
}

TEST_F(window_test, CalculatedImageReplacesTheSeries) {
  open_series();
  std::vector<int32_t> calc(static_cast<std::size_t>(rows * cols));
  // Neighbouring pixels get different values, so a swapped row and column or a shifted index would
  // show.
  for (std::size_t k = 0; k < calc.size(); ++k) calc[k] = static_cast<int32_t>(k % 97);
  gen_dum_img(cimage_i32(calc.data(), rows, cols));
  ASSERT_TRUE(img_opn);
  EXPECT_FALSE(dummy_image);
  EXPECT_EQ(n_img, 1);
  // Columns are stored one after another and indices start at 1, so pixel (5, 3) lies at (5 - 1) +
  // (3 - 1) * rows.
  EXPECT_EQ(data2d(5, 3, 1), calc[4 + 2 * rows]);
  EXPECT_EQ(data2dsmall(5, 3, 1), calc[4 + 2 * rows]);
  // One of another size is refused.
  std::vector<int32_t> small(4, 1);
  // The refusal also closes the image that was open before the call.
  gen_dum_img(cimage_i32(small.data(), 2, 2));
  EXPECT_FALSE(img_opn);
}

TEST_F(window_test, BufferFileLoadsTheImagesThatExist) {
  const std::string a = write_raw("img_001.raw", 1);
  write_raw("img_003.raw", 2);
  const std::string buf = (dir_ / "list.buf").string();
  {
    std::ofstream f(buf);
    // The list mixes a good path, a missing file with trailing blanks, an empty line and a second
    // good path. Only files that exist take a place in the stack, so img_003.raw becomes image 2.
    f << a << "\n" << (dir_ / "missing.raw").string() << "   \n\n" << (dir_ / "img_003.raw").string() << "\n";
  }
  h.answer_file(buf);
  open_buffer_file();
  ASSERT_EQ(n_img, 2);
  EXPECT_EQ(img_n, 2);
  EXPECT_EQ(file_im(1), "img_001.raw");
  EXPECT_EQ(file_im(2), "img_003.raw");
  // A 16-bit count read as signed would give -1 here.
  EXPECT_EQ(data2d(3, 4, 2), 65535);
  EXPECT_TRUE(img_opn);
  EXPECT_EQ(currentimage, 2);

  // A list of which nothing exists gives an empty stack and the front page.
  {
    std::ofstream f(buf);
    f << (dir_ / "gone.raw").string() << "\n";
  }
  h.answer_file(buf);
  open_buffer_file();
  EXPECT_EQ(n_img, 0);
  EXPECT_FALSE(img_opn);
  h.cancel_file();
  open_buffer_file();
  EXPECT_TRUE(image_file.empty());
}

TEST_F(window_test, ExportWritesTheAreaTopRowFirst) {
  open_series();
  min_contrast = 0;
  max_contrast = 7000;
  setting(set_color_theme).int_value = 3;
  const std::string file = (dir_ / "area.png").string();
  // Columns -5..2000 and rows 0..10 reach past the image and are clipped to 1..64 and 1..10.
  exporttofile(-5, 2000, 0, 10, std::as_const(data2d).plane(1), file);
  ASSERT_TRUE(vorx::file_exists(file));
  int32_t bmp = 0;
  kit::WBitmapLoad(bmp, file);
  std::vector<int32_t> px(static_cast<std::size_t>(cols * 10));
  kit::WBitmapPutData(bmp, px);
  // Recomputes the expected colour with the same theme, 3, and the contrast limits set above: a
  // count of 3500 gives level 0.5, and counts over 7000 stay at 1.
  auto grey = [](int32_t v) {
    int32_t r = 0, g = 0, b = 0;
    red_green_blue(std::clamp(static_cast<float>(v) / 7000.0f, 0.0f, 1.0f), r, g, b, 3);
    return kit::WRGB(r, g, b);
  };
  EXPECT_EQ(px[0], grey(count_of(1, 10, 1))) << "the first row is image row 10";
  // The last element, 9 * 64 + 63 = 639, is image row 1 at the last column, since the rows are
  // written from the highest down.
  EXPECT_EQ(px[static_cast<std::size_t>(9 * cols + cols - 1)], grey(count_of(1, 1, cols)));
  kit::WBitmapDestroy(bmp);
  EXPECT_EQ(imgtmp.size(), static_cast<std::size_t>(cols * 10)) << "clipped to 64 x 10";
}

TEST_F(window_test, InstrumentSaveAndChoosers) {
  const std::string file = (dir_ / "inst.inf").string();
  h.answer_file(file);
  save_instrument_file();
  EXPECT_TRUE(vorx::file_exists(file));
  EXPECT_EQ(harness::common_dialogs().back().result, file);
  h.cancel_file();
  // Starts as true so that the false after the cancelled chooser must have been written by
  // open_inst.
  bool ok = true;
  open_inst(ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(instrm_file.empty());
  h.answer_file(file);
  open_inst(ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(instrm_file, file);
}

}  // namespace
}  // namespace view_test

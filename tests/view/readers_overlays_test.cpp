// tests/view/readers_overlays_test.cpp: images read by their endings, the
// display size chosen for large detectors, the calculated spots with their
// pixel-ownership map, and the reflection read-out of the status bar.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "images/binary_files.hpp"
#include "kit/codes.hpp"
#include "kit/graphics.hpp"
#include "kit/model.hpp"
#include "tests/view/window_fixture.hpp"

namespace view_test {
namespace {

using kit::headless::harness;

// A calculated reflection at a place on the detector (mm).
laue_ref_type spot(float h, float k, float l, float x_mm, float z_mm) {
  laue_ref_type r;
  r.indices = {h, k, l};
  r.x = x_mm;
  r.z = z_mm;
  r.nodal_index = 1;
  r.lambda = 1.5f;
  return r;
}

TEST_F(window_test, BnValuesRoundHalvesAwayFromZeroAndFlipsTurnTheImage) {
  const std::string path = (dir_ / "one.bn").string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // Row by row: (1,1) = 2.5, (1,2) = -2.5, the rest r + 100 c.
  for (int32_t r = 1; r <= rows; ++r)
    for (int32_t c = 1; c <= cols; ++c) {
      float v = static_cast<float>(r + 100 * c);
      if (r == 1 && c == 1) v = 2.5f;
      if (r == 1 && c == 2) v = -2.5f;
      std::fwrite(&v, sizeof v, 1, f);
    }
  std::fclose(f);
  image_file = path;
  open_exp_images();
  ASSERT_TRUE(img_opn);
  EXPECT_EQ(n_img, 1);
  EXPECT_EQ(data2d(1, 1, 1), 3);
  EXPECT_EQ(data2d(1, 2, 1), -3);
  EXPECT_EQ(data2d(5, 9, 1), 5 + 900);
  lauediff.flip_h = lauediff.flip_v = true;
  open_exp_images();
  EXPECT_EQ(data2d(rows, cols, 1), 3) << "both flips turn the image by 180 degrees";
  EXPECT_EQ(data2d(rows, cols - 1, 1), -3);
}

TEST_F(window_test, AscAndFailedReadsByTheirEndings) {
  // With nothing open before, a failed read keeps no images and says none.
  const std::string first = (dir_ / "first.raw").string();
  std::FILE* g = std::fopen(first.c_str(), "wb");
  std::fputs("abcd", g);
  std::fclose(g);
  image_file = first;
  open_exp_images();
  EXPECT_FALSE(img_opn);
  ASSERT_FALSE(harness::common_dialogs().empty());
  EXPECT_EQ(harness::common_dialogs().back().text,
            "No image could be read:\rImage 1 of 1, first.raw: Error reading RAW image file " + first);

  const std::string path = (dir_ / "one.asc").string();
  std::FILE* f = std::fopen(path.c_str(), "w");
  for (int32_t r = 1; r <= rows; ++r)
    for (int32_t c = 1; c <= cols; ++c) std::fprintf(f, "%d 99\n", r * 1000 + c);
  std::fclose(f);
  image_file = path;
  open_exp_images();
  ASSERT_TRUE(img_opn);
  EXPECT_EQ(data2d(3, 5, 1), 3005);

  // A .reo that cannot be read still shows an image of 20 counts, and the
  // user is told that it stands in for the file.
  image_file = (dir_ / "missing.reo").string();
  open_exp_images();
  EXPECT_TRUE(img_opn);
  EXPECT_EQ(data2d(7, 7, 1), 20);
  EXPECT_TRUE(image_unread_reason(job(), 1).empty());
  ASSERT_FALSE(harness::common_dialogs().empty());
  EXPECT_EQ(harness::common_dialogs().back().text,
            "These images could not be read and are shown with a stand-in image:\rImage 1 of 1, missing.reo: could "
            "not be read; a uniform image of 20 counts stands in its place");

  // A short .raw: the read fails, the user is told which file and why, and
  // the image shown before stays.
  const std::string shortraw = (dir_ / "short.raw").string();
  f = std::fopen(shortraw.c_str(), "wb");
  std::fputs("abcd", f);
  std::fclose(f);
  image_file = shortraw;
  open_exp_images();
  EXPECT_TRUE(img_opn);
  EXPECT_EQ(data2d(7, 7, 1), 20);
  ASSERT_FALSE(harness::common_dialogs().empty());
  EXPECT_EQ(harness::common_dialogs().back().text,
            "No image could be read; the images shown before are kept:\rImage 1 of 1, short.raw: Error reading RAW "
            "image file " +
                shortraw);

  // A .hbin series in a folder that does not exist: the box names it.
  const std::string gone = (dir_ / "gone").string();
  image_file = gone + std::string(1, '\0') + "run_001.hbin";
  open_exp_images();
  EXPECT_FALSE(img_opn);
  ASSERT_FALSE(harness::common_dialogs().empty());
  EXPECT_EQ(harness::common_dialogs().back().text,
            "No image could be read:\rThe folder of the images " + gone + " does not exist");
}

// A series that cannot be read leaves the images shown before as they were,
// and the user sees why in a message box.
TEST_F(window_test, UnreadableImagesAreReportedAndLeaveTheShownSeries) {
  open_series();
  ASSERT_TRUE(img_opn);
  ASSERT_EQ(n_img, 2);
  img_n = 2;
  const std::vector<int32_t> before(data2d.all().begin(), data2d.all().end());

  std::vector<int32_t> counts(static_cast<std::size_t>(rows) * cols, 100);
  bool ok = false;
  std::string why;
  const std::string whole = (dir_ / "whole.tif").string();
  write_tiff_file_2d_16bits(whole, 1, 1, rows, cols, counts, ok, why);
  ASSERT_TRUE(ok) << why;
  // Cut inside the pixels, and cut inside the 8-byte header.
  for (std::size_t keep : {std::size_t{1000}, std::size_t{6}}) {
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(dir_ / ("cut" + std::to_string(keep) + ".tif"), std::ios::binary) << bytes.substr(0, keep);
  }
  struct row {
    std::string files;  // what the chooser returned
    const char* why;
    std::string says;
  };
  const std::string dir = dir_.string();
  std::ofstream(dir_ / "notes.txt") << "Counts of the night run\n1 2 3\n";
  std::string noise(3000, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
  std::ofstream(dir_ / "noise.png", std::ios::binary) << noise;
  const row table[] = {
      {dir + "/gone.tif", "missing file", "The image file " + dir + "/gone.tif does not exist"},
      {dir + "/cut1000.tif", "pixels cut short", "is cut short: it holds 1000 bytes, an image of 32 x 64 pixels needs 4104"},
      {dir + "/cut6.tif", "header cut short", "is cut short: it holds 6 bytes"},
      // Files that are no pictures would have been shown as white images.
      {dir + "/notes.txt", "a text file", "notes.txt is no image the program reads"},
      {dir + "/noise.png", "random bytes", "noise.png is no image the program reads"},
      {"/dev/zero", "a device", "The image file /dev/zero is a device or a pipe, not a file"},
      {dir, "a folder", "is a folder, not a file"},
  };
  for (const row& r : table) {
    SCOPED_TRACE(r.why);
    const std::size_t boxes = harness::common_dialogs().size();
    image_file = r.files;
    open_exp_images();
    ASSERT_EQ(harness::common_dialogs().size(), boxes + 1);
    const kit::common_dialog_record& box = harness::common_dialogs().back();
    EXPECT_EQ(box.what, "message box");
    EXPECT_EQ(box.title, "Error Message");
    EXPECT_NE(box.text.find(r.says), std::string::npos) << box.text;
    EXPECT_TRUE(img_opn);
    EXPECT_EQ(n_img, 2);
    EXPECT_EQ(img_n, 2);
    EXPECT_EQ(nrow, rows);
    EXPECT_EQ(file_im(1), "a.raw");
    EXPECT_TRUE(std::equal(before.begin(), before.end(), data2d.all().begin(), data2d.all().end()));
  }

  // Of three files one is missing and one cut short: each file is read
  // once, the readable one is opened, the two others keep their places,
  // empty, crossed out in the window, named in the title and in the box with
  // their reasons; the background made from the series before is no longer
  // on record.
  job().background_made.img = 1;
  const std::string nul(1, '\0');
  image_file = dir + nul + "gone.tif" + nul + "whole.tif" + nul + "cut1000.tif";
  const std::size_t boxes = harness::common_dialogs().size();
  testing::internal::CaptureStdout();
  open_exp_images();
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_EQ(harness::common_dialogs().size(), boxes + 1);
  const std::string said = harness::common_dialogs().back().text;
  EXPECT_EQ(said, "These images could not be read: their places in the series are kept, empty, and marked in the "
                  "window:\rImage 1 of 3, gone.tif: The image file " + dir + "/gone.tif does not exist\rImage 3 of 3, "
                  "cut1000.tif: The TIF file " + dir + "/cut1000.tif is cut short: it holds 1000 bytes, an image of 32 "
                  "x 64 pixels needs 4104");
  std::size_t reads = 0;
  for (std::size_t at = 0; (at = console.find("=> Trial to read", at)) != std::string::npos; ++at) ++reads;
  EXPECT_EQ(reads, 3u) << "each file is read once";
  EXPECT_TRUE(img_opn);
  ASSERT_EQ(n_img, 3);
  EXPECT_EQ(file_im(1), "gone.tif");
  EXPECT_EQ(file_im(2), "whole.tif");
  EXPECT_EQ(file_im(3), "cut1000.tif");
  EXPECT_EQ(data2d(3, 3, 2), 100);
  for (int32_t k : {1, 3}) {
    SCOPED_TRACE(k);
    EXPECT_FALSE(image_unread_reason(job(), k).empty());
    for (int32_t v : data2d.image(k)) ASSERT_EQ(v, 0);
  }
  EXPECT_TRUE(image_unread_reason(job(), 2).empty());
  EXPECT_EQ(job().background_made.img, 0);

  // The image shown is the last, kept empty: its title says so and a red
  // cross goes over it; the image read has neither.
  const auto red_across = [] {
    int32_t red = 0;
    for (float c = 1.0f; c <= static_cast<float>(cols); c += 0.25f)
      for (float r : {static_cast<float>(rows) / 2.0f, static_cast<float>(rows) / 2.0f + 0.5f})
        if (const int32_t p = shown(c, r); (p & 0xFF) > 160 && (p >> 8 & 0xFF) < 90 && (p >> 16 & 0xFF) < 90)
          ++red;  // the lines may be smoothed
    return red;
  };
  ASSERT_EQ(img_n, 3);
  EXPECT_EQ(kit::state().windows.at(kit::main_window).title,
            "Tessaryne - image 3 of 3: cut1000.tif - NOT READ (The TIF file " + dir +
                "/cut1000.tif is cut short: it holds 1000 bytes, an image of 32 x 64 pixels needs 4104)");
  EXPECT_GT(red_across(), 0);

  // With the calculated spots shown, the empty place gets none of them,
  // and the pointer over it reads no counts and no reflection: the status
  // bar says that the image was not read.
  const auto near_the_spot = [] {
    std::vector<int32_t> px;
    for (float r = 10; r <= 22; r += 0.5f)
      for (float c = 36; c <= 48; c += 0.5f) px.push_back(shown(c, r));
    return px;
  };
  const std::vector<int32_t> empty_place = near_the_spot();
  slid_diag = true;
  show_multip = false;
  circl_siz = 4;
  ref_lst.reflections = {spot(1, 0, 0, 10.0f, 0.0f)};  // pixel (42, 16)
  ref_lst.count = 1;
  selectedcalcpst = 0;
  putpaint();
  EXPECT_EQ(near_the_spot(), empty_place) << "no spot over the image not read";
  pointer(kit::msg_mouse_move, 42.0f, 16.0f);
  mousemov_status_bar();
  EXPECT_EQ(harness::status(0, 1), "cut1000.tif: NOT READ (The TIF file " + dir +
                                       "/cut1000.tif is cut short: it holds 1000 bytes, an image of 32 x 64 pixels "
                                       "needs 4104)");
  EXPECT_EQ(selectedcalcpst, 0) << "no reflection picked under the pointer";
  img_n = 2;
  paint(2);
  EXPECT_EQ(kit::state().windows.at(kit::main_window).title, "Tessaryne - image 2 of 3: whole.tif");
  EXPECT_EQ(red_across(), 0);
  const std::vector<int32_t> read_image = near_the_spot();
  slid_diag = false;
  putpaint();
  EXPECT_NE(near_the_spot(), read_image) << "the spot is drawn over the image read";
  mousemov_status_bar();
  EXPECT_NE(harness::status(0, 1).find("whole.tif  Spindle:    0.00| x(pix)=   42.00  z(pix)=   16.00 Int.=     100"),
            std::string::npos)
      << harness::status(0, 1);
  slid_diag = false;
  ref_lst = laue_ref_list_type{};
}

TEST_F(window_test, DisplaySizeHalvesLargeDetectorsTogether) {
  struct row {
    int32_t max_x, max_y, nc, nr, want_c, want_r;
  };
  const row table[] = {
      {2048, 1024, 900, 450, 900, 450},
      {2048, 1024, 4000, 2000, 2000, 1000},
      {1000, 1024, 4000, 2000, 1000, 500},
      {0, 0, 4000, 2000, 1, 1},  // a working size below 1 still ends
  };
  n_img = 1;
  for (const row& r : table) {
    setting(set_image_max_x).int_value = r.max_x;
    setting(set_image_max_y).int_value = r.max_y;
    ncol = r.nc;
    nrow = r.nr;
    bool ok = false;
    opgl_arrays(ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ncolsmall, r.want_c) << r.max_x << " " << r.nc;
    EXPECT_EQ(nrowsmall, r.want_r) << r.max_x << " " << r.nc;
    EXPECT_EQ(data2dsmall.nrow(), r.want_r);
  }
  int32_t tw = 0, th = 0;
  gettexturesize(2000, 1, tw, th);
  EXPECT_EQ(tw, 2048);
  EXPECT_EQ(th, 1);
  gettexturesize(1024, 900, tw, th);
  EXPECT_EQ(tw, 1024);
  EXPECT_EQ(th, 1024);
}

TEST_F(window_test, CalculatedSpotsOwnTheirPixelBySmallestIndices) {
  open_series();
  slid_diag = true;
  show_multip = false;
  circl_siz = 3;
  // The origin pixel is (32, 16): 1 mm per pixel.
  struct row {
    std::vector<laue_ref_type> list;
    int32_t owner;
    const char* why;
  };
  const row table[] = {
      {{spot(1, 1, 0, 0, 0), spot(2, 2, 0, 0, 0)}, 1, "(1 1 0) first keeps the pixel"},
      {{spot(2, 2, 0, 0, 0), spot(1, 1, 0, 0, 0)}, 2, "(1 1 0) second takes it over"},
      {{spot(3, 0, 0, 0, 0), spot(0, 0, 3, 0, 0)}, 1, "equal sums keep the first"},
  };
  for (const row& r : table) {
    ref_lst.reflections = r.list;
    ref_lst.count = static_cast<int32_t>(r.list.size());
    putpaint();
    EXPECT_EQ(hkl_mask(16, 32, 1), r.owner) << r.why;
  }
  // A spot far left of the detector is not drawn on its edge: it owns no
  // pixel, as the integration flags it off the image.
  ref_lst.reflections = {spot(1, 0, 0, -100.0f, 2.0f)};
  ref_lst.count = 1;
  putpaint();
  EXPECT_EQ(hkl_mask(18, 1, 1), 0);
  ref_lst.reflections.clear();
  ref_lst.count = 0;
  putpaint();
  int32_t owned = 0;
  for (int32_t v : hkl_mask.all()) owned += v != 0;
  EXPECT_EQ(owned, 0) << "an empty list leaves the map clear";
}

TEST_F(window_test, MagneticSpotsTakeTheMagneticStyles) {
  setting(set_color_theme).int_value = 3;
  open_series();
  slid_diag = true;
  show_multip = false;
  circl_siz = 4;
  laue_ref_type m = spot(1, 0, 0, 10.0f, 0.0f);  // pixel (42, 16)
  m.kvec_index = 5;  // (5 - 1) mod 4 = 0: "PeakCalcMag1", a red diamond
  ref_lst.reflections = {m};
  ref_lst.count = 1;
  putpaint();
  int32_t red = 0;
  for (float r = 10; r <= 22; r += 0.25f)
    for (float c = 36; c <= 48; c += 0.25f) {
      const int32_t p = shown(c, r);
      if ((p & 0xFF) > (p >> 8 & 0xFF) + 50) ++red;  // smoothed lines blend
    }
  EXPECT_GT(red, 10);
}

TEST_F(window_test, ReflectionReadOutOfTheNearestSpot) {
  open_series();
  slid_diag = true;
  show_multip = false;
  laue_ref_type a = spot(2, 4, 6, 0.0f, 0.0f);
  a.nodal_index = 2;
  laue_ref_type b = spot(1, 0, 0, 20.0f, 5.0f);
  ref_lst.reflections = {a, b};
  ref_lst.count = 2;
  pointer(kit::msg_mouse_move, 32.4f, 16.2f);
  mousemov_status_bar();
  EXPECT_EQ(selectedcalcpst, 1);
  const std::string p1 = harness::status(0, 1);
  EXPECT_EQ(p1.rfind("b.raw: (h k l)=    1    2    3    (x,z)=    0.00    0.00   Lambda:   1.5000", 0), 0u) << p1;
  EXPECT_EQ(harness::status(0, 2), "(  32,  16)-pix");
  EXPECT_EQ(harness::status(0, 3), " Num.Ref:       2");
  EXPECT_FLOAT_EQ(x_nr, 32.0f);
  EXPECT_FLOAT_EQ(y_nr, 16.0f);
  pointer(kit::msg_mouse_move, 51.0f, 20.0f);
  mousemov_status_bar();
  EXPECT_EQ(selectedcalcpst, 2);
  twin_given = true;
  mousemov_status_bar();
  EXPECT_EQ(harness::status(0, 3), "  Dom: 1 Num.Ref:       2");
  twin_given = false;
  // A click with the slider dialog open picks the nearest reflection.
  setmousefunction(2);
  pointer(kit::msg_mouse_down, 33.0f, 17.0f);
  mainwindowmousedown(33.0f, 17.0f);
  pointer(kit::msg_mouse_up, 33.0f, 17.0f);
  mainwindowmouseup();
  EXPECT_EQ(current_reflection, 1);
}

}  // namespace
}  // namespace view_test

// Loading a .hbin series into the image stack: list forms, frames in list
// order, angles from the motors, flips, and failures that leave the stack.
#include "images/series/hbin_series.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "laue/job/job_state.hpp"
#include "tests/images/image_fixtures.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace image_test;
using namespace tessaryne;

std::string series_dir() {
  const std::string d = scratch("series");
  std::filesystem::create_directories(d);
  return d;
}

// The scratch files of these tests live in their own folder.
const bool made_dir = !series_dir().empty();

// Pixel k of frame f of file `file`: tells every image apart.
auto pixel_of(int file) {
  return [file](int f, int k) { return 10000 * file + 100 * f + k; };
}

// Each test loads into a job of its own; the headers of the series are
// module state, emptied after each.
struct series_fixture : testing::Test {
  job_state js;
  void SetUp() override {
    js.lauediff = laue_diffractometer_type{};
    js.lauediff.np_v = 2;
    js.lauediff.np_h = 3;
  }
  std::vector<std::string> load(std::string_view list, bool& ok, bool& dir_found) {
    return stdout_lines([&] { read_laue_hbin_files(js, list, ok, dir_found); });
  }
};

using HbinSeries = series_fixture;

TEST_F(HbinSeries, TwoFilesOfThreeFrames) {
  const std::vector<std::string> motors{"Phi", " Omega", "Chi", "omega", "Omega2"};
  auto values = [](float base) {
    std::vector<std::vector<float>> v;
    for (int f = 0; f < 3; ++f) v.push_back({base + f, base + 10 + f, base + 20 + f, -1.0f, base + 30 + f});
    return v;
  };
  write_bytes("series/a.hbin", make_hbin(2, 3, 3, motors, values(100.0f), pixel_of(1)));
  write_bytes("series/b", make_hbin(2, 3, 3, motors, values(200.0f), pixel_of(2)));
  write_bytes("series/b.hbin", make_hbin(2, 3, 3, motors, values(200.0f), pixel_of(2)));
  const std::string list = series_dir() + std::string(1, '\0') + "a.hbin" + std::string(1, '\0') + "b";
  bool ok = false, dir_found = false;
  const int32_t free_unit = vorx::get_logunit();
  const auto lines = load(list, ok, dir_found);
  ASSERT_TRUE(ok) << testing::PrintToString(lines);
  ASSERT_TRUE(dir_found);
  EXPECT_EQ(lines[0], "=> Image_File string: " + series_dir() + " a.hbin b");
  EXPECT_EQ(lines[1], "=> Directory: " + series_dir() + "/");
  EXPECT_EQ(lines[2], " File #   1: a.hbin");
  EXPECT_EQ(js.n_img, 6);
  EXPECT_EQ(js.n_hd, 2);
  EXPECT_EQ(js.nrow, 2);
  EXPECT_EQ(js.ncol, 3);
  for (int j = 1; j <= 6; ++j) {
    const int file = j <= 3 ? 1 : 2, f = (j - 1) % 3 + 1;
    EXPECT_EQ(js.data2d(1, 1, j), 10000 * file + 100 * f) << j;
    EXPECT_EQ(js.data2d(2, 3, j), 10000 * file + 100 * f + 5) << j;
    EXPECT_EQ(js.file_im(j), file == 1 ? "a.hbin" : "b.hbin") << j;
    const float base = file == 1 ? 100.0f : 200.0f;
    // "Omega2" is the last name holding Omega; "omega" is not one.
    EXPECT_FLOAT_EQ(js.img_spdl(j), base + 30 + (f - 1)) << j;
    EXPECT_FLOAT_EQ(js.img_phi_ang(j), base + (f - 1)) << j;
    EXPECT_FLOAT_EQ(js.img_chi_ang(j), base + 20 + (f - 1)) << j;
    EXPECT_FLOAT_EQ(js.img_gam_ang(j), 0.0f) << j;
  }
  EXPECT_FLOAT_EQ(js.hd(2).motor_value(1, 3), 202.0f) << "every frame's values reach its header";
  EXPECT_EQ(vorx::get_logunit(), free_unit) << "no unit stays open";
}

TEST_F(HbinSeries, FlipsApplyAfterReading) {
  write_bytes("series/f.hbin", make_hbin(2, 3, 1, {}, {}, pixel_of(1)));
  const std::string path = series_dir() + "/f.hbin";
  bool ok = false, dir_found = false;
  js.lauediff.flip_v = true;
  load(path, ok, dir_found);
  ASSERT_TRUE(ok);
  EXPECT_EQ(js.data2d(1, 1, 1), 10101);  // was row 2
  EXPECT_EQ(js.data2d(2, 1, 1), 10100);
  EXPECT_EQ(js.data2d(1, 3, 1), 10105);
  js.lauediff.flip_v = false;
  js.lauediff.flip_h = true;
  load(path, ok, dir_found);
  EXPECT_EQ(js.data2d(1, 1, 1), 10104);  // was column 3
  js.lauediff.flip_h = false;
  load(path, ok, dir_found);
  EXPECT_EQ(js.data2d(1, 1, 1), 10100);
}

TEST_F(HbinSeries, ListForms) {
  write_bytes("series/img_0001.hbin", make_hbin(2, 3, 1, {}, {}, pixel_of(3)));
  bool ok = false, dir_found = false;
  // A bare name, from the working directory; a name without a dot.
  const std::string here = std::filesystem::current_path().string();
  ASSERT_EQ(::chdir(series_dir().c_str()), 0);
  auto lines = load("img_0001   ", ok, dir_found);
  ASSERT_EQ(::chdir(here.c_str()), 0);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(dir_found);
  EXPECT_EQ(lines[1], " File #   1: img_0001") << "no directory line";
  EXPECT_EQ(js.file_im(1), "img_0001.hbin");
  EXPECT_EQ(js.data2d(1, 1, 1), 30100);

  // A directory that ends in "/" gets no second one.
  lines = load(series_dir() + "/" + std::string(1, '\0') + "img_0001.hbin", ok, dir_found);
  EXPECT_TRUE(ok);
  EXPECT_EQ(lines[1], "=> Directory: " + series_dir() + "/");

  // A NUL after the last name: an empty name, which cannot be read; the
  // stack read before stays as it was.
  lines = load(series_dir() + std::string(1, '\0') + "img_0001.hbin" + std::string(1, '\0'), ok, dir_found);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(dir_found);
  EXPECT_EQ(js.n_hd, 1);
  EXPECT_EQ(js.n_img, 1);
  EXPECT_EQ(js.data2d(1, 1, 1), 30100);

  // A path in the root is opened there, not in the working directory that
  // holds a file of that name.
  ASSERT_EQ(::chdir(series_dir().c_str()), 0);
  lines = load("/img_0001.hbin", ok, dir_found);
  ASSERT_EQ(::chdir(here.c_str()), 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(lines[1], "=> Directory: /");
  EXPECT_EQ(lines.back(), "Read_Header_2D_Image -> Error opening the file: /img_0001.hbin");

  // Another extension is refused by the header reader.
  lines = load(series_dir() + "/img_0001.tif", ok, dir_found);
  EXPECT_FALSE(ok);
  EXPECT_EQ(lines.back(), "Read_Header_2D_Image -> Error: Image file with extension different from .hbin!");

  // A name that is a whole path is read from its own folder, and the
  // folder of each image is kept, whole.
  const std::string other = scratch("series_elsewhere");
  std::filesystem::create_directories(other);
  write_bytes("series_elsewhere/img_0002.hbin", make_hbin(2, 3, 1, {}, {}, pixel_of(4)));
  load(series_dir() + std::string(1, '\0') + "img_0001.hbin" + std::string(1, '\0') + other + "/img_0002.hbin", ok,
       dir_found);
  EXPECT_TRUE(ok);
  ASSERT_EQ(js.n_img, 2);
  EXPECT_EQ(js.file_im(2), "img_0002.hbin");
  EXPECT_EQ(js.data2d(1, 1, 2), 40100);
  EXPECT_EQ(image_folder_of(js, 1), vorx::whole_folder(series_dir() + "/img_0001.hbin"));
  EXPECT_EQ(image_folder_of(js, 2), vorx::whole_folder(other + "/img_0002.hbin"));

  const char nul_text[] = {'a', 'b', '\0', 'c', ' ', ' ', ' ', ' ', ' ', ' '};
  EXPECT_EQ(nulltospace(std::string_view(nul_text, 10)), "ab c");
  EXPECT_EQ(nulltospace(std::string_view("x\0\0  ", 5)), "x  ");
}

TEST_F(HbinSeries, FailuresLeaveTheStack) {
  write_bytes("series/good.hbin", make_hbin(2, 3, 2, {}, {}, pixel_of(4)));
  bool ok = false, dir_found = false;
  load(series_dir() + "/good.hbin", ok, dir_found);
  ASSERT_TRUE(ok);
  ASSERT_EQ(js.n_img, 2);
  const int32_t free_unit = vorx::get_logunit();

  // A missing directory changes nothing at all.
  auto lines = load("/no/such/dir" + std::string(1, '\0') + "good.hbin", ok, dir_found);
  EXPECT_TRUE(ok);
  EXPECT_FALSE(dir_found);
  EXPECT_EQ(lines.back(), "=> Directory NOT FOUND: /no/such/dir/");
  EXPECT_EQ(js.n_hd, 1);

  // A truncated second file, a file of another size: the previous images stay.
  bytes_t cut = make_hbin(2, 3, 3, {}, {}, pixel_of(5));
  cut.resize(cut.size() - 1);
  write_bytes("series/cut.hbin", cut);
  write_bytes("series/big.hbin", make_hbin(3, 3, 1, {}, {}, pixel_of(6)));
  for (const char* bad : {"cut.hbin", "big.hbin"}) {
    lines = load(series_dir() + std::string(1, '\0') + "good.hbin" + std::string(1, '\0') + bad, ok, dir_found);
    EXPECT_FALSE(ok) << bad;
    EXPECT_TRUE(dir_found);
    EXPECT_EQ(js.n_img, 2) << bad;
    EXPECT_EQ(js.data2d(2, 3, 2), 40205) << bad;
    EXPECT_EQ(vorx::get_logunit(), free_unit) << bad;
  }
  EXPECT_EQ(lines[lines.size() - 2], "=> Error: incompatible size of images with that expected from the instrument");
  EXPECT_EQ(lines.back(), "=> Image size (according to header), Rows & Columns:        3       3");

  // Asked for what could not be read, the loader reads every file once and
  // keeps the place of each that cannot be, empty and named, whichever
  // place in the list it holds: the images keep the numbers of the list.
  std::vector<std::string> not_read;
  const std::string nul(1, '\0');
  stdout_lines([&] {
    read_laue_hbin_files(js, series_dir() + nul + "cut.hbin" + nul + "good.hbin" + nul + "big.hbin", ok, dir_found,
                         &not_read);
  });
  EXPECT_TRUE(ok);
  ASSERT_EQ(js.n_img, 4);
  EXPECT_EQ(js.n_hd, 3);
  EXPECT_EQ(js.data2d(2, 3, 3), 40205) << "the second frame of good.hbin is image 3";
  const std::vector<std::string> names{"cut.hbin", "good.hbin", "good.hbin", "big.hbin"};
  for (int32_t j = 1; j <= 4; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(js.file_im(j), names[static_cast<std::size_t>(j - 1)]);
    const bool kept_empty = j == 1 || j == 4;
    EXPECT_EQ(js.image_unread[static_cast<std::size_t>(j - 1)].empty(), !kept_empty);
    if (kept_empty) {
      for (int32_t v : js.data2d.image(j)) ASSERT_EQ(v, 0);
    }
  }
  EXPECT_EQ(js.image_unread[3], "3 x 3 pixels (rows x columns), the instrument's detector 2 x 3");
  ASSERT_EQ(not_read.size(), 2u);
  EXPECT_EQ(not_read[0], "cut.hbin: File too short for its frames: " + series_dir() + "/cut.hbin");
  EXPECT_EQ(not_read[1], "big.hbin: 3 x 3 pixels (rows x columns), the instrument's detector 2 x 3");
  EXPECT_EQ(vorx::get_logunit(), free_unit);

  // None readable: ok false, each named.
  not_read.clear();
  stdout_lines([&] { read_laue_hbin_files(js, series_dir() + nul + "big.hbin", ok, dir_found, &not_read); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(not_read.size(), 1u);
}

}  // namespace

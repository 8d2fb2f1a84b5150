// tests/app/image_textures_test.cpp: the texture of each image of a series
// is built when the image is first shown, not while the series opens, and
// every way a user shows another image (Next, Previous, First, Last, Play
// both ways, Go to Image, the contrast dialog's sliders, a second job of
// images of the same size) shows that image's texture as the contrast and
// view in force make it now: what the window shows is what a texture built
// afresh at that moment shows.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/commands/app_commands.hpp"
#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "images/series/hbinary_images.hpp"
#include "kit/codes.hpp"
#include "kit/headless/harness.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "shell_fixture.hpp"
#include "tests/app/small_job.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using shell_test::send;
using shell_test::shell;
using namespace tessaryne;

constexpr int32_t rows = 60, cols = 120, images = 4;

// A job of `images` .hbin images in dir, named with `tag`: image k rises
// across the detector with a slope and an offset of its own, so that no two
// images (nor two jobs) look alike and their limits differ.
std::string write_job(const shell_test::scratch_dir& dir, const std::string& tag, int32_t scale) {
  const laue_diffractometer_type d = small_job::write_detector(dir.str(), rows, cols);
  std::string list;
  for (int32_t k = 1; k <= images; ++k) {
    std::vector<int32_t> img(static_cast<std::size_t>(rows) * cols);
    for (int32_t c = 0; c < cols; ++c)
      for (int32_t r = 0; r < rows; ++r)
        img[static_cast<std::size_t>(c) * rows + static_cast<std::size_t>(r)] =
            scale * (100 * k + (k + 1) * c + 7 * r + (r * c) % (11 + k));
    header_type hdr;
    bool ok = false;
    make_laue_header(d, {10.0f * static_cast<float>(k), 0.0f, 0.0f, 0.0f}, {}, hdr, ok);
    const std::string name = tag + "_" + std::to_string(k) + ".hbin";
    write_laue_hbin_file(dir.file(name), hdr, img, ok);
    list += name + "\n";
  }
  const std::string job = dir.file(tag + ".kxl");
  std::ofstream(job) << "Title textures\nCell 5.5 7.7 5.4 90 90 90\nSpgr P n m a\nINSTRM detector.inf\n"
                        "ORIENT 70 300 150\nIMAGE_DIRECTORY "
                     << dir.str() << "\nIMAGE_FILES " << images << "\n"
                     << list;
  return job;
}

// What the main window shows, on a grid over the whole window.
std::vector<uint32_t> window_picture() {
  std::vector<uint32_t> p;
  for (int32_t y = 2; y < win_y_siz; y += 7)
    for (int32_t x = 3; x < win_x_siz; x += 9)
      p.push_back(static_cast<uint32_t>(kit::headless::harness::pixel(kit::target_window, 0, 0, x, y)));
  return p;
}

class textures : public shell {
 protected:
  void SetUp() override {
    shell::SetUp();
    // File > Open moves into the job's folder, which the test removes.
    folder_before = std::filesystem::current_path();
    open_window();
    testing::internal::CaptureStdout();
    initializetessaryne();
  }
  void TearDown() override {
    testing::internal::GetCapturedStdout();
    std::filesystem::current_path(folder_before);
    setting(set_sleep_time_img_play).int_value = play_pause_before;
    shell::TearDown();
  }

  std::filesystem::path folder_before;
  int32_t play_pause_before = setting(set_sleep_time_img_play).int_value;

  void open(const std::string& job) {
    h->answer_file(job);
    send(kit::msg_command, 0, cmd_open);
  }

  // The image asked for is the one drawn, and its texture is the one a
  // build at this moment makes (contrast, theme and view as they are now).
  void expect_current(int32_t image, const std::string& road) {
    SCOPED_TRACE(road);
    ASSERT_EQ(img_n, image);
    ASSERT_EQ(currentimage, image);
    const std::vector<uint32_t> shown = window_picture();
    imageflags(image) = false;
    putpaint();
    EXPECT_TRUE(imageflags(image));
    EXPECT_EQ(shown, window_picture()) << "the window showed another texture than image " << image << "'s own";
  }

  // How many textures are built: those of the images shown since the
  // series opened.
  static int32_t built() {
    int32_t n = 0;
    for (int32_t k = 1; k <= imageflags.size(); ++k) n += imageflags(k) ? 1 : 0;
    return n;
  }
};

TEST_F(textures, OpeningASeriesBuildsTheTextureOfTheImageShownAlone) {
  shell_test::scratch_dir dir("textures");
  open(write_job(dir, "scan", 1));
  ASSERT_TRUE(img_opn);
  ASSERT_EQ(n_img, images);
  // The opening shows the first image, with the job's contrast.
  expect_current(1, "opened");
  EXPECT_EQ(built(), 1) << "the images not shown have no texture yet";
  // Each image shown gets its own, once.
  send(kit::msg_command, 0, cmd_next_image);
  expect_current(2, "Next");
  EXPECT_EQ(built(), 2);
  send(kit::msg_command, 0, cmd_previous_image);
  expect_current(1, "Previous");
  EXPECT_EQ(built(), 2);
  // The series read again, as the job's opening reads it: the last image,
  // shown at its end, is the only one turned into a texture.
  open_job_images();
  EXPECT_EQ(built(), 1);
  expect_current(images, "the series read again");
}

TEST_F(textures, EveryRoadToAnotherImageShowsItsOwnCurrentTexture) {
  shell_test::scratch_dir dir("roads");
  open(write_job(dir, "scan", 1));
  ASSERT_TRUE(img_opn);
  expect_current(1, "opened");
  send(kit::msg_command, 0, cmd_last_image);
  expect_current(images, "Last");
  send(kit::msg_command, 0, cmd_first_image);
  expect_current(1, "First");
  send(kit::msg_command, 0, cmd_next_image);
  send(kit::msg_command, 0, cmd_next_image);
  expect_current(3, "Next twice");

  // Go to Image 2, typed and accepted.
  h->type(fields::goto_image::dialog, fields::goto_image::image, "2").push(fields::goto_image::dialog, kit::button_ok);
  send(kit::msg_command, 0, 40110);
  expect_current(2, "Go to Image");

  // Play backward then forward: each image shown in turn, the last left.
  setting(set_sleep_time_img_play).int_value = 0;
  send(kit::msg_command, 0, 40109);
  expect_current(1, "Play backward");
  send(kit::msg_command, 0, 40108);
  expect_current(images, "Play forward");

  // The contrast's end moved with its slider, and accepted: the textures
  // built before are stale, the next image shown is built with it.
  const std::vector<uint32_t> before = window_picture();
  h->trackbar(fields::contrast::dialog, fields::contrast::end, 40).push(fields::contrast::dialog, kit::button_ok);
  send(kit::msg_command, 0, 40008);
  expect_current(images, "contrast slider");
  EXPECT_NE(before, window_picture()) << "the new contrast is not what the window shows";
  send(kit::msg_command, 0, cmd_previous_image);
  expect_current(images - 1, "Previous after the contrast");
  send(kit::msg_command, 0, cmd_first_image);
  expect_current(1, "First after the contrast");
}

TEST_F(textures, ASecondJobOfTheSameSizeShowsItsOwnImages) {
  shell_test::scratch_dir dir("second");
  open(write_job(dir, "first", 1));
  ASSERT_TRUE(img_opn);
  for (int32_t k = 2; k <= images; ++k) send(kit::msg_command, 0, cmd_next_image);
  expect_current(images, "first job, last image");
  const std::vector<uint32_t> first_job = window_picture();
  // The same stack size and names of the same places: every texture of the
  // first job is stale, none is shown for the second's images.
  open(write_job(dir, "second", 3));
  ASSERT_TRUE(img_opn);
  expect_current(1, "second job opened");
  EXPECT_EQ(built(), 1);
  for (int32_t k = 2; k <= images; ++k) send(kit::msg_command, 0, cmd_next_image);
  expect_current(images, "second job, last image");
  EXPECT_NE(first_job, window_picture()) << "the second job's last image shows the first job's";
}

}  // namespace

// tests/view/window_fixture.hpp: the image window started on the headless
// kit with the application's resources, and a small synthetic series of
// .raw images (big-endian 16-bit, column by column) to open.
#ifndef TESTS_VIEW_WINDOW_FIXTURE_HPP
#define TESTS_VIEW_WINDOW_FIXTURE_HPP

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "app/resources/resources.hpp"
#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "kit/headless/harness.hpp"
#include "kit/windows.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "view/realtime_zoom.hpp"
#include "view/stereo_projection.hpp"

namespace view_test {

using namespace tessaryne;

inline constexpr int32_t rows = 32, cols = 64;

// Counts of image k at (r, c): distinct everywhere, the top of 16 bits used.
inline int32_t count_of(int32_t k, int32_t r, int32_t c) { return k == 2 && r == 3 && c == 4 ? 65535 : 10 * k + r + 100 * c; }

class window_test : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("view_test_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    setenv("TESSARYNE_SETTINGS", (dir_ / "settings").c_str(), 1);
    // The window's own flags outlive a re-initialisation, as in the program.
    orient_m = inioriennt = fpic = rt_diag = false;
    mouse_function = 0;
    show_multip = true;
    twin_given = false;
    slid_diag = view_stereo = false;
    ref_lst = laue_ref_list_type{};
    calc_proy.clear();
    n_r_cal = 0;
    zm_siz = 60;
    register_resources();
    initsettings();
    ini_subs();
    inigraf();
    lauediff = laue_diffractometer_type{};
    lauediff.np_h = cols;
    lauediff.np_v = rows;
    lauediff.dim_h = 63.0f;  // 1 mm per pixel
    lauediff.dim_v = 31.0f;
    lauediff.xo = 32.0f;
    lauediff.zo = 16.0f;
  }
  void TearDown() override {
    unsetenv("TESSARYNE_SETTINGS");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string write_raw(const std::string& name, int32_t k) {
    const std::string path = (dir_ / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    for (int32_t c = 1; c <= cols; ++c)
      for (int32_t r = 1; r <= rows; ++r) {
        const int32_t v = count_of(k, r, c);
        std::fputc(v >> 8 & 255, f);
        std::fputc(v & 255, f);
      }
    std::fclose(f);
    return path;
  }

  // Opens two images a.raw and b.raw as a multiple selection.
  void open_series() {
    write_raw("a.raw", 1);
    write_raw("b.raw", 2);
    image_file = dir_.string() + std::string(1, '\0') + "a.raw" + std::string(1, '\0') + "b.raw";
    open_exp_images();
  }

  // The packed colour the window shows at the centre of image pixel (c, r).
  static int32_t shown(float c, float r) {
    const int32_t w = win_x_siz, h = win_y_siz;
    const int32_t sx = static_cast<int32_t>(std::floor((c - xmin) / (xmax - xmin) * static_cast<float>(w)));
    const int32_t sy = static_cast<int32_t>(std::floor((ymax - r) / (ymax - ymin) * static_cast<float>(h)));
    return kit::headless::harness::pixel(kit::target_window, 0, 0, sx, sy);
  }

  // The mouse message the loop would have read.
  static void pointer(int32_t kind, float x, float y, int32_t button = 1, int32_t state = 0) {
    itype = kind;
    message = {};
    message.win = 0;
    message.value1 = button;
    message.value2 = state;
    message.gx = x;
    message.gy = y;
  }

  // A click of the left button at (x, y): moved there, pressed, released.
  static void click_at(float x, float y) {
    pointer(kit::msg_mouse_move, x, y);
    realtime_pointer();
    pointer(kit::msg_mouse_down, x, y);
    mainwindowmousedown(x, y);
    pointer(kit::msg_mouse_up, x, y);
    mainwindowmouseup();
  }

  kit::headless::harness h;
  std::filesystem::path dir_;
};

}  // namespace view_test

#endif

// tests/dialogs/image_stack_fixture.hpp: the image window on the headless
// kit with a private settings store and a small synthetic stack held
// directly in the global state: a flat background with Gaussian spots at
// chosen pixels, so a search can be checked against where the spots are.
#ifndef TESSARYNE_TESTS_DIALOGS_IMAGE_STACK_FIXTURE_HPP
#define TESSARYNE_TESTS_DIALOGS_IMAGE_STACK_FIXTURE_HPP

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/resources/resources.hpp"
#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "kit/headless/harness.hpp"
#include "peaks/excluded_regions.hpp"
#include "view/main_window.hpp"

namespace dialogs_test {

using namespace tessaryne;

struct spot {
  int32_t z, x;  // row, column
};

class dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("dialogs_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    setenv("TESSARYNE_SETTINGS", (dir_ / "settings").c_str(), 1);
    register_resources();
    initsettings();
    ini_subs();
    inigraf();
    fnd_param = {30, 8, 30, 3, 8, 50};
    kxl_file_cond.fill(0);
    peaks_found = peaks_threshold = false;
    exclr = excluded_regions_type{};
    // The sliders' angles, in degrees and in radians, as at start: a test
    // that turned the crystal leaves them, and a typed angle equal to the
    // kept one turns nothing.
    phi_x = phi_y = phi_z = 0.0f;
    phi_x_rad = phi_y_rad = phi_z_rad = 0.0f;
  }
  void TearDown() override {
    data2d.release();
    mask2d.release();
    background2d.release();
    peak_list.release();
    file_im.release();
    n_img = img_n = 0;
    unsetenv("TESSARYNE_SETTINGS");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A stack of images of rows x cols counts, background 100 with the spots
  // of each image (sigma 1.5 pixels, peak 3000 counts above it).
  void make_stack(int32_t rows, int32_t cols, const std::vector<std::vector<spot>>& spots) {
    nrow = rows;
    ncol = cols;
    n_img = static_cast<int32_t>(spots.size());
    img_n = 1;
    ASSERT_TRUE(data2d.allocate(nrow, ncol, n_img));
    ASSERT_TRUE(mask2d.allocate(nrow, ncol, n_img));
    ASSERT_TRUE(peak_list.allocate(n_img));
    ASSERT_TRUE(file_im.allocate(n_img));
    for (int32_t k = 1; k <= n_img; ++k) {
      file_im(k) = "img" + std::to_string(k) + ".tif";
      for (int32_t c = 1; c <= ncol; ++c)
        for (int32_t r = 1; r <= nrow; ++r) {
          double v = 100.0;
          for (const spot& s : spots[static_cast<std::size_t>(k - 1)]) {
            const double d2 = (r - s.z) * (r - s.z) + (c - s.x) * (c - s.x);
            v += 3000.0 * std::exp(-d2 / (2.0 * 1.5 * 1.5));
          }
          data2d(r, c, k) = static_cast<int32_t>(std::lround(v));
        }
    }
    // As opening images does: the regions know the image's extent.
    exclr.imax = nrow;
    exclr.jmax = ncol;
    set_mask_excl(exclr, data2d.plane(1), mask_excl);
    xmin = 0.0f;
    ymin = 0.0f;
    xmax = static_cast<float>(ncol);
    ymax = static_cast<float>(nrow);
  }

  // The list's peaks each within one pixel of a spot, and every spot found.
  static void expect_spots(const peak_list_type& list, const std::vector<spot>& want) {
    ASSERT_EQ(list.n, static_cast<int32_t>(want.size()));
    for (const spot& s : want) {
      bool found = false;
      for (int32_t j = 0; j < list.n; ++j)
        found = found || (std::fabs(list.peak[j].pos[0] - s.z) <= 1.0f && std::fabs(list.peak[j].pos[1] - s.x) <= 1.0f);
      EXPECT_TRUE(found) << "spot at row " << s.z << ", column " << s.x;
    }
  }

  kit::headless::harness h;
  std::filesystem::path dir_;
};

}  // namespace dialogs_test

#endif

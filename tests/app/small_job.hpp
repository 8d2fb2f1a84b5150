// tests/app/small_job.hpp: a small job of one or two detector images for
// the tests that open a job as a person does: a flat background and a few
// bright spots, the instrument file and the job file naming both.
#ifndef TESSARYNE_TESTS_APP_SMALL_JOB_HPP
#define TESSARYNE_TESTS_APP_SMALL_JOB_HPP

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "images/binary_files.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace small_job {

inline constexpr int32_t image_rows = 400, image_cols = 800;

// The spots of the test images, (row, column): the second image has them
// thirty columns further on.
inline constexpr int32_t job_spots[][2] = {{100, 200}, {300, 600}, {200, 400}, {120, 650}, {280, 150}};

// The default cylinder with rows x cols pixels, its centre in the middle,
// written as the instrument file dir/detector.inf.
inline tessaryne::laue_diffractometer_type write_detector(const std::filesystem::path& dir, int32_t rows, int32_t cols) {
  tessaryne::laue_diffractometer_type d;
  tessaryne::init_laue_instrm(d);
  d.np_h = cols;
  d.np_v = rows;
  d.xo = static_cast<float>(cols) / 2.0f;
  d.zo = static_cast<float>(rows) / 2.0f;
  int st = 0;
  const vorx::unit_guard unit(vorx::open_free_unit(
      (dir / "detector.inf").string(),
      {vorx::unit_action::write, vorx::unit_status::replace, vorx::unit_form::formatted, 0, false}, st));
  tessaryne::write_laue_instrm(d, unit.get());
  return d;
}

// A job of one or two 800 x 400 detector images: a flat background and a
// few bright spots; "spots.tif", then "spots_2.tif".
inline std::string write_job(const std::filesystem::path& dir, int32_t images = 1) {
  std::string names;
  for (int32_t k = 0; k < images; ++k) {
    // Column by column, as the writer takes it.
    std::vector<int32_t> img(static_cast<std::size_t>(image_rows) * image_cols, 40000);
    for (const auto& s : job_spots)
      for (int32_t r = s[0] - 4; r <= s[0] + 4; ++r)
        for (int32_t c = s[1] + 30 * k - 4; c <= s[1] + 30 * k + 4; ++c) {
          const double q = std::hypot(r - s[0], c - s[1] - 30 * k);
          img[static_cast<std::size_t>(c) * image_rows + r] =
              40000 + static_cast<int32_t>(25000.0 * std::exp(-q * q / 4.0));
        }
    bool ok = false;
    std::string why;
    const std::string name = k == 0 ? "spots.tif" : "spots_" + std::to_string(k + 1) + ".tif";
    tessaryne::write_tiff_file_2d_16bits((dir / name).string(), 50, 50, image_rows, image_cols, img, ok, why);
    EXPECT_TRUE(ok) << why;
    names += name + "\n";
  }

  write_detector(dir, image_rows, image_cols);

  // The instrument named relative to the job's folder.
  std::ofstream(dir / "nickel.kxl") << "Title nickel on the test detector\n"
                                       "Cell 3.52 3.52 3.52 90 90 90\n"
                                       "Spgr F m -3 m\n"
                                       "Atom Ni NI 0.0 0.0 0.0 0.0\n"
                                       "INSTRM detector.inf\n"
                                       "ORIENT 10 20 30\n"
                                       "IMAGE_DIRECTORY "
                                    << dir.string()
                                    << "\n"
                                       "IMAGE_FILES "
                                    << images << "\n"
                                    << names;
  return (dir / "nickel.kxl").string();
}

}  // namespace small_job

#endif

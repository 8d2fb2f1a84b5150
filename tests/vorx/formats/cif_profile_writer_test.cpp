// Powder profile block: data rows by scattering variable, skipped points,
// the optional agreement factors, and appending to a file held open.
#include <gtest/gtest.h>

#include <algorithm>

#include "formats_test_util.hpp"
#include "vorx/formats/io_formats.hpp"
#include "vorx/powder/diffraction_patterns.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {
namespace {

using test::lines_of;

// Base pattern that the tests alter: three points, the middle one excluded by its zero status. The
// variances 100 and 81 are squares, so the deviations print as whole numbers, 100(10) and 90(9).
diffraction_pattern_type pattern(const char* variable) {
  diffraction_pattern_type p;
  p.diffraction_kind = "neutrons_cw";
  p.scatter_variable = variable;
  p.num_points = 3;
  p.x = {10.0f, 10.05f, 10.1f};
  p.y = {100.0f, 250.0f, 90.0f};
  p.sigma = {100.0f, 0.0f, 81.0f};  // variances
  p.status = {1, 0, 1};
  p.y_calc = {98.5f, 240.0f, 91.25f};
  p.background = {50.0f, 50.0f, 50.0f};
  p.x_min = 10.0f;
  p.x_max = 10.1f;
  p.step = 0.05f;
  // The first constant depends on the variable: it is printed as the wavelength for 2theta, and
  // divides x to give the d spacing for tof.
  p.conversion_constants = {1.5406f, 0, 0, 0};
  return p;
}

// A fixed stamp keeps the output independent of the clock. The writer also takes the audit
// creation date from it, so its layout matters.
const char* const stamp = "#   Date: 16/12/2026  Time: 18:00:00.000";

// Only trailing blanks of the line are ignored. Leading blanks and column spacing must match
// exactly, and s itself must not end in a blank.
bool has(const std::vector<std::string>& l, std::string_view s) {
  return std::find_if(l.begin(), l.end(), [&](const std::string& x) { return trim_right(x) == s; }) != l.end();
}

TEST(CifProfile, TwoThetaRows) {
  // The shift of 0.02 is subtracted from each position, so 10.0 prints as 9.9800 and 10.1 as
  // 10.0800. The null pointer leaves out the agreement factors.
  const auto l = cif_powder_profile_lines(pattern("2theta"), nullptr, 0.02f, stamp);
  EXPECT_EQ(l[4], std::string("#  ") + stamp);
  EXPECT_TRUE(has(l, "_audit_creation_date  16/12/2026"));
  EXPECT_TRUE(has(l, "_diffrn_radiation_probe   neutrons_cw"));
  EXPECT_TRUE(has(l, "_diffrn_radiation_wavelength     1.540600"));
  EXPECT_TRUE(has(l, "_pd_meas_2theta_range_inc       0.050000"));
  EXPECT_TRUE(has(l, "_pd_proc_2theta_corrected"));
  EXPECT_FALSE(has(l, "_pd_proc_ls_prof_R_factor"));
  // This search does not trim, so the separator line must be exactly five blanks, with the probe
  // item right after it.
  EXPECT_EQ(std::find(l.begin(), l.end(), "     ")[1].substr(0, 23), "_diffrn_radiation_probe");
  // Point 2 is excluded; point 3 keeps its number. The observed intensity
  // carries sqrt(variance).
  EXPECT_TRUE(has(l, "     1     9.9800    100(10)            98.5000           50.0000"));
  EXPECT_TRUE(has(l, "     3    10.0800    90(9)            91.2500           50.0000"));
  EXPECT_TRUE(has(l, "_pd_proc_number_of_points      2"));
  EXPECT_EQ(l.back().size(), 35u);
  // Instrument lines are padded to 92 columns.
  EXPECT_EQ(std::find_if(l.begin(), l.end(), [](const std::string& s) { return s.rfind("# 9. INSTRUMENT", 0) == 0; })
                ->size(),
            92u);
}

TEST(CifProfile, OtherVariablesAndFactors) {
  diffraction_pattern_type p = pattern("2Theta");
  p.sigma[0] = 0.0f;  // no deviation: the value alone
  // The fourth factor is the one printed as chi2, with four decimals: 2.325 becomes 2.3250.
  const std::array<float, 4> r{12.5f, 15.25f, 10.0f, 2.325f};
  auto l = cif_powder_profile_lines(p, &r, 0.0f, stamp);
  EXPECT_FALSE(has(l, "_diffrn_radiation_wavelength     1.540600"));  // compared exactly
  EXPECT_TRUE(has(l, "_pd_proc_2theta_corrected"));                    // compared without case
  EXPECT_TRUE(has(l, "_pd_proc_ls_prof_chi2                    2.3250"));
  // The row is found by its point number alone, since its intensity column is what the checks
  // below examine.
  const auto first = std::find_if(l.begin(), l.end(), [](const std::string& x) { return x.rfind("     1 ", 0) == 0; });
  ASSERT_NE(first, l.end());
  EXPECT_EQ(first->substr(0, 21), "     1    10.0000    ");
  EXPECT_EQ(first->find('('), std::string::npos);

  p = pattern("tof");
  // With 10 as the constant, the first point at x = 10 gets the d spacing 10 / 10 = 1.0000.
  p.conversion_constants[0] = 10.0f;
  l = cif_powder_profile_lines(p, nullptr, 0.0f, stamp);
  EXPECT_TRUE(has(l, "_pd_proc_d_spacing"));
  EXPECT_TRUE(has(l, "     1     1.0000    100(10)            98.5000           50.0000"));
  EXPECT_FALSE(has(l, "_pd_meas_2theta_range_min      10.000000"));

  // A variable the writer has no column for leaves the position blank in each row, and the loop
  // header goes straight from the point number to the intensity.
  l = cif_powder_profile_lines(pattern("channel"), nullptr, 0.0f, stamp);
  const auto loop = std::find(l.begin(), l.end(), "_pd_proc_point_id");
  ASSERT_NE(loop, l.end());
  EXPECT_EQ(loop[1], "_pd_proc_intensity_total");  // four names, no variable
  EXPECT_TRUE(has(l, "     1               100(10)            98.5000           50.0000"));
}

TEST(CifProfile, AppendsToAFileHeldOpen) {
  const std::string path = test::scratch_path("profile.cif");
  // A file left by an earlier run would be appended to and upset the count of blocks at the end.
  std::remove(path.c_str());
  init_err_form();  // the writer only ever raises the pair
  write_cif_powder_profile(path, pattern("2theta"));
  EXPECT_FALSE(err_form) << err_form_mess;
  const int32_t unit = unit_of_file(path);
  EXPECT_GT(unit, 0);  // left open for what follows
  write_cif_powder_profile(path, pattern("2theta"));
  // The second call finds the path still open and writes on through the same unit, so the first
  // block is kept.
  EXPECT_EQ(unit_of_file(path), unit);
  // Closing the unit first makes sure that everything written is in the file before it is read
  // back and removed.
  close_unit(unit);
  const auto l = lines_of(test::read_whole(path));
  std::remove(path.c_str());
  // Each call writes one complete block with its own data_ line.
  EXPECT_EQ(std::count(l.begin(), l.end(), "data_profile"), 2);
}

}  // namespace
}  // namespace vorx

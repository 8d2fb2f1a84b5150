// Tests of the parameter and plot files of a profile fit, against lines
// laid out by hand from the column rules (built with an independent
// formatter), and of which points get peak marker lines.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "peaks/profile_fitting.hpp"
#include "tests/scratch_dir.hpp"

namespace tessaryne::profile_fitting {
namespace {

// Line ends are stripped. A file that cannot be opened gives an empty vector, so a missing output
// file shows up as a failed comparison and not as an exception.
std::vector<std::string> read_lines(const std::string& name) {
  std::ifstream in(name);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Six points, two peaks, background from 100 at point 1 to 150 at point 6;
// observed values from 100 to 1100, so the difference offset is -100 and
// the marker level 0.
void six_point_fit(profile_fit_state& fit) {
  // Start from an empty profile, because the marker test calls this repeatedly on one state after
  // changing its sizes and vectors.
  fit.df = vh_profile_type{};
  fit.df.n_vert = 3;
  fit.df.n_hori = 3;
  fit.df.n_points = 6;
  fit.df.n_peaks = 2;
  fit.df.x = {1, 2, 3, 4, 5, 6};
  fit.df.y_obs = {100, 300, 1100, 200, 600, 150};
  fit.df.y_calc = {110, 290, 1000, 210, 590, 160};
  fit.df.sigma.assign(6, 1.0f);
  // Vertical then horizontal position of each peak. These differ from the fitted positions in the
  // parameter slots (2 against 2.25 for peak 1), so the expected files show that the fitted ones
  // are printed.
  fit.df.peak_pos = {2, 4, 1, 6};
  // The trailing blanks here, in the data file name and in the first reflection label must be gone
  // from the expected lines, while the labels' leading blanks stay.
  fit.title = "Spot 1   ";
  fit.filedat = "spot.xys  ";
  fit.filecode = tess_test::scratch_dir() + "/spot";
  fit.comment_hkl[0] = "  1  2  3   ";
  fit.comment_hkl[1] = " -1  0  2";
  fit.n_ba = 2;
  fit.background_x[0] = 1.0f;
  fit.background_x[1] = 6.0f;
  fit.vs = fit_parameters_type{};
  // Slots 0 to 3 are the global parameters, 4 and 5 the background heights, 6 to 12 peak 1 and 13
  // to 19 peak 2. The value, sigma and code tables below share this order.
  fit.vs.np = 4 + 2 + 14;
  const float pv[20] = {6.5f, 0.1f,  7.0f, 0.2f,   100.0f, 150.0f, 1234.5f, 2.25f, 0.5f, -0.05f,
                        4.5f, 0.25f, 0.0f, 99.25f, 1.5f,   0.0f,   0.0f,    5.75f, 0.0f, 0.0f};
  const float sp[20] = {0.25f, 0.0f,   0.5f, 0.125f, 2.5f, 3.0f, 35.5f, 0.02f, 0.01f, 0.0f,
                        0.03f, 0.015f, 0.0f, 10.5f,  0.0f, 0.0f, 0.0f,  0.0f,  0.0f,  0.0f};
  const int16_t cd[20] = {1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  for (int j = 0; j < 20; ++j) {
    fit.vs.pv[j] = pv[j];
    fit.vs.spv[j] = sp[j];
    fit.vs.code[j] = cd[j];
  }
  // Widths and mixings are set on their own, out of step with the slots: global 6.5 plus shift 0.5
  // would give 7.0, but the plot file must show the stored 2.50.
  fit.fwhmv[0] = 2.5f;
  fit.etav[0] = 0.2f;
  fit.fwhmh[0] = 1.75f;
  fit.etah[0] = 0.3125f;
  fit.fwhmv[1] = 3.25f;
  fit.etav[1] = 0.5f;
  fit.fwhmh[1] = 2.0f;
  fit.etah[1] = 0.0625f;
  fit.c = fit_controls_type{};
  fit.c.maxfun = 80;
  fit.c.corrmax = 70;
  fit.c.boxp = 50.0f;
}

TEST(ProfileOutput, ParameterAndPlotFilesLineByLine) {
  profile_fit_state fit;
  six_point_fit(fit);
  // The last argument is the chi2 that closes the parameter file, 2.5 printed as 0.2500E+01.
  output_plot(fit, fit.df, fit.df.x, fit.df.y_obs, fit.df.y_calc, 2.5f);
  const std::vector<std::string> pik = {
      "Spot 1",
      "! Ang_init   Ang_fin  Nbac Npeak  Ncyc   Weight Corr Constr   %  Method",
      "    1.0000    6.0000     2     2    80     0    70    50",
      "!  Global Profile Parameters:",
      "         6.500         0.250     1      <= Parameter v-W     sigma & code ",
      "         0.100         0.000     0      <= Parameter v-Eta0    \"   &  \"   ",
      "         7.000         0.500     1      <= Parameter h-W       \"   &  \"   ",
      "         0.200         0.125     1      <= Parameter h-Eta0    \"   &  \"   ",
      "!  Background Parameters:",
      "!    Pixel number   Background    Sigma    Flag",
      "        1.0000      100.0000        2.5000     1",
      "        6.0000      150.0000        3.0000     1",
      "!  Reflection Parameters:",
      "!     Intensity   v-Position      v-ShFWHM      v-ShETA     h-Position      h-ShFWHM      h-ShETA               "
      "Flags",
      "      1234.500        2.2500        0.5000       -0.0500        4.5000        0.2500        0.0000  1  1  1  0  "
      "1  0  0",
      "        35.500        0.0200        0.0100        0.0000        0.0300        0.0150        0.0000",
      "        99.250        1.5000        0.0000        0.0000        5.7500        0.0000        0.0000  1  0  0  0  "
      "0  0  0",
      "        10.500        0.0000        0.0000        0.0000        0.0000        0.0000        0.0000",
      "!  Chi2 =     0.2500E+01",
  };
  // Each peak takes two lines, the values followed by their seven codes and then the sigmas.
  EXPECT_EQ(read_lines(fit.filecode + ".pik"), pik);
  const std::vector<std::string> xrf = {
      " Spot 1",
      " => Data file name: spot.xys",
      " => Scattering Variable: Distance",
      " => Numb.of.points:         6",
      " => Numb.of.peaks :         4",
      "    2Theta     Yobs       Ycalc       Yobs-Ycal    Backg      Position     Posr           Intensity        FWHM "
      "    "
      "     Eta      h k l",
      "    1.0000      100.00      110.00     -110.00      100.00      2.2500        0.00          1234.50          "
      "2.50 "
      "         0.20    1  2  3",
      "    2.0000      300.00      290.00      -90.00      110.00      1.5000        0.00            99.25          "
      "3.25 "
      "         0.50   -1  0  2",
      "    3.0000     1100.00     1000.00        0.00      120.00      4.5000        0.00          1234.50        "
      "1.7500 "
      "       0.3125    1  2  3",
      "    4.0000      200.00      210.00     -110.00      130.00      5.7500        0.00            99.25        "
      "2.0000 "
      "       0.0625   -1  0  2",
      "    5.0000      600.00      590.00      -90.00      140.00",
      "    6.0000      150.00      160.00     -110.00      150.00",
  };
  // Point 1 gives 100 - 110 - 100 = -110 in the difference column, and the background at point 2
  // is 100 + 50 / 5 = 110. Marker data fill the lines from the top, independent of the point
  // beside them: the vertical components of both peaks, then the horizontal ones.
  EXPECT_EQ(read_lines(fit.filecode + ".xrf"), xrf);
}

// Every peak has a vertical and a horizontal component, so the number of marker lines is the
// smaller of twice the peaks and the number of points.
TEST(ProfileOutput, MarkerLinesFollowThePeakComponents) {
  profile_fit_state fit;
  struct row {
    int n_points, n_peaks, marked;
    const char* why;
  };
  const row rows[] = {{162, 1, 2, "one peak in an 81 by 81 box"},
                      {5, 2, 4, "one point left for a plain line"},
                      {3, 2, 3, "more components than points: no plain line"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    // Restores both peaks and all slots before the row's own sizes are applied, so no row depends
    // on the one before it.
    six_point_fit(fit);
    fit.df.n_points = r.n_points;
    fit.df.n_vert = r.n_points / 2;
    fit.df.n_hori = r.n_points - fit.df.n_vert;
    fit.df.n_peaks = r.n_peaks;
    fit.df.x.clear();
    for (int i = 1; i <= r.n_points; ++i) fit.df.x.push_back(static_cast<float>(i));
    fit.df.y_obs.assign(r.n_points, 100.0f);
    fit.df.y_calc.assign(r.n_points, 90.0f);
    // Keep the slot count in step with the peak count: 4 global, 2 background and 7 per peak, so
    // 13 for one peak.
    fit.vs.np = 4 + 2 + 7 * r.n_peaks;
    output_plot(fit, fit.df, fit.df.x, fit.df.y_obs, fit.df.y_calc, 1.0f);
    const auto lines = read_lines(fit.filecode + ".xrf");
    // Six header lines, then one line per point. This has to stop the test on a mismatch, since
    // the checks below index into the lines.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(6 + r.n_points));
    // The eight blanks fit a one-digit count only; a row with five or more peaks would need fewer.
    EXPECT_EQ(lines[4], " => Numb.of.peaks : " + std::string(8, ' ') + std::to_string(2 * r.n_peaks));
    int marked = 0;
    // A plain line is 58 characters long, 10 for the position and 12 for each of four values, so
    // anything longer carries marker data.
    for (std::size_t i = 6; i < lines.size(); ++i) marked += lines[i].size() > 58;
    EXPECT_EQ(marked, r.marked);
    // Together with the total above, this proves that the marked lines are exactly the first ones,
    // with no gap.
    for (int i = 0; i < r.marked; ++i) EXPECT_GT(lines[6 + i].size(), 58u) << "line " << i + 1 << " carries a marker";
  }
}

}  // namespace
}  // namespace tessaryne::profile_fitting

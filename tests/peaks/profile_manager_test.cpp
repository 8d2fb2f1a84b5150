// Tests of the profile fit manager on a synthetic spot: a pseudo-Voigt peak
// on a flat background, computed here from its closed form, with fixed
// pseudo-random counting noise. The fit must give back the peak it was made
// from, write its files only with full output, and fail cleanly on
// profiles it cannot weigh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "peaks/profile_fitting.hpp"
#include "tests/scratch_dir.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne::profile_fitting {
namespace {

// Unit-area pseudo-Voigt of FWHM h, in double, written out from its formula.
double pseudo_voigt(double d, double h, double eta) {
  const double g =
      2.0 * std::sqrt(std::log(2.0) / std::numbers::pi) / h * std::exp(-4.0 * std::log(2.0) * d * d / (h * h));
  const double l = 2.0 / (std::numbers::pi * h) / (1.0 + 4.0 * d * d / (h * h));
  return eta * l + (1.0 - eta) * g;
}

// Normal deviates from a fixed linear congruential sequence.
struct noise_source {
  uint64_t state = 12345;
  double uniform() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return ((state >> 11) + 0.5) / 9007199254740992.0;
  }
  double normal() { return std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * std::numbers::pi * uniform()); }
};

struct spot {
  double intensity = 2.0e5, pos_v = 21.4, pos_h = 61.7, fwhm_v = 6.0, fwhm_h = 7.0, eta = 0.1, background = 500.0;
};

void make_spot(profile_fit_state& fit, const spot& s, bool noisy) {
  fit.df = vh_profile_type{};
  fit.df.n_vert = 41;
  fit.df.n_hori = 41;
  fit.df.n_points = 82;
  fit.df.n_peaks = 1;
  fit.df.peak_pos = {21.0f, 62.0f};
  noise_source rng;
  for (int i = 1; i <= fit.df.n_points; ++i) {
    const bool vertical = i <= fit.df.n_vert;
    const double y = s.background + s.intensity * (vertical ? pseudo_voigt(i - s.pos_v, s.fwhm_v, s.eta)
                                                            : pseudo_voigt(i - s.pos_h, s.fwhm_h, s.eta));
    fit.df.x.push_back(static_cast<float>(i));
    fit.df.y_obs.push_back(static_cast<float>(noisy ? y + std::sqrt(y) * rng.normal() : y));
    fit.df.sigma.push_back(static_cast<float>(std::sqrt(y)));
  }
  fit.df.y_calc.assign(fit.df.n_points, 0.0f);
  fit.prt_screen = false;
  fit.filecode = tess_test::scratch_dir() + "/fit_spot";
  fit.title = "Synthetic spot";
  fit.filedat = fit.filecode + ".xys";
  fit.comment_hkl[0] = "  1  1  0";
}

vh_fit_settings fit_settings() {
  vh_fit_settings s;
  s.fwhm_v = 6.5f;
  s.fwhm_h = 6.5f;
  return s;
}

TEST(ProfileFit, SyntheticSpotIsRecovered) {
  profile_fit_state fit;
  const spot s;
  make_spot(fit, s, true);
  for (const char* ext : {".pik", ".xrf"}) std::filesystem::remove(fit.filecode + ext);
  vh_fit_quality q;
  quendal_manager(fit, fit_settings(), false, -1, q);
  ASSERT_FALSE(q.failed);
  EXPECT_GE(q.lm_runs, 2);
  EXPECT_LE(q.lm_runs, 4);
  EXPECT_GT(q.iterations, 0);
  // Counting noise on 2e5 counts: the intensity to a few per cent, the
  // positions and widths to a fraction of a point.
  EXPECT_NEAR(fit.rint[0], s.intensity, 0.03 * s.intensity);
  EXPECT_NEAR(fit.pos_v[0], s.pos_v, 0.1);
  EXPECT_NEAR(fit.pos_h[0], s.pos_h, 0.1);
  EXPECT_NEAR(fit.fwhmv[0], s.fwhm_v, 0.3);
  EXPECT_NEAR(fit.fwhmh[0], s.fwhm_h, 0.3);
  EXPECT_GT(fit.srint[0], 0.0f);
  EXPECT_GT(fit.spos_v[0], 0.0f) << "the position was refined";
  // Reduced chi2 of counting noise.
  EXPECT_NEAR(q.chi2, 1.0, 0.5);
  // The calculated profile is the model at the final values.
  double worst = 0.0;
  for (int i = 0; i < fit.df.n_points; ++i)
    worst = std::max(worst, static_cast<double>(std::fabs(fit.df.y_calc[i] - fit.df.y_obs[i]) / fit.df.sigma[i]));
  EXPECT_LT(worst, 4.5);
  // Without full output no files are written.
  EXPECT_FALSE(std::filesystem::exists(fit.filecode + ".pik"));
  EXPECT_FALSE(std::filesystem::exists(fit.filecode + ".xrf"));
}

TEST(ProfileFit, TwoOverlappingSpotsAreSeparated) {
  profile_fit_state fit;
  // Two peaks 12 points apart in both profiles, the second one weaker and
  // wider; only the weaker one may have widths of its own.
  fit.df = vh_profile_type{};
  fit.df.n_vert = 51;
  fit.df.n_hori = 51;
  fit.df.n_points = 102;
  fit.df.n_peaks = 2;
  fit.df.peak_pos = {19.5f, 51.0f + 20.5f, 32.0f, 51.0f + 33.0f};
  noise_source rng;
  for (int i = 1; i <= fit.df.n_points; ++i) {
    const bool v = i <= fit.df.n_vert;
    const double y = 300.0 + 3.0e5 * pseudo_voigt(i - (v ? 20.0 : 71.0), 6.0, 0.1) +
                     1.0e5 * pseudo_voigt(i - (v ? 32.5 : 84.0), 8.0, 0.1);
    fit.df.x.push_back(static_cast<float>(i));
    fit.df.y_obs.push_back(static_cast<float>(y + std::sqrt(y) * rng.normal()));
    fit.df.sigma.push_back(static_cast<float>(std::sqrt(y)));
  }
  fit.df.y_calc.assign(fit.df.n_points, 0.0f);
  fit.prt_screen = false;
  vh_fit_quality q;
  quendal_manager(fit, fit_settings(), false, -1, q);
  ASSERT_FALSE(q.failed);
  EXPECT_EQ(q.iterations, fit.c.nfev);
  EXPECT_NEAR(fit.rint[0], 3.0e5, 0.03 * 3.0e5);
  EXPECT_NEAR(fit.rint[1], 1.0e5, 0.05 * 1.0e5);
  EXPECT_NEAR(fit.pos_v[0], 20.0, 0.15);
  EXPECT_NEAR(fit.pos_h[1], 84.0, 0.3);
  EXPECT_NEAR(fit.fwhmv[0], 6.0, 0.3);
  EXPECT_NEAR(fit.fwhmv[1], 8.0, 0.8);
  const int k2 = fit.n_ba + 4 + 7;
  EXPECT_EQ(fit.vs.code[k2 + 2], 1) << "the weaker peak's widths were freed";
  EXPECT_EQ(fit.vs.code[fit.n_ba + 4 + 2], 0) << "the strongest keeps the global widths";
  EXPECT_NEAR(q.chi2, 1.0, 0.5);
}

TEST(ProfileFit, FullOutputWritesListingParameterAndPlotFiles) {
  profile_fit_state fit;
  make_spot(fit, spot{}, true);
  const std::string listing = fit.filecode + ".out";
  vorx::unit_options opt;
  opt.action = vorx::unit_action::write;
  opt.status = vorx::unit_status::replace;
  int iostat = 0;
  const int32_t lun = vorx::open_free_unit(listing, opt, iostat);
  ASSERT_GE(lun, 0);
  vh_fit_quality q;
  quendal_manager(fit, fit_settings(), true, lun, q);
  vorx::close_unit(lun);
  ASSERT_FALSE(q.failed);
  std::ifstream in(listing);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_GT(lines.size(), 20u);
  EXPECT_EQ(lines[1], " => 2Theta range, peaks and cycles read ");
  EXPECT_EQ(lines[2], " => 2Theta(init)    :     1.000000");
  EXPECT_EQ(lines[4], " => Number of peaks :     1");
  EXPECT_EQ(lines[6], " => Number of cycles:    80");
  EXPECT_EQ(lines[9], "      6.500000     1      <= Parameter v-W         &    '  ");
  bool report = false;
  for (const auto& l : lines) report |= l == "      FINAL LIST OF REFINED PARAMETERS AND STANDARD DEVIATIONS";
  EXPECT_TRUE(report);
  EXPECT_TRUE(std::filesystem::exists(fit.filecode + ".pik"));
  std::ifstream xrf(fit.filecode + ".xrf");
  std::string first;
  std::getline(xrf, first);
  EXPECT_EQ(first, " Synthetic spot");
}

TEST(ProfileFit, ProfilesThatCannotBeWeighedFailAndKeepTheStart) {
  profile_fit_state fit;
  make_spot(fit, spot{}, false);
  fit.df.sigma[10] = 0.0f;
  vh_fit_quality q;
  quendal_manager(fit, fit_settings(), false, -1, q);
  EXPECT_TRUE(q.failed);
  EXPECT_EQ(q.lm_runs, 1);
  // Back at the starting values, without standard deviations.
  EXPECT_EQ(fit.pos_v[0], 21.0f);
  EXPECT_EQ(fit.fwhmv[0], 6.5f);
  EXPECT_EQ(fit.srint[0], 0.0f);

  // More peaks than the record has room for: refused before any run.
  make_spot(fit, spot{}, false);
  fit.df.n_peaks = max_profile_peaks + 1;
  fit.df.peak_pos.assign(2 * fit.df.n_peaks, 20.0f);
  quendal_manager(fit, fit_settings(), false, -1, q);
  EXPECT_TRUE(q.failed);
  EXPECT_EQ(q.lm_runs, 0);
}

TEST(ProfileFit, ProfileFileIsReadBack) {
  profile_fit_state fit;
  const std::string name = tess_test::scratch_dir() + "/read_back.xys";
  {
    std::ofstream out(name);
    out << "TITLE: Vertical and horizontal profile for image: a.hbin around reflection:   1  2  3\n"
        << "# Profile around the point (   120   340) with extension Z:   110   130 and X:   330   350\n"
        << "# First Vertical with:    21 pixels and then Horizontal with:     21 pixels\n"
        << "# Npeaks:    2\n"
        << "#       120.0000      340.0000\n"
        << "#       115.0000      345.5000\n"
        << "Scattering variable:  Distance\n"
        << "Legend_X    Distance (Pixels)\n"
        << "Legend_Y   Intensity (Arb.Units)\n";
    for (int i = 1; i <= 42; ++i) out << i << ".0 " << 10.0 * i << " " << 3.5 << "\n";
  }
  vh_profile_type r;
  input_data(fit, name, r);
  EXPECT_EQ(fit.title, "Vertical and horizontal profile for image: a.hbin around reflection:   1  2  3");
  EXPECT_EQ(r.centre_z, 120);
  EXPECT_EQ(r.centre_x, 340);
  EXPECT_EQ(r.z_first, 110);
  EXPECT_EQ(r.z_last, 130);
  EXPECT_EQ(r.x_first, 330);
  EXPECT_EQ(r.x_last, 350);
  EXPECT_EQ(r.n_vert, 21);
  EXPECT_EQ(r.n_hori, 21);
  ASSERT_EQ(r.n_peaks, 2);
  // Row 120 of rows 110 .. 130 is point 11 of 21; column 345.5 of 330 .. 350
  // is 15.5 points into the horizontal profile, after its 21 vertical ones.
  EXPECT_FLOAT_EQ(r.pos(1, 1), 11.0f);
  EXPECT_FLOAT_EQ(r.pos(2, 1), 22.0f + 10.0f);
  EXPECT_FLOAT_EQ(r.pos(1, 2), 6.0f);
  EXPECT_FLOAT_EQ(r.pos(2, 2), 22.0f + 15.5f);
  ASSERT_EQ(r.n_points, 42);
  EXPECT_EQ(r.x[41], 42.0f);
  EXPECT_EQ(r.y_obs[41], 420.0f);
  EXPECT_EQ(r.sigma[0], 3.5f);
  EXPECT_EQ(r.y_calc.size(), 42u);
}

}  // namespace
}  // namespace tessaryne::profile_fitting

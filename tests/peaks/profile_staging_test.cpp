// Tests of the starting parameters of a profile fit and of their staged
// release. The background points of the first case are worked out by hand
// from the candidate rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "peaks/profile_fitting.hpp"

namespace tessaryne::profile_fitting {
namespace {

// Profiles of nv + nh points, flat at 10, with peaks at the given starts.
void make_profiles(profile_fit_state& fit, int nv, int nh, const std::vector<std::pair<float, float>>& peaks) {
  fit.df = vh_profile_type{};
  fit.df.n_vert = nv;
  fit.df.n_hori = nh;
  fit.df.n_points = nv + nh;
  for (int i = 1; i <= fit.df.n_points; ++i) fit.df.x.push_back(static_cast<float>(i));
  fit.df.y_obs.assign(fit.df.n_points, 10.0f);
  fit.df.y_calc.assign(fit.df.n_points, 0.0f);
  fit.df.sigma.assign(fit.df.n_points, 1.0f);
  fit.df.n_peaks = static_cast<int>(peaks.size());
  for (auto [p, q] : peaks) {
    fit.df.peak_pos.push_back(p);
    fit.df.peak_pos.push_back(q);
  }
}

vh_fit_settings settings_5_4() {
  vh_fit_settings s;
  s.fwhm_v = 5.0f;
  s.fwhm_h = 4.0f;
  return s;
}

TEST(ProfileStart, BackgroundPointsPeaksNamesAndConditions) {
  profile_fit_state fit;
  // Vertical section 3 .. 37: span 34, nc = 2 nint(6.8) - 1 = 13, step 3;
  // section points 4 .. 34 give 11 candidates (profile points 6 .. 36),
  // then the extra one at section point 33 (point 35), after 36. The
  // exclusion 2.5 * fwhm_h = 10 around 20 drops 12 .. 27 and keeps 30 (on
  // the edge). Horizontal section 43 .. 67: span 24, nc = 11, step 2:
  // points 45 .. 65; 12.5 around 52.5 keeps only 65 (on the edge).
  make_profiles(fit, 40, 30, {{20.0f, 52.5f}});
  fit.df.y_obs[19] = 110.0f;
  fit.df.y_obs[52] = 60.0f;  // nint(52.5) = 53
  initialize_params(fit, settings_5_4());
  const std::vector<float> want = {1, 6, 9, 30, 33, 36, 35, 40, 41, 65, 70};
  ASSERT_EQ(fit.n_ba, static_cast<int>(want.size()));
  for (int b = 0; b < fit.n_ba; ++b) {
    EXPECT_EQ(fit.background_x[b], want[b]) << "background point " << b + 1;
    EXPECT_EQ(fit.vs.pv[4 + b], 10.0f);
    EXPECT_EQ(fit.vs.code[4 + b], 0);
  }
  EXPECT_EQ(fit.npv, 40);
  EXPECT_EQ(fit.jstart, 16);
  EXPECT_EQ(fit.vs.np, 22);
  EXPECT_EQ(fit.vs.pv[0], 5.0f);
  EXPECT_EQ(fit.vs.pv[1], 0.1f);
  EXPECT_EQ(fit.vs.pv[2], 4.0f);
  EXPECT_EQ(fit.vs.pv[3], 0.1f);
  // (110 + 60 - 10 - 10) * (5 + 4) / 4
  EXPECT_FLOAT_EQ(fit.vs.pv[15], 337.5f);
  EXPECT_EQ(fit.vs.pv[16], 20.0f);
  EXPECT_EQ(fit.vs.pv[19], 52.5f);
  const std::vector<int> free = {0, 2, 15};
  for (int j = 0; j < 3000; ++j) {
    const bool f = std::find(free.begin(), free.end(), j) != free.end();
    ASSERT_EQ(fit.vs.code[j] != 0, f) << "slot " << j + 1;
  }
  EXPECT_EQ(fit.c.npvar, 3);
  EXPECT_EQ(fit.c.maxfun, 80);
  EXPECT_EQ(fit.c.tol, 1.1920929e-07f);
  EXPECT_EQ(fit.c.corrmax, 70);
  EXPECT_EQ(fit.c.boxp, 50.0f);
  EXPECT_EQ(fit.vs.nampar[1], "Eta0-PVv");
  EXPECT_EQ(fit.vs.nampar[4], "background_001");
  EXPECT_EQ(fit.vs.nampar[14], "background_011");
  EXPECT_EQ(fit.vs.nampar[15], "Intensity_001");
  EXPECT_EQ(fit.vs.nampar[18], "Vert_shEta_001");
  EXPECT_EQ(fit.vs.nampar[21], "Hori_shEta_001");
  EXPECT_EQ(fit.vs.nampar[22], "");
}

TEST(ProfileStart, ShortVerticalProfileAndTheIntensityFloor) {
  profile_fit_state fit;
  make_profiles(fit, 5, 30, {{3.0f, 20.0f}, {2.0f, 25.0f}});
  initialize_params(fit, settings_5_4());
  // No vertical candidates. Horizontal section 8 .. 32: span 24, nc = 11,
  // step 2, points 10 .. 30, every one within 12.5 of 20 or of 25.
  const std::vector<float> want = {1, 5, 6, 35};
  ASSERT_EQ(fit.n_ba, static_cast<int>(want.size()));
  for (int b = 0; b < fit.n_ba; ++b) EXPECT_EQ(fit.background_x[b], want[b]) << b;
  // Flat profiles estimate 0: every intensity starts at 5.
  EXPECT_EQ(fit.vs.pv[fit.n_ba + 4], 5.0f);
  EXPECT_EQ(fit.vs.pv[fit.n_ba + 11], 5.0f);
  EXPECT_EQ(fit.vs.nampar[fit.n_ba + 11], "Intensity_002");
}

TEST(ProfileStart, SmallWidthsOnLongProfilesStayWithinTheRoom) {
  profile_fit_state fit;
  // 2 nint(394 / 1) - 1 candidates per profile would overrun the room for
  // background points; they are spread over the section instead.
  make_profiles(fit, 400, 400, {{200.0f, 600.0f}});
  vh_fit_settings s;
  s.fwhm_v = 1.0f;
  s.fwhm_h = 1.0f;
  initialize_params(fit, s);
  EXPECT_LE(fit.n_ba, max_background_points);
  EXPECT_GT(fit.n_ba, 50);
  EXPECT_EQ(fit.vs.np, 4 + fit.n_ba + 7);
}

// A fit state after a run: two peaks, values and sigmas set per case.
struct check_fixture {
  profile_fit_state fit;
  check_fixture() {
    make_profiles(fit, 40, 30, {{20.0f, 52.5f}, {30.0f, 60.0f}});
    initialize_params(fit, settings_5_4());
    for (int p = 0; p < 2; ++p) {
      fit.fwhmv[p] = 5.0f;
      fit.fwhmh[p] = 4.0f;
    }
  }
  int k(int p) const { return fit.n_ba + 4 + 7 * (p - 1); }
  void intensities(float i1, float s1, float i2, float s2) {
    fit.vs.pv[k(1)] = i1;
    fit.vs.spv[k(1)] = s1;
    fit.vs.pv[k(2)] = i2;
    fit.vs.spv[k(2)] = s2;
    fit.rint[0] = i1;
    fit.rint[1] = i2;
  }
  bool run(int runs = 1) {
    bool cont = false;
    checking(fit, settings_5_4(), runs, fit.quality, cont);
    return cont;
  }
};

TEST(ProfileChecking, BackgroundGlobalWidthsAndMixings) {
  check_fixture fx;
  profile_fit_state& fit = fx.fit;
  fx.intensities(1.0f, 0.5f, 1.0f, 0.5f);
  fit.vs.pv[4] = -300.0f;  // freed whatever its value
  fit.vs.pv[1] = 1.2f;
  fit.vs.code[1] = 1;
  fit.vs.pv[3] = -0.41f;
  fit.vs.code[3] = 1;
  fit.vs.pv[0] = 30.5f;  // above 6 * 5
  fit.vs.pv[2] = 3.0f;
  fit.vs.spv[2] = 9.5f;  // sigma above 3 times the value
  EXPECT_TRUE(fx.run());
  for (int b = 1; b <= fit.n_ba; ++b) EXPECT_EQ(fit.vs.code[3 + b], 1) << b;
  EXPECT_EQ(fit.vs.pv[1], 1.2f) << "1.2 is not beyond the limit";
  EXPECT_EQ(fit.vs.code[1], 1);
  EXPECT_EQ(fit.vs.pv[3], 0.1f);
  EXPECT_EQ(fit.vs.code[3], 0);
  EXPECT_EQ(fit.vs.pv[0], 5.0f);
  EXPECT_EQ(fit.vs.code[0], 0);
  EXPECT_EQ(fit.vs.pv[2], 4.0f);
  EXPECT_EQ(fit.vs.spv[2], 0.0f);
}

TEST(ProfileChecking, WeakPeaksAreResetStrongOnesReleased) {
  struct row {
    float i, s;
    bool reset;         // intensity back to 0.1 and all codes 0
    float sigma_after;  // of the intensity
    bool positions_free;
    const char* why;
  };
  const row rows[] = {
      {0.4f, 0.1f, true, 1.0f, false, "intensity exactly 0.4"},
      {0.41f, 10.0f, false, 10.0f, false, "0.41 with a sigma of 10: untouched"},
      {3.0f, 20.0f, true, 20.0f, false, "below 0.2 sigma: reset keeping the sigma"},
      {1000.0f, 20.0f, false, 20.0f, true, "above 3 sigma: positions freed"},
      {50.0f, 20.0f, false, 20.0f, false, "between: nothing"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    check_fixture fx;
    profile_fit_state& fit = fx.fit;
    fx.intensities(5000.0f, 30.0f, r.i, r.s);
    const int k = fx.k(2);
    fit.vs.pv[k + 2] = 0.3f;
    EXPECT_TRUE(fx.run());
    EXPECT_EQ(fit.vs.pv[k] == 0.1f, r.reset);
    EXPECT_EQ(fit.vs.spv[k], r.sigma_after);
    if (r.reset) {
      EXPECT_EQ(fit.vs.pv[k + 2], 0.0f);
      for (int q = 0; q < 7; ++q) EXPECT_EQ(fit.vs.code[k + q], 0) << q;
    }
    EXPECT_EQ(fit.vs.code[k + 1] == 1 && fit.vs.code[k + 4] == 1, r.positions_free);
  }
}

TEST(ProfileChecking, PositionsWidthsAndMixingsInStages) {
  check_fixture fx;
  profile_fit_state& fit = fx.fit;
  const int k1 = fx.k(1), k2 = fx.k(2);
  // Peak 1 is the strongest; peak 2 is significant beyond 4 sigma.
  fx.intensities(5000.0f, 30.0f, 1000.0f, 20.0f);
  fit.vs.pv[k2 + 1] = 30.0f + 16.0f;  // wandered beyond the tolerance
  fit.vs.spv[k2 + 1] = 1.0f;
  EXPECT_TRUE(fx.run(0));
  EXPECT_EQ(fit.vs.code[1], 0) << "no mixing before the first run";
  EXPECT_EQ(fit.vs.pv[k2 + 1], 30.0f);
  EXPECT_EQ(fit.vs.spv[k2 + 1], 0.0f);
  EXPECT_EQ(fit.vs.code[k2 + 1], 1);
  EXPECT_EQ(fit.vs.code[k2 + 2], 1);
  EXPECT_EQ(fit.vs.code[k2 + 5], 1);
  EXPECT_EQ(fit.vs.code[k1 + 2], 0) << "the strongest peak keeps its widths fixed";
  EXPECT_EQ(fit.vs.code[k1 + 5], 0);
  EXPECT_EQ(fit.vs.code[k1 + 1], 1);
  // Next run: the mixings follow the strongest peak (5000 > 6 * 30); what
  // was free stays free, so no further run is worthwhile.
  EXPECT_FALSE(fx.run(1));
  EXPECT_EQ(fit.vs.code[1], 1);
  EXPECT_EQ(fit.vs.code[3], 1);
  int free = 0;
  for (int j = 0; j < fit.vs.np; ++j) free += fit.vs.code[j] != 0;
  EXPECT_EQ(fit.c.npvar, free);

  // One peak alone never has its widths freed.
  make_profiles(fit, 40, 30, {{20.0f, 52.5f}});
  initialize_params(fit, settings_5_4());
  const int k = fit.n_ba + 4;
  fit.vs.pv[k] = 1000.0f;
  fit.vs.spv[k] = 20.0f;
  fit.rint[0] = 1000.0f;
  fit.fwhmv[0] = 5.0f;
  fit.fwhmh[0] = 4.0f;
  bool cont = false;
  checking(fit, settings_5_4(), 1, fit.quality, cont);
  EXPECT_EQ(fit.vs.code[k + 2], 0);
  EXPECT_EQ(fit.vs.code[k + 5], 0);
}

}  // namespace
}  // namespace tessaryne::profile_fitting

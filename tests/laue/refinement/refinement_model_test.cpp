// The refinement model: spots simulated with the Laue geometry from a known
// crystal, orientation and detector, then fitted from a perturbed start,
// must give back what they were simulated from; the residual keeps or
// restores its state as the engine's calls require; the parameter vector's
// layout and the cell ties of each crystal system.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>
#include <string>

#include "laue/refinement/refinement_model.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/reflections/geometry_sxtal.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace tessaryne;
using namespace tessaryne::refinement_model;

struct truth {
  vorx::vec3f lengths{{5.61f, 7.13f, 9.32f}};
  vorx::vec3f angles{{12.0f, -25.0f, 40.0f}};
  float dist = 0.8f, tilt_x = 0.3f, tilt_z = -0.2f;
  float spindle[2] = {0.0f, 35.0f};
};

// The detector the spots are simulated on: the nominal one moved by the true
// offsets, built directly with the geometry module.
laue_diffractometer_type moved_detector(const laue_diffractometer_type& nominal, const truth& t) {
  laue_diffractometer_type ld = nominal;
  ld.dist += t.dist;
  ld.tilt_x += t.tilt_x;
  ld.tilt_z += t.tilt_z;
  ld.tilted = ld.displaced = true;
  calc_rd_rod(ld);
  return ld;
}

vorx::mat3f true_ub(const truth& t) {
  vorx::cell_type c;
  vorx::set_crystal_cell(t.lengths, {{90.0f, 90.0f, 90.0f}}, c);
  vorx::mat3f b, u;
  vorx::genb(c, b);
  vorx::set_rotation_matrix(t.angles, u);
  return u * b;
}

// Small deterministic scatter of the observed positions (mm), so that the
// fit has a finite chi2 and standard deviations to compare with.
float jitter(int i) { return 0.01f * static_cast<float>(((i * 7919) % 13) - 6) / 6.0f; }

class RefinementModel : public ::testing::Test {
 protected:
  // The model's own record and the job whose offsets it reads and writes,
  // new for every test.
  refinement_state st;
  job_state js;

  // The residual as the driver hands it to the engine.
  auto residual() {
    return [this](int32_t m, int32_t n, std::span<const float> x, std::span<float> fvec, int32_t& iflag) {
      dist_over_sigma(st, js, m, n, x, fvec, iflag);
    };
  }

  void SetUp() override {
    reset_refinement_model(st);
    st.i_out = -1;
    vorx::set_spacegroup("P 21 21 21", st.spg);
    init_laue_instrm(st.lauediff);
    js.off_set = instrument_offsets_type();
    js.ncoeff = 0;
    js.cheb_ref = false;
    js.apply_offsets = false;
    st.local_disp = false;
    std::fill(st.vs.code.begin(), st.vs.code.end(), int16_t{0});
  }

  // Two peak sets of the spots of the true model, observed with a small
  // scatter; the model then starts from the given state.
  void simulate(const truth& t, int per_set) {
    vorx::set_crystal_cell(t.lengths, {{90.0f, 90.0f, 90.0f}}, st.cell);
    const laue_diffractometer_type det = moved_detector(st.lauediff, t);
    generate_reflections(st, det);
    const vorx::mat3f ub = true_ub(t);
    allocate_obscalc(st.obc, 2, per_set);
    st.nobs = 0;
    for (int32_t s = 1; s <= 2; ++s) {
      st.obc.spindle[s - 1] = t.spindle[s - 1];
      st.obc.rms[s - 1] = 0.1f;
      calc_visible_reflections_list(st, js, det, vorx::matrix_rz(-t.spindle[s - 1], "D") * ub);
      ASSERT_GE(st.ref_list.count, per_set) << "set " << s;
      const int32_t step = st.ref_list.count / per_set;
      for (int32_t k = 1; k <= per_set; ++k) {
        const laue_ref_type& r = st.ref_list.reflection(1 + (k - 1) * step);
        laue_ref_type& o = st.obc.obs(k, s);
        o.indices = r.indices;
        o.x = r.x + jitter(st.nobs);
        o.z = r.z + jitter(st.nobs + 5);
        o.int_obs = 100.0f;
        o.status = 0;
        st.obc.cal(k, s).indices = r.indices;
        ++st.nobs;
      }
      st.obc.npeaks[s - 1] = per_set;
    }
  }

  // The model's start: a cell, angles and, with t, the true detector offsets.
  void start_from(const vorx::vec3f& lengths, const vorx::vec3f& angles, const truth* t = nullptr) {
    if (t) {
      js.off_set.dist = t->dist;
      js.off_set.tilt_x = t->tilt_x;
      js.off_set.tilt_z = t->tilt_z;
    }
    vorx::set_crystal_cell(lengths, {{90.0f, 90.0f, 90.0f}}, st.cell);
    vorx::genb(st.cell, st.bl);
    st.phi_angls = angles;
    vorx::set_rotation_matrix(st.phi_angls, st.current_u);
    st.current_ub = st.current_u * st.bl;
    set_initial_state_vector(st, js);
    update_instrument_parameters(st);
  }

  void free_positions(std::initializer_list<int> positions) {
    for (int p : positions) st.vs.code[p - 1] = 1;
    st.cond = vorx::fit_controls_type();
    st.cond.tol = 1.0e-6f;
    st.cond.maxfun = 3000;
    st.cond.npvar = static_cast<int32_t>(positions.size());
  }
};

TEST_F(RefinementModel, FitRecoversTheCrystalAndDetectorTheSpotsCameFrom) {
  const truth t;
  simulate(t, 40);
  // Spot positions fix the cell's shape, not its scale (a longer cell only
  // moves every spot to a shorter wavelength): a stays at its true value.
  // A detector turned about the vertical axis looks like a crystal turned
  // about the spindle: tilt_z stays at its true value as well.
  js.off_set.tilt_z = t.tilt_z;
  start_from({{5.61f, 7.10f, 9.36f}}, {{12.4f, -25.3f, 39.7f}});
  free_positions({2, 3, 7, 8, 9, 10, 11});
  float chi2 = 0.0f;
  std::string texte;
  vorx::lm_dif(residual(), residual_count(st), st.cond, st.vs, chi2, texte, nullptr, std::nullopt,
               typical_sizes(st, js));
  ASSERT_LT(chi2, 1.0e30f) << texte;

  struct row {
    int pos;
    float want;
  };
  const row rows[] = {{2, t.lengths[1]}, {3, t.lengths[2]}, {7, t.angles[0]}, {8, t.angles[1]},
                      {9, t.angles[2]},  {10, t.dist},      {11, t.tilt_x}};
  for (const row& r : rows) {
    const float got = st.vs.pv[r.pos - 1], sd = st.vs.spv[r.pos - 1];
    EXPECT_GT(sd, 0.0f) << st.vs.nampar[r.pos - 1];
    EXPECT_LE(std::fabs(got - r.want), std::max(4.0f * sd, 2.0e-4f))
        << st.vs.nampar[r.pos - 1] << " refined " << got << " +- " << sd << ", simulated from " << r.want;
  }

  // The UB built from the refined values is the one the spots came from.
  vorx::cell_type rc;
  vorx::set_crystal_cell({{st.vs.pv[0], st.vs.pv[1], st.vs.pv[2]}}, {{90.0f, 90.0f, 90.0f}}, rc);
  vorx::mat3f rb, ru;
  vorx::genb(rc, rb);
  vorx::set_rotation_matrix({{st.vs.pv[6], st.vs.pv[7], st.vs.pv[8]}}, ru);
  const vorx::mat3f got = ru * rb, want = true_ub(t);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(got.a[k], want.a[k], 2.0e-4f) << "UB element " << k;
}

TEST_F(RefinementModel, JacobianColumnsAndWorseTrialsLeaveTheStateAsItWas) {
  const truth t;
  simulate(t, 20);
  start_from(t.lengths, t.angles, &t);
  free_positions({1, 7, 10, 25});
  std::vector<float> x{st.vs.pv[0], st.vs.pv[6], st.vs.pv[9], st.vs.pv[24]};
  std::vector<float> fvec(static_cast<std::size_t>(residual_count(st)));
  int32_t iflag = 1;
  dist_over_sigma(st, js, residual_count(st), 4, x, fvec, iflag);
  ASSERT_EQ(st.cond.nfev, 1);
  const float best = st.sumdist_old;
  const vorx::mat3f ub_kept = st.current_ub;
  const laue_diffractometer_type det_kept = st.m_lauediff;

  // A Jacobian column with every free value moved: nothing derived changes.
  std::vector<float> moved{x[0] + 0.05f, x[1] + 0.5f, x[2] + 0.3f, x[3] + 0.2f};
  iflag = 2;
  dist_over_sigma(st, js, residual_count(st), 4, moved, fvec, iflag);
  EXPECT_EQ(st.vs.pv[0], x[0]);
  EXPECT_EQ(st.vs.pv[24], x[3]);
  EXPECT_EQ(st.current_ub, ub_kept);
  EXPECT_EQ(st.m_lauediff.dist, det_kept.dist);
  EXPECT_EQ(st.obc.spindle_offset[0], x[3]);
  EXPECT_EQ(st.cell.lengths[0], x[0]);

  // A worse trial is not kept and not counted; the same point again is
  // accepted (equal to the best so far) and reported.
  iflag = 1;
  dist_over_sigma(st, js, residual_count(st), 4, moved, fvec, iflag);
  EXPECT_EQ(st.cond.nfev, 1);
  EXPECT_EQ(st.vs.pv[6], x[1]);
  EXPECT_EQ(st.sumdist_old, best);
  iflag = 1;
  dist_over_sigma(st, js, residual_count(st), 4, x, fvec, iflag);
  EXPECT_EQ(st.cond.nfev, 2);

  // A print request keeps the point it was given.
  iflag = 0;
  dist_over_sigma(st, js, residual_count(st), 4, moved, fvec, iflag);
  EXPECT_EQ(st.vs.pv[0], moved[0]);

  // More free codes than values handed over stops the engine.
  st.vs.code[2] = 1;
  iflag = 1;
  dist_over_sigma(st, js, residual_count(st), 4, x, fvec, iflag);
  EXPECT_EQ(iflag, -100);
}

TEST_F(RefinementModel, ResidualsAreTheCoordinateMissesOfIndexedSpotsInPixels) {
  const truth t;
  simulate(t, 5);
  // Spot 2 of set 1 loses its indices; spot 3 of set 2 gets indices that
  // point away from the detector.
  st.obc.obs(2, 1).status = st.obc.cal(2, 1).status = laue_status_non_indexed;
  st.obc.obs(2, 1).indices = st.obc.cal(2, 1).indices = vorx::vec3f{};
  st.obc.cal(3, 2).indices = {{0.0f, 0.0f, 1.0e-6f}};
  start_from(t.lengths, t.angles, &t);
  free_positions({7});
  // The unindexed spot has no residual at all: 9 spots, x and z each.
  ASSERT_EQ(residual_count(st), 18);
  std::vector<float> x{st.vs.pv[6]}, fvec(18, -1.0f);
  int32_t iflag = 1;
  dist_over_sigma(st, js, 18, 1, x, fvec, iflag);
  // One pixel of the default cylinder, whatever the RMS of the indexing.
  const float sigma = std::sqrt((800.0f / 3999.0f) * (400.0f / 1999.0f));
  std::size_t r = 0;
  for (int32_t s = 1; s <= 2; ++s)
    for (int32_t k = 1; k <= 5; ++k) {
      if (s == 1 && k == 2) continue;
      const int spot = 5 * (s - 1) + k - 1;  // as simulated: obs = calc + jitter
      if (s == 2 && k == 3) {
        EXPECT_EQ(fvec[r], 0.0f) << "off the detector";
        EXPECT_EQ(fvec[r + 1], 0.0f);
      } else {
        EXPECT_NEAR(fvec[r] * sigma, jitter(spot), 2.0e-5f) << "set " << s << " spot " << k;
        EXPECT_NEAR(fvec[r + 1] * sigma, jitter(spot + 5), 2.0e-5f) << "set " << s << " spot " << k;
      }
      r += 2;
    }
  float dist, sig;
  int32_t counted;
  spot_distance(st, js, 2, dist, counted, sig);
  EXPECT_EQ(counted, 0);
  spot_distance(st, js, 8, dist, counted, sig);
  EXPECT_EQ(counted, 0);
  spot_distance(st, js, 6, dist, counted, sig);
  EXPECT_EQ(counted, 1);
  EXPECT_FLOAT_EQ(sig, sigma);
  EXPECT_NEAR(dist * dist, jitter(5) * jitter(5) + jitter(10) * jitter(10), 1.0e-6f);
}

TEST_F(RefinementModel, LocalDisplacementsReplaceTheGlobalOne) {
  const truth t;
  simulate(t, 3);
  start_from(t.lengths, t.angles, &t);
  // Refined per set: set 2 sees the nominal centre displacement plus its own,
  // whatever the global rOD values of the vector say.
  st.local_disp = true;
  st.obc.local_rod[1] = {{0.4f, -0.3f, 0.2f}};
  set_initial_state_vector(st, js);
  st.vs.pv[15] = 5.0f;  // rOD_x_offset
  update_instrument_parameters(st);
  update_all(st, js);
  float dist, sigma;
  int32_t counted;
  spot_distance(st, js, 5, dist, counted, sigma);  // set 2, spot 2
  laue_diffractometer_type ld = moved_detector(st.lauediff, t);
  for (int c = 0; c < 3; ++c) ld.rod[c] = st.lauediff.rod[c] + st.obc.local_rod[1][c];
  calc_rd_rod(ld);
  laue_ref_type want;
  want.indices = st.obc.cal(2, 2).indices;
  calc_laue_spot_xz_angles(ld, want, vorx::matrix_rz(-t.spindle[1], "D") * true_ub(t));
  ASSERT_EQ(want.status, 0);
  EXPECT_NEAR(st.obc.cal(2, 2).x, want.x, 1.0e-3f);
  EXPECT_NEAR(st.obc.cal(2, 2).z, want.z, 1.0e-3f);
  EXPECT_GT(std::fabs(want.x - st.obc.obs(2, 2).x) + std::fabs(want.z - st.obc.obs(2, 2).z), 0.05f)
      << "the displacement must move the spot for the test to mean anything";
}

TEST_F(RefinementModel, CellTiesFollowTheCrystalSystem) {
  struct row {
    const char* group;
    std::initializer_list<int> free;
    vorx::vec3f lengths, angles, want_lengths, want_angles;
  };
  const row rows[] = {
      // Tetragonal with only a free: b follows a although its code is 0.
      {"P 4", {1}, {{4.0f, 4.5f, 6.0f}}, {{91.f, 92.f, 93.f}}, {{4.0f, 4.0f, 6.0f}}, {{90.f, 90.f, 90.f}}},
      {"F m -3 m", {1}, {{4.0f, 4.5f, 6.0f}}, {{91.f, 92.f, 93.f}}, {{4.0f, 4.0f, 4.0f}}, {{90.f, 90.f, 90.f}}},
      {"P 63/m m c", {3}, {{3.0f, 3.2f, 5.0f}}, {{91.f, 92.f, 93.f}}, {{3.0f, 3.0f, 5.0f}}, {{90.f, 90.f, 120.f}}},
      {"P 2 2 2", {2}, {{3.0f, 3.2f, 5.0f}}, {{91.f, 92.f, 93.f}}, {{3.0f, 3.2f, 5.0f}}, {{90.f, 90.f, 90.f}}},
      // Unique axis b, then unique axis c: the free angle is the unique one.
      {"P 1 21 1", {5}, {{3.0f, 3.2f, 5.0f}}, {{91.f, 100.f, 93.f}}, {{3.0f, 3.2f, 5.0f}}, {{90.f, 100.f, 90.f}}},
      {"P 1 1 21", {6}, {{3.0f, 3.2f, 5.0f}}, {{91.f, 92.f, 105.f}}, {{3.0f, 3.2f, 5.0f}}, {{90.f, 90.f, 105.f}}},
      {"P -1", {4}, {{3.0f, 3.2f, 5.0f}}, {{91.f, 92.f, 93.f}}, {{3.0f, 3.2f, 5.0f}}, {{91.f, 92.f, 93.f}}},
  };
  allocate_obscalc(st.obc, 0, 0);
  for (const row& r : rows) {
    vorx::set_spacegroup(r.group, st.spg);
    std::fill(st.vs.code.begin(), st.vs.code.end(), int16_t{0});
    vorx::set_crystal_cell(r.lengths, r.angles, st.cell);
    st.phi_angls = {};
    set_initial_state_vector(st, js);
    for (int p : r.free) st.vs.code[p - 1] = 1;
    update_all(st, js);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(st.vs.pv[i], r.want_lengths[i]) << r.group << " length " << i;
      EXPECT_FLOAT_EQ(st.vs.pv[3 + i], r.want_angles[i]) << r.group << " angle " << i;
      EXPECT_NEAR(st.cell.lengths[i], r.want_lengths[i], 1e-5f) << r.group;
    }
  }
  // A cell block with no free code is never tied.
  vorx::set_spacegroup("P 4", st.spg);
  std::fill(st.vs.code.begin(), st.vs.code.end(), int16_t{0});
  vorx::set_crystal_cell({{4.0f, 4.5f, 6.0f}}, {{90.f, 90.f, 90.f}}, st.cell);
  set_initial_state_vector(st, js);
  st.vs.code[6] = 1;
  update_all(st, js);
  EXPECT_EQ(st.vs.pv[1], 4.5f);
}

TEST_F(RefinementModel, VectorLayoutNamesAndWriteBack) {
  struct row {
    int32_t nset, nc;
    bool local;
    int32_t count;
    std::vector<std::pair<int, const char*>> names;
  };
  const row rows[] = {
      {1,
       8,
       false,
       41,
       {{25, "Spindle_Offset_1"},
        {26, "Chebychev_Coeff_x_1"},
        {27, "Chebychev_Coeff_z_1"},
        {41, "Chebychev_Coeff_z_8"},
        {42, ""}}},
      {1, 8, true, 44, {{42, "Local_rOD_x_1"}, {44, "Local_rOD_z_1"}}},
      {2, 0, true, 32, {{27, "Local_rOD_x_1"}, {32, "Local_rOD_z_2"}, {14, "Gamma_c_offset"}}},
      {12, 0, false, 36, {{33, "Spindle_Offset_9"}, {34, "Spindle_Offset_10"}}},
  };
  for (const row& r : rows) {
    allocate_obscalc(st.obc, r.nset, 1);
    for (int32_t s = 1; s <= r.nset; ++s) {
      st.obc.spindle_offset[s - 1] = 0.1f * s;
      st.obc.local_rod[s - 1] = {{0.01f * s, 0.02f * s, 0.03f * s}};
    }
    js.ncoeff = r.nc;
    for (int k = 0; k < max_cheb_coeff; ++k) {
      js.cheb[0][k] = 0.5f + k;
      js.cheb[1][k] = -0.5f - k;
    }
    st.local_disp = r.local;
    set_initial_state_vector(st, js);
    EXPECT_EQ(st.vs.np, r.count) << r.nset << " sets";
    for (const auto& [p, name] : r.names) EXPECT_EQ(st.vs.nampar[p - 1], name) << "position " << p;
    if (r.local && r.nset == 2) {
      EXPECT_FLOAT_EQ(st.vs.pv[24 + 2 + 3], 0.02f);  // set 2's x displacement at 24+ns+2nc+4
      EXPECT_FLOAT_EQ(st.vs.pv[24 + 2 + 5], 0.06f);
    }
  }
  // Built and written back unchanged, the coefficients stay; components 12
  // to 21 take the spindle offset of set 1, the cell and the angles.
  allocate_obscalc(st.obc, 1, 1);
  st.obc.spindle_offset[0] = -0.35f;
  js.ncoeff = 8;
  st.local_disp = false;
  vorx::set_crystal_cell({{5.0f, 6.0f, 7.0f}}, {{90.f, 95.f, 90.f}}, st.cell);
  st.phi_angls = {{1.0f, 2.0f, 3.0f}};
  const cheb_table before = js.cheb;
  set_initial_state_vector(st, js);
  st.vs.spv[24] = 0.01f;
  update_off_set(st, js);
  EXPECT_EQ(js.cheb, before);
  EXPECT_FLOAT_EQ(js.off_set(12), -0.35f);
  EXPECT_FLOAT_EQ(js.sigma_off_set(12), 0.01f);
  EXPECT_FLOAT_EQ(js.off_set(14), 6.0f);
  EXPECT_FLOAT_EQ(js.off_set(17), 95.0f);
  EXPECT_FLOAT_EQ(js.off_set(21), 3.0f);
}

}  // namespace

namespace {

// Right-handed turns about the axes (degrees), in double.
using m3 = std::array<std::array<double, 3>, 3>;
m3 mul(const m3& a, const m3& b) {
  m3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
  return c;
}
m3 turn(int axis, double deg) {
  const double a = deg * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
  const int p = (axis + 1) % 3, q = (axis + 2) % 3;
  m3 r{};
  r[axis][axis] = 1.0;
  r[p][p] = r[q][q] = c;
  r[p][q] = -s;
  r[q][p] = s;
  return r;
}

// The laboratory axis about which a small change of orientation angle a
// turns the crystal of a set at (spindle, chi, phi): the axial vector of
// M(angle + h) M(angle)^T, M = Rz(-spindle) Ry(chi) Rz(phi) Rx Ry Rz,
// by central differences.
std::array<double, 3> lab_axis(std::array<double, 3> angles, int a, const std::array<double, 3>& setting) {
  const auto m = [&](const std::array<double, 3>& g) {
    const m3 r = mul(mul(turn(2, -setting[0]), turn(1, setting[1])), turn(2, setting[2]));
    return mul(r, mul(mul(turn(0, g[0]), turn(1, g[1])), turn(2, g[2])));
  };
  const double h = 1.0e-3;
  std::array<double, 3> up = angles, down = angles;
  up[static_cast<std::size_t>(a)] += h;
  down[static_cast<std::size_t>(a)] -= h;
  const m3 mu = m(up), md = m(down);
  // d = M(up) M(down)^T, a turn by 2h about the axis.
  m3 d{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) d[i][j] += mu[i][k] * md[j][k];
  const double per = 2.0 * h * 3.14159265358979323846 / 180.0;
  return {0.5 * (d[2][1] - d[1][2]) / per, 0.5 * (d[0][2] - d[2][0]) / per, 0.5 * (d[1][0] - d[0][1]) / per};
}

}  // namespace

// The listing of the crystal's turns against the detector tilts, at peak
// sets taken at goniometer settings other than zero, against the turn of
// the crystal each set sees worked out afresh from the matrices: the
// e.s.d. of the turn about each laboratory axis and its correlation with
// the tilt about that axis. Sets at one setting share a listing.
TEST(RefinementListing, TurnsAgainstTiltsFollowEachSetsSetting) {
  const std::array<double, 3> phi{{20.0, -35.0, 50.0}};
  // Free: the three angles (7-9) and the three tilts (11-13), in order.
  const int32_t free[6] = {7, 8, 9, 11, 12, 13};
  const double esd[6] = {0.02, 0.03, 0.015, 0.05, 0.04, 0.06};
  // A correlation matrix: unit diagonal, positive definite.
  const double corr[6][6] = {{1.0, 0.3, -0.2, 0.6, 0.1, -0.4}, {0.3, 1.0, 0.25, -0.1, 0.5, 0.2},
                             {-0.2, 0.25, 1.0, 0.15, -0.3, 0.55}, {0.6, -0.1, 0.15, 1.0, 0.05, -0.2},
                             {0.1, 0.5, -0.3, 0.05, 1.0, 0.1}, {-0.4, 0.2, 0.55, -0.2, 0.1, 1.0}};
  const struct {
    const char* why;
    std::vector<std::array<double, 3>> sets;  // spindle (offset included), chi, phi
    std::vector<std::string> heads;           // the line before each listing; none for one setting
  } rows[] = {
      {"the goniometer zero", {{0.0, 0.0, 0.0}}, {}},
      {"one setting", {{30.0, 25.0, 40.0}, {30.0, 25.0, 40.0}}, {}},
      {"two settings",
       {{30.0, 25.0, 40.0}, {-70.0, 0.0, 0.0}, {30.0, 25.0, 40.0}},
       {"    Peak sets #1, #3 at spindle 30.000, chi 25.000, phi 40.000:",
        "    Peak set #2 at spindle -70.000, chi 0.000, phi 0.000:"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    refinement_state st;
    st.vs.np = vs_fixed_count;
    st.vs.correl.assign(36, 0.0);
    for (int i = 0; i < 6; ++i) {
      const auto p = static_cast<std::size_t>(free[i] - 1);
      st.vs.code[p] = 1;
      st.vs.spv[p] = static_cast<float>(esd[i]);
      for (int j = 0; j < 6; ++j) st.vs.correl[static_cast<std::size_t>(i + 6 * j)] = corr[i][j];
    }
    for (int a = 0; a < 3; ++a) st.vs.pv[static_cast<std::size_t>(vs_angles - 1 + a)] = static_cast<float>(phi[a]);
    st.vs.nampar[10] = "Tilt_x_offset";
    st.vs.nampar[11] = "Tilt_y_offset";
    st.vs.nampar[12] = "Tilt_z_offset";
    const auto nset = static_cast<int32_t>(row.sets.size());
    allocate_obscalc(st.obc, nset, 1);
    for (int32_t s = 0; s < nset; ++s) {
      const auto& g = row.sets[static_cast<std::size_t>(s)];
      // The spindle in force is the motor's angle with its offset.
      st.obc.spindle[static_cast<std::size_t>(s)] = static_cast<float>(g[0]) - 1.5f;
      st.obc.spindle_offset[static_cast<std::size_t>(s)] = 1.5f;
      st.obc.chi[static_cast<std::size_t>(s)] = static_cast<float>(g[1]);
      st.obc.phi[static_cast<std::size_t>(s)] = static_cast<float>(g[2]);
    }
    const std::string path = ::testing::TempDir() + "turns_against_tilts.txt";
    int ios = 0;
    const int32_t lun = vorx::open_free_unit(
        path, {vorx::unit_action::write, vorx::unit_status::replace, vorx::unit_form::formatted, 0, false}, ios);
    ASSERT_GT(lun, 0);
    write_rotation_tilt_correlations(st, lun);
    ASSERT_EQ(vorx::close_unit(lun), 0);
    std::vector<std::string> lines;
    {
      std::ifstream in(path);
      for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    // The distinct settings in the order of their first set.
    std::vector<std::array<double, 3>> settings;
    for (const auto& g : row.sets)
      if (std::find(settings.begin(), settings.end(), g) == settings.end()) settings.push_back(g);
    const std::size_t per = row.heads.empty() ? 3 : 4;
    ASSERT_EQ(lines.size(), 2 + per * settings.size());
    EXPECT_EQ(lines[1], " => Turns of the crystal about the laboratory axes against the detector tilts about them:");
    static const char* const axes[3] = {"x          ", "y (beam)   ", "z (spindle)"};
    static const char* const tilts[3] = {"Tilt_x_offset", "Tilt_y_offset", "Tilt_z_offset"};
    for (std::size_t g = 0; g < settings.size(); ++g) {
      std::size_t at = 2 + per * g;
      if (!row.heads.empty()) {
        EXPECT_EQ(lines[at], row.heads[g]);
        ++at;
      }
      std::array<std::array<double, 3>, 3> w;
      for (int a = 0; a < 3; ++a) w[static_cast<std::size_t>(a)] = lab_axis(phi, a, settings[g]);
      for (int k = 0; k < 3; ++k) {
        // The crystal's turn about laboratory axis k: sum over a of w_a[k] d(angle a).
        double var_r = 0.0, cov_rt = 0.0;
        for (int a = 0; a < 3; ++a) {
          cov_rt += w[static_cast<std::size_t>(a)][k] * esd[a] * esd[3 + k] * corr[a][3 + k];
          for (int b = 0; b < 3; ++b)
            var_r += w[static_cast<std::size_t>(a)][k] * w[static_cast<std::size_t>(b)][k] * esd[a] * esd[b] *
                     corr[a][b];
        }
        const double r = 100.0 * cov_rt / std::sqrt(var_r * esd[3 + k] * esd[3 + k]);
        char want[200];
        std::snprintf(want, sizeof want,
                      "    About %s: crystal e.s.d. %10.5f deg   %s e.s.d. %10.5f deg   correlation%5ld%%", axes[k],
                      std::sqrt(var_r), tilts[k], esd[3 + k], std::lround(r));
        EXPECT_EQ(lines[at + static_cast<std::size_t>(k)], want);
      }
    }
  }
}
